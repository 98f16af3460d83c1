// The GDI glyph source under the Japanese code page, where the default face
// is one of the IPA fonts: glyphs of both formats at every scale through the
// wide and the narrow functions, extents and ascent, the canvases, the
// family records, and glyphs through the cache into a bitmap.

#include "core/visual/win32/MOXGdiGlyphSource.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStartup.h"
#include "core/base/win32/MOXWideAPI.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXGlyphCache.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace MOXTest {
namespace {

using namespace MOX;

// "ＭＳ Ｐゴシック" in the Japanese code page.
const char kDefaultFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
constexpr zel_char kHiraganaA = u'\u3042'; // あ

// A font description for the tests, with height given as a positive number and the face as bytes
// of the Japanese code page.
tMOXLogFont LogFont(zel_int height, const char* face = kDefaultFace, zel_int weight = 400)
{
    tMOXLogFont font{};
    // A negative lfHeight asks GDI for the character height without internal leading; a positive
    // one would be taken as the cell height and give smaller glyphs.
    font.lfHeight = -height;
    font.lfWeight = weight;
    // 128 is SHIFTJIS_CHARSET.
    font.lfCharSet = 128;
    // The last byte is never written and stays 0 from the initialisation, so a long name is cut
    // but still terminated.
    std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
    return font;
}

// Runs with the wide functions of the NT family, or with none (the narrow
// functions on the code page's bytes), and puts the table back after.
class tWideOrNarrow
{
public:
    // The table is copied before the body refills it, so the destructor has the caller's functions
    // to put back. Scopes that nest must therefore end in reverse order.
    explicit tWideOrNarrow(bool wide) : Saved(MOXWideAPI)
    {
        MOXFillWideAPITable(MOXWideAPI, wide ? 2 : 1);
    }
    ~tWideOrNarrow() { MOXWideAPI = Saved; }
    // A copy would put the table back a second time, at the end of its own life.
    tWideOrNarrow(const tWideOrNarrow&) = delete;
    tWideOrNarrow& operator=(const tWideOrNarrow&) = delete;

private:
    tMOXWideAPI Saved;
};

// Holds one acquire of the canvases for the length of each test. A test that releases this one
// itself has to acquire again before it ends, because TearDown releases once more.
class GdiGlyphSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { Source.AcquireCanvases(); }
    void TearDown() override { Source.ReleaseCanvases(); }
    tMOXGdiGlyphSource Source;
};

// Bytes in a row of a one-bit glyph, rounded up to whole 32-bit words: width 32 gives 4, width 33
// gives 8. The width must be at least 1.
zel_int MonoPitch(zel_int width)
{
    return ((width - 1) / 32 + 1) * 4;
}

TEST_F(GdiGlyphSourceTest, GlyphsOfBothFormatsAtEveryScaleHoldTheirPixels)
{
    Source.SelectFont(LogFont(24));
    // The font is selected once, before the table changes, so the same selection has to serve both
    // the wide and the narrow functions.
    for (const bool wide : {true, false}) {
        const tWideOrNarrow api(wide);
        for (const zel_char ch : {zel_char(u'A'), kHiraganaA}) {
            // Filled by the grey glyph at scale 1 and read at scales 4 and 8, so scale 1 has to
            // stay first in the list.
            zel_int heightAtOne = 0;
            for (const zel_int scale : {1, 4, 8}) {
                for (const tMOXGlyphFormat format :
                     {tMOXGlyphFormat::Gray, tMOXGlyphFormat::Mono}) {
                    SCOPED_TRACE(::testing::Message()
                                 << (wide ? "wide " : "narrow ") << int(ch) << " scale " << scale
                                 << (format == tMOXGlyphFormat::Gray ? " grey" : " one-bit"));
                    tMOXGlyphImage glyph;
                    ASSERT_TRUE(Source.GetGlyph(ch, format, scale, glyph));
                    // The assertions that follow also guard the code below: h is a divisor, and
                    // MonoPitch needs a positive width.
                    const zel_int w = glyph.BlackBoxX, h = glyph.BlackBoxY;
                    ASSERT_GT(w, 1);
                    ASSERT_GT(h, 1);
                    ASSERT_FALSE(glyph.Bits.empty());
                    // The glyph stands on the baseline within the font's
                    // size, magnified.
                    EXPECT_GT(glyph.OriginY, 0);
                    EXPECT_LE(glyph.OriginY, 26 * scale);
                    EXPECT_LE(w, 30 * scale);
                    EXPECT_LE(h, 30 * scale);
                    if (scale == 1 && format == tMOXGlyphFormat::Gray) heightAtOne = h;
                    if (scale > 1) {
                        // One pixel of rounding at scale 1 grows with the scale: a height of 18
                        // allows 68 to 76 at scale 4.
                        EXPECT_GE(h, (heightAtOne - 1) * scale);
                        EXPECT_LE(h, (heightAtOne + 1) * scale);
                    }
                    size_t set = 0;
                    if (format == tMOXGlyphFormat::Gray) {
                        // The row length is worked out from the buffer, as the image is asked only
                        // for its box and bits. Rounding down to a multiple of 4 drops a small
                        // surplus: 360 bytes in 18 rows give 20, and so do 370.
                        const zel_int pitch = (zel_int(glyph.Bits.size()) / h) & ~3;
                        ASSERT_GE(pitch, w);
                        zel_uint8 most = 0;
                        for (zel_int y = 0; y < h; ++y)
                            for (zel_int x = 0; x < w; ++x) {
                                const zel_uint8 c = glyph.Bits[size_t(y * pitch + x)];
                                most = std::max(most, c);
                                set += c != 0;
                            }
                        EXPECT_LE(most, 64); // 65 levels
                        EXPECT_GT(most, 32); // strokes, not haze
                    } else {
                        // One-bit rows hold the leftmost pixel in the highest bit: x = 9 is bit 6
                        // of the row's second byte. The size is checked first because the loop
                        // reads every row at this pitch.
                        ASSERT_GE(glyph.Bits.size(), size_t(MonoPitch(w) * h));
                        for (zel_int y = 0; y < h; ++y)
                            for (zel_int x = 0; x < w; ++x)
                                set += (glyph.Bits[size_t(y * MonoPitch(w) + x / 8)] >>
                                        (7 - x % 8)) &
                                       1;
                    }
                    // Strokes cover a fair part of the box, never all of it.
                    EXPECT_GT(set, size_t(w * h) / 10);
                    EXPECT_LT(set, size_t(w * h));
                }
            }
        }
    }
}

