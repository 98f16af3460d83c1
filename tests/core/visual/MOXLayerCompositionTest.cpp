// Composition of layer trees into a memory draw device, checked pixel for
// pixel against the reference compositor; the manager's target bitmap and
// update region; the split into bands; complete images and piled copies;
// the interfaces' slots.

#include "core/base/MOXStartup.h"
#include "core/base/SystemIntf.h"
#include "core/visual/LayerManager.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXVirtualSlot.h"
#include "tests/core/visual/MOXFramedLayerTest.h"
#include "tests/core/visual/common/MOXReferenceCompositor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

// Frame and primary layer share this size. By the table in HeightsFollowTheWidth, a piece 128 wide
// gets bands of 32 rows, so the 96 rows of a whole frame make three bands.
constexpr zel_int kWidth = 128;
constexpr zel_int kHeight = 96;

// Slot numbers are part of the binary interface: a caller built against the class reaches a
// virtual method by its index. The checked methods are spread along the table, so a method
// inserted before OnClick, say, would move it from 9 to 10 and fail here.
TEST(LayerInterfaces, DrawDeviceSlotsKeepTheirOrder)
{
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::Destruct), 0u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::SetTargetWindow), 4u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::OnClick), 9u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::RecheckInputState), 20u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::ResetImeMode), 30u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::RequestInvalidation), 34u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::StartBitmapCompletion), 37u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::NotifyBitmapCompleted), 38u);
    EXPECT_EQ(SlotOf(&iMOXDrawDevice::SetShowUpdateRect), 41u);
}

TEST(LayerInterfaces, ManagerAndDrawableSlotsKeepTheirOrder)
{
    EXPECT_EQ(SlotOf(&iMOXLayerManager::AddRef), 0u);
    EXPECT_EQ(SlotOf(&iMOXLayerManager::SetDrawDeviceData), 2u);
    EXPECT_EQ(SlotOf(&iMOXLayerManager::NotifyClick), 8u);
    EXPECT_EQ(SlotOf(&iMOXLayerManager::NotifyMouseWheel), 18u);
    EXPECT_EQ(SlotOf(&iMOXLayerManager::DumpLayerStructure), 23u);
    EXPECT_EQ(SlotOf(&tMOXDrawable::GetDrawTargetBitmap), 0u);
    EXPECT_EQ(SlotOf(&tMOXDrawable::DrawCompleted), 2u);
    // Device data travels as uintptr_t, so that type has to be as wide as a pointer; this stops
    // the build on a platform where it is not.
    static_assert(sizeof(std::uintptr_t) == sizeof(void*));
}

TEST(LayerColors, ActualColors)
{
    EXPECT_EQ(MOXToActualColor(0x00123456), 0x00123456u);
    const zel_uint32 window = MOXGetSystemColor(5);
    // A system colour comes back with its lowest and third bytes exchanged: a system value of
    // 0xD4D0C8 would become 0xC8D0D4. The low part of the argument, 5, is the index given to
    // MOXGetSystemColor.
    EXPECT_EQ(MOXToActualColor(0x80000005),
              ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF));
    // The same exchange applies here: 0x10 in the lowest byte ends up in the third, giving
    // 0x100000.
    EXPECT_EQ(MOXToActualColor(0x03000010), 0x100000u);
    EXPECT_EQ(MOXFromActualColor(0xFF123456), 0x123456u);
}

TEST(LayerBands, HeightsFollowTheWidth)
{
    // The rows stand on both sides of the thresholds 40, 80, 160 and 320. From 40 on, the height
    // halves as the width doubles, so width times height is 2560 at each threshold; the height
    // stays at 8 for wider pieces.
    const std::pair<zel_int, zel_int> rows[] = {{1, 128}, {39, 128}, {40, 64},  {79, 64},
                                                {80, 32}, {159, 32}, {160, 16}, {319, 16},
                                                {320, 8}, {4000, 8}};
    for (const auto& [width, height] : rows)
        EXPECT_EQ(MOXGetCompositionBandHeight(width), height) << width;
}

// Writes bands as "top-bottom" joined by blanks, in the order they were returned, so that one
// string comparison checks both the limits and the order. An empty list gives an empty string.
std::string BandText(const std::vector<std::pair<zel_int, zel_int>>& bands)
{
    std::string text;
    for (const auto& [top, bottom] : bands)
        text += (text.empty() ? "" : " ") + std::to_string(top) + "-" + std::to_string(bottom);
    return text;
}

