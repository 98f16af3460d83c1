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

} // namespace MOX
