#include "core/visual/MOXFont.h"

#include <cstring>

namespace MOX {

namespace {

// "ＭＳ Ｐゴシック" in the Japanese code page.
constexpr char kDefaultNarrowFace[] =
        "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

tMOXLogFont MakeDefaultLogFont()
{
    tMOXLogFont font{};
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfCharSet = 128;
    std::memcpy(font.lfFaceName, kDefaultNarrowFace, sizeof kDefaultNarrowFace);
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