TEST(LayerBands, OrderOfEachMode)
{
    // Passed by reference and kept between calls: mode 3 reads it for the direction and advances
    // it, while modes 1 and 2 leave it alone.
    zel_uint32 counter = 0;
    // A 300-pixel-wide piece of 100 rows: bands of 16.
    const zel_int band = MOXGetCompositionBandHeight(300);
    // Mode 2 takes every other band first, then the ones between. The last band is cut at the end
    // of the piece: 96-100 has 4 rows instead of 16.
    EXPECT_EQ(BandText(MOXGetCompositionBands(2, 0, 100, band, counter)),
              "0-16 32-48 64-80 96-100 16-32 48-64 80-96");
    // Bands are counted from the top of the piece, not from multiples of the band height: 10, 26,
    // 42, with 8 rows left over.
    EXPECT_EQ(BandText(MOXGetCompositionBands(1, 10, 50, band, counter)), "10-26 26-42 42-50");
    EXPECT_EQ(counter, 0u);
    // Bidirectional: bottom up while the counter is even, then top down.
    EXPECT_EQ(BandText(MOXGetCompositionBands(3, 10, 50, band, counter)), "34-50 18-34 10-18");
    // The counter moves once per call, not once per band. The bottom-up call also cut its bands
    // from the bottom, 50 - 16 = 34 and 34 - 16 = 18, so its short band was the top one.
    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(BandText(MOXGetCompositionBands(3, 10, 50, band, counter)), "10-26 26-42 42-50");
    EXPECT_EQ(counter, 2u);
    // A piece lower than one band gives a single band, and still advances the counter.
    EXPECT_EQ(BandText(MOXGetCompositionBands(3, 0, 8, band, counter)), "0-8");
    EXPECT_EQ(counter, 3u);
}

// ----- the fixture

class tCompositionTest : public tFramedLayerTest
{
protected:
    tCompositionTest() : tFramedLayerTest(kWidth, kHeight) {}

    // An opaque primary layer of the frame's size with a pattern.
    tZELNI_BaseLayer* NewPrimary()
    {
        tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
        // Layer size and image size are set separately. The image needs its size before Pattern
        // runs, because Pattern fills whatever width and height the image has.
        p->SetSize(kWidth, kHeight);
        p->SetImageSize(kWidth, kHeight);
        Pattern(p, 1);
        return p;
    }
    // A visible child of the type at rect, with an image of its size.
    tZELNI_BaseLayer* NewChild(tZELNI_BaseLayer* parent, const char* name, zel_int type,
                               const tMOXRect& rect)
    {
        tZELNI_BaseLayer* l = NewLayer(parent, name);
        // The type comes before the image work: it can decide whether HasImage holds, and Pattern
        // reads the display type to choose the form of the pixels.
        l->SetType(type);
        l->SetBounds(rect);
        if (l->HasImage()) {
            l->SetImageSize(rect.GetWidth(), rect.GetHeight());
            // The seed depends on the position, so layers at different places usually get
            // different patterns while a rebuilt tree gets the same ones. {10, 10} gives 10 * 31 +
            // 10 = 320; negative positions wrap around in the unsigned conversion.
            Pattern(l, zel_uint32(rect.left * 31 + rect.top));
        }
        l->SetVisible(true);
        return l;
    }
    // Pixels that differ from place to place: bands of colours, with alpha
    // that makes sense for the layer's type.
    static void Pattern(tZELNI_BaseLayer* l, zel_uint32 seed)
    {
        tMOXBaseBitmap* image = l->GetMainImage();
        // A generator local to the call makes the pattern a function of the seed, the image size
        // and the display type, whatever was drawn before.
        std::mt19937 random(seed);
        const zel_int w = image->GetWidth(), h = image->GetHeight();
        for (zel_int y = 0; y < h; ++y)
            for (zel_int x = 0; x < w; ++x) {
                const zel_uint32 v = random();
                // Opaque layers' images hold alpha too: it shows where they
                // are copied as they are.
                const zel_uint32 a = (x / 5 + y / 7) % 3 == 0 ? 255 : (v >> 24);
                zel_uint32 r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
                // Add-alpha pixels are held premultiplied, so no colour part may exceed the alpha:
                // a red of 200 with alpha 128 is stored as 200 * 128 / 255 = 100.
                if (l->GetDisplayType() == ltAddAlpha) {
                    r = r * a / 255;
                    g = g * a / 255;
                    b = b * a / 255;
                }
                image->SetPixel(x, y, (a << 24) | (r << 16) | (g << 8) | b);
            }
        // SetPixel wrote to the bitmap itself, so the layer has to be told that its whole area
        // needs composing again.
        l->MarkWholeDirty();
    }

