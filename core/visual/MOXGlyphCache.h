// Glyphs: one character of one font rendered into a coverage map of 65
// levels (0 empty to 64 covered), with its place relative to the drawing
// position and its advance, and the process-wide cache that shares them.
//
// Glyphs come from a pre-rendered font file bound to the font
// (MOXPrerenderedFont.h) or from the glyph source (MOXGlyphSource.h). The
// engine anti-aliases on its own unless "-aamethod" asks the system for grey
// levels: it renders in one bit at 4 or 8 times the size and counts the bits
// of each 4x4 or 8x8 block. A shadow is a second glyph of the same character,
// blurred or scaled by its level.
//
// GUI thread only; glyphs are counted without locks.

#pragma once

#include "core/visual/MOXFont.h"
#include "script/runtime/ZELRef.h"

#include <memory>
#include <string>
#include <vector>

namespace MOX {

class tMOXNativeBaseBitmap;
class tMOXPrerenderedFont;

inline constexpr double kMOXFontPi = 3.14159265358979323846;

// How the engine anti-aliases glyphs ("-aamethod").
enum tMOXAntialiasMethod : zel_int
{
    aamApi = 0,  // the system's 65 grey levels
    aamRes4 = 1, // one bit at 4 times, 4x4 blocks counted
    aamRes8 = 2, // one bit at 8 times, 8x8 blocks counted
    aamRgb = 3,  // as res8
    aamBgr = 4,  // as res8
};

// A rendered glyph, shared through the cache and counted.
class tMOXCharacterData
{
public:
    tMOXCharacterData() = default;
    tMOXCharacterData(const tMOXCharacterData&) = delete;
    tMOXCharacterData& operator=(const tMOXCharacterData&) = delete;

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0) delete this;
    }
    zel_int GetRefCount() const { return RefCount; }

    // Whether there are pixels to draw (a space has none).
    bool HasBitmap() const { return BlackBoxX > 0 && BlackBoxY > 0 && Data; }
    const zel_uint8* GetRow(zel_int row) const { return Data.get() + size_t(row) * size_t(Pitch); }
    // A cleared map of the size and pitch (rounded up to 4 bytes).
    void Alloc(zel_int width, zel_int height);

    std::unique_ptr<zel_uint8[]> Data;
    zel_int OriginX = 0; // from the drawing position to the top-left pixel
    zel_int OriginY = 0;
    zel_int CellIncX = 0; // advance to the next character
    zel_int CellIncY = 0;
    zel_int Pitch = 0;
    zel_int BlackBoxX = 0; // map width and height
    zel_int BlackBoxY = 0;
    zel_int BlurLevel = 0;
    zel_int BlurWidth = 0;
    bool Antialiased = false;
    bool Blured = false;

private:
    ~tMOXCharacterData() = default;

    zel_int RefCount = 1;
};

// The cache's key: a character of a font in one form.
struct tMOXFontAndCharacterData
{
    tMOXFont Font;
    zel_uint32 FontHash = 0; // the bitmap's hash of Font
    zel_char Character = 0;
    zel_int BlurLevel = 0;
    zel_int BlurWidth = 0;
    bool Antialiased = false;
    bool Blured = false; // the shadow's form

    bool operator==(const tMOXFontAndCharacterData& other) const
    {
        return Character == other.Character && Antialiased == other.Antialiased &&
               BlurLevel == other.BlurLevel && BlurWidth == other.BlurWidth &&
               Blured == other.Blured && Font == other.Font;
    }
};

struct tMOXFontHashFunc
{
    static zel_uint32 Make(const tMOXFontAndCharacterData& key)
    {
        return key.FontHash ^ zel_uint32(key.Antialiased) ^ zel_uint32(key.Character) ^
               zel_uint32(key.Blured) ^ zel_uint32(key.BlurLevel) ^ zel_uint32(key.BlurWidth);
    }
};

// The glyph of the key for a bitmap whose font is applied (its ascent offsets
// a and b place the baseline), from the pre-rendered font when it has the
// character, else from the glyph source; null when the character cannot be
// rendered. The glyph may be the cache's.
[[nodiscard]] ZEL::tZELRef<tMOXCharacterData>
MOXGetCharacterData(const tMOXFontAndCharacterData& key, tMOXPrerenderedFont* prerendered,
                    zel_int ascentOfsY, zel_int ascentOfsX);

// The character's extent on the extent canvas; in a bold font the width
// grows by height / 50 + 1. 0 x 0 for a character the source cannot take.
void MOXGetCharExtent(zel_char ch, zel_int& width, zel_int& height);
// The ascent of the font canvas's font.
[[nodiscard]] zel_int MOXGetFontAscent();

// The first face of the list that is installed (an empty entry lets the next
// one through unchecked), narrow, with the list's leading '@' kept; the
// default face when none is.
[[nodiscard]] std::string MOXResolveFontFace(const ZEL::tZELString& faces);

// Puts the bitmap's font into the source's canvases unless it is the one put
// there last (always when forced).
void MOXSelectFontToCanvases(const tMOXNativeBaseBitmap* bitmap, const tMOXLogFont& font,
                             bool force);

// The cache: 1300 glyphs, 100 after MOXReduceGlyphCacheLimit; emptied by a
// compact event of level 15 and above and by every change of the pre-rendered
// font bindings.
void MOXReduceGlyphCacheLimit();
void MOXSetGlyphCacheLimit(zel_uint limit);
[[nodiscard]] zel_uint MOXGetGlyphCacheLimit();
[[nodiscard]] zel_uint MOXGetGlyphCacheCount();
// The longest chain of keys in one bucket, for the benchmarks.
[[nodiscard]] zel_uint MOXGetGlyphCacheLongestBucket();
void MOXClearGlyphCache();

// "-aamethod", read on the first glyph after start or after a new source.
[[nodiscard]] zel_int MOXGetAntialiasMethod();

// The source of the fonts' record (tMOXFontOverrides) in use; null without
// one.
class iMOXGlyphSource;
[[nodiscard]] iMOXGlyphSource* MOXGetGlyphSource();

// The bitmaps' count of the font canvases: the first bitmap makes them, the
// last frees them, and every bitmap that goes makes the next font be put
// into them again.
void MOXAcquireFontCanvases();
void MOXReleaseFontCanvases();

// Rendering steps, open to the tests: the one-bit map at scale k (4 or 8)
// counted into 65 levels; the emboldening of the older systems, n columns.
void MOXReduceMonoGlyph(tMOXCharacterData& glyph, const zel_uint8* bits, zel_int srcPitch,
                        zel_int k);
void MOXEmboldenGrayGlyph(std::vector<zel_uint8>& bits, zel_int& width, zel_int height,
                          zel_int& pitch, zel_int n);
void MOXEmboldenMonoGlyph(std::vector<zel_uint8>& bits, zel_int& width, zel_int height,
                          zel_int& pitch, zel_int n);
// The shadow form: scaled by the level, or blurred over |width| (at most 64)
// pixels around.
void MOXBlurGlyph(tMOXCharacterData& glyph);

} // namespace MOX
