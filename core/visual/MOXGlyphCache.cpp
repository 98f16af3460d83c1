/*
 * Turns a character and its font description into a coverage map and keeps finished maps for
 * reuse. MOXGetCharacterData looks in the cache first; on a miss it takes the glyph from the
 * prerendered font if that holds the character, else from the installed glyph source, and blurs it
 * if the key asks for that. The source, the canvas count, the faces read and the cache share one
 * process-wide state. The source is asked by character alone, so MOXSelectFontToCanvases has to
 * come before measuring or fetching. Installing a record or changing the font mappings makes the
 * cache start over.
 */
#include "core/visual/MOXGlyphCache.h"

#include "core/base/MOXCompactHook.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStartup.h"
#include "core/visual/MOXFont.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXGlyphSource.h"
#include "core/visual/MOXPrerenderedFont.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELHashTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace MOX {

using namespace ZEL;

namespace {

constexpr zel_uint kGlyphCacheLimit = 1300;
constexpr zel_uint kReducedGlyphCacheLimit = 100;
// A shadow blurred wider than this is blurred this wide: the map grows by
// twice the width each way.
constexpr zel_int kMaxBlurWidth = 64;

using tGlyphCache = tZELHashCache<tMOXFontAndCharacterData, tZELRefHolder<tMOXCharacterData>,
                                  tMOXFontHashFunc, 512>;

// One instance serves all bitmaps. UseSource resets what was learned from a source (Cache, Faces,
// FacesRead, LastFontBitmap, AntialiasMethod), while CanvasCount is carried over to the next
// source.
struct tGlyphState
{
    // In use: the record's source.
    iMOXGlyphSource* Source = nullptr;
    tMOXFontOverrides Overrides;
    zel_int CanvasCount = 0;
    const tMOXNativeBaseBitmap* LastFontBitmap = nullptr;
    bool FacesRead = false;
    std::unordered_set<std::string> Faces;
    zel_int AntialiasMethod = -1;
    tGlyphCache Cache{kGlyphCacheLimit};
    // The font mappings the cached glyphs were made under.
    zel_int MappingStamp = 0;
};

tGlyphState& GlyphState()
{
    // Kept for the process: glyphs may still be released by bitmaps that
    // outlive the static destructors.
    static tGlyphState* state = new tGlyphState;
    return *state;
}

class tClearFontCacheCallback : public iMOXCompactEventCallback
{
public:
    void OnCompact(zel_int level) override
    {
        if (level > 14) MOXClearGlyphCache();
    }
};

// The hook object is static because its address is handed over, and the static flag makes the
// registration happen once however often this is called; the comma expression only gives the flag
// a value.
void EnsureCompactHook()
{
    static tClearFontCacheCallback hook;
    static const bool added = (MOXAddCompactEventHook(&hook), true);
    (void)added;
}

zel_int ReadAntialiasOption()
{
    zel_int method = MOXIsNTPlatform ? aamApi : aamRes8;
    tZELString value;
    if (MOXGetCommandLine(u"-aamethod", &value)) {
        if (value == u"res8")
            method = aamRes8;
        else if (value == u"res4")
            method = aamRes4;
        else if (value == u"api")
            method = aamApi;
        else if (value == u"rgb")
            method = aamRgb;
        else if (value == u"bgr")
            method = aamBgr;
    }
    return method;
}

zel_int Ceil4(zel_int v)
{
    return (v + 3) & ~3;
}

// Bytes per row of a one-bit map whose rows fill whole 32-bit words: width 32 gives 4, width 33
// gives 8.
zel_int MonoPitch(zel_int width)
{
    return width > 0 ? ((width - 1) / 32 + 1) * 4 : 0;
}

// The bits set in each byte value.
struct tBitCounts
{
    zel_uint8 Count[256];
    constexpr tBitCounts() : Count()
    {
        for (int i = 0; i < 256; ++i) {
            int n = 0;
            for (int b = i; b; b >>= 1)
                n += b & 1;
            Count[i] = static_cast<zel_uint8>(n);
        }
    }
};
constexpr tBitCounts kBitCounts;

// The angle is in tenths of a degree and y grows downward, hence the minus before the sine. Level
// and straight-down text get the whole width exactly; other angles are cut toward zero, so w 20 at
// 450 gives 14 and -14.
void SetAdvance(tMOXCharacterData& glyph, zel_int w, zel_int angle)
{
    if (angle == 0) {
        glyph.CellIncX = w;
        glyph.CellIncY = 0;
    } else if (angle == 2700) {
        glyph.CellIncX = 0;
        glyph.CellIncY = w;
    } else {
        const double theta = angle * kMOXFontPi / 1800.0;
        glyph.CellIncX = static_cast<zel_int>(std::cos(theta) * w);
        glyph.CellIncY = static_cast<zel_int>(-std::sin(theta) * w);
    }
}

void CopyKeyFields(tMOXCharacterData& glyph, const tMOXFontAndCharacterData& key)
{
    glyph.BlurLevel = key.BlurLevel;
    glyph.BlurWidth = key.BlurWidth;
    glyph.Antialiased = key.Antialiased;
    glyph.Blured = key.Blured;
}

// The offsets a (down) and b (right) are MOXGetCharacterData's ascentOfsY and ascentOfsX. An
// entry's OriginY counts upward, so it is subtracted: a 20 with OriginY 15 puts the map's top at
// 5. An entry without width or height yields a glyph that only advances.
tZELRef<tMOXCharacterData> FromPrerendered(const tMOXFontAndCharacterData& key,
                                           const tMOXPrerenderedFont& font,
                                           const tMOXPrerenderedGlyph& entry, zel_int a, zel_int b)
{
    tZELRef<tMOXCharacterData> glyph = tZELRef<tMOXCharacterData>::Adopt(new tMOXCharacterData);
    glyph->OriginX = b + entry.OriginX;
    glyph->OriginY = a - entry.OriginY;
    glyph->CellIncX = entry.CellIncX;
    glyph->CellIncY = entry.CellIncY;
    CopyKeyFields(*glyph.Get(), key);
    if (entry.Width && entry.Height) {
        glyph->Alloc(entry.Width, entry.Height);
        font.Retrieve(entry, glyph->Data.get(), glyph->Pitch);
        if (key.Blured) MOXBlurGlyph(*glyph.Get());
    }
    return glyph;
}

// Asks for the character alone, so the source must already have key.Font selected. An empty
// reference means that there is no source or that it did not give the glyph; a glyph without a
// bitmap is a valid result that still carries its advance.
tZELRef<tMOXCharacterData> FromSource(const tMOXFontAndCharacterData& key, zel_int a, zel_int b)
{
    iMOXGlyphSource* source = MOXGetGlyphSource();
    if (!source) return {};
    const zel_int method = MOXGetAntialiasMethod();
    tMOXGlyphFormat format = tMOXGlyphFormat::Mono;
    zel_int shift = 0;
    // Without smoothing, a one-bit image of the true size is fetched; aamApi takes the source's
    // own gray levels. The other methods fetch a one-bit image enlarged 4 times (aamRes4, shift 2)
    // or 8 times (the rest, aamRgb and aamBgr included), which MOXReduceMonoGlyph brings down
    // again.
    if (key.Antialiased) {
        if (method == aamApi)
            format = tMOXGlyphFormat::Gray;
        else
            shift = method == aamRes4 ? 2 : 3;
    }
    tMOXGlyphImage image;
    if (!source->GetGlyph(key.Character, format, 1 << shift, image)) return {};

    tMOXCharacterData* raw = new tMOXCharacterData;
    tZELRef<tMOXCharacterData> glyph = tZELRef<tMOXCharacterData>::Adopt(raw);
    const bool bold = (key.Font.Flags & MOX_FONT_BOLD) != 0;
    zel_int w = 0, h = 0;
    if (!source->GetCharExtent(key.Character, w, h)) w = h = 0;
    // Bold widens the advance by a fiftieth plus one: 20 becomes 21, 100 becomes 103.
    if (bold) w += w / 50 + 1;
    SetAdvance(*glyph.Get(), w, key.Font.Angle);
    // The offsets are enlarged like the image; MOXReduceMonoGlyph later divides the origin by the
    // same factor.
    glyph->OriginX = (b << shift) + image.OriginX;
    glyph->OriginY = (a << shift) - image.OriginY;
    CopyKeyFields(*glyph.Get(), key);

    zel_int width = image.BlackBoxX, height = image.BlackBoxY;
    const bool hasBits = !image.Bits.empty() && width > 0 && height > 0;
    if (!hasBits) return glyph; // a space: advance only
    // The gray row length is worked out from the buffer's size: 240 bytes in 20 rows give 12.
    zel_int pitch = format == tMOXGlyphFormat::Gray ? (zel_int(image.Bits.size()) / height) & ~3
                                                    : MonoPitch(width);
    const zel_int minPitch = format == tMOXGlyphFormat::Gray ? width : MonoPitch(width);
    if (pitch < minPitch || size_t(pitch) * size_t(height) > image.Bits.size()) return glyph;

    if (!MOXIsNTPlatform && bold) {
        // The thickness follows the enlarged height and stops at 8: height -24 at shift 3 gives
        // 192 / 50 + 1 = 4.
        const zel_int n = std::min(std::abs(key.Font.Height << shift) / 50 + 1, 8);
        if (format == tMOXGlyphFormat::Gray)
            MOXEmboldenGrayGlyph(image.Bits, width, height, pitch, n);
        else
            MOXEmboldenMonoGlyph(image.Bits, width, height, pitch, n);
        // The map grew by n columns to the right; moving it back by half spreads the thickening
        // over both sides.
        glyph->OriginX -= n / 2;
    }

    glyph->BlackBoxX = width;
    glyph->BlackBoxY = height;
    if (!key.Antialiased) {
        glyph->Alloc(width, height);
        // A set bit becomes 64, the same top level that the gray and the reduced maps have.
        static const zel_uint32 palette[2] = {0, 64};
        for (zel_int y = 0; y < height; ++y)
            MOXBLExpand1BitTo8BitPal(glyph->Data.get() + size_t(y) * size_t(glyph->Pitch),
                                     image.Bits.data() + size_t(y) * size_t(pitch), width, palette);
    } else if (format == tMOXGlyphFormat::Gray) {
        glyph->Alloc(width, height);
        for (zel_int y = 0; y < height; ++y) {
            zel_uint8* row = glyph->Data.get() + size_t(y) * size_t(glyph->Pitch);
            const zel_uint8* src = image.Bits.data() + size_t(y) * size_t(pitch);
            for (zel_int x = 0; x < width; ++x)
                row[x] = std::min<zel_uint8>(src[x], 64);
        }
    } else {
        MOXReduceMonoGlyph(*glyph.Get(), image.Bits.data(), pitch, 1 << shift);
    }
    if (key.Blured) MOXBlurGlyph(*glyph.Get());
    return glyph;
}

// ----- the source

// Makes the source the one in use.
void UseSource(iMOXGlyphSource* source)
{
    tGlyphState& s = GlyphState();
    iMOXGlyphSource* previous = s.Source;
    s.Source = source;
    // What the old source said no longer holds.
    s.Cache.Clear();
    s.Faces.clear();
    s.FacesRead = false;
    s.LastFontBitmap = nullptr;
    s.AntialiasMethod = -1;
    // The new source gets as many acquisitions as are outstanding before the previous one is
    // released; this order also holds when both are the same object.
    if (source)
        for (zel_int i = 0; i < s.CanvasCount; ++i)
            source->AcquireCanvases();
    if (previous)
        for (zel_int i = 0; i < s.CanvasCount; ++i)
            previous->ReleaseCanvases();
}

} // namespace

