/*
 * Exchanges or reverses rows in place, with no allocation; lengths count elements, bytes or 32-bit
 * pixels.
 */
#include "pixel/MOXFlip.h"

#include <algorithm>
#include <cstring>

namespace MOX {

void MOXSwapLine8_portable(zel_uint8* row1, zel_uint8* row2, zel_int len)
{
    zel_uint8 buffer[256];
    while (len > 0) {
        const size_t piece = static_cast<size_t>(std::min<zel_int>(len, sizeof buffer));
        std::memcpy(buffer, row1, piece);
        std::memcpy(row1, row2, piece);
        std::memcpy(row2, buffer, piece);
        row1 += piece, row2 += piece, len -= zel_int(piece);
    }
}

void MOXSwapLine32_portable(zel_uint32* row1, zel_uint32* row2, zel_int len)
{
    // swap_ranges stops only when it meets the end pointer, so a negative len, whose end lies
    // before row1, must not reach it.
    if (len > 0) std::swap_ranges(row1, row1 + len, row2);
}

void MOXReverse8_portable(zel_uint8* row, zel_int len)
{
    if (len > 1) std::reverse(row, row + len);
}

void MOXReverse32_portable(zel_uint32* row, zel_int len)
{
    if (len > 1) std::reverse(row, row + len);
}

} // namespace MOX
