// libFuzzer target: any bytes opened from memory as a pre-rendered font file.
// A file the reader takes is bound to a font, and its characters and some it
// lacks (drawn by the fake glyph source) are drawn into a 64 x 64 bitmap,
// with a shadow, one by one and as one text, and measured. Whatever the
// file holds, opening raises the engine's error or gives a font whose every
// glyph draws inside the bitmap, with the region inside it and no guard of
// any pixel block damaged.
//
// The input: byte 0 the drawing (bits 0-1 the method: alpha, alpha on alpha,
// alpha on premultiplied alpha, alpha holding the destination's; bit 2 not
// anti-aliased; bits 3-4 the angle 0, 900, 2700 or 450; bits 5 and 6 italic
// and bold; bit 7 a negative opacity on alpha), byte 1 the shadow's level (0 for
// none), byte 2 its width (signed, divided by 16; 0x80 for -1000), byte 3 its offset (two signed
// nibbles, x low), byte 4 the opacity, byte 5 the start (two signed nibbles times 4), then the
// file.

#include "core/msg/MOXMessages.h"
#include "core/visual/MOXBitmapMemory.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXPrerenderedFont.h"
#include "core/visual/MOXTextDrawing.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELError.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace MOX;
using ZEL::tZELString;

namespace {

constexpr size_t kPrefix = 6;
constexpr zel_int kSize = 64;
constexpr size_t kMaxCharacters = 24;

void Check(bool condition)
{
    if (!condition) std::abort();
}

zel_int Nibble(zel_uint8 v)
{
    return zel_int(v & 7) - zel_int(v & 8);
}

bool Inside(const tMOXRect& r)
{
    return r.IsEmpty() || (r.left >= 0 && r.top >= 0 && r.right <= kSize && r.bottom <= kSize);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MOXInitPixelRoutines();
    static tMOXFakeGlyphSource source;
    (void)MOXExchangeOverrides(tMOXFontOverrides{&source});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kPrefix) return 0;
    const zel_uint8 flags = data[0];
    static const zel_int methods[] = {bltAlpha, bltAlphaOnAlpha, bltAlphaOnAddAlpha, bltAlpha};
    static const zel_int angles[] = {0, 900, 2700, 450};

    tMOXPrerenderedFont* font = nullptr;
    try {
        font = new tMOXPrerenderedFont(
                tZELString(u"fuzz.tft"),
                MOXMakeMemoryFileView(std::vector<zel_uint8>(data + kPrefix, data + size)));
    } catch (const ZEL::eZEL&) {
        return 0;
    }

    // The file's characters (a NUL would end the text), then some it may lack.
    const zel_uint8* file = data + kPrefix;
    auto u32 = [&](size_t at) {
        return zel_uint32(file[at]) | zel_uint32(file[at + 1]) << 8 |
               zel_uint32(file[at + 2]) << 16 | zel_uint32(file[at + 3]) << 24;
    };
    std::vector<zel_char> text;
    const size_t count = std::min<size_t>(u32(24), kMaxCharacters);
    const size_t codes = u32(28); // inside the file, as the reader checked
    for (size_t i = 0; i < count; ++i) {
        const zel_char c = zel_char(file[codes + 2 * i] | file[codes + 2 * i + 1] << 8);
        if (c) text.push_back(c);
    }
    for (zel_char c : {u'A', u' ', u'\x3042', u'\xffff', u'\x4e00'})
        text.push_back(c);
    text.push_back(0);
    const tZELString string(text.data());

    tMOXFont description{-20, zel_uint32(flags >> 5 & 3), angles[flags >> 3 & 3],
                         tZELString(u"FakeSans")};
    MOXBindPrerenderedFont(description, font);
    {
        tMOXBaseBitmap bitmap(kSize, kSize, 32);
        bitmap.SetFont(description);
        tMOXTextDrawParams params;
        params.Clip = {0, 0, kSize, kSize};
        params.Method = methods[flags & 3];
        params.HoldAlpha = (flags & 3) == 3;
        params.Antialiased = !(flags & 4);
        params.ShadowLevel = data[1];
        // Small widths keep the runs fast (the blur's cost grows with the
        // square of the width); 0x80 stands for a width far beyond the limit.
        params.ShadowWidth = data[2] == 0x80 ? -1000 : static_cast<int8_t>(data[2]) / 16;
        params.ShadowOfsX = Nibble(data[3]);
        params.ShadowOfsY = Nibble(data[3] >> 4);
        params.Opacity = params.Method == bltAlphaOnAlpha && (flags & 0x80) ? -data[4] : data[4];
        params.Color = 0x336699;
        params.ShadowColor = 0x996633;
        params.X = Nibble(data[5]) * 4;
        params.Y = Nibble(data[5] >> 4) * 4;

        tMOXComplexRect region;
        MOXDrawTextMultiple(bitmap, params, string, &region);
        Check(Inside(region.GetBound()));
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            tMOXComplexRect one;
            params.X = zel_int(i % 8) * 8;
            params.Y = zel_int(i / 8 % 8) * 8;
            MOXDrawTextSingle(bitmap, params, tZELString(&text[i], 1), &one);
            Check(Inside(one.GetBound()));
        }
        (void)bitmap.GetTextWidth(string);
    }
    MOXUnmapPrerenderedFont(description);

    // No guard of any pixel block was damaged.
    try {
        MOXRaisePendingBitmapGuardError();
    } catch (const ZEL::eZEL&) {
        std::abort();
    }
    return 0;
}
