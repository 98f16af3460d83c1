// A rectangle of pixels: left and top inclusive, right and bottom exclusive,
// so it covers x from left to right - 1 and y from top to bottom - 1. Shared
// with plug-ins: four signed 32-bit integers in this order.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

struct tMOXRect
{
    zel_int left;
    zel_int top;
    zel_int right;
    zel_int bottom;

    zel_int GetWidth() const { return right - left; }
    zel_int GetHeight() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
};
static_assert(sizeof(tMOXRect) == 16);

// The intersection of a and b (the larger lefts and tops, the smaller rights
// and bottoms) into dest when dest is not null; false, with dest untouched,
// when it is empty. dest may be a or b.
inline bool MOXIntersectRect(tMOXRect* dest, const tMOXRect& a, const tMOXRect& b)
{
    const tMOXRect r = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                        a.right < b.right ? a.right : b.right,
                        a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.IsEmpty()) return false;
    if (dest) *dest = r;
    return true;
}

// The smallest rectangle holding both edges of a and b, empty ones included
// (their edges count like any others), into dest when dest is not null; false,
// with dest untouched, when it is empty.
inline bool MOXUnionRect(tMOXRect* dest, const tMOXRect& a, const tMOXRect& b)
{
    const tMOXRect r = {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                        a.right > b.right ? a.right : b.right,
                        a.bottom > b.bottom ? a.bottom : b.bottom};
    if (r.IsEmpty()) return false;
    if (dest) *dest = r;
    return true;
}

} // namespace MOX