tMOXFontOverrides MOXExchangeOverrides(tMOXFontOverrides overrides)
{
    tGlyphState& s = GlyphState();
    tMOXFontOverrides old = std::exchange(s.Overrides, std::move(overrides));
    UseSource(s.Overrides.GlyphSource);
    return old;
}

void MOXGetOverrides(tMOXFontOverrides& record)
{
    record = GlyphState().Overrides;
}

iMOXGlyphSource* MOXGetGlyphSource()
{
    return GlyphState().Source;
}

void MOXAcquireFontCanvases()
{
    tGlyphState& s = GlyphState();
    // Counted even without a source, so that UseSource can catch up when one is installed.
    ++s.CanvasCount;
    if (s.Source) s.Source->AcquireCanvases();
}

void MOXReleaseFontCanvases()
{
    tGlyphState& s = GlyphState();
    s.LastFontBitmap = nullptr;
    if (s.CanvasCount > 0) --s.CanvasCount;
    if (s.Source) s.Source->ReleaseCanvases();
}

void MOXSelectFontToCanvases(const tMOXNativeBaseBitmap* bitmap, const tMOXLogFont& font,
                             bool force)
{
    tGlyphState& s = GlyphState();
    // The comparison is by bitmap, not by font: after the same bitmap's font has changed, force is
    // needed to get the new one selected.
    if (!force && s.LastFontBitmap == bitmap) return;
    if (s.Source) s.Source->SelectFont(font);
    s.LastFontBitmap = bitmap;
}

