// The lookup tables that several pixel routine families share, built once by
// MOXInitPixelRoutines and read-only afterwards. A table of two indices is
// laid out row by row, 256 entries a row: Table[r][c] is byte r * 256 + c.
//
//   MOXOpacityOnOpacityTable[sa][da]    share (0-255) of the source colour when
//                                       a source of opacity sa is laid on a
//                                       destination of plain alpha da
//   MOXCombinedAlphaTable[sa][da]       the alpha of that result
//   MOXOpacityOnOpacityTable65[s][da]   the same for a coverage of s/64 (0-64)
//   MOXCombinedAlphaTable65[s][da]      the same for an opacity of min(4s, 255)
//                                       (both have 256 rows: a coverage byte
//                                       comes from glyph data, and rows 65-255
//                                       repeat row 64, so no byte reads past
//                                       them)
//   MOXShareAlphaTable65[s][da]         both in one entry for s 0-64 (the
//                                       share in the low byte, the alpha in
//                                       the high one), and row 65 an entry
//                                       that keeps a pixel as it is (share
//                                       0, alpha da)
//   MOXDivisionTable[d][n]              min(255, n * 255 / d); row 0 all zero
//   MOXRecipTable32[k]                  65536 / k; entry 0 is 65536
//   MOXRecipTable16[k]                  min(0x7FFF, 65536 / k); entry 0 is 0x7FFF
//
// The reciprocal tables are integer formulas, so they are made by the
// compiler and need no building.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

extern zel_uint8 MOXOpacityOnOpacityTable[256][256];
extern zel_uint8 MOXCombinedAlphaTable[256][256];
extern zel_uint8 MOXOpacityOnOpacityTable65[256][256];
extern zel_uint8 MOXCombinedAlphaTable65[256][256];
extern zel_uint16 MOXShareAlphaTable65[66][256];
extern zel_uint8 MOXDivisionTable[256][256];

namespace MOXPixelTablesDetail {
template <typename T, zel_uint32 Limit>
struct tMOXRecipTable
{
    T Entries[256];
    constexpr tMOXRecipTable() : Entries()
    {
        Entries[0] = static_cast<T>(Limit);
        for (zel_uint32 k = 1; k < 256; ++k) {
            const zel_uint32 q = 65536 / k;
            Entries[k] = static_cast<T>(q < Limit ? q : Limit);
        }
    }
};
inline constexpr tMOXRecipTable<zel_uint32, 65536> kRecip32{};
inline constexpr tMOXRecipTable<zel_uint16, 0x7FFF> kRecip16{};
} // namespace MOXPixelTablesDetail

// Read by the colour-dodge blends and the premultiplied gamma routines.
inline constexpr const zel_uint32 (&MOXRecipTable32)[256] = MOXPixelTablesDetail::kRecip32.Entries;
inline constexpr const zel_uint16 (&MOXRecipTable16)[256] = MOXPixelTablesDetail::kRecip16.Entries;

// The bitmap code's name for the division table.
inline constexpr auto& MOXDivTable = MOXDivisionTable;

// Builds every shared table, family by family, in a fixed order.
void MOXBuildPixelTables();

} // namespace MOX
