// Layer drawing: every operation on every draw face (the routine it reaches,
// the area it reports, ImageModified), the blend method of every operation
// mode, the clip's edge cases and the errors that leave a layer untouched.

#include "core/msg/MOXMessages.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBitmapTestSupport.h"
#include "tests/core/visual/MOXLayerTestSupport.h"
#include "tests/core/visual/MOXPNGBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

// The mode numbers are written out here and passed to the operations as they are. omAlpha and
// omAddAlpha have no method on the mask and province faces, and omAuto has none anywhere unless a
// source layer is given to take the mode from.
constexpr zel_int omAlpha = 2;
constexpr zel_int omAddAlpha = 12;
constexpr zel_int omAuto = 128;

// The face error's text for an operation.
std::string FaceError(const char* operation)
{
    // The message must hold "%1": without it find gives npos and replace throws std::out_of_range,
    // so a changed message text shows up here first.
    std::string text = Message(MOXNotDrawableFaceType);
    text.replace(text.find("%1"), 2, operation);
    return text;
}

// The points are where the source's top left, top right and bottom left corners land; the fourth
// corner follows from them as p1 + p2 - p0. For kSquarePoints that is (52, 42).
tMOXAffine Points(tMOXPointD p0, tMOXPointD p1, tMOXPointD p2)
{
    tMOXAffine a;
    a.Points[0] = p0;
    a.Points[1] = p1;
    a.Points[2] = p2;
    return a;
}

// ByMatrix has to be set along with the matrix, since it is what tells the operation to read
// Matrix and not Points.
tMOXAffine Matrix(tMOXAffineMatrix m)
{
    tMOXAffine a;
    a.ByMatrix = true;
    a.Matrix = m;
    return a;
}

// The axis-aligned parallelogram from (20, 10) to (52, 42): a 32 x 32
// source one to one, or a 16 x 16 source doubled by the matrix.
const tMOXAffine kSquarePoints = Points({20, 10}, {52, 10}, {20, 42});
// The shift is 21 and 11 because the matrix works on pixel centres: the 16 source columns span
// -0.5 to 15.5, and 2 * -0.5 + 21 = 20 while 2 * 15.5 + 21 = 52. With a shift of 20 and 10 the
// square would no longer match kSquarePoints.
const tMOXAffine kSquareMatrix = Matrix({2, 0, 0, 2, 21, 11});

// Each test gets its own primary layer with a source layer under it, and makes its targets through
// Target. A test may therefore overwrite Source's pixels without touching another test. The
// expected areas are written in layer coordinates, while the operations take image coordinates;
// the two differ by the image position of (-10, -4).
class tLayerDrawingTest : public tLayerTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before any layer is made, as NewLayer belongs to it.
        tLayerTest::SetUp();
        Primary = NewLayer(nullptr, "P");
        Primary->SetSize(120, 100);
        Source = NewLayer(Primary, "S");
        Source->SetSize(64, 64);
        // Seed 7 differs from Target's default of 3, so that source and target hold different
        // pictures and a copy between them can be told from no copy. The tests count on this image
        // being 64 x 64.
        FillRandom(*Source->GetMainImage(), 7);
    }

    // A shown 80 x 60 layer at (0, 0) of the primary layer with a 96 x 64
    // image at (-10, -4), random pixels, the face, and the clip (12, 6) to
    // (72, 46), which is (2, 2) to (62, 42) of the layer.
    tZELNI_BaseLayer* Target(zel_int face, zel_uint32 seed = 3)
    {
        tZELNI_BaseLayer* l = NewLayer(Primary, "L");
        l->SetSize(80, 60);
        l->SetVisible(true);
        l->SetImageSize(96, 64);
        l->SetImagePosition(-10, -4);
        FillRandom(*l->GetMainImage(), seed);
        l->SetFace(face);
        // The clip is given as left, top, width and height, in image coordinates: 12 + 60 = 72 and
        // 6 + 40 = 46.
        l->SetClip(12, 6, 60, 40);
        // Flag and updates are reset last, after the size, image and clip calls above, so that
        // what a test reads afterwards comes from its own operation. A call added below this point
        // could show up in every expected area.
        l->SetImageModified(false);
        Forget();
        return l;
    }

    // Region and call count are cleared together because the tests check either one: the region
    // for where something was reported, the count for whether anything was reported at all. An
    // area left over would merge into the next one.
    void Forget()
    {
        Manager().Updates.Clear();
        Manager().UpdateCalls = 0;
    }

    // The text is in layer coordinates as left,top-right,bottom, with right and bottom excluded,
    // for example "2,2-30,26".
    std::string Updates() { return RegionText(Manager().Updates); }

    tZELNI_BaseLayer* Primary = nullptr;
    tZELNI_BaseLayer* Source = nullptr;
};

// The routines an action called, joined by "+" in name order.
std::string Calls(tSpies& spies)
{
    // The counts are dropped, so a routine called once per line and one called once per area give
    // the same text. That keeps the tables free of how an operation splits its work. A "-" means
    // that no watched routine was reached, not that nothing was drawn.
    std::string text;
    for (const auto& [name, count] : spies.Take())
        text += (text.empty() ? "" : "+") + name;
    return text.empty() ? "-" : text;
}