// ----- faces

std::string MOXResolveFontFace(const tZELString& faces)
{
    tGlyphState& s = GlyphState();
    if (!s.FacesRead) {
        s.FacesRead = true;
        if (s.Source)
            for (std::string& face : s.Source->GetInstalledFaces())
                s.Faces.insert(std::move(face));
    }
    const zel_char* p = faces.c_str();
    const zel_char* end = p + faces.GetLen();
    bool vertical = false;
    // The '@' leads the whole list, so it is taken off before the candidates are looked up and put
    // back on the one chosen.
    if (p < end && *p == u'@') {
        vertical = true;
        ++p;
    }
    bool previousEmpty = false;
    while (p < end) {
        const zel_char* comma = std::find(p, end, u',');
        const zel_char* b = p;
        const zel_char* e = comma;
        while (b < e && *b < 33)
            ++b;
        while (e > b && e[-1] < 33)
            --e;
        p = comma < end ? comma + 1 : end;
        if (b == e) {
            previousEmpty = true;
            continue;
        }
        const tZELString candidate(b, zel_int(e - b));
        const zel_int bytes = candidate.GetNarrowStrLen();
        std::string narrow;
        if (bytes > 0) {
            narrow.resize(size_t(bytes) + 1);
            narrow.resize(size_t(candidate.ToNarrowStr(narrow.data(), bytes)));
        }
        // A candidate right after an empty one is taken without being looked up: in "A,,B", when A
        // is not installed, B is returned even if no such face was read. A name that comes out
        // empty in the narrow encoding is passed over.
        if (!narrow.empty() && (previousEmpty || s.Faces.count(narrow))) {
            if (vertical && narrow[0] != '@') narrow.insert(narrow.begin(), '@');
            return narrow;
        }
        previousEmpty = false;
    }
    std::string result = kMOXDefaultNarrowFace;
    if (vertical) result.insert(result.begin(), '@');
    return result;
}

