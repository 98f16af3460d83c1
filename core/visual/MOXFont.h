// The font a bitmap carries: the description that text operations turn into
// a system font, and the defaults every bitmap starts with.

#pragma once

#include "core/visual/MOXPlatformTypes.h"
#include "script/runtime/ZELString.h"

namespace MOX {

enum : zel_uint32
{
    MOX_FONT_ITALIC = 1,
    MOX_FONT_BOLD = 2,
    MOX_FONT_UNDERLINE = 4,
    MOX_FONT_STRIKEOUT = 8,
};

struct tMOXFont
{
    zel_int Height = 0;   // in pixels; its absolute value is used
    zel_uint32 Flags = 0; // MOX_FONT_...
    zel_int Angle = 0;    // tenths of a degree, counter-clockwise
    // A face, or a comma-separated list of candidates, led by '@' for
    // vertical writing.
    ZEL::tZELString Face;

    bool operator==(const tMOXFont& other) const
    {
        return Height == other.Height && Flags == other.Flags && Angle == other.Angle &&
               Face == other.Face;
    }
    bool operator!=(const tMOXFont& other) const { return !(*this == other); }
};

// "ＭＳ Ｐゴシック" in the Japanese code page: the default face.
inline constexpr char kMOXDefaultNarrowFace[] =
        "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// Height -12, no flags, angle 0, face "ＭＳ Ｐゴシック"; made on first use.
[[nodiscard]] const tMOXFont& MOXGetDefaultFont();
// The system description of the default font: height -12, weight 400,
// character set 128 (the Japanese code page), everything else 0, the face in
// that code page.
[[nodiscard]] const tMOXLogFont& MOXGetDefaultLogFont();

} // namespace MOX
