// The two sorts of `Array.sort` and its seven comparisons.
//
// Both algorithms are fixed in every detail, because a script comparator sees
// the sequence of its calls and the unstable sort's order of equal items is
// visible to scripts:
// - the unstable sort is a quicksort over ranges of more than 16 items
//   (median of the first, middle and last item as a copied pivot, a Hoare
//   partition, the shorter side sorted first) followed by one insertion sort
//   over the whole array;
// - the stable sort splits the array at (n + 1) / 2, sorts each half as runs
//   of 7 items merged in passes to and from a buffer of n items, and merges
//   the halves forward or backward through the buffer.
//
// A comparison answers before(x, y): whether x must come before y. The sorts
// keep every cursor inside the items and make progress even when a
// comparison is no strict order (a script function answering at random, NaN
// under '-' and '9', which answers true both ways); the order is then
// unspecified, but no item is lost or duplicated.

#pragma once

#include "script/runtime/ZELValueVector.h"

#include <vector>

namespace ZEL {

class ZELSortComparator
{
public:
    // One of the modes '+', '-', '0', '9', 'a', 'z'; any other character is '+'.
    explicit ZELSortComparator(zel_char mode);
    // A script function (an object value: the function and its context).
    explicit ZELSortComparator(const tZELVariant& function);

    // The comparison that the order argument of sort selects: null or void
    // gives '+', an object value the function, anything else the mode of the
    // first character of its string form ('+' for an empty text).
    static ZELSortComparator FromOrder(const tZELVariant* order);

    // before(x, y). Raises the conversion errors of the values, the null-access
    // error for a function value without a function, and whatever the
    // function raises or the error of a failure code it answers.
    bool operator()(const tZELVariant& x, const tZELVariant& y) const;

private:
    zel_char Mode = u'+';
    tZELVariant Function;
};

// Sorts in place. The items are moved by copying values (references shared);
// an exception of a comparison ends the sort with the items in some order.
void ZELUnstableSortItems(tZELValueVector& items, const ZELSortComparator& before);
void ZELStableSortItems(tZELValueVector& items, const ZELSortComparator& before);

} // namespace ZEL