TEST_F(tLayerDrawingTest, EveryOperationOnEveryFace)
{
    using tAction = std::function<void(tZELNI_BaseLayer*, tZELNI_BaseLayer*)>;
    // The rectangles reach over the clip's left and top edges on purpose, so that each expected
    // area also shows the cut. The stretch target is 64 x 64 for a 32 x 32 source, a plain
    // doubling.
    const tMOXRect fill = {0, 0, 40, 30};
    const tMOXRect from = {0, 0, 32, 32};
    const tMOXRect stretch = {8, 4, 72, 68};
    tMOXGLGammaAdjustData gamma = kMOXIdentityGammaAdjust;
    gamma.RGamma = 2.0f;
    // Per face (alpha, opaque, mask, province, additive alpha): the
    // routines called, then the area reported in the layer and whether the
    // image counts as modified; or the error raised.
    struct tRow
    {
        const char* What;
        tAction Action;
        const char* Faces[5];
    };
    // The fill (0, 0) to (40, 30) cut by the clip is (12, 6) to (40, 30); less the offset (10, 4)
    // that is (2, 2) to (30, 26). The final 1 stands for ImageModified.
    const std::string fillArea = " | 2,2-30,26 | 1";
    // 32 x 32 pixels put at (8, 4) end at (40, 36), and the clip leaves (12, 6) to (40, 36), or
    // (2, 2) to (30, 32) in the layer.
    const std::string copyArea = " | 2,2-30,32 | 1";
    const std::string stretchArea = " | 2,2-62,42 | 1";
    // The square (20, 10) to (52, 42) is (10, 6) to (42, 38) in the layer. The affine operations
    // are expected to report one column more on the right, hence 43.
    const std::string squareArea = " | 10,6-43,38 | 1";
    // The same text as stretchArea, but for another reason: these operations work on the whole
    // clip, while the stretch merely happens to cover it.
    const std::string clipArea = " | 2,2-62,42 | 1";
    // Gamma, grey scale and the flips take no notice of the clip: they report the full 80 x 60
    // layer although Target has set a smaller clip.
    const std::string wholeArea = " | 0,0-80,60 | 1";
    // This can simply be appended because the names come sorted: both MOXAdjustGamma and
    // MOXAdjustGamma_a stand before MOXInit and MOXUninit.
    const std::string gammaTables = "+MOXInitGammaAdjustTempData+MOXUninitGammaAdjustTempData";
    // The list is later indexed with the face number, so every row needs five entries in the order
    // alpha, opaque, mask, province, additive alpha. A shorter list would be read past its end.
    const auto row = [](const char* what, tAction action, std::vector<std::string> faces) {
        return std::make_pair(std::string(what), std::make_pair(action, faces));
    };
    const auto err = [](const char* op) { return "error " + FaceError(op); };
    // A "-" with an area is an operation that reports its work without reaching a watched routine,
    // as fills of the province face do. The row for opacity -100 has the one case where an area is
    // reported and the image still counts as unmodified: on the opaque face the opacity is held to
    // 0.
    const std::vector<std::pair<std::string, std::pair<tAction, std::vector<std::string>>>> rows = {
            row("fillRect", [&](auto* l, auto*) { l->FillRect(fill, 0x80FF0003); },
                {"MOXFillARGB" + fillArea, "MOXFillARGB" + fillArea, "MOXFillMask" + fillArea,
                 "-" + fillArea, "MOXFillARGB" + fillArea}),
            row("colorRect 128", [&](auto* l, auto*) { l->ColorRect(fill, 0x80FF0003, 128); },
                {"MOXConstColorAlphaBlend_d" + fillArea, "MOXConstColorAlphaBlend" + fillArea,
                 "MOXFillMask" + fillArea, "-" + fillArea, "MOXConstColorAlphaBlend_a" + fillArea}),
            row("colorRect -100", [&](auto* l, auto*) { l->ColorRect(fill, 0x123456, -100); },
                {"MOXRemoveConstOpacity" + fillArea, "-" + std::string(" | 2,2-30,26 | 0"),
                 "MOXFillMask" + fillArea, "-" + fillArea,
                 "error " + Message(MOXNegativeOpacityNotSupportedOnThisFace)}),
            row("copyRect", [&](auto* l, auto* s) { l->CopyRect(8, 4, s, from); },
                {"-" + copyArea, "-" + copyArea, "MOXCopyMask" + copyArea, "-" + copyArea,
                 "-" + copyArea}),
            row("pileRect", [&](auto* l, auto* s) { l->PileRect(8, 4, s, from, 200); },
                {"MOXAlphaBlend_do" + copyArea, "MOXAlphaBlend_o" + copyArea, err("pileRect"),
                 err("pileRect"), err("pileRect")}),
            row("blendRect", [&](auto* l, auto* s) { l->BlendRect(8, 4, s, from, 200); },
                {"MOXConstAlphaBlend_d" + copyArea, "MOXConstAlphaBlend" + copyArea,
                 err("blendRect"), err("blendRect"), err("blendRect")}),
            row("operateRect auto",
                [&](auto* l, auto* s) { l->OperateRect(8, 4, s, from, omAuto, 200); },
                {"MOXAlphaBlend_do" + copyArea, "MOXAlphaBlend_o" + copyArea, err("operateRect"),
                 err("operateRect"), "MOXAlphaBlend_ao" + copyArea}),
            row("stretchCopy",
                [&](auto* l, auto* s) { l->StretchCopy(stretch, s, from, stNearest); },
                {"MOXStretchCopy" + stretchArea, "MOXStretchCopy" + stretchArea, err("stretchCopy"),
                 err("stretchCopy"), "MOXStretchCopy" + stretchArea}),
            row("stretchPile",
                [&](auto* l, auto* s) { l->StretchPile(stretch, s, from, 200, stNearest); },
                {"MOXStretchAlphaBlend_do" + stretchArea, "MOXStretchAlphaBlend_o" + stretchArea,
                 err("stretchPile"), err("stretchPile"), err("stretchPile")}),
            row("stretchBlend",
                [&](auto* l, auto* s) { l->StretchBlend(stretch, s, from, 200, stNearest); },
                {"MOXStretchConstAlphaBlend_d" + stretchArea,
                 "MOXStretchConstAlphaBlend" + stretchArea, err("stretchBlend"),
                 err("stretchBlend"), err("stretchBlend")}),
            row("operateStretch auto",
                [&](auto* l, auto* s) {
                    // With omAuto the mode comes from Source, which blends as plain alpha here.
                    // The alpha and opaque faces thus reach the same routines as stretchPile, but
                    // the additive alpha face, which stretchPile refuses, gets a routine of its
                    // own.
                    l->OperateStretch(stretch, s, from, omAuto, 200, stNearest);
                },
                {"MOXStretchAlphaBlend_do" + stretchArea, "MOXStretchAlphaBlend_o" + stretchArea,
                 err("operateStretch"), err("operateStretch"),
                 "MOXStretchAlphaBlend_ao" + stretchArea}),
            row("affineCopy points",
                [&](auto* l, auto* s) { l->AffineCopy(s, from, kSquarePoints, stNearest, false); },
                {"MOXStretchCopy" + squareArea, "MOXStretchCopy" + squareArea, err("affineCopy"),
                 err("affineCopy"), "MOXStretchCopy" + squareArea}),
            row("affineCopy matrix, clear",
                [&](auto* l, auto* s) {
                    // With clear on, the part of the clip outside the square is filled too, so the
                    // fill routine joins the call list and the reported area grows from the square
                    // to the whole clip.
                    l->AffineCopy(s, {0, 0, 16, 16}, kSquareMatrix, stNearest, true);
                },
                {"MOXFillARGB+MOXStretchCopy" + clipArea, "MOXFillARGB+MOXStretchCopy" + clipArea,
                 err("affineCopy"), err("affineCopy"), "MOXFillARGB+MOXStretchCopy" + clipArea}),
            row("affinePile matrix",
                [&](auto* l, auto* s) {
                    // Only a 16 x 16 part of the source is taken, as the matrix doubles it; the
                    // area must come out the same as for 32 x 32 pixels given by points.
                    l->AffinePile(s, {0, 0, 16, 16}, kSquareMatrix, 200, stNearest);
                },
                {"MOXStretchAlphaBlend_do" + squareArea, "MOXStretchAlphaBlend_o" + squareArea,
                 err("affinePile"), err("affinePile"), err("affinePile")}),
            row("affineBlend points",
                [&](auto* l, auto* s) { l->AffineBlend(s, from, kSquarePoints, 200, stNearest); },
                {"MOXStretchConstAlphaBlend_d" + squareArea,
                 "MOXStretchConstAlphaBlend" + squareArea, err("affineBlend"), err("affineBlend"),
                 err("affineBlend")}),
            row("operateAffine auto",
                [&](auto* l, auto* s) {
                    l->OperateAffine(s, from, kSquarePoints, omAuto, 200, stNearest);
                },
                {"MOXStretchAlphaBlend_do" + squareArea, "MOXStretchAlphaBlend_o" + squareArea,
                 err("operateAffine"), err("operateAffine"),
                 "MOXStretchAlphaBlend_ao" + squareArea}),
            row("doBoxBlur", [&](auto* l, auto*) { l->DoBoxBlur(2, 1); },
                {"MOXAddSubVertSum16_d+MOXDoBoxBlurAvg16_d" + clipArea,
                 "MOXAddSubVertSum16+MOXDoBoxBlurAvg16" + clipArea,
                 "MOXAddSubVertSum16+MOXDoBoxBlurAvg16" + clipArea,
                 "MOXAddSubVertSum16+MOXDoBoxBlurAvg16" + clipArea,
                 "MOXAddSubVertSum16+MOXDoBoxBlurAvg16" + clipArea}),
            row("adjustGamma", [&](auto* l, auto*) { l->AdjustGamma(gamma); },
                {"MOXAdjustGamma" + gammaTables + wholeArea,
                 "MOXAdjustGamma" + gammaTables + wholeArea,
                 "MOXAdjustGamma" + gammaTables + wholeArea,
                 "MOXAdjustGamma" + gammaTables + wholeArea,
                 "MOXAdjustGamma_a" + gammaTables + wholeArea}),
            row("doGrayScale", [&](auto* l, auto*) { l->DoGrayScale(); },
                {"MOXDoGrayScale" + wholeArea, "MOXDoGrayScale" + wholeArea,
                 "MOXDoGrayScale" + wholeArea, "MOXDoGrayScale" + wholeArea,
                 "MOXDoGrayScale" + wholeArea}),
            row("flipLR", [&](auto* l, auto*) { l->FlipLR(); },
                {"MOXReverse32" + wholeArea, "MOXReverse32" + wholeArea, "MOXReverse32" + wholeArea,
                 "MOXReverse32" + wholeArea, "MOXReverse32" + wholeArea}),
            row("flipUD", [&](auto* l, auto*) { l->FlipUD(); },
                {"MOXSwapLine32" + wholeArea, "MOXSwapLine32" + wholeArea,
                 "MOXSwapLine32" + wholeArea, "MOXSwapLine32" + wholeArea,
                 "MOXSwapLine32" + wholeArea}),
    };
    for (const auto& [what, entry] : rows) {
        for (zel_int face = dfAlpha; face <= dfAddAlpha; ++face) {
            // Every pair of operation and face gets a fresh target, since the one before has
            // changed pixels, the modified flag and the updates.
            tZELNI_BaseLayer* l = Target(face);
            std::string got;
            {
                // The spies are made after Target has filled its image and end with this block, so
                // that neither the set-up nor the release is watched.
                tSpies spies;
                const std::string error = ErrorOf([&] { entry.first(l, Source); });
                got = error.empty() ? Calls(spies) + " | " + Updates() + " | " +
                                              (l->GetImageModified() ? "1" : "0")
                                    : "error " + error;
            }
            // Calls, area and flag are compared as one string, so a failure shows all three at
            // once.
            EXPECT_EQ(got, entry.second[size_t(face)]) << what << " on face " << face;
            // rfind with position 0 tests for the prefix. An operation that raised an error must
            // not have reported an area before it did.
            if (got.rfind("error", 0) == 0) {
                EXPECT_EQ(Manager().UpdateCalls, 0) << what;
            }
            Release(l);
        }
    }
}

