// The option area a program file carries (see MOXOptions.h for its layout):
// one scanner for the marker, used by the engine's option loader (which
// looks from 512 KiB to 5 MiB) and by the settings dialog (which looks in the
// first 4 MiB and also reads text 1, the names it hides). The complete marker
// appears nowhere in the program's own code or data: it is put together at
// run time, so that no scan finds the program's constants instead.

#pragma once

#include "script/runtime/ZELString.h"

#include <cstddef>
#include <string>

namespace MOX {

// "XOPT_EMBED_AREA_", made at run time.
std::string MOXEmbedAreaMarker();

inline constexpr size_t kMOXEmbedAreaMarkerLength = 16;
// The texts begin after the marker and the 32-bit length.
inline constexpr size_t kMOXEmbedAreaTextOffset = 20;
// Where the settings dialog looks for the area: the file's first 4 MiB.
inline constexpr size_t kMOXEmbedAreaDialogWindow = 4194304;
// Where the engine's option loader looks: from 512 KiB to 5 MiB.
inline constexpr size_t kMOXEmbedAreaEngineStart = 524288;
inline constexpr size_t kMOXEmbedAreaEngineEnd = 5242880;

// The offset of the first marker in the bytes whose offset is a multiple of
// 16 and that leaves at least room bytes (room >= 16) up to the end; npos
// when there is none. The bytes must begin at a multiple of 16 in the file.
size_t MOXFindEmbedAreaMarker(const char* data, size_t size, size_t room);

// Text 0 or 1 of an area's bytes behind its length field: up to the first
// 0 byte or the end of the bytes. Text 1 follows text 0's terminator; it is
// empty when text 0 has none.
std::string MOXEmbedAreaText(const char* texts, size_t size, int index);

// The file offset of the area in the first 4 MiB of the program file. Raises
// "XOPT_EMBED_AREA_ not found in executable." when there is none, and the
// file errors when the file cannot be read.
zel_uint64 MOXFindEmbedArea(const ZEL::tZELString& exePath);

// Text 0 (options) or 1 (hidden names) of the area, converted from the
// narrow code page. A length field larger than the rest of the file marks a
// damaged or foreign file: an error instead of a huge read.
ZEL::tZELString MOXReadEmbedAreaString(const ZEL::tZELString& exePath, int index);

} // namespace MOX