// ----- measuring

void MOXGetCharExtent(zel_char ch, zel_int& width, zel_int& height)
{
    width = height = 0;
    iMOXGlyphSource* source = MOXGetGlyphSource();
    if (!source || !source->GetCharExtent(ch, width, height)) width = height = 0;
}

zel_int MOXGetFontAscent()
{
    iMOXGlyphSource* source = MOXGetGlyphSource();
    return source ? source->GetAscent() : 0;
}

zel_int MOXGetAntialiasMethod()
{
    tGlyphState& s = GlyphState();
    if (s.AntialiasMethod < 0) s.AntialiasMethod = ReadAntialiasOption();
    return s.AntialiasMethod;
}

// ----- glyphs

void tMOXCharacterData::Alloc(zel_int width, zel_int height)
{
    BlackBoxX = width;
    BlackBoxY = height;
    Pitch = Ceil4(width);
    // A glyph of a file can be near 65535 x 65535, and blurring widens it:
    // a size the address space cannot hold must not wrap to a small block.
    const zel_uint64 bytes = zel_uint64(Pitch) * zel_uint64(height);
    if (bytes > SIZE_MAX) throw std::bad_alloc();
    Data.reset(new zel_uint8[size_t(bytes)]());
}

// Each k x k cell of the one-bit map becomes one pixel holding its count of set bits scaled to
// 0-64. k must be 4 or 8, as the bits are taken by half or whole bytes, and the glyph must come in
// with the size and origin of the enlarged map.
void MOXReduceMonoGlyph(tMOXCharacterData& glyph, const zel_uint8* bits, zel_int srcPitch,
                        zel_int k)
{
    const zel_int width = glyph.BlackBoxX, height = glyph.BlackBoxY;
    const zel_int outW = (width + k - 1) / k, outH = (height + k - 1) / k;
    glyph.Alloc(outW, outH);
    glyph.OriginX /= k;
    glyph.OriginY /= k;
    // The row with the bits past the last column cleared.
    std::vector<zel_uint8> row(static_cast<size_t>(srcPitch));
    const zel_int fullBytes = width / 8, restBits = width % 8;
    // A full cell comes to 64 either way: 64 bits times 1 for k 8, 16 bits times 4 for k 4.
    const zel_int weight = 64 / (k * k);
    std::vector<zel_int> sums(static_cast<size_t>(outW));
    for (zel_int oy = 0; oy < outH; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const zel_int last = std::min(height, (oy + 1) * k);
        for (zel_int sy = oy * k; sy < last; ++sy) {
            std::memcpy(row.data(), bits + size_t(sy) * size_t(srcPitch), size_t(srcPitch));
            // Keeps the leading restBits bits: with 3, 0xFF00 >> 3 is 0x1FE0, whose low byte 0xE0
            // masks the top three.
            if (restBits) row[size_t(fullBytes)] &= zel_uint8(0xFF00 >> restBits);
            for (zel_int b = fullBytes + (restBits ? 1 : 0); b < srcPitch; ++b)
                row[size_t(b)] = 0;
            if (k == 8) {
                for (zel_int ox = 0; ox < outW; ++ox)
                    sums[size_t(ox)] += kBitCounts.Count[row[size_t(ox)]];
            } else {
                for (zel_int ox = 0; ox < outW; ++ox) {
                    const zel_uint8 byte = row[size_t(ox / 2)];
                    sums[size_t(ox)] += kBitCounts.Count[(ox & 1) ? byte & 0x0F : byte >> 4];
                }
            }
        }
        zel_uint8* out = glyph.Data.get() + size_t(oy) * size_t(glyph.Pitch);
        for (zel_int ox = 0; ox < outW; ++ox)
            out[ox] = zel_uint8(sums[size_t(ox)] * weight);
    }
}

