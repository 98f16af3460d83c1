// The script engine's version: 2.4.28. Scripts see it as one number (the
// major version in the top 8 bits, the minor in the next 8, the release in
// the low 16).

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

inline constexpr zel_int ZELVersionMajor = 2;
inline constexpr zel_int ZELVersionMinor = 4;
inline constexpr zel_int ZELVersionRelease = 28;
inline constexpr zel_uint32 ZELVersionHex = (zel_uint32(ZELVersionMajor) << 24) |
                                            (zel_uint32(ZELVersionMinor) << 16) |
                                            zel_uint32(ZELVersionRelease);
static_assert(ZELVersionHex == 0x0204001C);

} // namespace ZEL
