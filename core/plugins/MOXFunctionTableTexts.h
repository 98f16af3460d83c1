// The exported function table's texts in row order, as the rows of
// core/base/MOXFunctionTable.inc and pixel/MOXPixelSlots.inc give them: what
// the build packs into the program's list (tools/functable) and what the
// tests check the list against. Only the texts are expanded, so the rows'
// types and expressions are never compiled where this is included.

#pragma once

namespace MOX {

#define MOX_ROW_TEXT(i, text, ...) text,
#define MOX_MEMBER MOX_ROW_TEXT
#define MOX_FORWARD MOX_ROW_TEXT
#define MOX_RESULT MOX_ROW_TEXT
#define MOX_FORWARD_WIN32 MOX_ROW_TEXT
#define MOX_FORWARD_FORMS MOX_ROW_TEXT
#define MOX_NOT_YET MOX_ROW_TEXT
#define MOX_PIXEL_SLOT(pos, name, result, args, text) #result " ::" #name text,
inline const char* const kMOXFunctionTableTexts[] = {
#include "core/base/MOXFunctionTable.inc"
#include "pixel/MOXPixelSlots.inc"
};
#undef MOX_ROW_TEXT
#undef MOX_MEMBER
#undef MOX_FORWARD
#undef MOX_RESULT
#undef MOX_FORWARD_WIN32
#undef MOX_FORWARD_FORMS
#undef MOX_NOT_YET
#undef MOX_PIXEL_SLOT

} // namespace MOX
