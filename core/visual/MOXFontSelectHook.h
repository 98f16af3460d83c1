// The face dialog's contract: what Font.doUserSelect asks of the dialog and
// how the dialog answers. The dialog itself is the Windows form's
// (forms/win32/MOXFontSelectForm.h); the host puts it into the fonts' record
// at start-up and tests put in their own (tMOXFontOverrides).

#pragma once

#include "core/visual/MOXPlatformTypes.h"
#include "script/runtime/ZELString.h"

#include <functional>
#include <string>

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

} // namespace MOX