// A blank character is a success with empty bits, not a failure, so a caller has to test Bits
// before reading pixels. Its advance still comes from the extent.
TEST_F(GdiGlyphSourceTest, ASpaceHasABoxWithoutPixels)
{
    Source.SelectFont(LogFont(24));
    tMOXGlyphImage glyph;
    ASSERT_TRUE(Source.GetGlyph(u' ', tMOXGlyphFormat::Gray, 1, glyph));
    EXPECT_TRUE(glyph.Bits.empty());
    zel_int w = 0, h = 0;
    ASSERT_TRUE(Source.GetCharExtent(u' ', w, h));
    EXPECT_GT(w, 0);
}

TEST_F(GdiGlyphSourceTest, ExtentsAndAscentFitTheFont)
{
    Source.SelectFont(LogFont(24));
    const zel_int ascent = Source.GetAscent();
    EXPECT_GE(ascent, 16);
    EXPECT_LE(ascent, 26);
    // Both sets of functions must land in the same ranges. The ranges leave room for the face's
    // own design and for the leading that the height includes.
    for (const bool wide : {true, false}) {
        const tWideOrNarrow api(wide);
        zel_int w = 0, h = 0;
        ASSERT_TRUE(Source.GetCharExtent(kHiraganaA, w, h));
        EXPECT_GE(w, 20);
        EXPECT_LE(w, 28);
        EXPECT_GE(h, 24);
        EXPECT_LE(h, 36);
        ASSERT_TRUE(Source.GetCharExtent(u'A', w, h));
        EXPECT_GE(w, 8);
        EXPECT_LE(w, 20);
    }
    // The extent canvas measures the bold font at weight 400; the font
    // canvas renders it bold.
    zel_int regularW = 0, regularH = 0, boldW = 0, boldH = 0;
    ASSERT_TRUE(Source.GetCharExtent(u'W', regularW, regularH));
    // The regular glyph is rendered before the bold font is selected, since the source works with
    // one selected font at a time.
    tMOXGlyphImage regular, bold;
    ASSERT_TRUE(Source.GetGlyph(u'W', tMOXGlyphFormat::Gray, 1, regular));
    Source.SelectFont(LogFont(24, kDefaultFace, 700));
    ASSERT_TRUE(Source.GetCharExtent(u'W', boldW, boldH));
    EXPECT_EQ(boldW, regularW);
    EXPECT_EQ(boldH, regularH);
    ASSERT_TRUE(Source.GetGlyph(u'W', tMOXGlyphFormat::Gray, 1, bold));
    // Ink is the sum of coverage rather than a count of pixels, so a stroke that only darkens its
    // edges also counts as bolder.
    size_t regularInk = 0, boldInk = 0;
    for (const zel_uint8 c : regular.Bits)
        regularInk += c;
    for (const zel_uint8 c : bold.Bits)
        boldInk += c;
    EXPECT_GT(boldInk, regularInk);
}

