// Text drawing: a page of 20 lines of 20 characters (about 150 distinct
// kana, kanji and marks) at 24 pixels from the tests' fake glyph source
// (22 x 22 grey glyphs of soft strokes), drawn line by line with
// MOXDrawTextMultiple into an 800 x 600 bitmap, the drawn areas collected
// in a region, beside the anchor: MOXApplyColorMap65 (method 2, opaque) or
// MOXApplyColorMap65_d (method 3, on alpha) called once per glyph row for the
// same glyphs at the same places, which is all the drawing itself costs.
// Also at 12 and 48 pixels (as many characters as the page holds), and at
// 24 pixels with a blurred shadow (width 2, offset 2, 2), whose anchor draws
// the shadow glyphs' rows first.
//
// Glyph cache hits: MOXGetCharacterData of the page's keys, all cached,
// beside a std::unordered_map of the same keys and glyphs (the keys' own
// hash and equality), with the cache's longest bucket.
//
// Each line is one call with a region of its own, as Layer.drawText draws;
// the last case collects the whole page in one region instead.
//
// Release build, warm cache, one thread (not pinned: on a shared machine the
// first processor is often the busiest); wall time, the fastest of five
// rounds of at least 0.1 s each, text and anchor in turns. Prints
// nanoseconds per character and the ratios.

#include "bench/MOXBenchTiming.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXGlyphCache.h"
#include "core/visual/MOXTextDrawing.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace MOX;
using ZEL::tZELRef;
using ZEL::tZELString;

constexpr zel_int kWidth = 800, kHeight = 600;

double SecondsPer(const std::function<void()>& work)
{
    return MOXBench::SecondsPer(work, 0.2, 5);
}

// About 150 distinct characters: hiragana, katakana, kanji and marks.
std::u16string Distinct()
{
    std::u16string s;
    for (char16_t c = 0x3042; c <= 0x3093; c += 1)
        s += c; // 82 hiragana
    for (char16_t c = 0x30a2; c <= 0x30ed; c += 2)
        s += c; // 38 katakana
    const char16_t kanji[] = u"日本語文字漢書読時間人生世界夢物語海空風雨雪花月星";
    s += kanji;
    s += u"、。「」・…！？";
    return s;
}

struct tPage
{
    std::vector<tZELString> Lines;
    zel_int Step = 0; // between lines
    zel_int Characters = 0;
};

tPage MakePage(zel_int size)
{
    const std::u16string distinct = Distinct();
    tPage page;
    page.Step = size + size / 6;
    const zel_int columns = std::min<zel_int>(20, (kWidth - 20) / size);
    const zel_int rows = std::min<zel_int>(20, (kHeight - 10) / page.Step);
    size_t n = 0;
    for (zel_int r = 0; r < rows; ++r) {
        std::u16string line;
        for (zel_int c = 0; c < columns; ++c)
            line += distinct[(n++ * 37) % distinct.size()];
        page.Lines.emplace_back(line.c_str());
        page.Characters += columns;
    }
    return page;
}

struct tPlaced
{
    const tMOXCharacterData* Glyph;
    zel_int X, Y; // the glyph's top-left
};

// The glyphs a page draws and where, from the cache the drawing filled.
std::vector<tPlaced> Placements(tMOXBaseBitmap& bitmap, const tPage& page,
                                const tMOXTextDrawParams& params, bool blured,
                                std::vector<tZELRef<tMOXCharacterData>>& keep)
{
    bitmap.ApplyFont();
    std::vector<tPlaced> placed;
    tMOXFontAndCharacterData key;
    key.Font = bitmap.GetFont();
    key.FontHash = bitmap.GetFontHash();
    key.Antialiased = true;
    key.BlurLevel = params.ShadowLevel;
    key.BlurWidth = params.ShadowWidth;
    for (size_t r = 0; r < page.Lines.size(); ++r) {
        zel_int x = params.X;
        const zel_int y = params.Y + zel_int(r) * page.Step;
        const zel_char* chars = page.Lines[r].c_str();
        for (zel_int i = 0; i < page.Lines[r].GetLen(); ++i) {
            key.Character = chars[i];
            key.Blured = false;
            tZELRef<tMOXCharacterData> main = MOXGetCharacterData(
                    key, nullptr, bitmap.GetAscentOfsY(), bitmap.GetAscentOfsX());
            tZELRef<tMOXCharacterData> glyph = tZELRef<tMOXCharacterData>::Retain(main.Get());
            zel_int ox = 0, oy = 0;
            if (blured) {
                key.Blured = true;
                glyph = MOXGetCharacterData(key, nullptr, bitmap.GetAscentOfsY(),
                                            bitmap.GetAscentOfsX());
                ox = params.ShadowOfsX;
                oy = params.ShadowOfsY;
            }
            placed.push_back({glyph.Get(), x + ox + glyph->OriginX, y + oy + glyph->OriginY});
            keep.push_back(std::move(glyph));
            x += main->CellIncX;
        }
    }
    return placed;
}

