#include "pixel/MOXPixelTables.h"

#include "pixel/MOXDither.h"
#include "pixel/MOXPsBlend.h"
#include "pixel/MOXQIM.h"

namespace MOX {

alignas(64) zel_uint8 MOXOpacityOnOpacityTable[256][256];
alignas(64) zel_uint8 MOXCombinedAlphaTable[256][256];
alignas(64) zel_uint8 MOXOpacityOnOpacityTable65[256][256];
alignas(64) zel_uint8 MOXCombinedAlphaTable65[256][256];
alignas(64) zel_uint16 MOXShareAlphaTable65[66][256];
alignas(64) zel_uint8 MOXDivisionTable[256][256];

namespace {

// One entry of a table of two indices.
struct tMOXTableEntry
{
    int Row;
    int Column;
};

// The opacity-on-opacity share is defined through single-precision steps:
// a = da/255, b = source opacity (sa/255 or s/64), d = b/a and
// t = d/((1 - b) + d), each rounded to single precision, and the entry is
// 255t truncated. Those roundings leave every entry equal to the exact
// quotient 255b/(b + a(1 - b)) truncated except the ones below (the
// 256-level table's, then the 65-level table's), which are one lower.
// Computing the exact quotient in integers and lowering these keeps the
// table the same on every build, whatever precision its floating point has
// (the 32-bit program computes on the x87 unit).
constexpr tMOXTableEntry kOpacityOnOpacityLowered[] = {
        {30, 17}, {30, 51}, {30, 68}, {30, 136}, {30, 221}, {51, 153}, {102, 85},
};
constexpr tMOXTableEntry kOpacityOnOpacity65Lowered[] = {
        {4, 34}, {4, 68}, {4, 238}, {13, 130}, {24, 136}, {30, 150},
};

// 255 * b / (b + a(1 - b)) truncated, for b = s / full and a = da / 255.
zel_uint8 OpacityOnOpacity(zel_uint32 s, zel_uint32 full, zel_uint32 da)
{
    if (da == 0) return 255;
    const zel_uint32 share = 255 * 255 * s / (255 * s + da * (full - s));
    return static_cast<zel_uint8>(share > 255 ? 255 : share);
}

zel_uint8 CombinedAlpha(zel_uint32 sa, zel_uint32 da)
{
    return static_cast<zel_uint8>(255 - (255 - sa) * (255 - da) / 255);
}

void BuildAlphaTables()
{
    for (zel_uint32 sa = 0; sa < 256; ++sa) {
        for (zel_uint32 da = 0; da < 256; ++da) {
            MOXOpacityOnOpacityTable[sa][da] = OpacityOnOpacity(sa, 255, da);
            MOXCombinedAlphaTable[sa][da] = CombinedAlpha(sa, da);
        }
    }
    for (const tMOXTableEntry& e : kOpacityOnOpacityLowered)
        --MOXOpacityOnOpacityTable[e.Row][e.Column];
}

void BuildAlphaTables65()
{
    for (zel_uint32 s = 0; s <= 64; ++s) {
        for (zel_uint32 da = 0; da < 256; ++da) {
            MOXOpacityOnOpacityTable65[s][da] = OpacityOnOpacity(s, 64, da);
            MOXCombinedAlphaTable65[s][da] = CombinedAlpha(s * 4 > 255 ? 255 : s * 4, da);
        }
    }
    for (const tMOXTableEntry& e : kOpacityOnOpacity65Lowered)
        --MOXOpacityOnOpacityTable65[e.Row][e.Column];
    // A coverage above 64 counts as 64.
    for (zel_uint32 s = 65; s < 256; ++s) {
        for (zel_uint32 da = 0; da < 256; ++da) {
            MOXOpacityOnOpacityTable65[s][da] = MOXOpacityOnOpacityTable65[64][da];
            MOXCombinedAlphaTable65[s][da] = MOXCombinedAlphaTable65[64][da];
        }
    }
    for (zel_uint32 s = 0; s <= 64; ++s)
        for (zel_uint32 da = 0; da < 256; ++da)
            MOXShareAlphaTable65[s][da] = static_cast<zel_uint16>(
                    MOXOpacityOnOpacityTable65[s][da] | MOXCombinedAlphaTable65[s][da] << 8);
    for (zel_uint32 da = 0; da < 256; ++da)
        MOXShareAlphaTable65[65][da] = static_cast<zel_uint16>(da << 8);
}

void BuildDivisionTable()
{
    for (zel_uint32 n = 0; n < 256; ++n)
        MOXDivisionTable[0][n] = 0;
    for (zel_uint32 d = 1; d < 256; ++d) {
        for (zel_uint32 n = 0; n < 256; ++n) {
            const zel_uint32 q = n * 255 / d;
            MOXDivisionTable[d][n] = static_cast<zel_uint8>(q > 255 ? 255 : q);
        }
    }
}

// The builders in the order they run; each routine family that brings
// tables of its own adds its builder here.
constexpr void (*kTableBuilders[])() = {
        BuildAlphaTables,
        BuildAlphaTables65,
        BuildDivisionTable,
        // The layer blend modes' tables.
        MOXBuildPsTables,
        // The image-decoding families: dithers, then QIM6.
        MOXBuildDitherTables,
        MOXBuildQIM6BitPositionTable,
        MOXBuildQIM6GolombTable,
};

} // namespace

void MOXBuildPixelTables()
{
    for (auto build : kTableBuilders)
        build();
}

} // namespace MOX
