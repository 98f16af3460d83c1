// Glyph misses through the GDI glyph source: a page of 166 distinct kana
// asked of the glyph cache right after it was emptied, so every character
// is rendered by the system, beside the system's own two outline calls
// (size, then bits) for the same characters in the same font canvas, in the
// same Wine. A miss adds the extent measure, the copy or reduction and the
// cache insertion to what the anchor does. Cache hits of the same page are
// listed for scale.
//
//   api    grey outlines (65 levels) at the font's size
//   res8   one-bit outlines at 8 times the size, reduced 8 x 8
//
// Microseconds per glyph, the fastest of three runs of at least the given
// time, at 12 and 48 pixels.
//
// Run: tools/winerun build/win64/bench/win32/bench_glyph_misses.exe [seconds]

#include "bench/MOXBenchTiming.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStartup.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXGlyphCache.h"
#include "core/visual/win32/MOXGdiGlyphSource.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace MOX;

namespace {

std::vector<zel_char> Page()
{
    std::vector<zel_char> page;
    for (zel_char ch = 0x3041; ch <= 0x3093; ++ch) // hiragana
        page.push_back(ch);
    for (zel_char ch = 0x30A1; ch <= 0x30F3; ++ch) // katakana
        page.push_back(ch);
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    MOXInitPixelRoutines();
    MOXIsNTPlatform = true;
    tMOXGdiGlyphSource& source = MOXGetGdiGlyphSource();
    const tMOXOverrideScope glyphs(tMOXFontOverrides{&source});
    const std::vector<zel_char> page = Page();
    const double count = double(page.size());

    std::printf("| %-24s | %12s | %10s |\n", "glyphs of 166 kana", "us/glyph", "vs anchor");
    std::printf("|%s|%s|%s|\n", "--------------------------", "--------------", "------------");
    for (const zel_int height : {12, 48}) {
        struct
        {
            const char16_t* Option;
            const char* Name;
            UINT Format;
            zel_int Scale;
        } const methods[] = {{u"api", "api", GGO_GRAY8_BITMAP, 1},
                             {u"res8", "res8", GGO_BITMAP, 8}};
        for (const auto& method : methods) {
            MOXSetCommandLine(u"-aamethod", method.Option);
            const tMOXOverrideScope reread(tMOXFontOverrides{&source}); // the option read anew
            tMOXBaseBitmap bitmap(64, 64, 32);
            tMOXFont font;
            font.Height = -height;
            font.Face = u"ＭＳ Ｐゴシック";
            bitmap.SetFont(font);
            bitmap.ApplyFont();
            tMOXFontAndCharacterData key;
            key.Font = bitmap.GetFont();
            key.FontHash = bitmap.GetFontHash();
            key.Antialiased = true;
            const auto ask = [&] {
                for (const zel_char ch : page) {
                    key.Character = ch;
                    (void)MOXGetCharacterData(key, nullptr, bitmap.GetAscentOfsY(),
                                              bitmap.GetAscentOfsX());
                }
            };

            HDC dc = source.GetFontDC();
            MAT2 matrix{};
            matrix.eM11.value = static_cast<short>(method.Scale);
            matrix.eM22.value = static_cast<short>(method.Scale);
            std::vector<BYTE> buffer;
            const double anchor =
                    MOXBench::SecondsPer(
                            [&] {
                                for (const zel_char ch : page) {
                                    GLYPHMETRICS metrics;
                                    const DWORD size = GetGlyphOutlineW(
                                            dc, ch, method.Format, &metrics, 0, nullptr, &matrix);
                                    if (size == GDI_ERROR || size == 0) continue;
                                    buffer.resize(size);
                                    GetGlyphOutlineW(dc, ch, method.Format, &metrics, size,
                                                     buffer.data(), &matrix);
                                }
                            },
                            seconds, 3) /
                    count;
            const double misses = MOXBench::SecondsPer(
                                          [&] {
                                              MOXClearGlyphCache();
                                              ask();
                                          },
                                          seconds, 3) /
                                  count;
            ask();
            const double hits = MOXBench::SecondsPer(ask, seconds, 3) / count;

            char label[64];
            std::snprintf(label, sizeof label, "GetGlyphOutlineW %s %d", method.Name, height);
            std::printf("| %-24s | %12.2f | %10s |\n", label, anchor * 1e6, "1.00x");
            std::snprintf(label, sizeof label, "miss %s %d px", method.Name, height);
            std::printf("| %-24s | %12.2f | %9.2fx |\n", label, misses * 1e6, misses / anchor);
            std::snprintf(label, sizeof label, "hit %s %d px", method.Name, height);
            std::printf("| %-24s | %12.3f | %9.3fx |\n", label, hits * 1e6, hits / anchor);
        }
    }
    return 0;
}
