// Values shown to people and written back as script text.
//
// The readable form names the type before the value and is what error
// messages, dumps, the disassembler and the developer windows show:
//   (void)  (int)12  (real)1.5  (string)"a\"b"  (octet)<% 01 AB %>
//   (object)(object 0x...:0x...)
// cut to a maximum length with "..." in its last three code units.
//
// The expression form is ZEL source text for a value, what the containers'
// save functions write: void, integers in decimal, strings quoted and escaped,
// octets as "<% 01 AB %>", reals in the hexadecimal form (exact through a round
// trip) followed by the decimal text in a comment, objects as nothing.

#pragma once

#include "script/runtime/ZELVariant.h"

namespace ZEL {

// "void", "object", "string", "octet", "int", "real"; "unknown" for others.
const zel_char* ZELVariantTypeToTypeString(tZELVariantType type);
tZELString ZELVariantToReadableString(const tZELVariant& value, zel_int maxLength);
tZELString ZELVariantToExpressionString(const tZELVariant& value);
// Cuts s to at most maxLength code units; from 3 on, the last three kept code
// units become "...".
void ZELTruncateString(tZELString& s, zel_int maxLength);

} // namespace ZEL
