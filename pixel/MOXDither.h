// Ordered dithers of 32-bit rows to 16-bit 5-6-5 and 5-5-5 pixels and to
// indexes of a fixed palette of 6 x 7 x 6 colours, with their tables. These
// are the portable versions, one per slot.
//
// A channel value v (0-255) reduced to N steps (31 for five bits, 63 for six,
// 5 or 6 for the palette) under a threshold d/16 of the 4 x 4 matrix gets the
// level floor(v N / 255), one more when the fraction of v N / 255 exceeds
// d/16. The tables were first computed in the processor's extended precision
// (v times 1/255 held as a double, times N), which gives this rule except for
// N = 5 at threshold 0: v = 51, 102 and 204, whose products come out a hair
// above the whole numbers 1, 2 and 4, get the level above. The tables are
// built from the rule and that exception in integers, the same on every
// build.
//
// Pixel k of a row dithered at horizontal phase x and vertical phase y uses
// row y & 3 and column (x + k) & 3 of the thresholds (two's complement, so
// negative phases work).

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// Thresholds in sixteenths, rows as stored.
inline constexpr zel_uint8 MOXDitherMatrix[4][4] = {
        {0, 12, 2, 14},
        {8, 4, 10, 6},
        {3, 15, 1, 13},
        {11, 7, 9, 5},
};

// [row][column][0][v]: the 5-bit level of v under D[row][column];
// [row][column][1][v]: its 6-bit level under D[(row + 1) % 2][(column + 1) % 2].
// Rows 4-7 repeat rows 0-3: the MMX dithers run on into the next row.
extern zel_uint8 MOXDitherLevels16[8][4][2][256];
// [vertical phase q][horizontal phase p][v]: blue level(v, 5, D[p][q]) * 42,
// green level(v, 6, D[p][(q + 1) % 2]) * 6, red level(v, 5,
// D[(p + 1) % 2][(q + 1) % 2]); their sum is a palette index.
extern zel_uint8 MOXDither8BlueTable[4][4][256];
extern zel_uint8 MOXDither8GreenTable[4][4][256];
extern zel_uint8 MOXDither8RedTable[4][4][256];

// Entry b * 42 + g * 6 + r (b, r 0-5, g 0-6) is blue b * 255 / 5, green
// g * 255 / 6, red r * 255 / 5; entries 252-255 are black.
struct tMOXDitherPalette
{
    zel_uint8 Blue[256];
    zel_uint8 Green[256];
    zel_uint8 Red[256];
};
extern tMOXDitherPalette MOXDitherPalette;

// The level of v in N steps under the threshold d/16 (the tables' rule).
zel_uint8 MOXDitherLevel(zel_uint32 v, zel_uint32 steps, zel_uint32 threshold);

// The tables above (the reciprocal tables are constants).
void MOXBuildDitherTables();

// (R5 << 11) | (G6 << 5) | B5.
void MOXDither32BitTo16Bit565_portable(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y);
// (R5 << 10) | (G5 << 5) | B5, all from the 5-bit levels.
void MOXDither32BitTo16Bit555_portable(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y);
// The sum of the three palette tables' entries (at most 251).
void MOXDither32BitTo8Bit_portable(zel_uint8* dest, const zel_uint32* src, zel_int len, zel_int x,
                                   zel_int y);

} // namespace MOX