// The expected numbers are the integer values of tMOXBltMethod, so reordering that enumeration
// breaks this table even where the drawing stays right. The modes 1, 2 and 12 depend on the face
// and have no method for mask and province; the other supported ones listed give one method for
// all faces. From 13 on the method is the mode plus 3, as 20 gives 23. The modes around the gaps
// and ends are there to show that they give none.
TEST_F(tLayerDrawingTest, OperationModesPickTheirMethods)
{
    // Per mode, the methods on the faces alpha, opaque, mask, province and
    // additive alpha; "-" for none.
    const struct
    {
        zel_int Mode;
        const char* Methods;
    } modes[] = {
            {-1, "- - - - -"},      {0, "- - - - -"},       {1, "1 0 - - 15"},
            {2, "3 2 - - 14"},      {3, "4 4 4 4 4"},       {4, "5 5 5 5 5"},
            {5, "6 6 6 6 6"},       {6, "- - - - -"},       {7, "- - - - -"},
            {8, "7 7 7 7 7"},       {9, "8 8 8 8 8"},       {10, "9 9 9 9 9"},
            {11, "10 10 10 10 10"}, {12, "13 11 - - 12"},   {13, "16 16 16 16 16"},
            {14, "17 17 17 17 17"}, {20, "23 23 23 23 23"}, {28, "31 31 31 31 31"},
            {29, "- - - - -"},      {127, "- - - - -"},     {omAuto, "- - - - -"},
            {129, "- - - - -"},
    };
    // One layer does for all modes, because the lookup depends on its face and not on its pixels,
    // and the helper sets the face before each call.
    tZELNI_BaseLayer* l = Target(dfAlpha);
    const auto methods = [&](zel_int mode, const tZELNI_BaseLayer* source) {
        std::string text;
        for (zel_int face = dfAlpha; face <= dfAddAlpha; ++face) {
            l->SetFace(face);
            const std::optional<tMOXBltMethod> m = l->GetBltMethodForMode(mode, source);
            // Every face but the first gets a space before it, which relies on dfAlpha being 0.
            text += (face ? " " : "") + (m ? std::to_string(int(*m)) : std::string("-"));
        }
        return text;
    };
    for (const auto& m : modes)
        EXPECT_EQ(methods(m.Mode, nullptr), m.Methods) << "mode " << m.Mode;

    // omAuto stands for the source's default mode: its type for 2 to 5 and
    // 8 to 28, omOpaque otherwise.
    tZELNI_BaseLayer* s = NewLayer(Primary, "T");
    for (zel_int type = 0; type < kMOXLayerTypeCount; ++type) {
        s->SetType(type);
        // Type 4 is looked up as mode 4, while type 6, which lies in the gap, falls back to mode 1
        // and so to "1 0 - - 15". Both sides go through the same helper, so the table above
        // remains the one place with numbers.
        const zel_int mode = (type >= 2 && type <= 5) || type >= 8 ? type : 1;
        EXPECT_EQ(methods(omAuto, s), methods(mode, nullptr)) << "type " << type;
    }
}

