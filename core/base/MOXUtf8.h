// Conversions between the engine's 16-bit text and UTF-8, offered to plug-ins
// as they stand. Both count when given no output buffer; the caller then
// provides room for the counted elements (and writes its own terminator) and
// calls again.
//
// Encoding takes one 16-bit unit at a time: every unit, a surrogate half too,
// becomes one sequence of one to three bytes, so a surrogate pair becomes two
// three-byte sequences.
//
// Decoding reads standard UTF-8 and that form alike: a four-byte sequence (a
// character beyond U+FFFF) becomes its surrogate pair, and a three-byte
// sequence of a surrogate half becomes that unit, so whatever the encoder
// wrote comes back unchanged. Overlong forms, values beyond U+10FFFF and the
// old five- and six-byte forms are not UTF-8 and fail the whole call.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// The bytes that in (0-terminated) gives; with out, they are written there
// (without a terminator).
zel_int MOXWideCharToUtf8String(const zel_char* in, char* out);

// The units that in (0-terminated UTF-8) gives, or -1 when it is not valid
// UTF-8; with out, they are written there (without a terminator). A failure
// leaves the units before the invalid sequence written.
zel_int MOXUtf8ToWideCharString(const char* in, zel_char* out);

} // namespace MOX
