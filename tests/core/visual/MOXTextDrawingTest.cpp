// Text drawn with the fake glyph source against a model that lays every
// glyph pixel on its own with the portable routines, and the region drawn
// against a bitset of the pixels that changed.

#include "core/visual/MOXTextDrawing.h"
#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXFontOverrides.h"
#include "pixel/MOXColorMap.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace MOX {
namespace {

using ZEL::tZELRef;
using ZEL::tZELString;

// These tests draw a text with the library's drawing calls and lay the same text with Model on a
// second bitmap that starts with the same contents. Params gives the common settings, each test
// changes a few of them, and Check draws, models and compares, leaving the number of altered
// pixels in Changed for the caller. Some tests compare bitmaps directly instead, where the
// question is shadow order, buffer sharing or a skipped character. The fixture has to install its
// glyph source before a font is used and remove it while the source still exists.
constexpr zel_int kW = 64, kH = 40;

// Neighbouring pixels get widely different values through wrapping unsigned multiplication, so a
// glyph laid one pixel off shows up in the comparison. The OR keeps the top byte at 0x20 or more;
// pixel (0, 0) becomes exactly 0x20000000. Rows are written as 32-bit pixels, so other depths must
// not be passed.
void FillPattern(tMOXBaseBitmap& b)
{
    for (zel_int y = 0; y < b.GetHeight(); ++y) {
        auto* row = static_cast<zel_uint32*>(b.GetScanLineForWrite(y));
        for (zel_int x = 0; x < b.GetWidth(); ++x)
            row[x] = zel_uint32((x * 40503u + y * 9973u) * 2654435761u) | 0x20000000u;
    }
}

zel_uint32 Pixel(const tMOXBaseBitmap& b, zel_int x, zel_int y)
{
    return static_cast<const zel_uint32*>(b.GetScanLine(y))[x];
}

// One glyph pixel laid with the portable routine of the method and opacity.
void LayPixel(zel_uint32* d, zel_uint8 c, zel_uint32 color, const tMOXTextDrawParams& p,
              zel_int opacity)
{
    // Only this method takes a negative opacity, which removes opacity instead of laying colour:
    // -255 takes the full routine and -100 passes 100 as the strength. Zero would fall into the
    // last branch, so Model returns before it gets here. HoldAlpha is looked at only when neither
    // alpha method is chosen.
    if (p.Method == bltAlphaOnAlpha) {
        if (opacity == 255)
            MOXApplyColorMap65_d_portable(d, &c, 1, color);
        else if (opacity > 0)
            MOXApplyColorMap65_do_portable(d, &c, 1, color, opacity);
        else if (opacity == -255)
            MOXRemoveOpacity65_portable(d, &c, 1);
        else
            MOXRemoveOpacity65_o_portable(d, &c, 1, -opacity);
    } else if (p.Method == bltAlphaOnAddAlpha) {
        if (opacity == 255)
            MOXApplyColorMap65_a_portable(d, &c, 1, color);
        else
            MOXApplyColorMap65_ao_portable(d, &c, 1, color, opacity);
    } else if (p.HoldAlpha) {
        if (opacity == 255)
            MOXApplyColorMap65_HDA_portable(d, &c, 1, color);
        else
            MOXApplyColorMap65_HDA_o_portable(d, &c, 1, color, opacity);
    } else {
        if (opacity == 255)
            MOXApplyColorMap65_portable(d, &c, 1, color);
        else
            MOXApplyColorMap65_o_portable(d, &c, 1, color, opacity);
    }
}

// A glyph waiting to be laid, with its pen position before the glyph's own origin is added. The
// reference keeps the character data alive until the lists are drawn.
struct tPlaced
{
    tZELRef<tMOXCharacterData> Glyph;
    zel_int X, Y;
    zel_uint32 Color;
};

// The model: the glyphs at their places, shadows first, pixel by pixel.
void Model(tMOXBaseBitmap& b, const tMOXTextDrawParams& p, const tZELString& text)
{
    // An opacity of 300 becomes 255 for each method, while -100 stays -100 for bltAlphaOnAlpha and
    // becomes 0, drawing nothing, for the others.
    const zel_int opacity = p.Method == bltAlphaOnAlpha ? std::clamp(p.Opacity, -255, 255)
                                                        : std::clamp(p.Opacity, 0, 255);
    if (opacity == 0 || text.GetLen() == 0) return;
    b.ApplyFont();
    tMOXFontAndCharacterData key;
    key.Font = b.GetFont();
    key.FontHash = b.GetFontHash();
    key.Antialiased = p.Antialiased;
    key.BlurLevel = p.ShadowLevel;
    key.BlurWidth = p.ShadowWidth;
    std::vector<tPlaced> shadows, mains;
    zel_int x = p.X, y = p.Y;
    for (zel_int i = 0; i < text.GetLen(); ++i) {
        key.Character = text.c_str()[i];
        // Reset for each character, because the shadow lookup below may have left it true and the
        // next main glyph would then be fetched blurred.
        key.Blured = false;
        tZELRef<tMOXCharacterData> g =
                MOXGetCharacterData(key, nullptr, b.GetAscentOfsY(), b.GetAscentOfsX());
        // Skipping here, before the pen moves, gives a missing glyph no advance; one without a
        // bitmap is skipped only after its advance is added.
        if (!g) continue;
        const zel_int gx = x, gy = y;
        x += g->CellIncX;
        y += g->CellIncY;
        if (!g->HasBitmap()) continue;
        if (p.ShadowLevel) {
            // Level 255 with width 0 is a plain shadow that uses the same glyph as the text; level
            // 128 with width 0, or level 255 with width 2, asks for a blurred one.
            key.Blured = p.ShadowLevel != 255 || p.ShadowWidth != 0;
            shadows.push_back(
                    {MOXGetCharacterData(key, nullptr, b.GetAscentOfsY(), b.GetAscentOfsX()),
                     gx + p.ShadowOfsX, gy + p.ShadowOfsY, p.ShadowColor});
        }
        mains.push_back({std::move(g), gx, gy, p.Color});
    }
    // Trimming the clip to the bitmap keeps the writes below in bounds even when the text starts
    // at a negative position.
    tMOXRect clip = p.Clip;
    MOXIntersectRect(&clip, clip, {0, 0, b.GetWidth(), b.GetHeight()});
    // The whole shadow list goes before the main list, so the shadow of a later character cannot
    // cover an earlier glyph.
    for (auto* list : {&shadows, &mains})
        for (const tPlaced& d : *list)
            for (zel_int gy = 0; gy < d.Glyph->BlackBoxY; ++gy)
                for (zel_int gx = 0; gx < d.Glyph->BlackBoxX; ++gx) {
                    const zel_int px = d.X + d.Glyph->OriginX + gx;
                    const zel_int py = d.Y + d.Glyph->OriginY + gy;
                    if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom)
                        continue;
                    auto* row = static_cast<zel_uint32*>(b.GetScanLineForWrite(py));
                    LayPixel(row + px, d.Glyph->GetRow(gy)[gx], d.Color, p, opacity);
                }
}

class TextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void SetUp() override
    {
        // Set for every test, since the last one clears it and a failed ASSERT there returns
        // before restoring it.
        MOXIsNTPlatform = true;
        Fonts.emplace(tMOXFontOverrides{&Source});
    }
    // Ends the override while Source, whose address it was given, still exists.
    void TearDown() override { Fonts.reset(); }

    static tMOXTextDrawParams Params(zel_int method, zel_int opacity)
    {
        tMOXTextDrawParams p;
        p.Clip = {0, 0, kW, kH};
        p.X = 3;
        p.Y = 4;
        p.Color = 0x3080F0;
        p.Method = method;
        p.Opacity = opacity;
        return p;
    }

    // Draws and models the text on two equal bitmaps and compares them
    // pixel by pixel; the region must hold every pixel that changed and lie
    // inside the clip.
    void Check(const tMOXTextDrawParams& p, const tZELString& text, zel_int height = 12,
               zel_int angle = 0)
    {
        // A failed ASSERT leaves only this function, so the caller goes on with whatever count was
        // reached by then.
        Changed = 0;
        tMOXBaseBitmap drawn(kW, kH, 32), model(kW, kH, 32);
        FillPattern(drawn);
        FillPattern(model);
        // Taken before drawing to tell altered pixels from the pattern; a pixel drawn with the
        // value it already had counts as unchanged.
        const tMOXBaseBitmap before(drawn);
        const tMOXFont font{height, 0, angle, tZELString(u"FakeSans")};
        drawn.SetFont(font);
        model.SetFont(font);
        tMOXComplexRect region;
        // One character exercises the single call and any other length the multiple one, so tests
        // pass both kinds of text.
        if (text.GetLen() == 1)
            MOXDrawTextSingle(drawn, p, text, &region);
        else
            MOXDrawTextMultiple(drawn, p, text, &region);
        Model(model, p, text);
        std::vector<bool> inRegion(size_t(kW * kH));
        const tMOXRegionRect* first = region.GetFirst();
        // The rectangles form a ring, so the walk stops when Next comes back to the first; an
        // empty region gives null and is not walked.
        for (const tMOXRegionRect* r = first; r; r = r->Next == first ? nullptr : r->Next)
            for (zel_int y = r->top; y < r->bottom; ++y)
                for (zel_int x = r->left; x < r->right; ++x) {
                    // Checked before the index is used: with a clip inside the bitmap, it also
                    // keeps the bitset access in range.
                    ASSERT_TRUE(x >= p.Clip.left && x < p.Clip.right && y >= p.Clip.top &&
                                y < p.Clip.bottom);
                    inRegion[size_t(y * kW + x)] = true;
                }
        for (zel_int y = 0; y < kH; ++y)
            for (zel_int x = 0; x < kW; ++x) {
                ASSERT_EQ(Pixel(drawn, x, y), Pixel(model, x, y)) << x << "," << y;
                // The region may cover pixels that did not change, but a changed pixel outside it
                // is an error.
                if (Pixel(drawn, x, y) != Pixel(before, x, y)) {
                    ++Changed;
                    ASSERT_TRUE(inRegion[size_t(y * kW + x)]) << x << "," << y;
                }
            }
    }

    tMOXFakeGlyphSource Source;
    std::optional<tMOXOverrideScope<tMOXFontOverrides>> Fonts;
    zel_int Changed = 0; // pixels the last check saw change
};