TEST_F(tLayerDrawingTest, AnEmptyClipLeavesEveryClippedOperationWithoutEffect)
{
    // This covers the target's whole image, so it is the empty clip alone that can keep the
    // operations from drawing.
    const tMOXRect whole = {0, 0, 96, 64};
    const std::function<void(tZELNI_BaseLayer*)> actions[] = {
            [&](auto* l) { l->FillRect(whole, 0xFF00FF); },
            [&](auto* l) { l->ColorRect(whole, 0xFF00FF, 128); },
            [&](auto* l) { l->CopyRect(0, 0, Source, whole); },
            [&](auto* l) { l->PileRect(0, 0, Source, whole, 255); },
            [&](auto* l) { l->BlendRect(0, 0, Source, whole, 255); },
            [&](auto* l) { l->OperateRect(0, 0, Source, whole, omAlpha, 255); },
            [&](auto* l) {
                // A stretch source beyond the source's image can raise an error, so the 64 x 64 of
                // Source's image are named here; the rectangle used above is 96 wide.
                l->StretchCopy(whole, Source, {0, 0, 64, 64}, stLinear);
            },
            [&](auto* l) {
                l->StretchPile(whole, Source, {0, 0, 64, 64}, 255, stNearest);
            },
            [&](auto* l) {
                l->StretchBlend(whole, Source, {0, 0, 64, 64}, 255, stNearest);
            },
            [&](auto* l) {
                l->OperateStretch(whole, Source, {0, 0, 64, 64}, 2, 255, 0);
            },
            [&](auto* l) {
                // Clear is on: an empty clip has to hold back the clearing fill as well, not just
                // the copied pixels.
                l->AffineCopy(Source, {0, 0, 32, 32}, kSquarePoints, 0, true);
            },
            [&](auto* l) {
                l->AffinePile(Source, {0, 0, 32, 32}, kSquarePoints, 255, 0);
            },
            [&](auto* l) {
                l->OperateAffine(Source, {0, 0, 16, 16}, kSquareMatrix, 2, 255, 0);
            },
            [&](auto* l) { l->DoBoxBlur(3, 3); },
    };
    tZELNI_BaseLayer* l = Target(dfAlpha);
    // A negative width is held to 0 and the height is kept, so the clip is empty at column 20 but
    // still spans rows 20 to 30.
    l->SetClip(20, 20, -5, 10);
    EXPECT_EQ(Text(l->GetClipRect()), "20,20-20,30");
    // The actions run one after another on the same layer. Updates and flag are checked after each
    // and name the culprit; the digest is compared once at the end and covers them all.
    const zel_uint64 before = Digest(*l->GetMainImage());
    for (size_t i = 0; i < std::size(actions); ++i) {
        actions[i](l);
        EXPECT_EQ(Manager().UpdateCalls, 0) << "action " << i;
        EXPECT_FALSE(l->GetImageModified()) << "action " << i;
    }
    EXPECT_EQ(Digest(*l->GetMainImage()), before);
}