// Each pixel takes the strongest of itself and the n pixels to its left, which thickens strokes
// rightward: with n 2, a lone pixel in column 0 covers columns 0 to 2. bits, width and pitch are
// replaced together, so the caller must go on with the new values.
void MOXEmboldenGrayGlyph(std::vector<zel_uint8>& bits, zel_int& width, zel_int height,
                          zel_int& pitch, zel_int n)
{
    const zel_int newWidth = width + n, newPitch = Ceil4(newWidth);
    std::vector<zel_uint8> out(size_t(newPitch) * size_t(height));
    for (zel_int y = 0; y < height; ++y) {
        const zel_uint8* src = bits.data() + size_t(y) * size_t(pitch);
        zel_uint8* dst = out.data() + size_t(y) * size_t(newPitch);
        for (zel_int x = 0; x < newWidth; ++x) {
            zel_uint8 v = 0;
            for (zel_int i = std::max(0, x - n); i <= std::min(x, width - 1); ++i)
                v = std::max(v, src[i]);
            dst[x] = v;
        }
    }
    bits.swap(out);
    width = newWidth;
    pitch = newPitch;
}

// The one-bit counterpart of MOXEmboldenGrayGlyph: a pixel is set when it or one of the n to its
// left is. The highest bit of a byte is the leftmost pixel.
void MOXEmboldenMonoGlyph(std::vector<zel_uint8>& bits, zel_int& width, zel_int height,
                          zel_int& pitch, zel_int n)
{
    const zel_int newWidth = width + n, newPitch = MonoPitch(newWidth);
    std::vector<zel_uint8> out(size_t(newPitch) * size_t(height));
    auto bit = [](const zel_uint8* row, zel_int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; };
    for (zel_int y = 0; y < height; ++y) {
        const zel_uint8* src = bits.data() + size_t(y) * size_t(pitch);
        zel_uint8* dst = out.data() + size_t(y) * size_t(newPitch);
        for (zel_int x = 0; x < newWidth; ++x) {
            int v = 0;
            for (zel_int i = std::max(0, x - n); i <= std::min(x, width - 1) && !v; ++i)
                v = bit(src, i);
            if (v) dst[x >> 3] |= zel_uint8(0x80 >> (x & 7));
        }
    }
    bits.swap(out);
    width = newWidth;
    pitch = newPitch;
}

