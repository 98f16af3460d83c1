/*
 * Turns rows of 32-bit pixels into dithered 16-bit pixels or 8-bit palette indexes by table
 * lookup. MOXBuildDitherTables runs MOXDitherLevel over every channel value and phase and fills
 * the global tables and the palette; the three row functions then only read them. It has to run
 * before the first row is dithered: until then the tables hold zeros and every pixel comes out 0.
 */
#include "pixel/MOXDither.h"

namespace MOX {

alignas(64) zel_uint8 MOXDitherLevels16[8][4][2][256];
alignas(64) zel_uint8 MOXDither8BlueTable[4][4][256];
alignas(64) zel_uint8 MOXDither8GreenTable[4][4][256];
alignas(64) zel_uint8 MOXDither8RedTable[4][4][256];
tMOXDitherPalette MOXDitherPalette;

namespace {

// The values whose level the extended-precision computation raised: five
// steps, threshold 0.
constexpr zel_uint32 kRaisedAtFiveSteps[] = {51, 102, 204};

inline zel_uint32 Phase(zel_int p)
{
    return static_cast<zel_uint32>(p) & 3;
}

// The column of pixel k at horizontal phase x, without signed overflow.
inline zel_uint32 Column(zel_int x, zel_int k)
{
    // Unsigned sums wrap, so x = -1 and k = 2 give column 1.
    return (static_cast<zel_uint32>(x) + static_cast<zel_uint32>(k)) & 3;
}

} // namespace

zel_uint8 MOXDitherLevel(zel_uint32 v, zel_uint32 steps, zel_uint32 threshold)
{
    // v = 100 in 31 steps gives 3100, which is level 12 and remainder 40. Under threshold 2, 640
    // exceeds 510 and the level becomes 13; under threshold 8, 640 is below 2040 and it stays 12.
    // v = 255 leaves no remainder, so it cannot rise past steps.
    const zel_uint32 product = v * steps;
    zel_uint32 level = product / 255;
    // fraction = (product mod 255) / 255 against threshold / 16.
    if ((product % 255) * 16 > threshold * 255) ++level;
    if (steps == 5 && threshold == 0)
        for (zel_uint32 raised : kRaisedAtFiveSteps)
            if (v == raised) ++level;
    return static_cast<zel_uint8>(level);
}

void MOXBuildDitherTables()
{
    const auto& d = MOXDitherMatrix;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (zel_uint32 v = 0; v < 256; ++v) {
                const zel_uint8 five = MOXDitherLevel(v, 31, d[r][c]);
                const zel_uint8 six = MOXDitherLevel(v, 63, d[(r + 1) % 2][(c + 1) % 2]);
                MOXDitherLevels16[r][c][0][v] = MOXDitherLevels16[r + 4][c][0][v] = five;
                MOXDitherLevels16[r][c][1][v] = MOXDitherLevels16[r + 4][c][1][v] = six;
                // The palette tables by vertical phase q = c, horizontal p = r.
                const int p = r, q = c;
                // The factors 42 and 6 are already in the entries, so a lookup only has to add;
                // the largest entry, 5 * 42 = 210, fits a byte. Here the horizontal phase picks
                // the matrix row, where the 16-bit tables use the vertical one.
                MOXDither8BlueTable[q][p][v] = MOXDitherLevel(v, 5, d[p][q]) * 42;
                MOXDither8GreenTable[q][p][v] = MOXDitherLevel(v, 6, d[p][(q + 1) % 2]) * 6;
                MOXDither8RedTable[q][p][v] = MOXDitherLevel(v, 5, d[(p + 1) % 2][(q + 1) % 2]);
            }
        }
    }
    // Red runs fastest, so i keeps step with b * 42 + g * 6 + r: b 2, g 3, r 4 is entry 106, with
    // blue 102, green 127 and red 204.
    int i = 0;
    for (int b = 0; b <= 5; ++b)
        for (int g = 0; g <= 6; ++g)
            for (int r = 0; r <= 5; ++r, ++i) {
                MOXDitherPalette.Blue[i] = static_cast<zel_uint8>(b * 255 / 5);
                MOXDitherPalette.Green[i] = static_cast<zel_uint8>(g * 255 / 6);
                MOXDitherPalette.Red[i] = static_cast<zel_uint8>(r * 255 / 5);
            }
    for (; i < 256; ++i)
        MOXDitherPalette.Blue[i] = MOXDitherPalette.Green[i] = MOXDitherPalette.Red[i] = 0;
}

void MOXDither32BitTo16Bit565_portable(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y)
{
    const auto& row = MOXDitherLevels16[Phase(y)];
    for (zel_int k = 0; k < len; ++k) {
        const auto& levels = row[Column(x, k)];
        const zel_uint32 p = src[k];
        dest[k] = static_cast<zel_uint16>((levels[0][p >> 16 & 0xFF] << 11) |
                                          (levels[1][p >> 8 & 0xFF] << 5) | levels[0][p & 0xFF]);
    }
}

void MOXDither32BitTo16Bit555_portable(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y)
{
    const auto& row = MOXDitherLevels16[Phase(y)];
    for (zel_int k = 0; k < len; ++k) {
        const zel_uint8* five = row[Column(x, k)][0];
        const zel_uint32 p = src[k];
        dest[k] = static_cast<zel_uint16>((five[p >> 16 & 0xFF] << 10) |
                                          (five[p >> 8 & 0xFF] << 5) | five[p & 0xFF]);
    }
}

void MOXDither32BitTo8Bit_portable(zel_uint8* dest, const zel_uint32* src, zel_int len, zel_int x,
                                   zel_int y)
{
    const zel_uint32 q = Phase(y);
    for (zel_int k = 0; k < len; ++k) {
        const zel_uint32 p = Column(x, k), s = src[k];
        // White adds up to 210 + 36 + 5 = 251, the last colour entry, so the sum cannot overflow
        // the byte.
        dest[k] = static_cast<zel_uint8>(MOXDither8BlueTable[q][p][s & 0xFF] +
                                         MOXDither8GreenTable[q][p][s >> 8 & 0xFF] +
                                         MOXDither8RedTable[q][p][s >> 16 & 0xFF]);
    }
}

} // namespace MOX
