/*
 * Blurs coverage bytes by adding the source into a cleared destination once per offset within the
 * radius, nearer offsets weighing more. The distance function decides which offsets count and how
 * much, and the add routine scales each copy by its share and caps the sum at 64. Shares are
 * fixed-point, with 1 << 18 as the whole.
 */
#include "pixel/MOXCharBlur.h"

#include "pixel/MOXPixelRoutines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace MOX {

namespace {

// The level's share of a coverage value; 64-bit, as a plug-in's level may
// be any number.
inline zel_int64 Scaled(zel_uint8 coverage, zel_int level)
{
    return (zel_int64(coverage) * level) >> 18;
}

inline zel_uint8 AtMost64(zel_int64 v)
{
    return static_cast<zel_uint8>(v < 64 ? v : 64);
}

} // namespace

void MOXChBlurMulCopy65_portable(zel_uint8* dest, const zel_uint8* src, zel_int len, zel_int level)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = AtMost64(Scaled(src[i], level));
}

void MOXChBlurAddMulCopy65_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                    zel_int level)
{
    // The cap comes before the narrowing to a byte, so overlapping copies saturate: 60 plus 10
    // stores 64.
    for (zel_int i = 0; i < len; ++i)
        dest[i] = AtMost64(dest[i] + Scaled(src[i], level));
}

// Approximates the Euclidean length with shifts instead of a square root: (3, 4) gives small15 = 4
// and so 4 + 1 = 5.
zel_int MOXChBlurDistance(zel_int x, zel_int y)
{
    const zel_int ax = std::abs(x), ay = std::abs(y);
    const zel_int big = std::max(ax, ay), small = std::min(ax, ay);
    const zel_int small15 = small + (small >> 1);
    return big - (big >> 5) - (big >> 7) + (small15 >> 2) + (small15 >> 6);
}

void MOXChBlurCopy65_portable(zel_uint8* dest, zel_int destpitch, zel_int destwidth,
                              zel_int destheight, const zel_uint8* src, zel_int srcpitch,
                              zel_int srcwidth, zel_int srcheight, zel_int radius, zel_int level)
{
    // The larger value clears row padding too, and still covers the row when the pitch is
    // negative.
    const zel_int rowBytes = std::max(destpitch, destwidth);
    for (zel_int y = 0; y < destheight; ++y)
        std::memset(dest + std::ptrdiff_t(y) * destpitch, 0, size_t(std::max(rowBytes, 0)));

    zel_int64 total = 0;
    for (zel_int y = -radius; y <= radius; ++y)
        for (zel_int x = -radius; x <= radius; ++x) {
            const zel_int d = MOXChBlurDistance(x, y);
            if (d <= radius) total += radius - d + 1;
        }
    // A negative radius visits no offsets, leaving total at 0, which must not be divided by.
    const zel_int64 unit = total ? (zel_int64(1) << 18) / total : zel_int64(1) << 18;

    for (zel_int y = -radius; y <= radius; ++y) {
        for (zel_int x = -radius; x <= radius; ++x) {
            const zel_int d = MOXChBlurDistance(x, y);
            if (d > radius) continue;
            // Level 256 is full strength: at radius 1 the weights total 10, unit is 26214, the
            // centre gets 52428 and each neighbour 26214.
            const auto offsetLevel = static_cast<zel_int>((level * unit * (radius - d + 1)) >> 8);
            // Clipped to the destination: the offsets never move left of or
            // above it.
            const zel_int column = x + radius;
            const zel_int width = std::min(srcwidth, destwidth - column);
            if (width <= 0) continue;
            const zel_int rows = std::min(srcheight, destheight - (y + radius));
            for (zel_int k = 0; k < rows; ++k)
                MOXChBlurAddMulCopy65(dest + std::ptrdiff_t(k + y + radius) * destpitch + column,
                                      src + std::ptrdiff_t(k) * srcpitch, width, offsetLevel);
        }
    }
}

} // namespace MOX