TEST_F(tLayerDrawingTest, FillingTheWholeProvinceImageWithZeroFreesIt)
{
    tZELNI_BaseLayer* l = Target(dfProvince);
    // The province image is freed only by a fill that covers all of it, and Target's clip would
    // keep the large fill below from doing so.
    l->ResetClip();
    // The first fill with a value other than 0 brings the province image into being. (29, 19) is
    // the last pixel inside it, as right and bottom are excluded.
    l->FillRect({0, 0, 30, 20}, 5);
    ASSERT_NE(l->GetProvinceImage(), nullptr);
    EXPECT_EQ(l->GetProvincePixel(29, 19), 5u);
    // Only the low byte of the colour counts as province, so 0xABCD00 writes 0, and so does the
    // 0x100 further down.
    l->ColorRect({0, 0, 10, 10}, 0xABCD00, 255);
    EXPECT_EQ(l->GetProvincePixel(0, 0), 0u) << "a part is only cleared";
    EXPECT_EQ(l->GetProvincePixel(29, 19), 5u);
    ASSERT_NE(l->GetProvinceImage(), nullptr);
    l->SetImageModified(false);
    Forget();
    // The rectangle is cut to the 96 x 64 image first, so reaching beyond it still counts as
    // filling the whole. The image ends at (86, 60) in the layer, which is why the full 80 x 60 is
    // reported.
    l->FillRect({-5, -5, 200, 200}, 0x100);
    EXPECT_EQ(l->GetProvinceImage(), nullptr);
    EXPECT_TRUE(l->GetImageModified());
    EXPECT_EQ(Updates(), "0,0-80,60");
    // Without a province image each pixel reads as 0, up to the image's last one at (95, 63), so
    // freeing it does not change what a reader sees.
    for (const auto& [x, y] : {std::pair{0, 0}, {29, 19}, {95, 63}})
        EXPECT_EQ(l->GetProvincePixel(x, y), 0u);
    // Without a province image a fill of 0 has nothing to clear.
    l->SetImageModified(false);
    l->FillRect({0, 0, 10, 10}, 0);
    EXPECT_EQ(l->GetProvinceImage(), nullptr);
    EXPECT_FALSE(l->GetImageModified());
}

TEST_F(tLayerDrawingTest, FaceChecksComeBeforeOrAfterTheClipByOperation)
{
    tZELNI_BaseLayer* l = Target(dfMask);
    const tMOXRect rect = {0, 0, 10, 10};
    // The target point lies far outside the clip, yet pileRect and stretchPile raise the face
    // error: they check the face before they cut.
    EXPECT_EQ(ErrorOf([&] { l->PileRect(500, 500, Source, rect, 255); }), FaceError("pileRect"));
    EXPECT_EQ(ErrorOf([&] {
                  l->StretchPile({500, 500, 510, 510}, Source, rect, 255, 0);
              }),
              FaceError("stretchPile"));
    // These two cut first and return without an error when nothing is left, although the mask face
    // would be refused. Moving the face check forward would make such calls fail.
    EXPECT_EQ(ErrorOf([&] { l->OperateRect(500, 500, Source, rect, omAddAlpha, 255); }), "");
    EXPECT_EQ(ErrorOf([&] { l->StretchCopy({500, 500, 510, 510}, Source, rect, 0); }), "");
    // At (12, 6), the clip's corner, something is left to draw, and now the same mode on the same
    // face is refused.
    EXPECT_EQ(ErrorOf([&] { l->OperateRect(12, 6, Source, rect, omAddAlpha, 255); }),
              FaceError("operateRect"));
    EXPECT_EQ(Manager().UpdateCalls, 0);
}

TEST_F(tLayerDrawingTest, PointsAndRectanglesAtTheIntLimitsCutCleanly)
{
    // The width from lo to hi is 4294967295, which no 32-bit int holds, so the cutting must not
    // work out widths or shifts in that type.
    constexpr zel_int lo = INT32_MIN, hi = INT32_MAX;
    tZELNI_BaseLayer* l = Target(dfAlpha);
    l->CopyRect(lo, hi, Source, {lo, 0, hi, 10});
    l->CopyRect(hi, lo, Source, {0, lo, 10, hi});
    EXPECT_EQ(Manager().UpdateCalls, 0);
    // From far left: the source moves right by as much as the point did.
    l->PileRect(lo, 6, Source, {lo, 0, hi, 64}, 255);
    // The clip moves the left edge from lo to 12 and the source's left edge by the same amount,
    // from lo to 12. The area expected is the whole clip; it is not cut to the 64 columns of
    // Source.
    EXPECT_EQ(Updates(), "2,2-62,42");
    Forget();
    l->StretchCopy({lo, lo, hi, hi}, Source, {0, 0, 64, 64}, stNearest);
    l->OperateStretch({hi, 0, lo, 10}, Source, {0, 0, 64, 64}, omAlpha, 255, stFastLinear);
    // The second stretch is reversed and covers rows 0 to 10 only, of which the clip leaves 6 to
    // 10. That lies inside the area already reported by the first, so the text stays that of the
    // clip.
    EXPECT_EQ(Updates(), "2,2-62,42");
}

