// Flips: exchanging two rows (the up-down flip of a rectangle exchanges its
// top and bottom rows, then moves both inwards) and reversing a row (the
// left-right flip). The portable versions, one per slot. The rows must not
// overlap; a count of 0 or less does nothing.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// Exchanges the bytes in pieces of at most 256 through a buffer.
void MOXSwapLine8_portable(zel_uint8* row1, zel_uint8* row2, zel_int len);
void MOXSwapLine32_portable(zel_uint32* row1, zel_uint32* row2, zel_int len);
// Element i and element len - 1 - i exchange places; an odd row keeps its
// middle element.
void MOXReverse8_portable(zel_uint8* row, zel_int len);
void MOXReverse32_portable(zel_uint32* row, zel_int len);

} // namespace MOX
