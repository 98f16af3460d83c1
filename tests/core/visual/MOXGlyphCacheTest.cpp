// Glyphs from the fake source: face resolution, the engine's anti-aliasing
// against a scalar model, advances, the older systems' paths and the cache.

#include "core/visual/MOXGlyphCache.h"
#include "core/base/MOXCompactHook.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStartup.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXFont.h"
#include "core/visual/MOXFontOverrides.h"
#include "pixel/MOXCharBlur.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace MOX {
namespace {

using ZEL::tZELRef;
using ZEL::tZELString;

// These tests drive glyph rendering and the glyph cache with a fake source whose sizes and extents
// a test can set and whose counters it can read. Most go through Key and Glyph, which apply a
// bitmap's font to the source and then request the character data with that font's ascent offsets;
// others call the reduction, emboldening and blur routines directly and compare them with models.
// The platform flag, the command line option and the cache limit are shared by the whole process,
// so SetUp sets them before it installs the source. A test that changes the flag or the option
// opens a further override scope, so that the anti-aliasing method is read again.
class GlyphTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void SetUp() override
    {
        MOXIsNTPlatform = true;
        MOXSetCommandLine(u"-aamethod", u"auto");
        MOXSetGlyphCacheLimit(1300);
        Fonts.emplace(tMOXFontOverrides{&Source});
    }
    void TearDown() override
    {
        Fonts.reset();
        // The test for older systems clears this flag, which would otherwise stay cleared for
        // whatever runs next.
        MOXIsNTPlatform = true;
    }

    // A key for the bitmap's applied font.
    static tMOXFontAndCharacterData Key(tMOXBaseBitmap& b, zel_char ch, bool aa = true)
    {
        // Applying comes first because another bitmap's font may be the one selected in the
        // source, and the hash read below has to belong to this font.
        b.ApplyFont();
        tMOXFontAndCharacterData key;
        key.Font = b.GetFont();
        key.FontHash = b.GetFontHash();
        key.Character = ch;
        key.Antialiased = aa;
        return key;
    }
    static tZELRef<tMOXCharacterData> Glyph(tMOXBaseBitmap& b, zel_char ch, bool aa = true)
    {
        // The key is built in a statement of its own so that the font is applied before the ascent
        // offsets are read. Inside the call below, the order in which arguments are evaluated
        // would be unspecified.
        const tMOXFontAndCharacterData key = Key(b, ch, aa);
        return MOXGetCharacterData(key, b.GetPrerenderedFont(), b.GetAscentOfsY(),
                                   b.GetAscentOfsX());
    }
    static tMOXFont Font(zel_int height, zel_uint32 flags = 0, zel_int angle = 0,
                         const char16_t* face = u"FakeSans")
    {
        return tMOXFont{height, flags, angle, tZELString(face)};
    }

    tMOXFakeGlyphSource Source;
    std::optional<tMOXOverrideScope<tMOXFontOverrides>> Fonts;
};

