// Where glyphs come from: the system's font machinery behind one interface.
// The Windows build's start-up puts a source on GDI (win32/MOXGdiGlyphSource.h)
// into the fonts' record (tMOXFontOverrides); tests put in a fake one that
// makes glyphs from the character and the size alone. The portable side
// (MOXGlyphCache.h) does
// everything else: face resolution, advances, scaling down, emboldening,
// blur and the cache.
//
// A source keeps two canvases, as the system's font calls need a device: the
// font canvas carries the font as asked, the extent canvas the same font at
// weight 400. Both are made with the first bitmap and freed with the last
// (the bitmap hooks count them here). GUI thread only.

#pragma once

#include "core/visual/MOXPlatformTypes.h"

#include <string>
#include <vector>

namespace MOX {

enum class tMOXGlyphFormat
{
    // One bit a pixel, the most significant bit first, rows of whole 32-bit
    // words.
    Mono,
    // One byte a pixel in 65 levels (0-64), rows padded to 4 bytes.
    Gray,
};

// A glyph as the system renders it.
struct tMOXGlyphImage
{
    zel_int BlackBoxX = 0; // bitmap width and height
    zel_int BlackBoxY = 0;
    // From the drawing point on the baseline to the bitmap's top-left pixel:
    // x to the right, y upwards.
    zel_int OriginX = 0;
    zel_int OriginY = 0;
    // The rows, top first; empty for a glyph without pixels (a space).
    std::vector<zel_uint8> Bits;
};

// A face as the family enumeration reports it, once per character set.
struct tMOXFontFamilyRecord
{
    std::string Face; // narrow
    zel_uint8 CharSet = 0;
    zel_uint8 PitchAndFamily = 0; // bit 0: variable pitch
    zel_uint32 NtmFlags = 0;      // 0x20000 PostScript, 0x40000 TrueType OpenType
    zel_uint32 FontType = 0;      // 4: TrueType
};

class iMOXGlyphSource
{
public:
    virtual ~iMOXGlyphSource() = default;

    // The canvases live from the first Acquire to the last Release.
    virtual void AcquireCanvases() = 0;
    virtual void ReleaseCanvases() = 0;

    // The narrow names of the installed faces, each once.
    virtual std::vector<std::string> GetInstalledFaces() = 0;
    // Puts the font into the font canvas and, at weight 400, into the extent
    // canvas.
    virtual void SelectFont(const tMOXLogFont& font) = 0;
    // The ascent of the font canvas's font.
    virtual zel_int GetAscent() = 0;
    // The character's extent on the extent canvas; false, measuring nothing,
    // for a character the system cannot take.
    virtual bool GetCharExtent(zel_char ch, zel_int& width, zel_int& height) = 0;
    // The character rendered with the font canvas's font at scale 1, 4 or 8
    // (the font's outlines magnified): false for a character the system
    // cannot take. A glyph without pixels answers true with no bits.
    virtual bool GetGlyph(zel_char ch, tMOXGlyphFormat format, zel_int scale,
                          tMOXGlyphImage& glyph) = 0;
    // Every face for every character set, in the system's order.
    virtual std::vector<tMOXFontFamilyRecord> GetFontFamilies() = 0;
};

} // namespace MOX
