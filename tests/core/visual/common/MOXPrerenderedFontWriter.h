// A writer of pre-rendered font files for tests, benchmarks and the fuzzer's
// seeds (the program only reads them). Glyphs are given as coverage bytes
// and coded by the file's version; each piece of the layout can be moved or
// damaged, so that tests build broken files byte by byte.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace MOXTest {

struct tMOXPrerenderedGlyphSpec
{
    char16_t Code = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    int16_t OriginX = 0;
    int16_t OriginY = 0;
    int16_t CellIncX = 0;
    int16_t CellIncY = 0;
    int16_t Advance = 0;
    // Width x height coverage bytes, top row first.
    std::vector<uint8_t> Pixels;
    // Coded bytes to write instead of coding Pixels.
    std::optional<std::string> Coded;
    // A bitmap offset to write instead of the real one.
    std::optional<uint32_t> Offset;
};

struct tMOXPrerenderedFontSpec
{
    uint8_t Version = 1;
    uint8_t CharSize = 2;
    std::string Signature = std::string("MOX pre-rendered font\x1a", 22);
    // In the order written; the reader expects ascending codes.
    std::vector<tMOXPrerenderedGlyphSpec> Glyphs;
    // Values to write instead of the real ones.
    std::optional<uint32_t> Count;
    std::optional<uint32_t> CodeOffset;
    std::optional<uint32_t> GlyphOffset;
    // The file cut to this many bytes.
    std::optional<size_t> Truncate;
};

// The run-length code of a version for the coverage bytes: version 0 writes
// 0x41 and a count (up to 255) after a byte that repeats, version 1 a byte
// 0x40 + n for n more copies (up to 191). Coverage above 64 is written as it
// is (in version 1 it reads as a run).
std::string MOXCodePrerenderedGlyph(int version, const std::vector<uint8_t>& pixels);

// Header (36 bytes), code table, glyph table, then the coded bitmaps.
std::string MOXWritePrerenderedFont(const tMOXPrerenderedFontSpec& spec);

// A glyph of soft strokes made from the code and its size, as a file would
// hold it: origin (1, size - 2), advance size.
tMOXPrerenderedGlyphSpec MOXMakePrerenderedGlyph(char16_t code, uint16_t width, uint16_t height);

} // namespace MOXTest
