// Writes the first inputs of the pre-rendered font fuzzer
// (MOXPrerenderedFontFuzzer.cpp) into a folder: files of the tests' writer
// in both versions, with spaces, runs, a count of 0, damaged tables and
// glyphs, each behind the fuzzer's six bytes of drawing, shadow and start.
// tests/fuzz/seed-corpus runs it.
//   mox_prerendered_font_seeds <folder>

#include "tests/core/visual/common/MOXPrerenderedFontWriter.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

using namespace MOXTest;

namespace {

tMOXPrerenderedFontSpec Font(int version, std::initializer_list<char16_t> codes, uint16_t size)
{
    tMOXPrerenderedFontSpec spec;
    spec.Version = uint8_t(version);
    for (char16_t c : codes) {
        tMOXPrerenderedGlyphSpec g = MOXMakePrerenderedGlyph(c, c == u' ' ? 0 : size, size);
        spec.Glyphs.push_back(g);
    }
    return spec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mox_prerendered_font_seeds <folder>\n");
        return 2;
    }
    int n = 0;
    auto put = [&](const std::string& prefix, const tMOXPrerenderedFontSpec& spec) {
        char name[32];
        std::snprintf(name, sizeof name, "/tft-%03d", ++n);
        std::ofstream(std::string(argv[1]) + name, std::ios::binary)
                << prefix << MOXWritePrerenderedFont(spec);
    };
    // Drawing bytes: plain, a hard shadow, a soft one, a negative width, on
    // alpha with a negative opacity, premultiplied, rotated.
    const std::string prefixes[] = {
            std::string("\x00\x00\x00\x00\xff\x00", 6), std::string("\x00\xff\x00\x22\xff\x11", 6),
            std::string("\x01\x80\x02\x11\x80\x00", 6), std::string("\x02\xff\xfe\xee\xff\x21", 6),
            std::string("\x81\x40\x03\x00\x64\x00", 6), std::string("\x0b\xff\x01\x11\xff\x70", 6),
            std::string("\x57\x80\x40\x33\xff\x00", 6), std::string("\x13\xff\x00\x11\xc0\x44", 6),
    };
    for (int version : {0, 1}) {
        for (uint16_t size : {1, 5, 22}) {
            const tMOXPrerenderedFontSpec spec =
                    Font(version, {u' ', u'A', u'x', u'\x3042', u'\x3044', u'\x6f22'}, size);
            for (const std::string& prefix : prefixes)
                put(prefix, spec);
        }
        // The documented codings, as one-row glyphs.
        tMOXPrerenderedFontSpec spec = Font(version, {u'a'}, 1);
        spec.Glyphs[0].Width = 5;
        spec.Glyphs[0].Coded =
                version == 0 ? std::string("\x00\x40\x41\x03", 4) : std::string("\x00\x40\x43", 3);
        put(prefixes[1], spec);
        // Coverage above 64 and long runs.
        spec = Font(version, {u'b'}, 40);
        for (size_t i = 0; i < spec.Glyphs[0].Pixels.size(); ++i)
            spec.Glyphs[0].Pixels[i] = i < 300 ? 0x40 : i % 97 < 50 ? 0 : uint8_t(0x30 + i % 16);
        put(prefixes[2], spec);
        // Nothing in it.
        put(prefixes[0], Font(version, {}, 1));
        // Damaged: tables and a glyph out of the file, a run first, a run too
        // long, a file cut short, the header's checks.
        using tDamage = std::function<void(tMOXPrerenderedFontSpec&)>;
        const tDamage damages[] = {
                [](tMOXPrerenderedFontSpec& s) { s.CodeOffset = 0xfffffff0; },
                [](tMOXPrerenderedFontSpec& s) { s.Count = 0x40000000; },
                [](tMOXPrerenderedFontSpec& s) { s.GlyphOffset = 60; },
                [](tMOXPrerenderedFontSpec& s) { s.Glyphs[1].Offset = 0xffff; },
                [version](tMOXPrerenderedFontSpec& s) {
                    s.Glyphs[0].Coded =
                            version == 0 ? std::string("\x41\x02", 2) : std::string("\x42", 1);
                },
                [version](tMOXPrerenderedFontSpec& s) {
                    s.Glyphs[0].Coded = version == 0 ? std::string("\x10\x41\xff", 3)
                                                     : std::string("\x10\xff", 2);
                },
                [](tMOXPrerenderedFontSpec& s) { s.Truncate = 100; },
                [](tMOXPrerenderedFontSpec& s) { s.CharSize = 1; },
                [](tMOXPrerenderedFontSpec& s) { s.Signature[3] = 'x'; },
        };
        for (const tDamage& damage : damages) {
            tMOXPrerenderedFontSpec bad = Font(version, {u'A', u'B'}, 4);
            damage(bad);
            put(prefixes[0], bad);
        }
    }
    std::printf("mox_prerendered_font_seeds: %d inputs\n", n);
    return 0;
}
