// Pre-rendered font files: ready-made glyphs in 65 levels for a set of
// 16-bit characters, bound by a script to a font description so that every
// bitmap with that font takes its glyphs and advances from the file.
//
// The file (numbers little-endian, offsets from the file's start):
//   0  22 bytes  "MOX pre-rendered font" and 0x1A
//   22 1 byte    version 0 or 1: the run-length code of the glyphs
//   23 1 byte    character size, 2
//   24 4 bytes   N, the number of characters
//   28 4 bytes   offset of N 16-bit codes, ascending
//   32 4 bytes   offset of N glyph entries of 20 bytes: bitmap offset (4),
//                width, height (2 each, unsigned), origin x, origin y, cell
//                increment x and y, measuring advance (2 each, signed), 2
//                unused
// A glyph's bitmap is width x height coverage bytes, top row first, run-length
// coded: in version 0 the byte 0x41 and a count n stand for n more copies of
// the byte before; in version 1 a byte c of 0x41 or above for c - 64 more.
//
// Everything is checked when the file is opened, so that drawing can trust
// it: both tables and every glyph's coded bytes lie inside the file, and each
// glyph decodes to exactly its size.
//
// GUI thread only.

#pragma once

#include "core/visual/MOXFont.h"
#include "core/visual/MOXVisualPlatform.h"

#include <memory>
#include <string_view>
#include <vector>

namespace MOX {

class tMOXLocalTempStorageHolder;

// A glyph entry as read from the file.
struct tMOXPrerenderedGlyph
{
    zel_uint32 Offset = 0;
    zel_uint32 CodedSize = 0; // the coded bytes that make its bitmap
    zel_uint16 Width = 0;
    zel_uint16 Height = 0;
    zel_int16 OriginX = 0;
    zel_int16 OriginY = 0;
    zel_int16 CellIncX = 0;
    zel_int16 CellIncY = 0;
    zel_int16 Advance = 0;
};

class tMOXPrerenderedFont
{
public:
    // Opens the storage (already resolved) through a local file, checks it
    // and registers it as open. Raises MOXCannotOpenStorage or
    // MOXPrerenderedFontMappingFailed, leaving nothing open.
    explicit tMOXPrerenderedFont(const ZEL::tZELString& name);
    // A file in memory, for the tests and the fuzzer; not registered.
    tMOXPrerenderedFont(const ZEL::tZELString& name, std::unique_ptr<tMOXFileView> view);
    tMOXPrerenderedFont(const tMOXPrerenderedFont&) = delete;
    tMOXPrerenderedFont& operator=(const tMOXPrerenderedFont&) = delete;

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0) delete this;
    }

    const ZEL::tZELString& GetName() const { return Name; }
    zel_int GetVersion() const { return Version; }
    zel_int GetCount() const { return zel_int(Glyphs.size()); }

    // The entry of the character, or null.
    [[nodiscard]] const tMOXPrerenderedGlyph* Find(zel_char ch) const;
    // Decodes the entry's bitmap into rows pitch (at least its width) apart.
    void Retrieve(const tMOXPrerenderedGlyph& entry, zel_uint8* buffer, zel_int pitch) const;

private:
    ~tMOXPrerenderedFont();
    // Reads and checks the header, the tables and every glyph.
    void Parse();

    ZEL::tZELString Name;
    zel_int RefCount = 1;
    std::unique_ptr<tMOXLocalTempStorageHolder> LocalName;
    std::unique_ptr<tMOXFileView> View;
    bool Registered = false;
    zel_int Version = 0;
    std::vector<zel_uint16> Codes;
    std::vector<tMOXPrerenderedGlyph> Glyphs;
};

enum class tMOXGlyphDecodeResult
{
    Done,
    OutOfData, // the coded bytes end before the glyph does
    BadRun,    // a run before the first byte or past the glyph's end
};

// Decodes coded bytes of a version into exactly total bytes at out (coverage
// above 64 read as 64), or with a null out only checks them; used receives
// the coded bytes taken.
[[nodiscard]] tMOXGlyphDecodeResult MOXDecodePrerenderedGlyph(zel_int version,
                                                              const zel_uint8* coded,
                                                              size_t codedSize, zel_uint8* out,
                                                              size_t total, size_t* used = nullptr);

// Binds the font description to the storage's file (opened once however many
// descriptions use it), replacing an earlier binding of an equal font.
void MOXMapPrerenderedFont(const tMOXFont& font, const ZEL::tZELString& storage);
// Binds the font description to an open file, taking over the caller's
// reference; MOXMapPrerenderedFont opens the file and calls it. Files from
// memory are bound this way in the tests and the fuzzer.
void MOXBindPrerenderedFont(const tMOXFont& font, tMOXPrerenderedFont* object);
// Removes the binding of an equal font; nothing when there is none.
void MOXUnmapPrerenderedFont(const tMOXFont& font);
// The file bound to an equal font, with a new reference, or null.
[[nodiscard]] tMOXPrerenderedFont* MOXFindPrerenderedFontFor(const tMOXFont& font);
// Raised by every change of the bindings; a bitmap looks its binding up again
// when it differs from the one it saw.
[[nodiscard]] zel_int MOXGetFontMappingGeneration();
// Drops every binding (at exit).
void MOXUnbindAllPrerenderedFonts();
// Whether the storage name is open, for the tests.
[[nodiscard]] bool MOXIsPrerenderedFontOpen(const ZEL::tZELString& name);

} // namespace MOX
