// Box blur rows: the bitmap's blur driver keeps one vertical sum per column
// (the column step moves it down one row: it adds the row that enters the
// area and subtracts the one that leaves) and runs a horizontal window over
// those sums along each output row (the window average writes the mean of
// the window, then moves the window right by one column). The portable
// versions, one per slot.
//
// A sum entry holds four counters in the order blue, green, red, alpha:
// zel_uint16 in the 16-bit routines (areas of fewer than 256 pixels),
// zel_uint32 in the 32-bit ones. Counters wrap around.
//
// The window average of n pixels with h = n >> 1 writes each channel as
//   16-bit  ((w + h) * floor(65536 / n)) >> 16  (a truncated reciprocal:
//           145 pixels of 231 give 230)
//   32-bit  floor((w + h) / n)                  (the exact mean, half up)
// from the window sum w before it moves. The entering and leaving arrays
// hold, for output pixel i, the column sums of columns x + right + 1 and
// x + left; the window sum passed in is that of the first output pixel, and
// the one left behind is that of the pixel after the row.
//
// The _d forms serve plain (not premultiplied) alpha: a pixel of alpha a
// enters the colour counters as (c * (a + (a >> 7))) >> 8 and the alpha
// counter as a, and each mean colour is written as MOXDivisionTable[mean
// alpha][mean colour], so that transparent pixels do not darken their
// neighbours. Channels are taken modulo 256 before that lookup, which only
// matters for sums that the column steps cannot produce.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// sums[i] += entering[i] - leaving[i] per channel.
void MOXAddSubVertSum16_portable(zel_uint16* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len);
void MOXAddSubVertSum16_d_portable(zel_uint16* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len);
void MOXAddSubVertSum32_portable(zel_uint32* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len);
void MOXAddSubVertSum32_d_portable(zel_uint32* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len);

// n, the pixels in the window, is at least 1.
void MOXDoBoxBlurAvg16_portable(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                const zel_uint16* leaving, zel_int n, zel_int len);
void MOXDoBoxBlurAvg16_d_portable(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                  const zel_uint16* leaving, zel_int n, zel_int len);
void MOXDoBoxBlurAvg32_portable(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                const zel_uint32* leaving, zel_int n, zel_int len);
void MOXDoBoxBlurAvg32_d_portable(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                  const zel_uint32* leaving, zel_int n, zel_int len);

} // namespace MOX
