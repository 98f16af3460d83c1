// Choosing a face: the list of installed faces that a script asks for, and
// the dialog that lets the player or author pick one. The list is made here
// from the glyph source's family records; the dialog is the Windows form's
// (forms/win32/MOXFontSelectForm.h), reached through one hook that the form
// unit installs at start-up and the tests replace (tMOXFontOverrides).
// Without a hook nothing is ever chosen.

#pragma once

#include "core/visual/MOXGlyphSource.h"
#include "script/runtime/ZELString.h"

#include <functional>
#include <string>
#include <vector>

namespace MOX {

// Which faces the list and the dialog offer.
enum : zel_uint32
{
    fsfFixedPitch = 1,     // fixed-pitch faces only
    fsfSameCharSet = 2,    // faces of the reference font's character set only
    fsfNoVertical = 4,     // no faces for vertical writing (led by '@')
    fsfTrueTypeOnly = 8,   // TrueType and OpenType faces only
    fsfUseFontFace = 0x100 // the dialog draws each name in its own face
};

// Appends to the list the faces of the records that pass the flags, each
// name once (bytes compared: case counts), in the records' order.
void MOXFilterFontFaces(std::vector<std::string>& list,
                        const std::vector<tMOXFontFamilyRecord>& records, zel_uint32 flags,
                        const tMOXLogFont& reference);
// The same over the installed glyph source's records (none without one).
void MOXEnumerateFontFaces(std::vector<std::string>& list, zel_uint32 flags,
                           const tMOXLogFont& reference);

// What the dialog is asked to show; the reference font is the one the faces
// are compared with and the one selected first.
struct tMOXFontSelectRequest
{
    zel_uint32 Flags = 0;
    ZEL::tZELString Caption;
    ZEL::tZELString Prompt;
    ZEL::tZELString SampleText;
    tMOXLogFont Reference{};
};

// Shows the dialog; true with the chosen face (narrow) when the user chose.
using tMOXFontSelectHook =
        std::function<bool(const tMOXFontSelectRequest& request, std::string& face)>;
// Installs the host's hook (an empty one: nothing is ever chosen).
void MOXSetFontSelectHook(tMOXFontSelectHook hook);
// Through a test's hook, else the host's; false without one.
[[nodiscard]] bool MOXRunFontSelect(const tMOXFontSelectRequest& request, std::string& face);

} // namespace MOX
