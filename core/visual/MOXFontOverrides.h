// The fonts' outside world in one record: the glyph source and the dialog
// that chooses a face. The host fills it at start-up (the Windows build's GDI
// source and face form); tests put in their own, installed and restored whole
// through tMOXOverrideScope. An empty field is none: no glyphs, no choice.

#pragma once

#include "core/visual/MOXFontSelectHook.h"
#include "core/visual/MOXGlyphSource.h"

namespace MOX {

struct tMOXFontOverrides
{
    // Where glyphs come from. The caller keeps ownership.
    iMOXGlyphSource* GlyphSource = nullptr;
    // The dialog behind MOXRunFontSelect.
    tMOXFontSelectHook FontSelect = {};
};
// Installs a record and answers the one it replaces. Every installation
// starts the glyphs over as a new source does (the cache, the faces and the
// anti-aliasing method are read anew), also with the same source.
tMOXFontOverrides MOXExchangeOverrides(tMOXFontOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXFontOverrides& record);

} // namespace MOX
