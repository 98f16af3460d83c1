// Choosing a face: the list of installed faces that a script asks for, and
// the dialog that lets the player or author pick one. The list is made here
// from the glyph source's family records; the dialog is the Windows form's
// (forms/win32/MOXFontSelectForm.h), reached through the hook of the fonts'
// record (tMOXFontOverrides), which the host fills at start-up and the tests
// replace. Without a hook nothing is ever chosen.

#pragma once

#include "core/visual/MOXFontSelectHook.h"
#include "core/visual/MOXGlyphSource.h"

#include <string>
#include <vector>

namespace MOX {

// Appends to the list the faces of the records that pass the flags, each
// name once (bytes compared: case counts), in the records' order.
void MOXFilterFontFaces(std::vector<std::string>& list,
                        const std::vector<tMOXFontFamilyRecord>& records, zel_uint32 flags,
                        const tMOXLogFont& reference);
// The same over the installed glyph source's records (none without one).
void MOXEnumerateFontFaces(std::vector<std::string>& list, zel_uint32 flags,
                           const tMOXLogFont& reference);

// Through the hook of the fonts' record; false without one.
[[nodiscard]] bool MOXRunFontSelect(const tMOXFontSelectRequest& request, std::string& face);

} // namespace MOX