    void Compose() { Device->Update(); }

    // The frame and the reference agree everywhere; the first difference
    // otherwise.
    ::testing::AssertionResult FrameMatches(tZELNI_BaseLayer* primary)
    {
        // The comparison takes in the full 32 bits, alpha included, with no tolerance. The
        // reference is worked out from the tree as it stands now, so a change made after Compose
        // and before this call would show up as a difference.
        for (zel_int y = 0; y < kHeight; ++y)
            for (zel_int x = 0; x < kWidth; ++x) {
                const zel_uint32 got = Device->Frame.GetPixel(x, y);
                const zel_uint32 want = MOXReferencePixel(primary, x, y);
                if (got != want) {
                    std::ostringstream s;
                    s << "at (" << x << ", " << y << ") the frame holds 0x" << std::hex << got
                      << ", the reference 0x" << want;
                    return ::testing::AssertionFailure() << s.str();
                }
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(tCompositionTest, ManagerServesTheDevice)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tMOXLayerManager* m = tLayerKit::LastRealManager;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Device->GetManagers().size(), 1u);
    EXPECT_EQ(m->GetRefCount(), 2); // the node's and the device's
    zel_int32 w = 0, h = 0;
    EXPECT_TRUE(m->GetPrimaryLayerSize(w, h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(m->GetPrimaryLayer(), p);
    // A value with nearly all bits set fills the whole pointer width, so storing it in a narrower
    // type would lose bits and fail the next check.
    m->SetDrawDeviceData(~std::uintptr_t(0) - 5);
    EXPECT_EQ(m->GetDrawDeviceData(), ~std::uintptr_t(0) - 5);
    EXPECT_GT(Device->ImageChanges, 0);
    Compose();
    EXPECT_EQ(Device->Starts, 1);
    EXPECT_EQ(Device->Ends, 1);
    // The finished pass has emptied the region, which lets the invalidation below be read back
    // alone.
    EXPECT_EQ(m->GetUpdateRegion().GetCount(), 0);
    EXPECT_TRUE(FrameMatches(p));
    // A window rectangle to paint again, clipped to the primary layer.
    m->RequestInvalidation({-10, -10, 20, 10});
    EXPECT_EQ(RegionText(m->GetUpdateRegion()), "0,0-20,10");
    Release(p);
    // Releasing the primary layer also makes the device drop its manager, so m must not be used
    // from here on.
    EXPECT_TRUE(Device->GetManagers().empty());
}

TEST_F(tCompositionTest, TargetBitmapGrowsToAnEvenWidthAndNeverShrinks)
{
    tMOXLayerManager manager(nullptr);
    tMOXRect t;
    // The caller gets a rectangle moved to the bitmap's origin: {5, 5, 95, 45} is 90 by 40, hence
    // 0,0-90,40.
    EXPECT_NE(manager.GetDrawTargetBitmap({5, 5, 95, 45}, t), nullptr);
    EXPECT_EQ(Text(t), "0,0-90,40");
    EXPECT_EQ(manager.GetTargetBitmap()->GetWidth(), 90);
    manager.GetDrawTargetBitmap({0, 0, 99, 50}, t);
    EXPECT_EQ(Text(t), "0,0-99,50");
    // The bitmap's width is rounded up to an even number, 99 to 100, while the rectangle handed
    // back keeps the 99 asked for.
    EXPECT_EQ(manager.GetTargetBitmap()->GetWidth(), 100);
    EXPECT_EQ(manager.GetTargetBitmap()->GetHeight(), 50);
    manager.GetDrawTargetBitmap({0, 0, 10, 10}, t);
    EXPECT_EQ(Text(t), "0,0-10,10");
    // A smaller request reuses the larger bitmap, so its size says nothing about the area in use;
    // the returned rectangle does.
    EXPECT_EQ(manager.GetTargetBitmap()->GetWidth(), 100);
    EXPECT_EQ(manager.GetTargetBitmap()->GetHeight(), 50);
    EXPECT_EQ(manager.GetTargetLayerType(), ltOpaque);
}

TEST_F(tCompositionTest, UpdateRegionBecomesItsBoundAt301Rectangles)
{
    NewPrimary();
    tMOXLayerManager* m = tLayerKit::LastRealManager;
    // Composing first clears what creating the primary layer left in the region; otherwise the
    // rectangles below would be merged into it and the count would be wrong.
    Compose();
    for (zel_int i = 0; i < 300; ++i) {
        tMOXComplexRect one;
        // Single pixels on a grid of 4, 30 to a row, do not touch and so cannot be joined. The
        // last one, i = 299, lies at (116, 36).
        one.Unite({(i % 30) * 4, (i / 30) * 4, (i % 30) * 4 + 1, (i / 30) * 4 + 1});
        m->AddUpdateRegion(one);
    }
    EXPECT_EQ(m->GetUpdateRegion().GetCount(), 300);
    tMOXComplexRect last;
    last.Unite({125, 90, 126, 91});
    m->AddUpdateRegion(last);
    // The 301st rectangle replaces the list by its bound, from the first pixel at (0, 0) to the
    // end of the last at (126, 91).
    EXPECT_EQ(RegionText(m->GetUpdateRegion()), "0,0-126,91");
}

// ----- named cases

TEST_F(tCompositionTest, CachedLayerUnderAnOpaqueSiblingThatMovesAway)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* cached = NewChild(p, "C", ltOpaque, {10, 10, 70, 60});
    NewChild(cached, "CA", ltAlpha, {5, 5, 30, 30});
    cached->SetCached(true);
    tZELNI_BaseLayer* cover = NewChild(p, "S", ltOpaque, {20, 5, 60, 70});
    Compose();
    EXPECT_TRUE(FrameMatches(p));
    EXPECT_FALSE(cached->GetExclusionRect().IsEmpty()) << "the sibling covers the cached layer";
    // The sibling moves off columns 20 to 60 of the cached layer. Those pixels were left out of
    // the first frame, so a cache still lacking them would show up in the next comparison.
    cover->SetPosition(80, 50);
    Compose();
    EXPECT_TRUE(FrameMatches(p));
}

TEST_F(tCompositionTest, BinderOffTheOriginWithAnOpaqueChildThatHasChildren)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* binder = NewChild(p, "B", ltBinder, {17, 9, 100, 80});
    // Positions are relative to the parent: this layer starts at (17 + 6, 9 + 4) = (23, 13) on the
    // frame and its child at (26, 15). The offsets all differ, so one dropped or added twice moves
    // pixels.
    tZELNI_BaseLayer* opaque = NewChild(binder, "O", ltOpaque, {6, 4, 60, 50});
    NewChild(opaque, "OA", ltAlpha, {3, 2, 40, 30});
    NewChild(binder, "A", ltAlpha, {30, 30, 70, 60});
    // A layer without image passing its single child straight through.
    tZELNI_BaseLayer* plain = NewChild(p, "N", ltOpaque, {70, 50, 120, 90});
    plain->SetHasImage(false);
    tZELNI_BaseLayer* inner = NewChild(plain, "NO", ltOpaque, {4, 3, 40, 30});
    NewChild(inner, "NOA", ltAlpha, {2, 2, 20, 20});
    Compose();
    EXPECT_TRUE(FrameMatches(p));
}

TEST_F(tCompositionTest, AddAlphaLayerShowsOnAnAlphaParent)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* parent = NewChild(p, "A", ltAlpha, {0, 0, 80, 60});
    parent->GetMainImage()->Fill({0, 0, 80, 60}, 0x80204060);
    tZELNI_BaseLayer* add = NewChild(parent, "AA", ltAddAlpha, {10, 10, 50, 40});
    add->GetMainImage()->Fill({0, 0, 40, 30}, 0xC0A06000);
    Compose();
    EXPECT_TRUE(FrameMatches(p));
    // Taken inside both layers. Comparing it with the pixel after hiding proves that the layer
    // contributes something, which agreement with the reference alone would not if both ignored
    // it.
    const zel_uint32 shown = Device->Frame.GetPixel(20, 20);
    add->SetVisible(false);
    Compose();
    EXPECT_NE(Device->Frame.GetPixel(20, 20), shown) << "the premultiplied layer left no trace";
    EXPECT_TRUE(FrameMatches(p));
}