void DrawRows(tMOXBaseBitmap& bitmap, const std::vector<tPlaced>& placed, zel_uint32 color,
              bool onAlpha)
{
    const zel_int pitch = bitmap.GetPitch();
    auto* base = static_cast<zel_uint8*>(bitmap.GetScanLineForWrite(0));
    for (const tPlaced& p : placed) {
        const tMOXCharacterData& g = *p.Glyph;
        zel_uint8* row = base + ptrdiff_t(p.Y) * pitch;
        for (zel_int r = 0; r < g.BlackBoxY; ++r, row += pitch) {
            auto* d = reinterpret_cast<zel_uint32*>(row) + p.X;
            if (onAlpha)
                MOXApplyColorMap65_d(d, g.GetRow(r), g.BlackBoxX, color);
            else
                MOXApplyColorMap65(d, g.GetRow(r), g.BlackBoxX, color);
        }
    }
}

struct tResult
{
    double Ours, Anchor; // seconds per page
    zel_int Characters;
};

tResult Measure(zel_int size, zel_int method, bool shadow, bool pageRegion)
{
    const tPage page = MakePage(size);
    tMOXBaseBitmap bitmap(kWidth, kHeight, 32);
    bitmap.Fill({0, 0, kWidth, kHeight}, method == bltAlphaOnAlpha ? 0x80204060 : 0xff204060);
    bitmap.SetFont(tMOXFont{-size, 0, 0, tZELString(u"FakeSans")});
    tMOXTextDrawParams params;
    params.Clip = {0, 0, kWidth, kHeight};
    params.X = 10;
    params.Y = 5;
    params.Color = 0xf0e0d0;
    params.Method = method;
    if (shadow) {
        params.ShadowLevel = 255;
        params.ShadowWidth = 2;
        params.ShadowOfsX = params.ShadowOfsY = 2;
        params.ShadowColor = 0x101010;
    }
    tMOXComplexRect region;
    auto draw = [&] {
        region.Clear();
        tMOXTextDrawParams line = params;
        for (size_t r = 0; r < page.Lines.size(); ++r) {
            // Layer.drawText collects each call's region apart.
            if (!pageRegion) region.Clear();
            line.Y = params.Y + zel_int(r) * page.Step;
            MOXDrawTextMultiple(bitmap, line, page.Lines[r], &region);
        }
    };
    draw(); // fills the cache
    std::vector<tZELRef<tMOXCharacterData>> keep;
    std::vector<tPlaced> mains = Placements(bitmap, page, params, false, keep);
    std::vector<tPlaced> shadows;
    if (shadow) shadows = Placements(bitmap, page, params, true, keep);
    const bool onAlpha = method == bltAlphaOnAlpha;
    auto anchor = [&] {
        if (shadow) DrawRows(bitmap, shadows, params.ShadowColor, onAlpha);
        DrawRows(bitmap, mains, params.Color, onAlpha);
    };
    tResult result;
    result.Characters = page.Characters;
    // Rounds taken in turns, so that a busy neighbour weighs on both.
    result.Ours = result.Anchor = 1e30;
    for (int round = 0; round < 5; ++round) {
        result.Ours = std::min(result.Ours, MOXBench::SecondsPer(draw, 0.1));
        result.Anchor = std::min(result.Anchor, MOXBench::SecondsPer(anchor, 0.1));
    }
    return result;
}