namespace {

// Whether blurring the map adds anything to it. Every offset of the cone adds
// the coverage scaled by its share of the level, rounded down; a wide blur
// spreads the level so thinly that no share lifts even the strongest
// coverage of the map above zero, and the blurred map stays empty. A single
// pixel of that coverage blurred tells, at the cost of the cone alone rather
// than the cone times the glyph.
bool BlurAddsSomething(const zel_uint8* map, zel_int pitch, zel_int width, zel_int height,
                       zel_int radius, zel_int level)
{
    zel_uint8 strongest = 0;
    for (zel_int y = 0; y < height; ++y) {
        const zel_uint8* row = map + size_t(y) * size_t(pitch);
        strongest = std::max(strongest, *std::max_element(row, row + width));
    }
    if (strongest == 0) return false;
    // A single pixel spreads radius pixels each way: radius 3 needs a 7 x 7 map.
    const zel_int side = 2 * radius + 1;
    std::vector<zel_uint8> dot(size_t(side) * size_t(side));
    MOXChBlurCopy65(dot.data(), side, side, side, &strongest, 1, 1, 1, radius, level);
    return std::any_of(dot.begin(), dot.end(), [](zel_uint8 v) { return v != 0; });
}

} // namespace

// With width 0 only the strength changes, and level 255 then leaves the glyph alone; otherwise the
// map grows on all sides, even when the blur adds nothing to it. The sign of BlurWidth does not
// matter.
void MOXBlurGlyph(tMOXCharacterData& glyph)
{
    const zel_int level = glyph.BlurLevel;
    const zel_int width = std::min(std::abs(glyph.BlurWidth), kMaxBlurWidth);
    if (!glyph.HasBitmap() || (level == 255 && width == 0)) return;
    if (width == 0) {
        MOXChBlurMulCopy65(glyph.Data.get(), glyph.Data.get(), glyph.Pitch * glyph.BlackBoxY,
                           level * 1024);
        return;
    }
    // Taken out before Alloc, which replaces Data, the size and the pitch that the blur still has
    // to read.
    std::unique_ptr<zel_uint8[]> source = std::move(glyph.Data);
    const zel_int srcPitch = glyph.Pitch, srcW = glyph.BlackBoxX, srcH = glyph.BlackBoxY;
    glyph.Alloc(srcW + 2 * width, srcH + 2 * width);
    // Over coverage of 65 levels a shadow wider than 6 pixels comes out empty;
    // blurring a large glyph that wide would take seconds for nothing.
    if (BlurAddsSomething(source.get(), srcPitch, srcW, srcH, width, level))
        MOXChBlurCopy65(glyph.Data.get(), glyph.Pitch, glyph.BlackBoxX, glyph.BlackBoxY,
                        source.get(), srcPitch, srcW, srcH, width, level);
    // The larger map starts further up and left so that the shape stays in place: with width 3 a
    // 10 x 12 glyph becomes 16 x 18 and its origin moves by -3 each way.
    glyph.OriginX -= width;
    glyph.OriginY -= width;
}

