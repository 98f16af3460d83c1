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
//   MOXDivisionTable[d][n]              min(255, n * 255 / d); row 0 all zero

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

extern zel_uint8 MOXOpacityOnOpacityTable[256][256];
extern zel_uint8 MOXCombinedAlphaTable[256][256];
extern zel_uint8 MOXOpacityOnOpacityTable65[65][256];
extern zel_uint8 MOXCombinedAlphaTable65[65][256];
extern zel_uint8 MOXDivisionTable[256][256];

// The bitmap code's name for the division table.
inline constexpr auto& MOXDivTable = MOXDivisionTable;

// Builds every shared table, family by family, in a fixed order.
void MOXBuildPixelTables();

} // namespace MOX