// Cache hits of the page's keys beside an unordered_map of them.
void MeasureHits()
{
    const tPage page = MakePage(24);
    tMOXBaseBitmap bitmap(kWidth, kHeight, 32);
    bitmap.SetFont(tMOXFont{-24, 0, 0, tZELString(u"FakeSans")});
    bitmap.ApplyFont();
    std::vector<tMOXFontAndCharacterData> keys;
    tMOXFontAndCharacterData key;
    key.Font = bitmap.GetFont();
    key.FontHash = bitmap.GetFontHash();
    key.Antialiased = true;
    for (const tZELString& line : page.Lines)
        for (zel_int i = 0; i < line.GetLen(); ++i) {
            key.Character = line.c_str()[i];
            keys.push_back(key);
        }
    struct tHash
    {
        size_t operator()(const tMOXFontAndCharacterData& k) const
        {
            return tMOXFontHashFunc::Make(k);
        }
    };
    // The cache holds the page's glyphs alone, under the same keys as the map.
    MOXClearGlyphCache();
    std::unordered_map<tMOXFontAndCharacterData, tZELRef<tMOXCharacterData>, tHash> map;
    for (const tMOXFontAndCharacterData& k : keys)
        map[k] = MOXGetCharacterData(k, nullptr, bitmap.GetAscentOfsY(), bitmap.GetAscentOfsX());
    size_t sum = 0;
    const double ours = SecondsPer([&] {
        for (const tMOXFontAndCharacterData& k : keys) {
            tZELRef<tMOXCharacterData> g = MOXGetCharacterData(k, nullptr, 0, 0);
            sum += size_t(g->BlackBoxX);
        }
    });
    const double anchor = SecondsPer([&] {
        for (const tMOXFontAndCharacterData& k : keys) {
            tZELRef<tMOXCharacterData> g =
                    tZELRef<tMOXCharacterData>::Retain(map.find(k)->second.Get());
            sum += size_t(g->BlackBoxX);
        }
    });
    size_t longest = 0;
    for (size_t b = 0; b < map.bucket_count(); ++b)
        longest = std::max(longest, map.bucket_size(b));
    const double n = double(keys.size());
    std::printf("\nGlyph cache hits of the page's %zu keys (%zu distinct), ns per hit\n",
                keys.size(), map.size());
    std::printf("%-28s %10s %14s %7s\n", "", "cache", "unordered_map", "ratio");
    std::printf("%-28s %10.1f %14.1f %6.2fx\n", "hit", ours * 1e9 / n, anchor * 1e9 / n,
                ours / anchor);
    std::printf("longest bucket: cache %u of %u entries; unordered_map %zu of %zu buckets\n",
                MOXGetGlyphCacheLongestBucket(), MOXGetGlyphCacheCount(), longest,
                map.bucket_count());
    if (sum == 1) std::printf(" ");
}

} // namespace

int main()
{
    MOXInitPixelRoutines();
    MOXInstallCPUPixelRoutines();
    static tMOXFakeGlyphSource source;
    (void)MOXExchangeOverrides(tMOXFontOverrides{&source});

    std::printf("Text into an %dx%d bitmap, a page of lines by MOXDrawTextMultiple with the "
                "region collected,\nbeside the colour-map routine per glyph row at the same "
                "places; ns per character\n\n",
                kWidth, kHeight);
    std::printf("%-28s %6s %10s %10s %7s\n", "case", "chars", "text", "rows", "ratio");
    struct tCase
    {
        const char* Name;
        zel_int Size, Method;
        bool Shadow;
        bool PageRegion = false;
    } cases[] = {
            {"24 px, method 2", 24, bltAlpha, false},
            {"24 px, method 3", 24, bltAlphaOnAlpha, false},
            {"12 px, method 2", 12, bltAlpha, false},
            {"12 px, method 3", 12, bltAlphaOnAlpha, false},
            {"48 px, method 2", 48, bltAlpha, false},
            {"48 px, method 3", 48, bltAlphaOnAlpha, false},
            {"24 px, shadow w2, method 2", 24, bltAlpha, true},
            {"24 px, shadow w2, method 3", 24, bltAlphaOnAlpha, true},
            {"24 px, method 2, page region", 24, bltAlpha, false, true},
    };
    for (const tCase& c : cases) {
        const tResult r = Measure(c.Size, c.Method, c.Shadow, c.PageRegion);
        const double n = r.Characters;
        std::printf("%-28s %6d %10.1f %10.1f %6.2fx\n", c.Name, r.Characters, r.Ours * 1e9 / n,
                    r.Anchor * 1e9 / n, r.Ours / r.Anchor);
    }
    MeasureHits();
    return 0;
}
