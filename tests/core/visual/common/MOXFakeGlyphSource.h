// A glyph source for tests, benchmarks and fuzzers that makes every glyph
// from the character and the font's size alone, the same on every machine.
//
// With h the font's height: the ascent is h - h / 8; a space measures h / 2,
// another character below U+0100 h / 2 + its code % 3, any other h, all h
// high. A glyph fills its cell but one pixel at each side (at least 1 x 1)
// with a pattern of the character's code, magnified by the scale; a space
// has no pixels. On a system without the wide-character functions
// (MOXIsNTPlatform false) the private-use characters U+E000 to U+F8FF have no
// narrow form and are refused.
//
// Its families: FakeSans in character sets 0 and 128 and @FakeSans in 128,
// FakeMono (fixed pitch), "fakesans" (OpenType by its flags alone),
// FakeBitmap (no outlines) and the default face in 128; all but FakeMono of
// variable pitch.

#pragma once

#include "core/visual/MOXGlyphSource.h"

#include <map>
#include <utility>

namespace MOX {

class tMOXFakeGlyphSource : public iMOXGlyphSource
{
public:
    tMOXFakeGlyphSource();

    void AcquireCanvases() override { ++Canvases; }
    void ReleaseCanvases() override { --Canvases; }
    std::vector<std::string> GetInstalledFaces() override { return Faces; }
    void SelectFont(const tMOXLogFont& font) override;
    zel_int GetAscent() override;
    bool GetCharExtent(zel_char ch, zel_int& width, zel_int& height) override;
    bool GetGlyph(zel_char ch, tMOXGlyphFormat format, zel_int scale,
                  tMOXGlyphImage& glyph) override;
    std::vector<tMOXFontFamilyRecord> GetFontFamilies() override { return Families; }

    // The coverage (0-64) of a grey glyph's pixel and whether a one-bit
    // glyph's pixel is set, at the glyph's own scale.
    static zel_uint8 GrayAt(zel_char ch, zel_int x, zel_int y);
    static bool MonoAt(zel_char ch, zel_int x, zel_int y);

    // Settings of a test.
    std::vector<std::string> Faces;
    std::vector<tMOXFontFamilyRecord> Families;
    std::map<zel_char, std::pair<zel_int, zel_int>> Extents;    // replaces the measure
    std::map<zel_char, std::pair<zel_int, zel_int>> GlyphSizes; // replaces the glyph's size

    // What the tests look at.
    tMOXLogFont Selected{};
    zel_int SelectCount = 0;
    zel_int GlyphCount = 0;
    zel_int Canvases = 0;

private:
    zel_int Height() const;
    bool Refused(zel_char ch) const;
};

} // namespace MOX