TEST_F(tLayerDrawingTest, AReversedStretchCopyDrawsMirrored)
{
    tZELNI_BaseLayer* l = Target(dfOpaque);
    // The copy starts at image column 10, and Target's clip, which begins at 12, would cut two
    // columns from it.
    l->ResetClip();
    // Right of the destination left of its left: the source's columns in
    // reverse order, the same size.
    l->StretchCopy({50, 10, 10, 30}, Source, {4, 2, 44, 22}, stNearest);
    // Columns 10 to 50 and rows 10 to 30 of the image, less (10, 4). The reported area has its
    // edges in order although the rectangle was given reversed.
    EXPECT_EQ(Updates(), "0,6-40,26");
    EXPECT_TRUE(l->GetImageModified());
    const tMOXBaseBitmap& image = *l->GetMainImage();
    const tMOXBaseBitmap& source = *Source->GetMainImage();
    // Image column 10 shows source column 43 and column 49 shows 4. The assertion stops at the
    // first wrong pixel, as a shifted picture would otherwise report hundreds.
    for (zel_int y = 0; y < 20; ++y)
        for (zel_int x = 0; x < 40; ++x)
            ASSERT_EQ(image.GetPixel(10 + x, 10 + y), source.GetPixel(4 + 39 - x, 2 + y))
                    << x << "," << y;
}

TEST_F(tLayerDrawingTest, AddAlphaOntoAnAlphaFaceBlendsTheSourceMadePlain)
{
    // A premultiplied source; its plain-alpha twin as the reference.
    Premultiply(*Source->GetMainImage());
    // What lands on (28, 22) and (29, 22) of the target's image.
    Source->GetMainImage()->SetPixel(20, 18, 0xFF123456);
    // Both pixels are set after Premultiply so that their values are known exactly, and before the
    // copy into the plain twin so that it has them too. Full alpha and zero mean the same in both
    // forms.
    Source->GetMainImage()->SetPixel(21, 18, 0);
    tZELNI_BaseLayer* plain = NewLayer(Primary, "Plain");
    plain->SetSize(64, 64);
    plain->GetMainImage()->CopyRect(0, 0, *Source->GetMainImage(), {0, 0, 64, 64});
    plain->GetMainImage()->ConvertAddAlphaToAlpha();

    for (const zel_int opacity : {255, 130}) {
        // Both targets start from seed 11 and so from equal pixels. They are made before either is
        // drawn on, because Target forgets the updates.
        tZELNI_BaseLayer* l = Target(dfAlpha, 11);
        tZELNI_BaseLayer* reference = Target(dfAlpha, 11);
        const tMOXBaseBitmap before = Copy(*l->GetMainImage());
        l->OperateRect(8, 4, Source, {0, 0, 64, 64}, omAddAlpha, opacity);
        EXPECT_TRUE(l->GetImageModified());
        // This is read before the reference is drawn, whose own area would otherwise be merged in
        // and could hide a missing one.
        EXPECT_EQ(Updates(), "2,2-62,42");
        reference->PileRect(8, 4, plain, {0, 0, 64, 64}, opacity);
        // Two targets left undrawn would be equal as well, so the comparison below proves
        // something only once the pixels are known to have changed.
        EXPECT_NE(Bytes(*l->GetMainImage()), Bytes(before)) << "the pixels change";
        EXPECT_EQ(Bytes(*l->GetMainImage()), Bytes(*reference->GetMainImage()))
                << "opacity " << opacity;
        // Per pixel: an opaque source pixel replaces the colour (at full
        // opacity), a transparent one leaves the target as it was.
        const tMOXBaseBitmap& image = *l->GetMainImage();
        // At opacity 130 an opaque source pixel is only mixed in, so its exact colour can be
        // expected at 255 alone.
        if (opacity == 255) {
            EXPECT_EQ(image.GetPixel(28, 22) & 0xFFFFFF, 0x123456u);
        }
        EXPECT_EQ(image.GetPixel(29, 22), before.GetPixel(29, 22));
        Release(l);
        Release(reference);
    }
}

TEST_F(tLayerDrawingTest, ErrorsLeaveTheLayerAsItWas)
{
    tZELNI_BaseLayer* binder = NewLayer(Primary, "B");
    // A layer of this type has no image, which makes it serve twice: as a source that is refused
    // here and as a target that is refused at the end.
    binder->SetType(ltBinder);
    const tMOXRect rect = {0, 0, 16, 16};
    struct tCase
    {
        const char* What;
        zel_int Face;
        std::function<void(tZELNI_BaseLayer*)> Action;
        std::string Error;
    };
    // Each case has one thing wrong and the rest valid, so that the message can be tied to it. For
    // the blur, 4096 times 4096 is already 16777216, and INT32_MIN cannot be negated within an
    // int, yet it must end in the same error.
    const tCase cases[] = {
            {"source without image", dfAlpha,
             [&](auto* l) { l->PileRect(12, 6, binder, rect, 255); },
             Message(MOXSourceLayerHasNoImage)},
            {"affine source without image", dfOpaque,
             [&](auto* l) { l->AffineCopy(binder, rect, kSquarePoints, 0, true); },
             Message(MOXSourceLayerHasNoImage)},
            {"negative opacity on additive alpha", dfAddAlpha,
             [&](auto* l) { l->ColorRect(rect, 0xFF, -1); },
             Message(MOXNegativeOpacityNotSupportedOnThisFace)},
            {"stretch source outside its image", dfAlpha,
             [&](auto* l) {
                 l->StretchCopy({12, 6, 40, 40}, Source, {-1, 0, 5, 5}, stNearest);
             },
             Message(MOXOutOfRectangle)},
            {"affine source outside its image", dfAlpha,
             [&](auto* l) {
                 // The source's image has 64 columns, so a right edge of 65 is one too many.
                 l->AffineCopy(Source, {60, 0, 65, 5}, kSquarePoints, 0, true);
             },
             Message(MOXOutOfRectangle)},
            {"blur area too large", dfAlpha, [&](auto* l) { l->DoBoxBlur(4096, 4096); },
             Message(MOXBoxBlurAreaMustBeSmallerThan16Million)},
            {"blur area of the int's limits", dfOpaque,
             [&](auto* l) { l->DoBoxBlur(INT32_MIN, 1); },
             Message(MOXBoxBlurAreaMustBeSmallerThan16Million)},
    };
    for (const tCase& c : cases) {
        tZELNI_BaseLayer* l = Target(c.Face);
        // The digest is taken before the action, so a partial drawing ahead of the error would be
        // found even if no update was reported.
        const zel_uint64 before = Digest(*l->GetMainImage());
        EXPECT_EQ(ErrorOf([&] { c.Action(l); }), c.Error) << c.What;
        EXPECT_EQ(Manager().UpdateCalls, 0) << c.What;
        EXPECT_FALSE(l->GetImageModified()) << c.What;
        EXPECT_EQ(Digest(*l->GetMainImage()), before) << c.What;
        Release(l);
    }

    // A layer without image: every drawing operation refuses.
    Forget();
    // The alpha face accepts all the operations listed below when there is an image, so the
    // refusal can only come from the missing one.
    binder->SetFace(dfAlpha);
    const std::function<void()> imageless[] = {
            [&] { binder->FillRect(rect, 0); },
            [&] { binder->CopyRect(0, 0, Source, rect); },
            [&] { binder->StretchCopy(rect, Source, rect, 0); },
            [&] { binder->AffinePile(Source, rect, kSquarePoints, 255, 0); },
            [&] { binder->DoBoxBlur(1, 1); },
            [&] { binder->DoGrayScale(); },
            [&] { binder->FlipUD(); },
    };
    for (const auto& action : imageless)
        EXPECT_EQ(ErrorOf(action), Message(MOXNotDrawableLayerType));
    EXPECT_EQ(Manager().UpdateCalls, 0);
}