TEST_F(GlyphTest, FacesResolveAsTheListSays)
{
    // The list is tried from left to right, with blanks and tabs before a name skipped. A leading
    // @ belongs to the whole list, not to its first name: "@Missing, \tFakeSans" passes over
    // Missing and still gives "@FakeSans". When no entry fits, the default face is taken, and it
    // keeps the @ as well.
    struct tCase
    {
        const char16_t* List;
        std::string Face;
    } cases[] = {
            {u"FakeSans", "FakeSans"},
            {u"Missing,FakeMono", "FakeMono"},
            {u"@Missing, \tFakeSans", "@FakeSans"},
            {u"Missing,,Other", "Other"},  // an empty entry lets the next through
            {u"Missing, ,Other", "Other"}, // a blank one as well
            {u"", kMOXDefaultNarrowFace},
            {u"@", std::string("@") + kMOXDefaultNarrowFace},
            {u"Missing", kMOXDefaultNarrowFace},
            {u"FAKESANS,fakesans", "fakesans"}, // case counts
            {u"@@FakeSans,FakeMono", "@FakeSans"},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(MOXResolveFontFace(tZELString(c.List)), c.Face);
}

TEST_F(GlyphTest, ApplyingPutsTheFontIntoTheCanvasesOnlyWhenNeeded)
{
    tMOXBaseBitmap a(8, 8, 32), b(8, 8, 32);
    // The angle is in tenths of a degree, so 900 is a quarter turn. The first face does not exist,
    // which makes the selected name show that the list was resolved.
    a.SetFont(Font(-20, MOX_FONT_BOLD | MOX_FONT_ITALIC | MOX_FONT_UNDERLINE, 900,
                   u"Missing,FakeMono"));
    a.ApplyFont();
    EXPECT_EQ(Source.Selected.lfHeight, -20);
    // 700 is the LOGFONT weight for bold.
    EXPECT_EQ(Source.Selected.lfWeight, 700);
    EXPECT_EQ(Source.Selected.lfItalic, 1);
    EXPECT_EQ(Source.Selected.lfUnderline, 1);
    EXPECT_EQ(Source.Selected.lfStrikeOut, 0);
    EXPECT_EQ(Source.Selected.lfEscapement, 900);
    EXPECT_STREQ(Source.Selected.lfFaceName, "FakeMono");
    // Ascent 18 at 90 degrees: the baseline lies 18 to the right.
    EXPECT_EQ(a.GetAscentOfsX(), 18);
    EXPECT_EQ(a.GetAscentOfsY(), 0);
    // From here the count moves only when another font has to go in: applying a again adds
    // nothing, b displaces it for one more, and a has to be selected once more after b for the
    // second.
    const zel_int selects = Source.SelectCount;
    a.ApplyFont();
    EXPECT_EQ(Source.SelectCount, selects);
    b.ApplyFont();
    EXPECT_EQ(Source.SelectCount, selects + 1);
    a.ApplyFont();
    EXPECT_EQ(Source.SelectCount, selects + 2);
    EXPECT_EQ(Source.Selected.lfHeight, -20);
}

TEST_F(GlyphTest, ApplyingMakesASharedBufferTheBitmapsOwn)
{
    tMOXBaseBitmap a(8, 8, 32);
    tMOXBaseBitmap b(a);
    // The copy shares the pixels until one of the two needs them for itself.
    EXPECT_EQ(a.GetBitmap().GetRefCount(), 2);
    (void)b.GetTextWidth(u"x");
    // Measuring text was enough to apply b's font, and with that b took a buffer of its own,
    // leaving a as the single holder.
    EXPECT_EQ(a.GetBitmap().GetRefCount(), 1);
}

// The scalar model of a reduction: each output pixel counts the set bits of
// its k x k block inside the width and height.
std::vector<zel_uint8> ModelReduce(const std::vector<zel_uint8>& bits, zel_int pitch, zel_int w,
                                   zel_int h, zel_int k, zel_int& ow, zel_int& oh)
{
    // Rounded up, so a partial block at the edge still gets a pixel: 13 columns at k = 4 make (13
    // + 3) / 4 = 4, the last of them fed by one source column.
    ow = (w + k - 1) / k;
    oh = (h + k - 1) / k;
    std::vector<zel_uint8> out(size_t(ow * oh));
    // Bits run from the most significant down. A set bit adds 64 / 16 = 4 at k = 4 and 64 / 64 = 1
    // at k = 8, so a full block reaches 64 in both cases and a cut one stays below it.
    for (zel_int y = 0; y < h; ++y)
        for (zel_int x = 0; x < w; ++x)
            if (bits[size_t(y * pitch + x / 8)] & (0x80 >> (x % 8)))
                out[size_t((y / k) * ow + x / k)] += zel_uint8(64 / (k * k));
    return out;
}

TEST_F(GlyphTest, OneBitGlyphsReduceToTheCountOfTheirBlocks)
{
    // The sizes cover partial blocks in both directions, a width just past a 32-bit word, a single
    // pixel, and 64 x 8, which both factors divide exactly.
    for (zel_int k : {4, 8})
        for (auto [w, h] : {std::pair{13, 9}, {33, 17}, {1, 1}, {64, 8}}) {
            // One-bit rows are padded to four bytes: width 13 takes 4 bytes and width 33 takes 8.
            const zel_int pitch = ((w - 1) / 32 + 1) * 4;
            // The pattern also fills the padding bits beyond the width. The model ignores them, so
            // a reduction that counted them would differ in the last column.
            std::vector<zel_uint8> bits(size_t(pitch * h));
            for (size_t i = 0; i < bits.size(); ++i)
                bits[i] = zel_uint8(i * 37 + 11);
            zel_int ow = 0, oh = 0;
            const std::vector<zel_uint8> model = ModelReduce(bits, pitch, w, h, k, ow, oh);
            tMOXCharacterData* g = new tMOXCharacterData;
            g->BlackBoxX = w;
            g->BlackBoxY = h;
            g->OriginX = -9;
            g->OriginY = 21;
            MOXReduceMonoGlyph(*g, bits.data(), pitch, k);
            ASSERT_EQ(g->BlackBoxX, ow);
            ASSERT_EQ(g->BlackBoxY, oh);
            // Coverage rows are one byte per pixel, padded to a multiple of four.
            EXPECT_EQ(g->Pitch, (ow + 3) & ~3);
            // Integer division cuts towards zero: -9 / 4 is -2, not -3, and -9 / 8 is -1.
            EXPECT_EQ(g->OriginX, -9 / k);
            EXPECT_EQ(g->OriginY, 21 / k);
            for (zel_int y = 0; y < oh; ++y)
                for (zel_int x = 0; x < ow; ++x)
                    ASSERT_EQ(g->GetRow(y)[x], model[size_t(y * ow + x)])
                            << k << " " << w << "x" << h << " at " << x << "," << y;
            // The raw pointer holds the reference the object was created with, so it has to be
            // given up by hand.
            g->Release();
        }
}

TEST_F(GlyphTest, Res4RendersAtFourTimesAndKeepsTheSize)
{
    // SetUp has already installed a scope with the method on auto, so the new value needs the
    // scope opened below to take effect.
    MOXSetCommandLine(u"-aamethod", u"res4");
    const tMOXOverrideScope reread(tMOXFontOverrides{&Source});
    Source.GlyphSizes[u'A'] = {13, 9};
    tMOXBaseBitmap b(8, 8, 32);
    b.SetFont(Font(12));
    tZELRef<tMOXCharacterData> g = Glyph(b, u'A');
    ASSERT_TRUE(g);
    EXPECT_EQ(g->BlackBoxX, 13);
    EXPECT_EQ(g->BlackBoxY, 9);
    bool partial = false;
    for (zel_int y = 0; y < 9; ++y)
        for (zel_int x = 0; x < 13; ++x) {
            // Each of the 16 samples in a block is worth 4, so other remainders cannot occur.
            EXPECT_EQ(g->GetRow(y)[x] % 4, 0);
            partial |= g->GetRow(y)[x] > 0 && g->GetRow(y)[x] < 64;
        }
    // Without a value strictly between 0 and 64 the glyph would merely be a one-bit image at full
    // size, and the checks above would still pass.
    EXPECT_TRUE(partial);
    // Origin: (ascent << 2) - (ascent - 1) * 4, over 4.
    EXPECT_EQ(g->OriginX, 1);
    EXPECT_EQ(g->OriginY, 1);
}

TEST_F(GlyphTest, RgbAndBgrAntiAliasAsRes8)
{
    Source.GlyphSizes[u'A'] = {13, 9};
    std::vector<std::vector<zel_uint8>> maps;
    for (const char16_t* method : {u"res8", u"rgb", u"bgr"}) {
        // The option is set before the scope of the same pass opens, so each pass renders with its
        // own method.
        MOXSetCommandLine(u"-aamethod", method);
        const tMOXOverrideScope reread(tMOXFontOverrides{&Source});
        tMOXBaseBitmap b(8, 8, 32);
        tZELRef<tMOXCharacterData> g = Glyph(b, u'A');
        ASSERT_EQ(g->BlackBoxX, 13);
        ASSERT_EQ(g->BlackBoxY, 9);
        // The bytes are copied because the glyph reference ends with the pass. Whole rows are
        // taken, so the comparison covers the padding too.
        maps.emplace_back(g->Data.get(), g->Data.get() + g->Pitch * g->BlackBoxY);
    }
    EXPECT_EQ(maps[0], maps[1]);
    EXPECT_EQ(maps[0], maps[2]);
}

TEST_F(GlyphTest, ApiGreyAndOneBitGlyphsKeepTheSourcesPixels)
{
    tMOXBaseBitmap b(8, 8, 32);
    b.SetFont(Font(12));
    tZELRef<tMOXCharacterData> grey = Glyph(b, u'A');
    tZELRef<tMOXCharacterData> mono = Glyph(b, u'A', false);
    // The character code of A is 65, and 65 % 3 is 2, so the box is 6 + 2 - 2 = 6 columns wide.
    ASSERT_EQ(grey->BlackBoxX, 6 + 65 % 3 - 2);
    ASSERT_EQ(mono->BlackBoxX, grey->BlackBoxX);
    for (zel_int y = 0; y < grey->BlackBoxY; ++y)
        for (zel_int x = 0; x < grey->BlackBoxX; ++x) {
            EXPECT_EQ(grey->GetRow(y)[x], tMOXFakeGlyphSource::GrayAt(u'A', x, y));
            // A set bit becomes 64, the same full coverage that a complete block of the reductions
            // yields, so later steps can treat both kinds of glyph alike.
            EXPECT_EQ(mono->GetRow(y)[x], tMOXFakeGlyphSource::MonoAt(u'A', x, y) ? 64 : 0);
        }
    // A space has no pixels and still advances.
    tZELRef<tMOXCharacterData> space = Glyph(b, u' ');
    EXPECT_FALSE(space->HasBitmap());
    EXPECT_EQ(space->CellIncX, 6);
}

TEST_F(GlyphTest, AdvancesFollowTheAngle)
{
    Source.Extents[u'W'] = {30, 12};
    struct tCase
    {
        // Angles are in tenths of a degree and y grows downwards, so a positive turn gives a
        // negative y. At 450 the advance of 30 becomes 30 x 0.707 = 21.2, cut to 21 on both axes.
        zel_int Angle, X, Y;
    } cases[] = {{0, 30, 0}, {450, 21, -21}, {900, 0, -30}, {2700, 0, 30}, {1800, -30, 0}};
    for (const tCase& c : cases) {
        tMOXBaseBitmap b(8, 8, 32);
        b.SetFont(Font(12, 0, c.Angle));
        tZELRef<tMOXCharacterData> g = Glyph(b, u'W');
        EXPECT_EQ(g->CellIncX, c.X) << c.Angle;
        EXPECT_EQ(g->CellIncY, c.Y) << c.Angle;
    }
}

TEST_F(GlyphTest, BoldAdvancesByTheWidthAndMeasuresByTheHeight)
{
    // Width and height are far apart so that the two bold rules give different numbers. Each adds
    // a size / 50 + 1: the advance uses the width, 100 + 100 / 50 + 1 = 103, and the measurement
    // uses the height, 100 + 40 / 50 + 1 = 101.
    Source.Extents[u'W'] = {100, 40};
    tMOXBaseBitmap b(8, 8, 32);
    b.SetFont(Font(40, MOX_FONT_BOLD));
    EXPECT_EQ(Glyph(b, u'W')->CellIncX, 103);
    EXPECT_EQ(b.GetTextWidth(u"W"), 101);
    // The bold addition counts once per character, not once per string: 2 x 101.
    EXPECT_EQ(b.GetTextWidth(u"WW"), 202);
    EXPECT_EQ(b.GetTextWidth(u""), 0);
    // Empty text has no width but still the height of a line.
    EXPECT_EQ(b.GetTextHeight(u""), 40);
}

TEST_F(GlyphTest, OlderSystemsRenderRes8EmboldenAndRefuseCharactersWithoutNarrowForm)
{
    // The flag has to change before the scope opens, since the method is worked out anew from
    // there; auto then comes out as the eightfold reduction.
    MOXIsNTPlatform = false;
    const tMOXOverrideScope reread(tMOXFontOverrides{&Source});
    EXPECT_EQ(MOXGetAntialiasMethod(), aamRes8);
    tMOXBaseBitmap b(8, 8, 32);
    b.SetFont(Font(12, MOX_FONT_BOLD));
    EXPECT_FALSE(Glyph(b, 0xE000));
    // Starting from -1 shows that the refused character's extent is really written as 0 x 0 and
    // not just left alone.
    zel_int w = -1, h = -1;
    b.ApplyFont();
    MOXGetCharExtent(0xE000, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(b.GetTextWidth(tZELString(u"\uE000")), 1); // 0 x 0, bold: 1 wide

    // |12 << 3| / 50 + 1 = 2 columns more at 8 times: the reduced glyph
    // grows by a column and moves left by one before the reduction.
    Source.GlyphSizes[u'A'] = {13, 9};
    tZELRef<tMOXCharacterData> bold = Glyph(b, u'A');
    // At eight times the size 13 columns are 104; two more make 106, and 106 / 8 rounds up to 14.
    EXPECT_EQ(bold->BlackBoxX, 14);
    EXPECT_EQ(bold->OriginX, (8 - 1) / 8);

    // The grey map: each pixel the greatest of itself and n to its left.
    std::vector<zel_uint8> bits = {1, 9, 3, 0, 0, 0, 0, 0};
    zel_int width = 3, pitch = 4;
    MOXEmboldenGrayGlyph(bits, width, 2, pitch, 2);
    EXPECT_EQ(width, 5);
    // Five columns no longer fit a pitch of 4, so the rows are laid out again at 8.
    EXPECT_EQ(pitch, 8);
    // With n = 2 the row 1, 9, 3 gives 1, then max(1, 9) = 9, max(1, 9, 3) = 9, max(9, 3) = 9, and
    // 3 alone in the last column.
    EXPECT_EQ(std::vector<zel_uint8>(bits.begin(), bits.begin() + 5),
              (std::vector<zel_uint8>{1, 9, 9, 9, 3}));
    // The one-bit map: ORed with itself shifted by 1 to n.
    std::vector<zel_uint8> mono = {0x90, 0, 0, 0};
    width = 5;
    pitch = 4;
    MOXEmboldenMonoGlyph(mono, width, 1, pitch, 2);
    EXPECT_EQ(width, 7);
    // 0x90 is 10010000; shifted by one it is 01001000 and by two 00100100, and the three together
    // are 11111100.
    EXPECT_EQ(mono[0], 0xFC);
}

TEST_F(GlyphTest, ShadowsScaleOrBlurTheGlyph)
{
    tMOXBaseBitmap b(8, 8, 32);
    b.SetFont(Font(12));
    tMOXFontAndCharacterData key = Key(b, u'A');
    tZELRef<tMOXCharacterData> main =
            MOXGetCharacterData(key, nullptr, b.GetAscentOfsY(), b.GetAscentOfsX());
    // The key is reused with only the shadow fields changed. The plain glyph is held in main, so
    // both can be compared afterwards.
    key.Blured = true;
    key.BlurLevel = 128;
    key.BlurWidth = 0;
    tZELRef<tMOXCharacterData> scaled =
            MOXGetCharacterData(key, nullptr, b.GetAscentOfsY(), b.GetAscentOfsX());
    ASSERT_EQ(scaled->BlackBoxX, main->BlackBoxX);
    // Width 0 means no spreading, only scaling: at level 128 a coverage of 64 becomes 32.
    for (zel_int x = 0; x < main->BlackBoxX; ++x)
        EXPECT_EQ(scaled->GetRow(0)[x], main->GetRow(0)[x] * 128 / 256);
    for (zel_int width : {2, -2, 1000}) {
        key.BlurLevel = 255;
        key.BlurWidth = width;
        tZELRef<tMOXCharacterData> blur =
                MOXGetCharacterData(key, nullptr, b.GetAscentOfsY(), b.GetAscentOfsX());
        // The sign of the width does not matter and the radius stops at 64, so 1000 behaves like
        // 64.
        const zel_int r = std::min(std::abs(width), 64);
        // The box gains the radius on each side, 4 columns for width 2, and the origin moves by
        // one radius so that the shadow stays centred on its glyph.
        EXPECT_EQ(blur->BlackBoxX, main->BlackBoxX + 2 * r) << width;
        EXPECT_EQ(blur->BlackBoxY, main->BlackBoxY + 2 * r) << width;
        EXPECT_EQ(blur->OriginX, main->OriginX - r) << width;
        EXPECT_EQ(blur->OriginY, main->OriginY - r) << width;
    }
}

// Counts the row additions of the blur made through their slot.
int gBlurAdditions = 0;
// Passes the work on to the portable routine, so the blur still produces its real result while it
// is being counted.
void CountingBlurAddition(zel_uint8* dest, const zel_uint8* src, zel_int len, zel_int level)
{
    ++gBlurAdditions;
    MOXChBlurAddMulCopy65_portable(dest, src, len, level);
}

// Puts the counting routine into the global slot for its own lifetime. The destructor puts the old
// one back even when a failed ASSERT leaves the test early.
struct tCountedBlurAdditions
{
    // The slot's value is saved in the initialiser, before the body overwrites it.
    tCountedBlurAdditions() : Saved(MOXChBlurAddMulCopy65)
    {
        MOXChBlurAddMulCopy65 = CountingBlurAddition;
        gBlurAdditions = 0;
    }
    ~tCountedBlurAdditions() { MOXChBlurAddMulCopy65 = Saved; }
    decltype(MOXChBlurAddMulCopy65) Saved;
};

TEST_F(GlyphTest, WideShadowsThatComeOutEmptyCostOnlyTheirCone)
{
    // A bold 20-pixel character with the widest shadow: no share of the level
    // lifts coverage 64 above zero, so the shadow is empty, and finding that
    // costs one addition per offset of the cone rather than one per offset and
    // row of the glyph (12605 x 18).
    tMOXBaseBitmap b(8, 8, 32);
    b.SetFont(Font(20, MOX_FONT_BOLD));
    tMOXFontAndCharacterData key = Key(b, u'\x3042');
    const tZELRef<tMOXCharacterData> main =
            MOXGetCharacterData(key, nullptr, b.GetAscentOfsY(), b.GetAscentOfsX());
    // The cost figure above rests on 18 rows, so the test stops if the source gives another
    // height.
    ASSERT_EQ(main->BlackBoxY, 18);
    key.Blured = true;
    key.BlurLevel = 255;
    key.BlurWidth = -1000;
    // Installed only after the plain glyph exists, so that nothing but the shadow's additions is
    // counted.
    tCountedBlurAdditions counted;
    const tZELRef<tMOXCharacterData> shadow =
            MOXGetCharacterData(key, nullptr, b.GetAscentOfsY(), b.GetAscentOfsX());
    // With the radius held at 64 the offsets lie in a square of side 2 x 64 + 1 = 129. That gives
    // 16641 as a bound, which the 12605 offsets of the cone stay under.
    EXPECT_LE(gBlurAdditions, 129 * 129);
    ASSERT_EQ(shadow->BlackBoxX, main->BlackBoxX + 128);
    ASSERT_EQ(shadow->BlackBoxY, main->BlackBoxY + 128);
    EXPECT_EQ(shadow->OriginX, main->OriginX - 64);
    for (zel_int y = 0; y < shadow->BlackBoxY; ++y)
        for (zel_int x = 0; x < shadow->BlackBoxX; ++x)
            ASSERT_EQ(shadow->GetRow(y)[x], 0) << x << ", " << y;
}

TEST_F(GlyphTest, ShadowsAreTheBlurredCopyOfTheGlyphAtEveryWidth)
{
    // Against the blur called directly over the whole glyph: the widths
    // around the last that still adds something to coverage 64 (6) and to
    // 255 (11 to 16), levels strong and faint, glyphs strong and faint.
    for (zel_int width : {1, 2, 3, 5, 6, 7, 8, 11, 12, 16, 64})
        for (zel_int level : {255, 200, 1})
            for (zel_uint8 strongest : {zel_uint8(1), zel_uint8(64), zel_uint8(255)}) {
                const tZELRef<tMOXCharacterData> held =
                        tZELRef<tMOXCharacterData>::Adopt(new tMOXCharacterData);
                // Adopting takes over the reference from new, so the glyph is released even when
                // an assertion ends the test.
                tMOXCharacterData& glyph = *held.Get();
                glyph.Alloc(5, 4);
                // The pattern runs through nothing, half and full strength along the diagonals: 0,
                // 127, 255 for the strongest and 0, 0, 1 for the faintest.
                for (zel_int y = 0; y < 4; ++y)
                    for (zel_int x = 0; x < 5; ++x)
                        glyph.Data[size_t(y * glyph.Pitch + x)] =
                                zel_uint8(strongest * ((x + y) % 3) / 2);
                // The blurred row is padded to four bytes: at width 1 it is 5 + 2 = 7 columns with
                // a pitch of 8.
                const zel_int pitch = (5 + 2 * width + 3) & ~3;
                std::vector<zel_uint8> expected(size_t(pitch) * size_t(4 + 2 * width));
                // The expected map has to be computed first, because MOXBlurGlyph replaces the
                // glyph's own data and pitch with the blurred ones.
                MOXChBlurCopy65(expected.data(), pitch, 5 + 2 * width, 4 + 2 * width,
                                glyph.Data.get(), glyph.Pitch, 5, 4, width, level);
                glyph.BlurLevel = level;
                glyph.BlurWidth = width;
                MOXBlurGlyph(glyph);
                ASSERT_EQ(glyph.Pitch, pitch);
                ASSERT_EQ(std::vector<zel_uint8>(glyph.Data.get(),
                                                 glyph.Data.get() + expected.size()),
                          expected)
                        << "width " << width << ", level " << level << ", coverage "
                        << int(strongest);
            }
}

TEST_F(GlyphTest, TheCacheSharesKeepsRecentAndTrims)
{
    tMOXBaseBitmap b(8, 8, 32);
    b.SetFont(Font(12));
    tZELRef<tMOXCharacterData> first = Glyph(b, u'A');
    const zel_int rendered = Source.GlyphCount;
    // The same object comes back, and the unchanged count below confirms that the source was not
    // asked again.
    EXPECT_EQ(Glyph(b, u'A').Get(), first.Get());
    EXPECT_EQ(Source.GlyphCount, rendered);
    // Anti-aliasing is part of the key, so the one-bit form of a character is an entry of its own.
    EXPECT_NE(Glyph(b, u'A', false).Get(), first.Get());

    MOXClearGlyphCache();
    // 1400 characters against a limit of 1300 push out the first hundred, offsets 0 to 99, and
    // leave offset 100 as the oldest entry.
    for (zel_char c = 0x4E00; c < 0x4E00 + 1400; ++c)
        (void)Glyph(b, c);
    EXPECT_EQ(MOXGetGlyphCacheCount(), 1300u);
    // The oldest went, the newest stay; a touched entry becomes the newest.
    tZELRef<tMOXCharacterData> kept = Glyph(b, 0x4E00 + 100);
    zel_int count = Source.GlyphCount;
    (void)Glyph(b, 0x4E00 + 100);
    EXPECT_EQ(Source.GlyphCount, count);
    (void)Glyph(b, 0x4E00 + 99);
    // Offset 99 was the last to be evicted, so this request has to render again, whereas offset
    // 100 was still there.
    EXPECT_EQ(Source.GlyphCount, count + 1);

    MOXReduceGlyphCacheLimit();
    EXPECT_EQ(MOXGetGlyphCacheLimit(), 100u);
    EXPECT_EQ(MOXGetGlyphCacheCount(), 100u);
    // A glyph handed out outlives its eviction.
    for (zel_char c = 0x5000; c < 0x5000 + 200; ++c)
        (void)Glyph(b, c);
    EXPECT_EQ(kept->BlackBoxX, 10);
    // The 200 new characters have filled the 100 places, so the cache has let go of this glyph and
    // the test's reference is the last.
    EXPECT_EQ(kept->GetRefCount(), 1);

    MOXDeliverCompactEvent(MOX_COMPACT_DEACTIVATE);
    // Losing the focus leaves the cache as it is; only the stronger event below empties it.
    EXPECT_EQ(MOXGetGlyphCacheCount(), 100u);
    MOXDeliverCompactEvent(MOX_COMPACT_MINIMIZE);
    EXPECT_EQ(MOXGetGlyphCacheCount(), 0u);
    // The limit was lowered to 100 and is shared by the process, so it is raised again.
    MOXSetGlyphCacheLimit(1300);
}

TEST_F(GlyphTest, TheCanvasesLiveWithTheBitmaps)
{
    const zel_int before = Source.Canvases;
    {
        tMOXBaseBitmap a(1, 1, 32);
        tMOXBaseBitmap b(a);
        // A copy shares the pixels but has a canvas of its own, hence two more rather than one.
        EXPECT_EQ(Source.Canvases, before + 2);
    }
    EXPECT_EQ(Source.Canvases, before);
}

} // namespace
} // namespace MOX