TEST_F(TextTest, MethodsAndOpacitiesLayTheGlyphsAsTheModelDoes)
{
    for (zel_int method : {bltAlpha, bltAlphaOnAlpha, bltAlphaOnAddAlpha})
        for (zel_int opacity : {255, 128, 300, 0, -100, -255})
            for (bool hold : {false, true}) {
                SCOPED_TRACE(testing::Message() << method << " " << opacity << " " << hold);
                tMOXTextDrawParams p = Params(method, opacity);
                p.HoldAlpha = hold && method == bltAlpha;
                // Opacity 300 draws with every method, and -100 only with bltAlphaOnAlpha.
                // Comparing two booleans below also fails a case that changes many pixels when it
                // should draw nothing.
                const bool draws = opacity > 0 || (method == bltAlphaOnAlpha && opacity < 0);
                Check(p, u"Aあ漢");
                EXPECT_EQ(Changed > 100, draws);
                Check(p, u"g");
                EXPECT_EQ(Changed > 10, draws);
            }
}

TEST_F(TextTest, ShadowsAreDrawnFirstAndBlurredOrScaled)
{
    // The first case keeps the shadow unblurred, the second blurs by level alone, and the rest set
    // a width, one of them negative and one very large.
    struct tCase
    {
        zel_int Level, Width, X, Y;
    } cases[] = {
            {255, 0, 2, 2}, {128, 0, 1, 3}, {255, 2, 2, 2}, {200, -2, -1, 2}, {255, 1000, 3, 3}};
    for (const tCase& c : cases)
        for (zel_int method : {bltAlpha, bltAlphaOnAlpha}) {
            SCOPED_TRACE(testing::Message() << c.Level << " " << c.Width << " " << method);
            tMOXTextDrawParams p = Params(method, 255);
            p.ShadowLevel = c.Level;
            p.ShadowWidth = c.Width;
            p.ShadowColor = 0x102030;
            p.ShadowOfsX = c.X;
            p.ShadowOfsY = c.Y;
            Check(p, u"AB漢");
            Check(p, u"W");
        }
}

