#include "script/classes/ZELArraySort.h"

#include "script/runtime/ZELError.h"

namespace ZEL {

namespace {

using tItems = tZELValueVector;

// Ranges longer than this are partitioned; shorter ones are left to the
// final insertion sort.
constexpr size_t kPartitionThreshold = 16;
// The runs of the stable sort's first pass.
constexpr size_t kRunLength = 7;

// x < y (descending: x > y): strings by code units, integers as integers,
// anything else as reals. A real that is not a number answers false in
// ascending order and true in descending order (both ways).
bool CompareValues(const tZELVariant& x, const tZELVariant& y, bool descending)
{
    const tZELVariantType tx = x.Type(), ty = y.Type();
    if ((tx == vtString && ty == vtString) || (tx == vtInteger && ty == vtInteger))
        return descending ? x.LittlerThan(y) : x.GreaterThan(y);
    const zel_real a = x.AsReal();
    const zel_real b = y.AsReal();
    return descending ? !(a <= b) : a < b;
}

// The same after strings have been read as numbers.
bool CompareNumbers(const tZELVariant& x, const tZELVariant& y, bool descending)
{
    if (x.Type() != vtString || y.Type() != vtString) return CompareValues(x, y, descending);
    tZELVariant nx(x), ny(y);
    nx.tonumber();
    ny.tonumber();
    return CompareValues(nx, ny, descending);
}

// Strings by code units; other values by their string forms, an empty form
// first (ascending) or last (descending).
bool CompareTexts(const tZELVariant& x, const tZELVariant& y, bool descending)
{
    if (x.Type() == vtString && y.Type() == vtString) return CompareValues(x, y, descending);
    const tZELString sx(x);
    const tZELString sy(y);
    if (sx.IsEmpty() && sy.IsEmpty()) return false;
    if (sx.IsEmpty()) return !descending;
    if (sy.IsEmpty()) return descending;
    return descending ? sy < sx : sx < sy;
}

bool IsMode(zel_char c)
{
    return c == u'+' || c == u'-' || c == u'0' || c == u'9' || c == u'a' || c == u'z';
}

void Swap(tZELVariant& a, tZELVariant& b)
{
    const tZELVariant t(a);
    a = b;
    b = t;
}

// ----- insertion

// Puts value, taken from position i, into the sorted items [lowest, i): the
// items that value comes before move one place right. On an exception value
// fills the gap, so that no item is lost.
void LinearInsert(tItems& v, size_t lowest, size_t i, const tZELVariant& value,
                  const ZELSortComparator& before)
{
    size_t j = i;
    try {
        while (j > lowest && before(value, v[j - 1])) {
            v[j] = v[j - 1];
            --j;
        }
    } catch (...) {
        v[j] = value;
        throw;
    }
    v[j] = value;
}

void InsertionSort(tItems& v, size_t first, size_t last, const ZELSortComparator& before)
{
    if (first == last) return;
    for (size_t i = first + 1; i < last; ++i) {
        const tZELVariant value(v[i]);
        if (before(value, v[first])) {
            for (size_t j = i; j > first; --j)
                v[j] = v[j - 1];
            v[first] = value;
        } else {
            LinearInsert(v, first, i, value, before);
        }
    }
}

// ----- the unstable sort

const tZELVariant& Median(const tZELVariant& a, const tZELVariant& b, const tZELVariant& c,
                          const ZELSortComparator& before)
{
    if (before(a, b)) {
        if (before(b, c)) return b;
        if (before(a, c)) return c;
        return a;
    }
    if (before(a, c)) return a;
    if (before(b, c)) return c;
    return b;
}

// The Hoare partition of [first, last) around the pivot; answers the cut.
// The scans stop at the ends of the range, which a strict order never reaches.
size_t Partition(tItems& v, size_t first, size_t last, const tZELVariant& pivot,
                 const ZELSortComparator& before)
{
    size_t l = first, r = last;
    for (;;) {
        while (l < last && before(v[l], pivot))
            ++l;
        --r;
        while (before(pivot, v[r])) {
            if (r == first) break;
            --r;
        }
        if (!(l < r)) return l;
        Swap(v[l], v[r]);
        ++l;
    }
}

void QuickSortLoop(tItems& v, size_t first, size_t last, const ZELSortComparator& before)
{
    while (last - first > kPartitionThreshold) {
        const size_t middle = first + (last - first) / 2;
        const tZELVariant pivot(Median(v[first], v[middle], v[last - 1], before));
        size_t cut = Partition(v, first, last, pivot, before);
        // Only a comparison that is no strict order leaves a side empty; the
        // loop must still shrink the range.
        if (cut <= first || cut >= last) cut = middle;
        if (cut - first < last - cut) {
            QuickSortLoop(v, first, cut, before);
            first = cut;
        } else {
            QuickSortLoop(v, cut, last, before);
            last = cut;
        }
    }
}

// ----- the stable sort

// Merges the runs [a, a + na) and [b, b + nb) of src into dest from d on,
// taking the later run's item only when it comes before the earlier one's.
// src and dest are different vectors, so an exception leaves every item in
// src.
void MergeRuns(const tItems& src, size_t a, size_t na, size_t b, size_t nb, tItems& dest, size_t d,
               const ZELSortComparator& before)
{
    const size_t endA = a + na, endB = b + nb;
    while (a < endA && b < endB) {
        if (before(src[b], src[a]))
            dest[d++] = src[b++];
        else
            dest[d++] = src[a++];
    }
    while (a < endA)
        dest[d++] = src[a++];
    while (b < endB)
        dest[d++] = src[b++];
}

// One pass: runs of step items of src[from, from + length) merged in pairs
// into dest from to on.
void MergePass(const tItems& src, size_t from, size_t length, tItems& dest, size_t to, size_t step,
               const ZELSortComparator& before)
{
    size_t i = 0;
    while (length - i >= 2 * step) {
        MergeRuns(src, from + i, step, from + i + step, step, dest, to + i, before);
        i += 2 * step;
    }
    const size_t rest = length - i;
    const size_t first = rest < step ? rest : step;
    MergeRuns(src, from + i, first, from + i + first, rest - first, dest, to + i, before);
}

// Sorts v[first, first + length) with the buffer's first length slots.
void MergeSortWithBuffer(tItems& v, size_t first, size_t length, tItems& buffer,
                         const ZELSortComparator& before)
{
    size_t i = 0;
    while (length - i >= kRunLength) {
        InsertionSort(v, first + i, first + i + kRunLength, before);
        i += kRunLength;
    }
    InsertionSort(v, first + i, first + length, before);

    size_t step = kRunLength;
    while (step < length) {
        MergePass(v, first, length, buffer, 0, step, before);
        step *= 2;
        try {
            MergePass(buffer, 0, length, v, first, step, before);
        } catch (...) {
            // The buffer holds every item of the half.
            for (size_t k = 0; k < length; ++k)
                v[first + k] = buffer[k];
            throw;
        }
        step *= 2;
    }
}

// Merges the sorted halves [0, middle) and [middle, n) through the buffer.
// On an exception the items still in the buffer go back into the gap they
// left, so that no item is lost.
void MergeHalves(tItems& v, size_t middle, tItems& buffer, const ZELSortComparator& before)
{
    const size_t n = v.size();
    const size_t len1 = middle, len2 = n - middle;
    if (len1 <= len2) {
        for (size_t k = 0; k < len1; ++k)
            buffer[k] = v[k];
        size_t i = 0, j = middle, d = 0;
        try {
            while (i < len1 && j < n) {
                if (before(v[j], buffer[i]))
                    v[d++] = v[j++];
                else
                    v[d++] = buffer[i++];
            }
        } catch (...) {
            while (i < len1)
                v[d++] = buffer[i++];
            throw;
        }
        while (i < len1)
            v[d++] = buffer[i++];
        return;
    }
    if (len2 == 0) return;
    for (size_t k = 0; k < len2; ++k)
        buffer[k] = v[middle + k];
    // Backward from the ends: last1 in the first half, last2 in the buffer,
    // result the next place to fill.
    size_t last1 = middle - 1, last2 = len2 - 1, result = n;
    auto restore = [&] {
        for (size_t k = last2 + 1; k-- > 0;)
            v[--result] = buffer[k];
    };
    try {
        for (;;) {
            if (before(buffer[last2], v[last1])) {
                v[--result] = v[last1];
                if (last1 == 0) {
                    restore();
                    return;
                }
                --last1;
            } else {
                v[--result] = buffer[last2];
                if (last2 == 0) return;
                --last2;
            }
        }
    } catch (...) {
        restore();
        throw;
    }
}

} // namespace

// ----- the comparator

ZELSortComparator::ZELSortComparator(zel_char mode) : Mode(IsMode(mode) ? mode : u'+') {}

ZELSortComparator::ZELSortComparator(const tZELVariant& function) : Mode(0), Function(function) {}

ZELSortComparator ZELSortComparator::FromOrder(const tZELVariant* order)
{
    if (!order || order->Type() == vtVoid) return ZELSortComparator(u'+');
    if (order->Type() == vtObject) return ZELSortComparator(*order);
    const tZELString text(*order);
    return ZELSortComparator(text.IsEmpty() ? u'+' : text[0]);
}

bool ZELSortComparator::operator()(const tZELVariant& x, const tZELVariant& y) const
{
    switch (Mode) {
    case u'+': return CompareValues(x, y, false);
    case u'-': return CompareValues(x, y, true);
    case u'0': return CompareNumbers(x, y, false);
    case u'9': return CompareNumbers(x, y, true);
    case u'a': return CompareTexts(x, y, false);
    case u'z': return CompareTexts(x, y, true);
    default: break;
    }
    const tZELVariantClosure& closure = Function.AsObjectClosureNoAddRef();
    if (!closure.Object) ZELThrowNullAccess();
    // The function gets copies: it may change its arguments.
    tZELVariant a(x), b(y), answer;
    tZELVariant* params[] = {&a, &b};
    const zel_int hr =
            closure.Object->CallMember(0, nullptr, nullptr, &answer, 2, params,
                                       closure.ObjThis ? closure.ObjThis : closure.Object);
    if (hr < 0) ZELThrowFromResultCode(hr);
    return static_cast<bool>(answer);
}

// ----- the sorts

void ZELUnstableSortItems(tZELValueVector& items, const ZELSortComparator& before)
{
    const size_t n = items.size();
    if (n == 0) return;
    QuickSortLoop(items, 0, n, before);
    if (n > kPartitionThreshold) {
        InsertionSort(items, 0, kPartitionThreshold, before);
        for (size_t i = kPartitionThreshold; i < n; ++i) {
            const tZELVariant value(items[i]);
            LinearInsert(items, 0, i, value, before);
        }
    } else {
        InsertionSort(items, 0, n, before);
    }
}

void ZELStableSortItems(tZELValueVector& items, const ZELSortComparator& before)
{
    const size_t n = items.size();
    if (n == 0) return;
    // Made before any item moves, so that running out of memory changes
    // nothing.
    tItems buffer(items);
    const size_t middle = (n + 1) / 2;
    MergeSortWithBuffer(items, 0, middle, buffer, before);
    MergeSortWithBuffer(items, middle, n - middle, buffer, before);
    MergeHalves(items, middle, buffer, before);
}

} // namespace ZEL