TEST_F(tCompositionTest, OpaqueLayerWithoutImageFillsWithItsNeutralColor)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* fill = NewChild(p, "F", ltOpaque, {10, 10, 30, 30});
    fill->SetHasImage(false);
    fill->SetNeutralColor(0x7F112233);
    tZELNI_BaseLayer* none = NewChild(p, "N", ltAlpha, {40, 10, 60, 30});
    none->SetHasImage(false);
    Compose();
    // The neutral colour arrives with its own alpha, 0x7F, so the opaque fill is a plain copy and
    // not a blend.
    EXPECT_EQ(Device->Frame.GetPixel(15, 15), 0x7F112233u);
    // An alpha layer without image adds nothing, and the primary's own pixel stays. The primary
    // sits at the origin, so the coordinates are the same in both bitmaps.
    EXPECT_EQ(Device->Frame.GetPixel(45, 15), p->GetMainImage()->GetPixel(45, 15));
    EXPECT_TRUE(FrameMatches(p));
}

TEST_F(tCompositionTest, LayerWithoutImageKeepsWhatAnOpaqueChildDrewDirectly)
{
    tZELNI_BaseLayer* p = NewPrimary();
    for (const zel_int type : {ltOpaque, ltAlpha}) {
        tZELNI_BaseLayer* holder = NewChild(p, "H", type, {5, 5, 90, 70});
        holder->SetHasImage(false);
        // Drawn straight into the holder's target: opaque, with a child.
        tZELNI_BaseLayer* opaque = NewChild(holder, "O", ltOpaque, {0, 0, 50, 40});
        NewChild(opaque, "OA", ltAlpha, {5, 5, 20, 20});
        // Then a half-transparent layer over it.
        tZELNI_BaseLayer* over = NewChild(holder, "A", ltAlpha, {20, 10, 70, 60});
        over->SetOpacity(128);
        Compose();
        EXPECT_TRUE(FrameMatches(p)) << "holder of type " << type;
        // The same tree is composed again through the holder's cache, with the whole area marked
        // so that the second pass really redraws it.
        holder->SetCached(true);
        holder->MarkWholeDirty();
        Compose();
        EXPECT_TRUE(FrameMatches(p)) << "cached holder of type " << type;
        // The next round puts its holder at the same place, so this one is hidden first and
        // composed away.
        holder->SetVisible(false);
        Compose();
    }
}

