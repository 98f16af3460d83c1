/*
 * Builds a font file as a string of bytes, low byte first, in one pass from header to bitmaps.
 * Each bitmap's offset is known only once the bitmaps before it are coded, so the glyph table is
 * written with zeros that are filled in afterwards.
 */
#include "tests/core/visual/common/MOXPrerenderedFontWriter.h"

#include <algorithm>

namespace MOXTest {

namespace {

void Put16(std::string& out, uint32_t v)
{
    out += char(v & 0xff);
    out += char(v >> 8 & 0xff);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// Overwrites four bytes already in the string; at + 4 must not pass its end.
void Set32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (8 * i) & 0xff);
}

} // namespace

std::string MOXCodePrerenderedGlyph(int version, const std::vector<uint8_t>& pixels)
{
    std::string out;
    // The version 1 limit keeps 0x40 + run within one byte.
    const size_t maxRun = version == 0 ? 255 : 0xff - 0x40;
    size_t i = 0;
    while (i < pixels.size()) {
        const uint8_t v = pixels[i++];
        out += char(v);
        // Counts only the copies after the literal: five bytes of 7 become 07 41 04 in version 0
        // and 07 44 in version 1. A longer run starts again with a new literal.
        size_t run = 0;
        while (i + run < pixels.size() && pixels[i + run] == v && run < maxRun)
            ++run;
        // A run of one costs as much as a literal in version 0.
        if (run == 0 || (version == 0 && run == 1)) continue;
        if (version == 0) {
            out += char(0x41);
            out += char(run);
        } else {
            out += char(0x40 + run);
        }
        i += run;
    }
    return out;
}

std::string MOXWritePrerenderedFont(const tMOXPrerenderedFontSpec& spec)
{
    const uint32_t n = uint32_t(spec.Glyphs.size());
    const uint32_t codeOffset = 36;
    const uint32_t glyphOffset = codeOffset + 2 * n;
    std::string out = spec.Signature;
    // Pads or cuts any signature to 22 bytes, so the version stays at byte 22 and the header at 36
    // bytes.
    out.resize(22, '\0');
    out += char(spec.Version);
    out += char(spec.CharSize);
    Put32(out, spec.Count.value_or(n));
    Put32(out, spec.CodeOffset.value_or(codeOffset));
    Put32(out, spec.GlyphOffset.value_or(glyphOffset));
    for (const tMOXPrerenderedGlyphSpec& g : spec.Glyphs)
        Put16(out, g.Code);
    std::vector<size_t> offsetAt;
    for (const tMOXPrerenderedGlyphSpec& g : spec.Glyphs) {
        offsetAt.push_back(out.size());
        Put32(out, 0);
        Put16(out, g.Width);
        Put16(out, g.Height);
        Put16(out, uint16_t(g.OriginX));
        Put16(out, uint16_t(g.OriginY));
        Put16(out, uint16_t(g.CellIncX));
        Put16(out, uint16_t(g.CellIncY));
        Put16(out, uint16_t(g.Advance));
        // Fills the entry up to 20 bytes.
        Put16(out, 0);
    }
    for (size_t i = 0; i < spec.Glyphs.size(); ++i) {
        const tMOXPrerenderedGlyphSpec& g = spec.Glyphs[i];
        // Read before the bitmap is appended, so the size is where it starts.
        Set32(out, offsetAt[i], g.Offset.value_or(uint32_t(out.size())));
        out += g.Coded ? *g.Coded : MOXCodePrerenderedGlyph(spec.Version, g.Pixels);
    }
    // The minimum keeps a large Truncate from lengthening the file with zeros.
    if (spec.Truncate) out.resize(std::min(out.size(), *spec.Truncate));
    return out;
}

tMOXPrerenderedGlyphSpec MOXMakePrerenderedGlyph(char16_t code, uint16_t width, uint16_t height)
{
    tMOXPrerenderedGlyphSpec g;
    g.Code = code;
    g.Width = width;
    g.Height = height;
    g.OriginX = 1;
    g.OriginY = int16_t(height > 2 ? height - 2 : height);
    g.CellIncX = int16_t(width + 2);
    g.Advance = int16_t(width + 2);
    g.Pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Strokes of full coverage with soft edges, blank between.
            const int d = (x * 3 + y * 5 + code) % 11;
            // Coverage by d: 0 to 3 give 64, 4 gives 32, 5 gives 16, the rest 0.
            g.Pixels[size_t(y) * width + x] = uint8_t(d < 4 ? 64 : d < 6 ? 16 * (6 - d) : 0);
        }
    return g;
}

} // namespace MOXTest
