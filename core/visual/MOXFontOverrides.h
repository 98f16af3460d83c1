// What tests may put in place of the fonts' outside world: the glyph source
// and the dialog that chooses a face. An empty field is the real thing, that
// is what the host installed (MOXSetGlyphSource, MOXSetFontSelectHook).
// Installed and restored whole through tMOXOverrideScope.

#pragma once

#include "core/visual/MOXFontSelect.h"
#include "core/visual/MOXGlyphSource.h"

namespace MOX {

struct tMOXFontOverrides
{
    // Where glyphs come from, before the host's source. The caller keeps
    // ownership.
    iMOXGlyphSource* GlyphSource = nullptr;
    // The dialog behind MOXRunFontSelect, before the host's.
    tMOXFontSelectHook FontSelect = {};
};
// Installs a record and answers the one it replaces. Every installation
// starts the glyphs over as a new source does (the cache, the faces and the
// anti-aliasing method are read anew), also with the same source.
tMOXFontOverrides MOXExchangeOverrides(tMOXFontOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXFontOverrides& record);

} // namespace MOX
