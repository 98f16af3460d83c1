// The exported function table's texts in row order, as the rows of
// core/base/MOXFunctionTable.inc and pixel/MOXPixelSlots.inc give them: what
// the build packs into the program's list (tools/functable) and what the
// tests check the list against. Only the texts are expanded, so the rows'
// types and expressions are never compiled where this is included.

#pragma once

namespace MOX {

#define MOX_ROW(i, text, ...) text,
#define MOX_PIXEL_SLOT(pos, name, result, args, text) #result " ::" #name text,
inline const char* const kMOXFunctionTableTexts[] = {
#include "core/plugins/MOXFunctionRows.inc"
};

} // namespace MOX