// Glyphs made before a prerendered font was bound or unbound may show the
// wrong font: the cache follows the mappings' generation rather than being
// told, so that the font mappings need not know the cache.
namespace {
tGlyphState& CurrentGlyphState()
{
    tGlyphState& s = GlyphState();
    const zel_int stamp = MOXGetFontMappingGeneration();
    if (s.MappingStamp != stamp) {
        s.Cache.Clear();
        s.MappingStamp = stamp;
    }
    return s;
}
} // namespace

// A cached glyph is returned without looking at prerendered or the offsets, so these must be the
// same whenever the key is the same. The reference returned is the caller's own, so the glyph
// outlives a cleared cache.
tZELRef<tMOXCharacterData> MOXGetCharacterData(const tMOXFontAndCharacterData& key,
                                               tMOXPrerenderedFont* prerendered, zel_int ascentOfsY,
                                               zel_int ascentOfsX)
{
    (void)MOXGetAntialiasMethod();
    EnsureCompactHook();
    tGlyphState& s = CurrentGlyphState();
    const zel_uint32 hash = tMOXFontHashFunc::Make(key);
    if (tZELRefHolder<tMOXCharacterData>* hit = s.Cache.FindAndTouchWithHash(key, hash))
        return tZELRef<tMOXCharacterData>::Retain(hit->GetObjectNoAddRef());

    tZELRef<tMOXCharacterData> glyph;
    const tMOXPrerenderedGlyph* entry = prerendered ? prerendered->Find(key.Character) : nullptr;
    if (entry)
        glyph = FromPrerendered(key, *prerendered, *entry, ascentOfsY, ascentOfsX);
    else
        glyph = FromSource(key, ascentOfsY, ascentOfsX);
    // A failure is not cached, so the next request for the same key tries again.
    if (!glyph) return glyph;
    s.Cache.InsertWithHash(key, hash, tZELRefHolder<tMOXCharacterData>(glyph.Get()));
    return glyph;
}

// ----- the cache

void MOXReduceGlyphCacheLimit()
{
    MOXSetGlyphCacheLimit(kReducedGlyphCacheLimit);
}

void MOXSetGlyphCacheLimit(zel_uint limit)
{
    GlyphState().Cache.SetMaxCount(limit);
}

zel_uint MOXGetGlyphCacheLimit()
{
    return GlyphState().Cache.GetMaxCount();
}

zel_uint MOXGetGlyphCacheCount()
{
    // Goes through CurrentGlyphState so that glyphs of an outdated font mapping are dropped before
    // counting.
    return CurrentGlyphState().Cache.GetCount();
}

zel_uint MOXGetGlyphCacheLongestBucket()
{
    tGlyphState& s = CurrentGlyphState();
    // Count the keys per bucket through the recency list.
    std::vector<zel_uint> counts(512);
    // The mask 511 matches the 512 buckets of tGlyphCache; changing that number means changing the
    // mask and the size of counts as well.
    for (auto* e = s.Cache.GetNewest(); e; e = e->GetOlder())
        ++counts[e->GetHash() & 511];
    return *std::max_element(counts.begin(), counts.end());
}

void MOXClearGlyphCache()
{
    GlyphState().Cache.Clear();
}

} // namespace MOX