TEST_F(tCompositionTest, LayerWithoutImageShowsItsOpacityWhereOneChildCoversIt)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* holder = NewChild(p, "H", ltAlpha, {10, 10, 110, 80});
    holder->SetHasImage(false);
    holder->SetOpacity(128);
    // One child alone on the left, two overlapping on the right.
    NewChild(holder, "A", ltAlpha, {0, 0, 40, 60})
            ->GetMainImage()
            ->Fill({0, 0, 40, 60}, 0xFF2040C0);
    NewChild(holder, "B", ltAlpha, {50, 0, 90, 60})
            ->GetMainImage()
            ->Fill({0, 0, 40, 60}, 0xFF2040C0);
    NewChild(holder, "C", ltAlpha, {70, 0, 90, 60})
            ->GetMainImage()
            ->Fill({0, 0, 20, 60}, 0x00000000);
    // A plain backdrop is needed for comparing two places: over the pattern, equal blends would
    // still give different pixels.
    p->GetMainImage()->Fill({0, 0, kWidth, kHeight}, 0xFFFFFFFF);
    p->MarkWholeDirty();
    Compose();
    EXPECT_TRUE(FrameMatches(p));
    // The same colour at the same opacity comes out the same on both sides.
    EXPECT_EQ(Device->Frame.GetPixel(20, 20), Device->Frame.GetPixel(90, 20));
    // Rules out that the holder's opacity was ignored on both sides, which would leave the fill
    // colour unchanged and still equal.
    EXPECT_NE(Device->Frame.GetPixel(20, 20), 0xFF2040C0u);
}

TEST_F(tCompositionTest, OnlyOpaqueLayersLeaveCoveredPixelsOut)
{
    // An opaque child under an alpha layer: the alpha layer's blend of even
    // its opaque pixels would carry whatever lay under them, so nothing
    // below the alpha layer is left out.
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* alpha = NewChild(p, "A", ltAlpha, {0, 0, 128, 96});
    alpha->GetMainImage()->Fill({0, 0, 128, 96}, 0xFF336699);
    tZELNI_BaseLayer* opaque = NewChild(alpha, "O", ltOpaque, {10, 10, 100, 80});
    NewChild(opaque, "OA", ltAlpha, {5, 5, 30, 30});
    Compose();
    EXPECT_TRUE(FrameMatches(p));
    EXPECT_TRUE(p->GetExclusionRect().IsEmpty());
    EXPECT_TRUE(alpha->GetExclusionRect().IsEmpty());
    // Under opaque layers only, the primary leaves the covered part out.
    alpha->SetType(ltOpaque);
    alpha->MarkWholeDirty();
    Compose();
    EXPECT_TRUE(FrameMatches(p));
    // This is the rectangle of O, not the full 128 by 96 of its parent. The parent sits at the
    // origin, so O's position is the same in the primary's coordinates.
    EXPECT_EQ(Text(p->GetExclusionRect()), "10,10-100,80");
}