TEST_F(tLayerDrawingTest, OpacitiesReachTheBitmapHeldToTheirRange)
{
    tZELNI_BaseLayer* over = Target(dfAlpha);
    tZELNI_BaseLayer* full = Target(dfAlpha);
    // 300 must give the same bytes as 255; taken as it is, it would weigh the source more than
    // fully.
    over->PileRect(8, 4, Source, {0, 0, 32, 32}, 300);
    full->PileRect(8, 4, Source, {0, 0, 32, 32}, 255);
    EXPECT_EQ(Bytes(*over->GetMainImage()), Bytes(*full->GetMainImage()));

    tZELNI_BaseLayer* under = Target(dfOpaque);
    const zel_uint64 before = Digest(*under->GetMainImage());
    // On the opaque face a negative opacity is held to 0, which leaves the pixels alone and must
    // not mark the image as modified.
    under->BlendRect(8, 4, Source, {0, 0, 32, 32}, -20);
    under->ColorRect({0, 0, 50, 50}, 0xFF0000, -20);
    EXPECT_EQ(Digest(*under->GetMainImage()), before);
    EXPECT_FALSE(under->GetImageModified());

    // On the alpha face a negative opacity takes alpha away, at most all.
    tZELNI_BaseLayer* alpha = Target(dfAlpha);
    alpha->ColorRect({0, 0, 50, 50}, 0, -1000);
    // The fill cut by the clip is (12, 6) to (50, 46), so these are its first and last pixels.
    EXPECT_EQ(alpha->GetMaskPixel(12, 6), 0u);
    EXPECT_EQ(alpha->GetMaskPixel(49, 45), 0u);
    // Column 50 is just past the fill. Two pixels are joined with "or" because the alpha is random
    // and a single one could be 0 by chance.
    EXPECT_NE(alpha->GetMaskPixel(50, 45) | alpha->GetMaskPixel(60, 10), 0u);
}

// With hold alpha on, the opaque face must use routines that leave the target's alpha alone: where
// the first table has MOXFillARGB, this one has MOXFillColor. copyRect, which reached no watched
// routine there, now goes through MOXCopyColor, since whole pixels can no longer be moved.
TEST_F(tLayerDrawingTest, HeldAlphaOnTheOpaqueFaceKeepsTheTargetsAlpha)
{
    const tMOXRect from = {0, 0, 32, 32};
    const struct
    {
        const char* What;
        std::function<void(tZELNI_BaseLayer*, tZELNI_BaseLayer*)> Action;
        const char* Calls;
    } rows[] = {
            {"fillRect",
             [](auto* l, auto*) {
                 l->FillRect({0, 0, 40, 30}, 0x80FF0000);
             },
             "MOXFillColor"},
            {"copyRect", [&](auto* l, auto* s) { l->CopyRect(8, 4, s, from); }, "MOXCopyColor"},
            {"pileRect", [&](auto* l, auto* s) { l->PileRect(8, 4, s, from, 255); },
             "MOXAlphaBlend_HDA"},
            {"operateRect", [&](auto* l, auto* s) { l->OperateRect(8, 4, s, from, 3, 100); },
             "MOXAddBlend_HDA_o"},
            {"stretchCopy",
             [&](auto* l, auto* s) {
                 l->StretchCopy({8, 4, 72, 68}, s, from, stNearest);
             },
             "MOXStretchColorCopy"},
            {"affineCopy, clear",
             [&](auto* l, auto* s) { l->AffineCopy(s, from, kSquarePoints, stNearest, true); },
             "MOXFillColor+MOXStretchColorCopy"},
            {"affineBlend",
             [&](auto* l, auto* s) { l->AffineBlend(s, from, kSquarePoints, 90, 0); },
             "MOXStretchConstAlphaBlend_HDA"},
    };
    for (const auto& row : rows) {
        tZELNI_BaseLayer* l = Target(dfOpaque);
        // The flag is set before the spies are made, so the calls counted are those of the
        // operation.
        l->SetHoldAlpha(true);
        tSpies spies;
        row.Action(l, Source);
        EXPECT_EQ(Calls(spies), row.Calls) << row.What;
        Release(l);
    }
}