TEST_F(TextTest, NoShadowPixelLiesOverAGlyphPixelOfTheSameText)
{
    // Full coverage everywhere: any glyph pixel is exactly the text colour.
    Source.GlyphSizes[u'A'] = {8, 10};
    Source.GlyphSizes[u'B'] = {8, 10};
    Source.GlyphSizes[u'C'] = {8, 10};
    tMOXBaseBitmap b(kW, kH, 32);
    FillPattern(b);
    b.SetFont(tMOXFont{12, 0, 0, tZELString(u"FakeSans")});
    tMOXTextDrawParams p = Params(bltAlpha, 255);
    p.Antialiased = false;
    p.ShadowLevel = 255;
    p.ShadowColor = 0x000001;
    p.ShadowOfsX = p.ShadowOfsY = 2;
    MOXDrawTextMultiple(b, p, u"ABC", nullptr);
    // Drawn without a shadow, this bitmap shows where the glyph pixels are; each must keep the
    // text colour in the shadowed one.
    tMOXBaseBitmap plain(kW, kH, 32);
    FillPattern(plain);
    plain.SetFont(b.GetFont());
    p.ShadowLevel = 0;
    MOXDrawTextMultiple(plain, p, u"ABC", nullptr);
    zel_int glyphPixels = 0;
    for (zel_int y = 0; y < kH; ++y)
        for (zel_int x = 0; x < kW; ++x)
            if ((Pixel(plain, x, y) & 0xFFFFFF) == p.Color) {
                ++glyphPixels;
                EXPECT_EQ(Pixel(b, x, y) & 0xFFFFFF, p.Color) << x << "," << y;
            }
    // Without this the loop would pass even if no glyph pixel had been found.
    EXPECT_GT(glyphPixels, 50);
}

TEST_F(TextTest, SpacesAnglesAndClipsFollowTheModel)
{
    tMOXTextDrawParams p = Params(bltAlphaOnAlpha, 255);
    Check(p, u"A B");
    Check(p, u" ");
    // The start moves near the bottom for angle 900 and near the top for 2700, within a bitmap
    // only 40 pixels high.
    p.X = 30;
    p.Y = 30;
    Check(p, u"AB", 12, 900);
    p.Y = 2;
    Check(p, u"AB", 12, 2700);
    p = Params(bltAlpha, 200);
    // A window of 15 by 5 pixels that cuts into text starting at (3, 4), with its blurred shadow.
    p.Clip = {5, 6, 20, 11};
    p.ShadowLevel = 255;
    p.ShadowWidth = 2;
    Check(p, u"漢字");
    // The shadow and opacity 200 carry over, while the row now starts beyond the left and top
    // edges.
    p.X = -5;
    p.Y = -7;
    p.Clip = {0, 0, kW, kH};
    Check(p, u"WWWWWWWWWWWW");
}

TEST_F(TextTest, OpacityZeroLeavesTheBufferSharedAndEightBitsAreRefused)
{
    tMOXBaseBitmap a(kW, kH, 32);
    tMOXBaseBitmap b(a);
    MOXDrawTextMultiple(b, Params(bltAlpha, 0), u"AB", nullptr);
    MOXDrawTextSingle(b, Params(bltAlpha, -5), u"A", nullptr);
    // Opacity -5 clamps to 0 for bltAlpha, so neither call may ask for a writable buffer; a count
    // of 2 shows both bitmaps still share one.
    EXPECT_EQ(a.GetBitmap().GetRefCount(), 2);
    tMOXBaseBitmap grey(kW, kH, 8);
    EXPECT_EQ(MOXTest::ErrorOf(
                      [&] { MOXDrawTextSingle(grey, Params(bltAlpha, 255), u"A", nullptr); }),
              MOXTest::U8(MOXInvalidOperationFor8BPP.GetText()));
}

TEST_F(TextTest, ACharacterWithoutGlyphIsSkippedWithoutAdvance)
{
    MOXIsNTPlatform = false;
    // Installed again after the flag is cleared, so this scope covers the drawing below and ends
    // before the fixture's own.
    const tMOXOverrideScope reread(tMOXFontOverrides{&Source});
    tMOXTextDrawParams p = Params(bltAlpha, 255);
    tMOXBaseBitmap a(kW, kH, 32), b(kW, kH, 32);
    FillPattern(a);
    FillPattern(b);
    // The result must equal plain "AB", which fails if the middle character leaves either a mark
    // or a gap.
    MOXDrawTextMultiple(a, p, tZELString(u"A\uE000B"), nullptr);
    MOXDrawTextMultiple(b, p, u"AB", nullptr);
    for (zel_int y = 0; y < kH; ++y)
        for (zel_int x = 0; x < kW; ++x)
            ASSERT_EQ(Pixel(a, x, y), Pixel(b, x, y));
    MOXIsNTPlatform = true;
}

} // namespace
} // namespace MOX