TEST_F(tCompositionTest, PiledCopyOfACachedSubtree)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* src = NewChild(p, "S", ltAlpha, {0, 0, 60, 40});
    tZELNI_BaseLayer* opaque = NewChild(src, "SO", ltOpaque, {10, 5, 40, 30});
    NewChild(opaque, "SOA", ltAlpha, {2, 2, 20, 20});
    NewChild(src, "SA", ltPsNormal + 5, {30, 20, 58, 38});
    src->SetCached(true);
    // An opaque sibling in front covers part of the source.
    NewChild(p, "cover", ltOpaque, {20, 10, 50, 35});
    tZELNI_BaseLayer* dest = NewChild(p, "D", ltAlpha, {64, 40, 124, 80});
    Compose();
    // Source and destination are both 60 by 40, so the loops below check the whole copy. It has to
    // include the pixels under the cover, since it shows the source's subtree and not the frame.
    dest->PiledCopy(0, 0, src, {0, 0, 60, 40});
    for (zel_int y = 0; y < 40; ++y)
        for (zel_int x = 0; x < 60; ++x)
            ASSERT_EQ(dest->GetMainImage()->GetPixel(x, y), MOXReferenceLayerPixel(src, x, y))
                    << x << "," << y;
    Compose();
    EXPECT_TRUE(FrameMatches(p));
    // Bitmaps borrowed during the copy and the compositions must have gone back by now.
    EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 0);
}

TEST_F(tCompositionTest, CompleteImages)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* plain = NewChild(p, "L", ltAlpha, {0, 0, 40, 30});
    // A layer that is not cached has no complete image to offer, so callers have to expect null.
    EXPECT_EQ(plain->BuildWholeCompleteImage(), nullptr);
    // A cached layer without children whose image covers it: the image.
    plain->SetCached(true);
    // The pointers are compared: the layer's own image is handed out without a copy.
    EXPECT_EQ(plain->BuildWholeCompleteImage(), plain->GetMainImage());
    // Covered by an opaque sibling, its complete image still holds every
    // pixel.
    tZELNI_BaseLayer* cached = NewChild(p, "C", ltOpaque, {10, 10, 70, 60});
    NewChild(cached, "CA", ltAlpha, {5, 5, 30, 30});
    cached->SetCached(true);
    NewChild(p, "S", ltOpaque, {0, 0, 128, 96});
    Compose();
    const tMOXBaseBitmap* complete = cached->BuildWholeCompleteImage();
    ASSERT_NE(complete, nullptr);
    for (zel_int y = 0; y < 50; ++y)
        for (zel_int x = 0; x < 60; ++x)
            ASSERT_EQ(complete->GetPixel(x, y), MOXReferenceLayerPixel(cached, x, y))
                    << x << "," << y;
}

TEST_F(tCompositionTest, PaintEventsGoOncePerRequestParentsFirst)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* a = NewChild(p, "A", ltAlpha, {0, 0, 20, 20});
    tZELNI_BaseLayer* b = NewChild(a, "B", ltAlpha, {0, 0, 10, 10});
    std::vector<std::string> painted;
    tLayerKit::OnPaint = [&](tZELNI_BaseLayer* l) { painted.push_back(NameOf(l)); };
    b->SetCallOnPaint(true);
    p->SetCallOnPaint(true);
    Compose();
    Compose();
    // The requests were made child first, yet the parent is painted first. A made no request and
    // is missing. The second Compose adds nothing because the first one cleared the flags.
    EXPECT_EQ(painted, (std::vector<std::string>{"P", "B"}));
    EXPECT_FALSE(p->GetCallOnPaint());
}

