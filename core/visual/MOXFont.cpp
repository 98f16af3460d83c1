#include "core/visual/MOXFont.h"

#include <cstring>

namespace MOX {

namespace {

tMOXLogFont MakeDefaultLogFont()
{
    tMOXLogFont font{};
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfCharSet = 128;
    std::memcpy(font.lfFaceName, kMOXDefaultNarrowFace, sizeof kMOXDefaultNarrowFace);
    return font;
}

} // namespace

const tMOXFont& MOXGetDefaultFont()
{
    // Kept for the process, like other strings that outlive the engine's shut-down.
    static const tMOXFont* font = new tMOXFont{-12, 0, 0, ZEL::tZELString(u"ＭＳ Ｐゴシック")};
    return *font;
}

const tMOXLogFont& MOXGetDefaultLogFont()
{
    static const tMOXLogFont font = MakeDefaultLogFont();
    return font;
}

} // namespace MOX
