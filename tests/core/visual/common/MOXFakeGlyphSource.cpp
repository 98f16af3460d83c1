/*
 * Answers font and glyph queries by arithmetic on the character code and the selected font's
 * height. SelectFont sets the state from which ascent, extents and computed glyph sizes follow, so
 * a measure holds for the font selected last. Entries in Extents and GlyphSizes take the place of
 * the computed sizes.
 */
#include "tests/core/visual/common/MOXFakeGlyphSource.h"

#include "core/base/MOXStartup.h"

#include <algorithm>
#include <cstdlib>

namespace MOX {

namespace {

// "ＭＳ Ｐゴシック" in the Japanese code page.
const char kDefaultFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

tMOXFontFamilyRecord Family(const char* face, zel_uint8 charSet, zel_uint8 pitch, zel_uint32 ntm,
                            zel_uint32 type)
{
    return {face, charSet, pitch, ntm, type};
}

} // namespace

tMOXFakeGlyphSource::tMOXFakeGlyphSource()
    : Faces{"FakeSans", "FakeMono", "@FakeSans", "fakesans", kDefaultFace},
      Families{Family("FakeSans", 0, 1, 0, 4),       Family("FakeSans", 128, 1, 0, 4),
               Family("@FakeSans", 128, 1, 0, 4),    Family("FakeMono", 0, 0, 0, 4),
               Family("fakesans", 0, 1, 0x40000, 0), Family("FakeBitmap", 0, 1, 0, 1),
               Family(kDefaultFace, 128, 1, 0, 4)}
{}

void tMOXFakeGlyphSource::SelectFont(const tMOXLogFont& font)
{
    Selected = font;
    ++SelectCount;
}

zel_int tMOXFakeGlyphSource::Height() const
{
    // The sign of lfHeight is dropped and 0 becomes 1: -24 gives 24.
    return std::max(1, std::abs(Selected.lfHeight));
}

zel_int tMOXFakeGlyphSource::GetAscent()
{
    // Integer division: a height of 24 gives 21, and below 8 the ascent equals the height.
    return Height() - Height() / 8;
}

bool tMOXFakeGlyphSource::Refused(zel_char ch) const
{
    return !MOXIsNTPlatform && ch >= 0xE000 && ch <= 0xF8FF;
}

bool tMOXFakeGlyphSource::GetCharExtent(zel_char ch, zel_int& width, zel_int& height)
{
    // Tested before the table, so an entry in Extents cannot bring back a refused character; width
    // and height stay untouched.
    if (Refused(ch)) return false;
    auto given = Extents.find(ch);
    if (given != Extents.end()) {
        width = given->second.first;
        height = given->second.second;
        return true;
    }
    const zel_int h = Height();
    // With h = 24 a space is 12 wide, 'A' (65) is 12 + 65 % 3 = 14, and U+3042 is 24.
    width = ch == u' ' ? h / 2 : ch < 0x100 ? h / 2 + ch % 3 : h;
    height = h;
    return true;
}

// The remainder keeps the result within 0 to 64: 'A' at (1, 1) gives 13 + 7 + 195 = 215, and 215 %
// 65 = 20.
zel_uint8 tMOXFakeGlyphSource::GrayAt(zel_char ch, zel_int x, zel_int y)
{
    // Soft strokes: a diagonal ramp that differs by character.
    return static_cast<zel_uint8>((x * 13 + y * 7 + ch * 3) % 65);
}

bool tMOXFakeGlyphSource::MonoAt(zel_char ch, zel_int x, zel_int y)
{
    // Three of every five neighbouring pixels in a row are set: for 'A' in row 0, columns 0, 1 and
    // 2 give 0, 2 and 4, so the third is clear.
    return (x * 7 + y * 3 + ch) % 5 < 3;
}

bool tMOXFakeGlyphSource::GetGlyph(zel_char ch, tMOXGlyphFormat format, zel_int scale,
                                   tMOXGlyphImage& glyph)
{
    // A refused character is not counted and leaves glyph as it was.
    if (Refused(ch)) return false;
    ++GlyphCount;
    glyph = tMOXGlyphImage{};
    const zel_int ascent = GetAscent();
    glyph.OriginX = scale;
    glyph.OriginY = (ascent - 1) * scale;
    // Comes before the size table, so a GlyphSizes entry for a space has no effect.
    if (ch == u' ') {
        // As the system reports a space: a box of one pixel, no bits.
        glyph.BlackBoxX = glyph.BlackBoxY = 1;
        return true;
    }
    zel_int w = 0, h = 0;
    auto size = GlyphSizes.find(ch);
    if (size != GlyphSizes.end()) {
        w = size->second.first;
        h = size->second.second;
    } else {
        zel_int ew = 0, eh = 0;
        // This takes in an Extents entry, so replacing a measure also resizes the glyph unless
        // GlyphSizes names the character.
        GetCharExtent(ch, ew, eh);
        w = std::max(1, ew - 2);
        h = std::max(1, eh - 2);
    }
    w *= scale;
    h *= scale;
    glyph.BlackBoxX = w;
    glyph.BlackBoxY = h;
    if (format == tMOXGlyphFormat::Gray) {
        // Rows are padded to a multiple of 4 bytes: w = 14 gives 16.
        const zel_int pitch = (w + 3) & ~3;
        glyph.Bits.assign(size_t(pitch) * size_t(h), 0);
        for (zel_int y = 0; y < h; ++y)
            for (zel_int x = 0; x < w; ++x)
                glyph.Bits[size_t(y) * size_t(pitch) + size_t(x)] = GrayAt(ch, x, y);
    } else {
        // One bit per pixel, padded to whole 32-bit words: w = 32 gives 4 bytes, w = 33 gives 8.
        const zel_int pitch = ((w - 1) / 32 + 1) * 4;
        glyph.Bits.assign(size_t(pitch) * size_t(h), 0);
        for (zel_int y = 0; y < h; ++y)
            for (zel_int x = 0; x < w; ++x)
                if (MonoAt(ch, x, y))
                    glyph.Bits[size_t(y) * size_t(pitch) + size_t(x >> 3)] |=
                            static_cast<zel_uint8>(0x80 >> (x & 7));
        // Set bits past the last column, as a careless system might: they
        // must not count.
        if (w % 32)
            for (zel_int y = 0; y < h; ++y)
                glyph.Bits[size_t(y) * size_t(pitch) + size_t(pitch) - 1] |= 0x01;
    }
    return true;
}

} // namespace MOX