TEST_F(tCompositionTest, EveryExitEndsThePassAndReturnsLentBitmaps)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* a = NewChild(p, "A", ltAlpha, {0, 0, 60, 60});
    NewChild(a, "AB", ltAlpha, {10, 10, 40, 40});
    // An onPaint that raises past the event guard.
    tLayerKit::OnPaint = [](tZELNI_BaseLayer*) { throw eZELSilent(); };
    a->SetCallOnPaint(true);
    EXPECT_THROW(Compose(), eZELSilent);
    // Starts and Ends stay equal only if the pass is closed while the exception passes through.
    EXPECT_EQ(Device->Starts, Device->Ends);
    EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 0);
    tLayerKit::OnPaint = nullptr;
    // A device that refuses a piece halfway.
    Device->FailAtPiece = Device->Pieces + 2;
    EXPECT_THROW(Compose(), std::runtime_error);
    EXPECT_EQ(Device->Starts, Device->Ends);
    EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 0);
    // The next composition runs as usual.
    Device->FailAtPiece = 0;
    // Two passes were broken off, so the frame may be partly old; marking the whole primary has it
    // composed anew.
    p->MarkWholeDirty();
    Compose();
    EXPECT_TRUE(FrameMatches(p));
}

// ----- seeded random trees

// Layer types for the random trees, each with a weight by repetition.
constexpr zel_int kTypes[] = {ltOpaque,
                              ltOpaque,
                              ltAlpha,
                              ltAlpha,
                              ltAlpha,
                              ltAddAlpha,
                              ltBinder,
                              ltBinder,
                              ltAdditive,
                              ltSubtractive,
                              ltMultiplicative,
                              ltEffect,
                              ltDodge,
                              ltDarken,
                              ltLighten,
                              ltScreen,
                              13,
                              14,
                              18,
                              19,
                              21,
                              23,
                              28};

// A random tree under a primary layer and random changes of it, the same
// for the same seed.
class tRandomTrees
{
public:
    using tNewChild = std::function<tZELNI_BaseLayer*(tZELNI_BaseLayer*, const char*, zel_int,
                                                      const tMOXRect&)>;
    using tPattern = void (*)(tZELNI_BaseLayer*, zel_uint32);
    tRandomTrees(tNewChild child, tPattern pattern, zel_uint32 seed)
        : Child(std::move(child)), Pattern(pattern), Random(seed)
    {}

    // Gives 0 to n - 1; n must be above zero. The calls share one sequence, so adding, removing or
    // moving a draw changes the rest of the tree for a given seed.
    zel_int Pick(zel_int n) { return zel_int(Random() % zel_uint32(n)); }

    void Build(tZELNI_BaseLayer* primary)
    {
        Layers.push_back(primary);
        const zel_int count = 6 + Pick(8);
        for (zel_int i = 0; i < count; ++i)
            Add();
    }

    void Add()
    {
        // The parent may be the primary or a layer added earlier, which lets trees grow deep as
        // well as wide.
        tZELNI_BaseLayer* parent = Layers[size_t(Pick(zel_int(Layers.size())))];
        const zel_int type = kTypes[Pick(zel_int(std::size(kTypes)))];
        const zel_int pw = std::max<zel_int>(parent->GetWidth(), 8);
        const zel_int ph = std::max<zel_int>(parent->GetHeight(), 8);
        const zel_int w = 4 + Pick(pw), h = 4 + Pick(ph);
        // Positions run from -8 to pw - 1, and sizes from 4 to pw + 3, so children may start
        // before their parent or reach past it and clipping is tested too.
        const zel_int x = Pick(pw + 8) - 8, y = Pick(ph + 8) - 8;
        Names.push_back("L" + std::to_string(Names.size()));
        tZELNI_BaseLayer* l = Child(parent, Names.back().c_str(), type, {x, y, x + w, y + h});
        if (l->HasImage() && Pick(4) == 0) l->SetHasImage(false);
        if (l->HasImage() && Pick(4) == 0) {
            // An image larger than the layer, offset.
            l->SetImageSize(w + 6, h + 4);
            Pattern(l, Random());
            // The image is 6 wider and 4 higher than the layer and is shifted by at most that
            // much, so it still covers the layer: at -6 its right edge falls on w.
            l->SetImagePosition(-Pick(7), -Pick(5));
        }
        if (!l->HasImage()) l->SetNeutralColor(Random());
        Mutate(l, true);
        Layers.push_back(l);
    }