// ----- golden images

// Smooth patterns, so that the images stay small as files.
void Pattern(tMOXBaseBitmap& b, zel_uint32 (*pixel)(zel_uint32 x, zel_uint32 y))
{
    for (zel_int y = 0; y < b.GetHeight(); ++y)
        for (zel_int x = 0; x < b.GetWidth(); ++x)
            b.SetPixel(x, y, pixel(zel_uint32(x), zel_uint32(y)));
}

zel_uint32 TargetPattern(zel_uint32 x, zel_uint32 y)
{
    // The masks are needed on the 96 x 64 image: at (95, 63) the last term is 748 and would run
    // into the green byte.
    return ((x * 2 + y * 3) & 0xFF) << 24 | (x * 2) << 16 | (y * 4) << 8 | ((x * y / 8) & 0xFF);
}

zel_uint32 SourcePattern(zel_uint32 x, zel_uint32 y)
{
    // Made for a source of 64 x 64: at x = 63 red is 255 - 252 = 3, and from 64 on it would drop
    // below 0 and spoil the alpha byte. The alpha stays between 128 and 255.
    return (128 + ((x ^ y) & 0x7F)) << 24 | (255 - x * 4) << 16 | (y * 4) << 8 |
           (((x + y) * 2) & 0xFF);
}

// A 32-bit bitmap as an RGBA PNG file, and back.
std::string ToPNG(const tMOXBaseBitmap& b)
{
    tPNGSpec spec;
    spec.Width = b.GetWidth();
    spec.Height = b.GetHeight();
    spec.ColorType = 6;
    // The lambda holds the bitmap by reference and is used up by MakePNG before the function
    // returns.
    spec.Sample = [&b](int x, int y, int c) {
        const zel_uint32 p = b.GetPixel(x, y);
        // Channels 0, 1 and 2 are shifted by 16, 8 and 0, which gives red, green and blue; channel
        // 3 is the alpha from the top byte.
        return uint16_t(c == 3 ? p >> 24 : (p >> (16 - 8 * c)) & 0xFF);
    };
    return MakePNG(spec);
}

// The operations on a 96 x 64 image at (-10, -4) of an 80 x 60 layer, each
// against its image made once with the portable pixel routines (set
// MOX_LAYER_GOLDEN_DIR to a folder to write them again there).
TEST_F(tLayerDrawingTest, GoldenImages)
{
    // The smooth pattern takes the place of the random pixels from SetUp; a change to it or to
    // TargetPattern calls for new golden images.
    Pattern(*Source->GetMainImage(), SourcePattern);
    // 0.5236 is about 30 degrees in radians, so the matrix turns without scaling and then moves by
    // (30, 4).
    const tMOXAffineMatrix turn = {
            std::cos(0.5236), std::sin(0.5236), -std::sin(0.5236), std::cos(0.5236), 30, 4};
    const struct
    {
        const char* File;
        zel_int Face;
        std::function<void(tZELNI_BaseLayer*)> Action;
    } goldens[] = {
            {"layer_colorrect.png", dfAlpha,
             [](auto* l) {
                 // The first rectangle starts outside the image and ends up as (5, 3) to (60, 40)
                 // after the clip. The second takes alpha away from (40, 20) to (85, 53), so the
                 // two overlap and their order matters.
                 l->ColorRect({-4, -4, 60, 40}, 0x3366CC, 150);
                 l->ColorRect({40, 20, 120, 70}, 0, -90);
             }},
            {"layer_stretchcopy.png", dfAlpha,
             [&](auto* l) {
                 // The target runs from column 90 down to 10, which mirrors the 40 x 28 source
                 // while doubling it to 80 x 56; the clip cuts columns 85 to 90.
                 l->StretchCopy({90, 2, 10, 58}, Source, {3, 5, 43, 33}, stFastLinear);
             }},
            {"layer_affinecopy.png", dfOpaque,
             [&](auto* l) {
                 // The neutral colour is set ahead of the copy, which is asked to clear and whose
                 // turned source leaves corners of the clip uncovered.
                 l->SetNeutralColor(0x80204060);
                 tMOXAffine affine;
                 affine.ByMatrix = true;
                 affine.Matrix = turn;
                 l->AffineCopy(Source, {8, 8, 56, 48}, affine, stFastLinear, true);
             }},
            {"layer_boxblur.png", dfAlpha, [](auto* l) { l->DoBoxBlur(3, 2); }},
    };
    const char* write = std::getenv("MOX_LAYER_GOLDEN_DIR");
    for (const auto& g : goldens) {
        tZELNI_BaseLayer* l = Target(g.Face);
        Pattern(*l->GetMainImage(), TargetPattern);
        // This replaces Target's clip by (5, 3) to (85, 53), a border inside the image on all
        // sides, so that drawing past the clip would show in the picture.
        l->SetClip(5, 3, 80, 50);
        g.Action(l);
        EXPECT_TRUE(l->GetImageModified()) << g.File;
        // A run that writes the files skips the comparison, so it says nothing about whether the
        // pixels are right. The files it leaves have to be looked at before they become the
        // reference.
        if (write) {
            WriteFile(std::filesystem::path(write) / g.File, ToPNG(*l->GetMainImage()));
            continue;
        }
        Put(u"./game/" + Units(Z8(g.File)), std::string(MoxTestData(g.File)));
        // The 1 x 1 size is a placeholder; the loaded file brings its own.
        tMOXBaseBitmap golden(1, 1, 32);
        Load(golden, Units(Z8(g.File)));
        // The bytes must agree exactly, with no tolerance, so pixel routines other than the
        // portable ones have to round just as those do.
        EXPECT_EQ(Bytes(*l->GetMainImage()), Bytes(golden)) << g.File;
        Release(l);
    }
}

} // namespace
} // namespace MOXTest