TEST_F(GdiGlyphSourceTest, WithoutTheWideFunctionsACharacterOutsideTheCodePageIsRefused)
{
    Source.SelectFont(LogFont(24));
    // A Thai letter, which the Japanese code page has no bytes for.
    const zel_char thai = u'\u0E01';
    tMOXGlyphImage glyph;
    zel_int w = 7, h = 7;
    {
        // The block ends this scope, and so restores the table, before the wide scope below saves
        // it.
        const tWideOrNarrow narrow(false);
        EXPECT_FALSE(Source.GetGlyph(thai, tMOXGlyphFormat::Gray, 1, glyph));
        EXPECT_FALSE(Source.GetCharExtent(thai, w, h));
    }
    // The wide functions take it (with whatever the face has for it).
    const tWideOrNarrow wide(true);
    EXPECT_TRUE(Source.GetGlyph(thai, tMOXGlyphFormat::Gray, 1, glyph));
    EXPECT_TRUE(Source.GetCharExtent(thai, w, h));
}

TEST_F(GdiGlyphSourceTest, TheCanvasesLiveFromTheFirstAcquireToTheLastReleaseAndKeepTheFont)
{
    Source.SelectFont(LogFont(40));
    const zel_int ascent = Source.GetAscent();
    HDC first = Source.GetFontDC();
    ASSERT_NE(first, nullptr);
    // A nested pair: the count goes from one to two and back, so the canvases survive and the
    // handle compared next is the same one.
    Source.AcquireCanvases();
    Source.ReleaseCanvases();
    EXPECT_EQ(Source.GetFontDC(), first);
    // The fixture's release ends them; the next use makes them anew with the
    // font selected last.
    Source.ReleaseCanvases();
    EXPECT_EQ(Source.GetAscent(), ascent);
    // Balances the release in TearDown, and checks that canvases made by an explicit acquire also
    // carry the font.
    Source.AcquireCanvases();
    EXPECT_EQ(Source.GetAscent(), ascent);
}

// The IPA faces as the Japanese system names them: "IPA Pゴシック",
// "IPAゴシック", "IPA P明朝", "IPA明朝".
const char kIpaPGothic[] = "IPA P\x83\x53\x83\x56\x83\x62\x83\x4e";
const char kIpaGothic[] = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";
const char kIpaPMincho[] = "IPA P\x96\xbe\x92\xa9";
const char kIpaMincho[] = "IPA\x96\xbe\x92\xa9";

// Whether the name begins with IPA, with or without the @ that marks a vertical face. Searching
// backwards from position 0 can match only at the start.
bool IsIpa(const std::string& face)
{
    return face.rfind("IPA", 0) == 0 || face.rfind("@IPA", 0) == 0;
}

TEST_F(GdiGlyphSourceTest, TheInstalledFacesHoldTheIpaFacesAndTheDefaultFaceOnce)
{
    // A count of exactly one fails for a missing face as well as for one listed twice.
    const std::vector<std::string> faces = Source.GetInstalledFaces();
    for (const std::string& face : {std::string(kIpaPGothic), std::string(kIpaGothic),
                                    std::string("@") + kIpaPGothic, std::string(kDefaultFace)})
        EXPECT_EQ(std::count(faces.begin(), faces.end(), face), 1) << face;
}

TEST_F(GdiGlyphSourceTest, TheFamilyRecordsListTheIpaFacesForEachChoiceOfFlags)
{
    const std::vector<tMOXFontFamilyRecord> records = Source.GetFontFamilies();
    // The choices the face list offers: none (0), no vertical faces (4),
    // TrueType and OpenType only (8).
    const auto kept = [&](zel_uint32 flags) {
        std::vector<std::string> faces;
        for (const tMOXFontFamilyRecord& r : records) {
            // Records come once per character set, so without the test for the Japanese one a face
            // would be collected more than once. Other installed fonts are passed over, which
            // keeps the result independent of the machine's own fonts.
            if (!IsIpa(r.Face) || r.CharSet != SHIFTJIS_CHARSET) continue;
            if ((flags & 4) && r.Face[0] == '@') continue;
            // Either mark is enough to keep a record: a bit of 0x60000 in NtmFlags or the TrueType
            // bit in FontType.
            if ((flags & 8) && !(r.NtmFlags & 0x60000) && !(r.FontType & TRUETYPE_FONTTYPE))
                continue;
            faces.push_back(r.Face);
        }
        // Sorted here and below in the expected lists, so the order in which GDI enumerates fonts
        // does not matter.
        std::sort(faces.begin(), faces.end());
        return faces;
    };
    std::vector<std::string> upright = {kIpaPGothic, kIpaGothic, kIpaPMincho, kIpaMincho};
    std::vector<std::string> all = upright;
    // The four upright names and their vertical forms make eight in all.
    for (const std::string& face : upright)
        all.push_back("@" + face);
    std::sort(upright.begin(), upright.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(kept(0), all);
    EXPECT_EQ(kept(4), upright);
    // Flag 8 removes nothing here, since each of these faces passes the test for TrueType or
    // OpenType.
    EXPECT_EQ(kept(8), all);

    // The pitch bit is the metric's: set for the proportional face only.
    for (const tMOXFontFamilyRecord& r : records) {
        // In a text metric this bit set means variable pitch, the reverse of what its Windows
        // name, TMPF_FIXED_PITCH, suggests.
        if (r.Face == kIpaPGothic) {
            EXPECT_EQ(r.PitchAndFamily & 1, 1);
        } else if (r.Face == kIpaGothic) {
            EXPECT_EQ(r.PitchAndFamily & 1, 0);
        }
    }
    // Each face once per character set: Japanese and Western.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const tMOXFontFamilyRecord& r) { return r.Face == kIpaPGothic; }),
              2);
}