    // One change of a random kind to a layer (not the primary).
    void Mutate(tZELNI_BaseLayer* l, bool fresh)
    {
        // A fresh layer gets one of the first four kinds, opacity, caching, visibility or no
        // change; moves, fills and resizes are kept for later frames.
        switch (Pick(fresh ? 4 : 9)) {
        case 0: l->SetOpacity(std::array{255, 255, 128, 0, 200}[size_t(Pick(5))]); break;
        case 1:
            // A layer without image shows its fill once cached (in the
            // alpha of what it is blended onto): the change is reported.
            if (l->GetDisplayType() != ltBinder) {
                l->SetCached(!l->GetCached());
                l->MarkWholeDirty();
            }
            break;
        // Shown in three cases out of four, so a layer hidden earlier can come back.
        case 2: l->SetVisible(Pick(4) != 0); break;
        case 3: break;
        case 4: l->SetPosition(l->GetLeft() + Pick(21) - 10, l->GetTop() + Pick(21) - 10); break;
        case 5:
            if (l->HasImage()) {
                // The start lies inside the image, so the rectangle overlaps it by at least one
                // pixel, though it may run past the right or bottom edge.
                const zel_int x = Pick(l->GetImageWidth()), y = Pick(l->GetImageHeight());
                l->FillRect({x, y, x + 1 + Pick(20), y + 1 + Pick(20)}, Random());
            }
            break;
        case 6: l->BringToFront(); break;
        case 7:
            l->SetSize(std::max<zel_int>(1, l->GetWidth() + Pick(9) - 4), l->GetHeight());
            break;
        default: l->MarkWholeDirty(); break;
        }
    }

    void Step()
    {
        const zel_int changes = 1 + Pick(3);
        // Index 0 is the primary and is left out by the 1 +. Build adds at least six layers, so
        // Pick does not get zero. One layer may be changed twice in a step.
        for (zel_int i = 0; i < changes; ++i)
            Mutate(Layers[size_t(1 + Pick(zel_int(Layers.size()) - 1))], false);
    }

    tNewChild Child;
    tPattern Pattern;
    std::mt19937 Random;
    // The primary comes first and parents stand before their children; releasing in reverse order
    // relies on this.
    std::vector<tZELNI_BaseLayer*> Layers;
    std::vector<std::string> Names;
};

class tRandomComposition : public tCompositionTest
{};

TEST_F(tRandomComposition, EveryFrameEqualsTheReference)
{
    struct tConfig
    {
        zel_int Split;
        zel_int Threads;
    };
    // Split modes 0 to 3, with one thread and then with four. Neither setting may change a pixel,
    // so all eight share one set of reference frames.
    const tConfig configs[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};
    constexpr zel_int kFrames = 5;
    for (const zel_uint32 seed : {11u, 29u, 47u, 71u, 97u, 113u}) {
        // The reference frames of the seed, worked out in the first
        // configuration; every configuration builds the same trees.
        std::vector<std::vector<zel_uint32>> reference;
        for (const tConfig& config : configs) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", split " +
                         std::to_string(config.Split) + ", threads " +
                         std::to_string(config.Threads));
            MOXGetSubsystemSettings().LayerSplitMode = config.Split;
            MOXSetDrawThreadNum(config.Threads);
            tZELNI_BaseLayer* p = NewPrimary();
            tRandomTrees trees(
                    [this](tZELNI_BaseLayer* parent, const char* name, zel_int type,
                           const tMOXRect& rect) { return NewChild(parent, name, type, rect); },
                    Pattern, seed);
            trees.Build(p);
            for (zel_int frame = 0; frame < kFrames; ++frame) {
                // Frame 0 shows the tree as built. The later ones compose after a few changes, so
                // they also test that the changes were reported to the update region.
                if (frame > 0) trees.Step();
                Compose();
                // True only during the first configuration; the later ones find the five frames
                // already stored.
                if (reference.size() <= size_t(frame)) {
                    std::vector<zel_uint32> pixels;
                    for (zel_int y = 0; y < kHeight; ++y)
                        for (zel_int x = 0; x < kWidth; ++x)
                            pixels.push_back(MOXReferencePixel(p, x, y));
                    reference.push_back(std::move(pixels));
                }
                for (zel_int i = 0; i < kWidth * kHeight; ++i) {
                    // The reference was stored row by row, so index 300 is x = 300 % 128 = 44 and
                    // y = 300 / 128 = 2.
                    const zel_uint32 got = Device->Frame.GetPixel(i % kWidth, i / kWidth);
                    ASSERT_EQ(got, reference[size_t(frame)][size_t(i)])
                            << "frame " << frame << " at (" << i % kWidth << ", " << i / kWidth
                            << ")";
                }
            }
            // Children are released before their parents and the primary last, leaving the device
            // free for the next configuration's tree.
            for (auto it = trees.Layers.rbegin(); it != trees.Layers.rend(); ++it)
                Release(*it);
            EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 0);
            EXPECT_EQ(Device->Starts, Device->Ends);
        }
    }
}

} // namespace
} // namespace MOXTest