// Runs the glyph cache and bitmaps on the GDI source by way of a font override, without acquiring
// canvases itself.
class GdiGlyphCacheTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void SetUp() override
    {
        MOXIsNTPlatform = true;
        // The override points at Source and must not outlive it. The optional lets it begin here
        // and end in TearDown.
        Fonts.emplace(tMOXFontOverrides{&Source});
    }
    void TearDown() override
    {
        Fonts.reset();
        // Undoes the method set last by the test, so later tests do not run with it.
        MOXSetCommandLine(u"-aamethod", u"auto");
    }
    tMOXGdiGlyphSource Source;
    std::optional<tMOXOverrideScope<tMOXFontOverrides>> Fonts;
};

TEST_F(GdiGlyphCacheTest, EveryMethodGivesCoverageUpTo64InsideTheCell)
{
    const struct
    {
        const char16_t* Option;
        const char* Name;
    } methods[] = {{u"api", "api"}, {u"res4", "res4"}, {u"res8", "res8"}, {u"rgb", "rgb"}};
    for (const auto& method : methods) {
        // Has to come before the override scope below, as the option is read again only when that
        // scope begins. The scope ends with each round, so each method gets its own.
        MOXSetCommandLine(u"-aamethod", method.Option);
        const tMOXOverrideScope reread(tMOXFontOverrides{&Source}); // the option read anew
        tMOXBaseBitmap bitmap(64, 64, 32);
        tMOXFont font;
        font.Height = -24;
        font.Face = u"ＭＳ Ｐゴシック";
        bitmap.SetFont(font);
        // The font is applied before its hash and ascent offsets are read for the key and the
        // lookup.
        bitmap.ApplyFont();
        for (const bool aa : {true, false})
            for (const zel_char ch : {zel_char(u'A'), kHiraganaA}) {
                SCOPED_TRACE(::testing::Message()
                             << "method " << method.Name << " aa " << aa << " char " << int(ch));
                tMOXFontAndCharacterData key;
                key.Font = bitmap.GetFont();
                key.FontHash = bitmap.GetFontHash();
                key.Character = ch;
                key.Antialiased = aa;
                // The ascent offsets turn positions relative to the baseline into positions
                // relative to the cell, which is why OriginY is compared with the cell's top
                // below.
                const auto glyph = MOXGetCharacterData(key, nullptr, bitmap.GetAscentOfsY(),
                                                       bitmap.GetAscentOfsX());
                ASSERT_TRUE(glyph);
                ASSERT_TRUE(glyph->Data);
                EXPECT_GT(glyph->CellIncX, 5);
                EXPECT_LE(glyph->CellIncX, 28);
                // Inside the cell whose top left is the drawing position.
                EXPECT_GE(glyph->OriginY, -1);
                EXPECT_LE(glyph->OriginY + glyph->BlackBoxY, 30);
                EXPECT_LE(glyph->BlackBoxX, 28);
                // Data holds one byte per pixel with antialiasing on or off, in rows Pitch bytes
                // apart. The highest value must stay within 64 and reach at least half of it, so a
                // blank or very faint glyph fails too.
                zel_uint8 most = 0;
                for (zel_int y = 0; y < glyph->BlackBoxY; ++y)
                    for (zel_int x = 0; x < glyph->BlackBoxX; ++x)
                        most = std::max(most, glyph->Data[size_t(y * glyph->Pitch + x)]);
                EXPECT_LE(most, 64);
                EXPECT_GE(most, 32);
            }
    }
}

} // namespace
} // namespace MOXTest
