// Layer images (offsets, sizes, loading, sharing, pixels, the clip, the
// cache bitmap, the temporary bitmaps) and the marking of changed areas.

#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/MOXLayerTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

// The layer's size and image offset and size, as "w x h @ left,top image w x h".
std::string Geometry(tZELNI_BaseLayer* layer)
{
    std::ostringstream out;
    out << layer->GetWidth() << "x" << layer->GetHeight() << " @" << layer->GetImageLeft() << ","
        << layer->GetImageTop() << " image " << layer->GetImageWidth() << "x"
        << layer->GetImageHeight();
    return out.str();
}

// Column 0 is black and the other columns take rgb, so a test that wants the given colour has to
// read at x of 1 or more, as the reads at (5,5) and (3,3) do.
std::string BMP(int width, int height, uint32_t rgb)
{
    tBMPSpec spec;
    spec.Width = width;
    spec.Height = height;
    spec.Pixel = [rgb](int x, int) { return x == 0 ? 0x000000u : rgb; };
    return MakeBMP(spec);
}

// Each pixel holds (x + y) & 7 as a palette index, so the expected province at a point can be
// worked out by hand. The palette is all zero because the tests compare the indices, not the
// colours behind them.
std::string ProvinceBMP(int width, int height)
{
    tBMPSpec spec;
    spec.Width = width;
    spec.Height = height;
    spec.BitCount = 8;
    spec.Palette = std::vector<uint32_t>(256, 0);
    spec.Pixel = [](int x, int y) { return uint32_t(x + y) & 7; };
    return MakeBMP(spec);
}

using tLayerImageTest = tLayerTest;

// A table test: each row runs one action on a 100x100 layer and checks the error, the geometry and
// the clip. The rule is that the image must cover the layer, so an offset has to lie between layer
// size minus image size and 0. Resizing adjusts the other side to keep that rule, while a bad
// offset or an empty size is refused.
TEST_F(tLayerImageTest, ImageOffsetsAndSizesKeepTheLayerCovered)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(300, 300);
    struct tRow
    {
        const char* What;
        std::function<void(tZELNI_BaseLayer*)> Action;
        const char* Geometry;
        std::string Error;
    };
    // The first row fails because a 100 wide image at -10 would end at column 90 of a 100 wide
    // layer. Shrinking the image to 50 shrinks the layer with it, and the 120x80 image cuts only
    // the height, as 120 still covers the width.
    const tRow rows[] = {
            {"offset -10, image as wide", [](auto* l) { l->SetImageLeft(-10); },
             "100x100 @0,0 image 100x100", Message(MOXInvalidImagePosition)},
            {"offset -10, image 10 wider",
             [](auto* l) {
                 // The image has to grow before the offset moves. 110 columns starting at -10 end
                 // exactly at 100, the layer's right edge, so this is the furthest offset allowed.
                 l->SetImageWidth(110);
                 l->SetImageLeft(-10);
             },
             "100x100 @-10,0 image 110x100", ""},
            {"offset -11, image 10 wider",
             [](auto* l) {
                 // One column too far: -11 + 110 = 99 leaves column 99 bare. The resize before it
                 // has already taken effect, so the expected geometry shows the 110 wide image
                 // with the old offset.
                 l->SetImageWidth(110);
                 l->SetImageLeft(-11);
             },
             "100x100 @0,0 image 110x100", Message(MOXInvalidImagePosition)},
            {"positive offset", [](auto* l) { l->SetImagePosition(0, 1); },
             "100x100 @0,0 image 100x100", Message(MOXInvalidImagePosition)},
            {"image narrower", [](auto* l) { l->SetImageWidth(50); }, "50x100 @0,0 image 50x100",
             ""},
            {"image wider", [](auto* l) { l->SetImageWidth(200); }, "100x100 @0,0 image 200x100",
             ""},
            {"image size", [](auto* l) { l->SetImageSize(120, 80); }, "100x80 @0,0 image 120x80",
             ""},
            {"image width 0", [](auto* l) { l->SetImageWidth(0); }, "100x100 @0,0 image 100x100",
             Message(MOXCannotCreateEmptyLayerImage)},
            {"image size negative", [](auto* l) { l->SetImageSize(-5, 50); },
             "100x100 @0,0 image 100x100", Message(MOXCannotCreateEmptyLayerImage)},
            {"layer wider than its image",
             [](auto* l) {
                 // At -50 the 150 wide image ends at 100, just enough for the old width. A width
                 // of 120 needs an offset of at least 120 - 150 = -30, so the layer pulls the
                 // offset there instead of failing.
                 l->SetImageWidth(150);
                 l->SetImageLeft(-50);
                 l->SetWidth(120);
             },
             "120x100 @-30,0 image 150x100", ""},
    };
    for (const tRow& row : rows) {
        // A new layer for each row, so that no row starts from the geometry the row before it
        // left.
        tZELNI_BaseLayer* l = NewLayer(p);
        l->SetSize(100, 100);
        // The colour is set before the action because the columns added by a growing image are
        // filled at that moment. Its top byte is 0, which is why the pixel read below is 0x123456
        // without any mask bits.
        l->SetNeutralColor(0x123456);
        EXPECT_EQ(ErrorOf([&] { row.Action(l); }), row.Error) << row.What;
        EXPECT_EQ(Geometry(l), row.Geometry) << row.What;
        // The clip follows the image and not the layer: with a 200x100 image under a 100x100 layer
        // it is 0,0-200,100.
        EXPECT_EQ(Text(l->GetClipRect()), Text({0, 0, l->GetImageWidth(), l->GetImageHeight()}))
                << row.What;
        if (l->GetImageWidth() > 100) {
            EXPECT_EQ(l->GetMainPixel(l->GetImageWidth() - 1, 0), 0x123456u)
                    << row.What << ": new columns take the neutral colour";
        }
    }
}

// Covers how a loaded picture resizes the layer, that a failed load changes nothing, and that a
// province image is picked up from a companion file whose name ends in _p. A companion smaller
// than the picture is repeated across it, and one that is too wide is an error.
TEST_F(tLayerImageTest, LoadingFitsTheLayerAndAFailureKeepsIt)
{
    Put(u"./game/pic.bmp", BMP(64, 48, 0x102030));
    Put(u"./game/small.bmp", BMP(36, 26, 0x405060));
    // The text starts with the two letters of a bitmap signature but has no valid header behind
    // them, so the loader has to fail while it reads the file.
    Put(u"./game/bad.bmp", "BM not a bitmap");
    Put(u"./game/prov.bmp", BMP(20, 10, 0x708090));
    Put(u"./game/prov_p.bmp", ProvinceBMP(10, 10));
    Put(u"./game/mis.bmp", BMP(20, 10, 0x708090));
    // The companion is 30 wide for a picture of 20. The main picture itself is good, so this
    // failure comes only from the province part.
    Put(u"./game/mis_p.bmp", ProvinceBMP(30, 10));
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(300, 300);

    tZELNI_BaseLayer* big = NewLayer(p);
    big->SetSize(80, 60);
    iZELDispatch2* meta = big->LoadImages(u"mem://./game/pic.bmp", clNone);
    EXPECT_EQ(meta, nullptr);
    EXPECT_EQ(Geometry(big), "64x48 @0,0 image 64x48") << "a smaller image shrinks the layer";
    // The file's colour 0x102030 comes back with 0xFF in the mask byte.
    EXPECT_EQ(big->GetMainPixel(5, 5), 0xFF102030u);

    tZELNI_BaseLayer* small = NewLayer(p);
    small->SetSize(32, 24);
    // The size goes first because it makes room for the offset: 40x30 over a 32x24 layer leaves 8
    // columns and 6 rows, so -8,-6 is the limit.
    small->SetImageSize(40, 30);
    small->SetImagePosition(-8, -6);
    (void)small->LoadImages(u"mem://./game/pic.bmp", clNone);
    EXPECT_EQ(Geometry(small), "32x24 @-8,-6 image 64x48") << "a larger image keeps the layer";
    (void)small->LoadImages(u"mem://./game/small.bmp", clNone);
    // A 36x26 image leaves 32 - 36 = -4 and 24 - 26 = -2 as the lowest offsets, so -8,-6 is raised
    // to those values and not reset to 0.
    EXPECT_EQ(Geometry(small), "32x24 @-4,-2 image 36x26") << "the offset moves just enough";

    // A damaged file, and a province companion of the wrong size, leave the
    // picture, the size and the offsets as they were.
    for (const char16_t* name : {u"mem://./game/bad.bmp", u"mem://./game/mis.bmp"}) {
        const std::string before = Geometry(small);
        // The address of the bitmap is compared, not its contents. A load that put in a new main
        // bitmap before it found the province unusable would show up here even if the sizes
        // matched.
        const tMOXBitmap* pixels = &small->GetMainImage()->GetBitmap();
        const std::string error = ErrorOf([&] { (void)small->LoadImages(name, clNone); });
        EXPECT_FALSE(error.empty()) << U8(tZELString(name));
        EXPECT_EQ(Geometry(small), before) << U8(tZELString(name));
        EXPECT_EQ(&small->GetMainImage()->GetBitmap(), pixels) << U8(tZELString(name));
        EXPECT_EQ(small->GetProvinceImage(), nullptr);
    }
    // The message names the companion file, which the caller did not pass in.
    EXPECT_EQ(ErrorOf([&] { (void)small->LoadImages(u"mem://./game/mis.bmp", clNone); }),
              U8(MOXFormatMessage(MOXProvinceSizeMismatch, u"mem://./game/mis_p.bmp")));

    tZELNI_BaseLayer* withProvince = NewLayer(p);
    (void)withProvince->LoadImages(u"mem://./game/prov.bmp", clNone);
    // An ASSERT, since the next line goes through the pointer.
    ASSERT_NE(withProvince->GetProvinceImage(), nullptr);
    EXPECT_EQ(withProvince->GetProvinceImage()->GetWidth(), 20) << "tiled to the main size";
    // The companion is 10 wide, so column 13 repeats column 3, and (3 + 2) & 7 gives 5.
    EXPECT_EQ(withProvince->GetProvincePixel(13, 2), 5u);
    // Column 20 is the first one past the right edge. Province reads there answer 0 and do not
    // raise.
    EXPECT_EQ(withProvince->GetProvincePixel(20, 2), 0u);

    // Saving writes what loading reads.
    withProvince->SaveLayerImage(u"mem://./game/saved.bmp", u"bmp24");
    tZELNI_BaseLayer* reloaded = NewLayer(p);
    (void)reloaded->LoadImages(u"mem://./game/saved.bmp", clNone);
    EXPECT_EQ(reloaded->GetMainPixel(3, 3), withProvince->GetMainPixel(3, 3));
}

// Follows one layer through shared images, a copy from a bitmap, a type conversion and a private
// bitmap. The steps build on each other, since b keeps the 40x32 size it takes from a.
TEST_F(tLayerImageTest, SharingAndConversions)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(100, 100);
    tZELNI_BaseLayer* a = NewLayer(p);
    a->SetSize(40, 30);
    a->SetProvincePixel(1, 1, 9);
    tZELNI_BaseLayer* b = NewLayer(p);
    b->SetSize(60, 60);
    b->AssignImages(a);
    // Equal addresses show that the bitmap itself is shared and has not been copied.
    EXPECT_EQ(&b->GetMainImage()->GetBitmap(), &a->GetMainImage()->GetBitmap());
    EXPECT_EQ(b->GetProvincePixel(1, 1), 9u);
    EXPECT_EQ(Geometry(b), "40x32 @0,0 image 40x32") << "a's image grew to its width only";

    tMOXBaseBitmap frame(40, 32, 32);
    frame.Fill({0, 0, 40, 32}, 0xFF00FF00);
    b->CopyImageFromBitmap(frame);
    EXPECT_EQ(b->GetMainPixel(0, 0), 0xFF00FF00u);
    // One column too wide for b's 40x32 image. The copy needs the same size and does not scale or
    // cut.
    tMOXBaseBitmap wrong(41, 32, 32);
    EXPECT_EQ(ErrorOf([&] { b->CopyImageFromBitmap(wrong); }),
              U8(MOXFormatMessage(MOXInternalError, u"core/visual/LayerIntf", u"2140")));
    EXPECT_EQ(ErrorOf([&] { b->ConvertType(dfOpaque); }),
              Message(MOXCannotConvertLayerTypeUsingGivenDirection));
    // The conversion multiplies the colour by the mask: 0x80 * 0x80 / 256 is 0x40 for each
    // channel, and the mask byte stays 0x80. The type has to be set first, as it decides what is
    // converted into what.
    b->SetType(ltAddAlpha);
    b->SetMainPixel(0, 0, 0x808080);
    b->SetMaskPixel(0, 0, 0x80);
    b->ConvertType(dfAlpha);
    EXPECT_EQ(b->GetMainPixel(0, 0), 0x80404040u);
    b->IndependMainImage(false);
    // A count of 1 means that no other image holds this bitmap any longer, so writes to b cannot
    // reach a.
    EXPECT_EQ(b->GetMainImage()->GetBitmap().GetRefCount(), 1);
}

// Reads cover the whole image, while writes are cut to the clip and report only what they changed.
// The change to ltBinder comes last because that type has no image to read or draw on.
TEST_F(tLayerImageTest, PixelsReadWholeWordsAndWritesStayInsideTheClip)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(100, 100);
    // The colour and the mask are written by separate calls, yet the read returns both in one
    // word, with the mask in the top byte.
    p->SetMainPixel(1, 1, 0x123456);
    p->SetMaskPixel(1, 1, 0xFF);
    EXPECT_EQ(p->GetMainPixel(1, 1), 0xFF123456u) << "the whole 32-bit pixel";
    EXPECT_EQ(p->GetMaskPixel(1, 1), 0xFFu);
    // A value with the top bit set is looked up through MOXToActualColor before it is stored. The
    // comparison drops the top byte, which holds the pixel's mask.
    p->SetMainPixel(2, 2, 0x80000005);
    EXPECT_EQ(p->GetMainPixel(2, 2) & 0xFFFFFF, MOXToActualColor(0x80000005));
    EXPECT_EQ(ErrorOf([&] { (void)p->GetMainPixel(100, 0); }), Message(MOXOutOfRectangle));
    EXPECT_EQ(p->GetProvincePixel(-1, 0), 0u);

    // The clip is the asked rectangle cut to the 100x100 image: -10 + 50 ends at 40, and 90 + 50
    // is cut to 100. A negative width gives an empty clip at the left edge, 20 to 20, and not a
    // mirrored one.
    const struct
    {
        zel_int Left, Top, Width, Height;
        const char* Clip;
    } clips[] = {
            {-10, -10, 50, 50, "0,0-40,40"},
            {20, 20, -5, 10, "20,20-20,30"},
            {90, 95, 50, 50, "90,95-100,100"},
    };
    for (const auto& c : clips) {
        p->SetClip(c.Left, c.Top, c.Width, c.Height);
        EXPECT_EQ(Text(p->GetClipRect()), c.Clip);
    }
    // From here (5,5) lies outside the clip and (1,0) inside. The manager's records are cleared
    // next so that only the writes below are counted.
    p->SetClip(0, 0, 2, 2);
    Manager().Updates.Clear();
    Manager().UpdateCalls = 0;
    const zel_uint32 before = p->GetMainPixel(5, 5);
    p->SetMainPixel(5, 5, 0xABCDEF);
    p->SetMaskPixel(5, 5, 0);
    p->SetProvincePixel(5, 5, 1);
    EXPECT_EQ(p->GetMainPixel(5, 5), before);
    EXPECT_EQ(p->GetProvincePixel(5, 5), 0u);
    EXPECT_NE(p->GetProvinceImage(), nullptr) << "the province image is made first";
    EXPECT_EQ(Manager().UpdateCalls, 0);
    p->SetMainPixel(1, 0, 0xABCDEF);
    EXPECT_EQ(RegionText(Manager().Updates), "1,0-2,1");

    EXPECT_NE(p->GetMainImageBuffer(), nullptr);
    // The pitch is negative because the rows are stored bottom up: the next row down lies at a
    // lower address.
    EXPECT_LT(p->GetMainImageBufferPitch(), 0);
    p->SetType(ltBinder);
    EXPECT_EQ(p->GetMainImageBuffer(), nullptr);
    EXPECT_EQ(p->GetMainImageBufferPitch(), 0);
    EXPECT_EQ(ErrorOf([&] { p->SetClip(0, 0, 1, 1); }), Message(MOXNotDrawableLayerType));
}

// A cache bitmap has users: the cached flag is one and each request is another. Losing the last
// user normally leaves the bitmap for a later compaction, while LayerFreeCacheAtOnce frees it
// right away.
TEST_F(tLayerImageTest, CacheBitmapLivesUntilCompactionOrAtOnceWhenMemoryIsLow)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    tZELNI_BaseLayer* a = NewLayer(p);
    a->SetCached(true);
    ASSERT_NE(a->GetCacheBitmap(), nullptr);
    EXPECT_TRUE(a->IsCompactHookRegistered());
    // A new cache holds no picture yet, so the whole 32x32 layer starts out dirty.
    EXPECT_EQ(RegionText(a->GetCacheDirtyRegion()), "0,0-32,32");
    a->SetCached(false);
    // The idle level is too mild to free an unused cache; the deactivate level below does it.
    MOXDeliverCompactEvent(MOX_COMPACT_IDLE);
    EXPECT_NE(a->GetCacheBitmap(), nullptr);
    MOXDeliverCompactEvent(MOX_COMPACT_DEACTIVATE);
    EXPECT_EQ(a->GetCacheBitmap(), nullptr);

    MOXGetSubsystemSettings().LayerFreeCacheAtOnce = true;
    a->SetCached(true);
    // The cache now has two users, the flag and this request. Clearing the flag takes one away,
    // and the release takes the last.
    a->AddCacheRequest();
    a->SetCached(false);
    EXPECT_NE(a->GetCacheBitmap(), nullptr) << "one request is left";
    a->ReleaseCacheRequest();
    EXPECT_EQ(a->GetCacheBitmap(), nullptr);
}

TEST_F(tLayerImageTest, TemporaryBitmapsComeBackOnEveryPath)
{
    {
        // Two lenders alive at once must get different bitmaps. The width may be larger than
        // asked, 34 for 33 here, so a borrower must not take the bitmap's width for its own.
        tMOXTempBitmapLender first(33, 10);
        tMOXTempBitmapLender second(20, 40);
        EXPECT_EQ(first.Get().GetWidth(), 34);
        EXPECT_EQ(first.Get().GetHeight(), 10);
        EXPECT_EQ(second.Get().GetWidth(), 20);
        EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 2);
    }
    {
        // The holder lives while the lent bitmaps and the pool do.
        tMOXTempBitmapHolderRef keep;
        {
            tMOXTempBitmapLender first(33, 10);
            tMOXTempBitmapLender second(20, 40);
        }
        EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 0);
        {
            // The pool holds bitmaps made for 33x10 and 20x40. Neither is large enough for 40x40,
            // so the one handed out again has to grow in at least one direction.
            tMOXTempBitmapLender again(40, 40);
            EXPECT_EQ(&again.Get(), tMOXTempBitmapHolder::GetPoolBitmap(0));
            EXPECT_EQ(again.Get().GetWidth(), 40);
            EXPECT_EQ(again.Get().GetHeight(), 40);
        }
        EXPECT_ANY_THROW({
            tMOXTempBitmapLender lent(8, 8);
            MOXThrowExceptionMessage(MOXInvalidParam);
        });
        // The lender gives its bitmap back in its destructor, so the count is 0 again after the
        // exception has unwound the block.
        EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 0);
        {
            // This takes one of the two pooled bitmaps, so the compaction finds one free to drop
            // and one it must leave alone.
            tMOXTempBitmapLender lent(8, 8);
            MOXDeliverCompactEvent(MOX_COMPACT_DEACTIVATE);
            EXPECT_EQ(tMOXTempBitmapHolder::GetPoolCount(), 1) << "only the lent bitmap stays";
        }
    }
    EXPECT_FALSE(tMOXTempBitmapHolder::Exists());

    // A borrower of the initial bitmap keeps the holder after the last layer.
    std::unique_ptr<tMOXInitialBitmapBorrow> borrow;
    {
        tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
        // The borrow is declared outside the block so that it outlives p, the last layer. The
        // pixel read afterwards is the bottom right one of the 32x32 initial bitmap.
        borrow = std::make_unique<tMOXInitialBitmapBorrow>();
        Release(p);
    }
    EXPECT_EQ(borrow->Get().GetPixel(31, 31), 0x00FFFFFFu);
    borrow.reset();
}

// ----- update marking

TEST_F(tLayerImageTest, ReportsReachTheManagerOnlyOverVisibleLayers)
{
    // The tree is P, then G at 10,10, M at 5,5 and L at 1,2. A point in L therefore moves by 6,7
    // to reach G's cache and by 16,17 to reach the window. M starts hidden.
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(200, 200);
    tZELNI_BaseLayer* g = NewLayer(p, "G");
    g->SetBounds({10, 10, 110, 110});
    g->SetVisible(true);
    g->SetCached(true);
    tZELNI_BaseLayer* parent = NewLayer(g, "M");
    parent->SetBounds({5, 5, 85, 85});
    tZELNI_BaseLayer* leaf = NewLayer(parent, "L");
    leaf->SetBounds({1, 2, 21, 22});
    // Run after the visibility has been set, since that change makes reports of its own that would
    // mix with the one under test.
    auto reset = [&] {
        Manager().Updates.Clear();
        Manager().UpdateCalls = 0;
        g->GetCacheDirtyRegion().Clear();
    };

    // A hidden parent: the visible grandparent's cache learns, the window not.
    leaf->SetVisible(true);
    reset();
    leaf->MarkRectDirty({0, 0, 4, 4});
    EXPECT_EQ(Manager().UpdateCalls, 0);
    EXPECT_EQ(RegionText(g->GetCacheDirtyRegion()), "6,7-10,11");

    // A hidden layer: nobody learns.
    leaf->SetVisible(false);
    reset();
    leaf->MarkRectDirty({0, 0, 4, 4});
    EXPECT_EQ(Manager().UpdateCalls, 0);
    EXPECT_EQ(RegionText(g->GetCacheDirtyRegion()), "");

    // All visible: both; a transient report only the window.
    leaf->SetVisible(true);
    parent->SetVisible(true);
    reset();
    // The area is first cut to the layer, so -5,-5-4,4 becomes 0,0-4,4. It is then moved by 16,17
    // for the window and by 6,7 for the cache.
    leaf->MarkAreaDirty({-5, -5, 4, 4});
    EXPECT_EQ(RegionText(Manager().Updates), "16,17-20,21");
    EXPECT_EQ(RegionText(g->GetCacheDirtyRegion()), "6,7-10,11");
    reset();
    // The 20x20 leaf gives 16,17-36,37 in the window. With true, the cache keeps its content and
    // is not marked.
    leaf->MarkWholeDirty(true);
    EXPECT_EQ(RegionText(Manager().Updates), "16,17-36,37");
    EXPECT_EQ(RegionText(g->GetCacheDirtyRegion()), "");

    // Moving a hidden layer asks for nothing; moving a shown one for both
    // places.
    parent->SetVisible(false);
    reset();
    parent->SetLeft(6);
    EXPECT_EQ(Manager().UpdateCalls, 0);
    EXPECT_EQ(RegionText(g->GetCacheDirtyRegion()), "");
    // M now lies at 6,5, so L moves from 7,7-27,27 to 8,7-28,27 in G's space. The bound of both
    // places is 7,7-28,27, and G's cache learns of it although M is hidden.
    leaf->SetLeft(2);
    EXPECT_EQ(Text(g->GetCacheDirtyRegion().GetBound()), "7,7-28,27");
}

TEST_F(tLayerImageTest, ACacheRegionOfMoreThanSixtyRectanglesBecomesItsBound)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(200, 200);
    p->SetCached(true);
    p->GetCacheDirtyRegion().Clear();
    Manager().Updates.Clear();
    // Single pixels on a slanted line that never touch, so the region cannot join them and really
    // holds 60 rectangles. The last one is 177,118-178,119.
    for (zel_int i = 0; i < 60; ++i)
        p->MarkRectDirty({3 * i, 2 * i, 3 * i + 1, 2 * i + 1});
    EXPECT_EQ(p->GetCacheDirtyRegion().GetCount(), 60);
    // The 61st rectangle goes over the limit. The bound takes its right edge 191 from this one and
    // its bottom 119 from the last of the loop.
    p->MarkRectDirty({190, 0, 191, 1});
    EXPECT_EQ(RegionText(p->GetCacheDirtyRegion()), "0,0-191,119");
    EXPECT_EQ(Manager().Updates.GetCount(), 61) << "the manager keeps its own limit";
}

TEST_F(tLayerImageTest, ReorderingUpdatesWhereSiblingsOverlap)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(200, 200);
    tZELNI_BaseLayer* a = NewLayer(p, "A");
    tZELNI_BaseLayer* b = NewLayer(p, "B");
    tZELNI_BaseLayer* c = NewLayer(p, "C");
    a->SetBounds({0, 0, 50, 50});
    b->SetBounds({40, 40, 90, 90});
    c->SetBounds({100, 100, 150, 150});
    // Placing the layers has reported areas already, and only the reordering should count.
    Manager().Updates.Clear();
    a->BringToFront();
    // A passes B and C on its way to the front. It shares only 40,40-50,50 with B and nothing with
    // C, so no more than that corner is drawn again.
    EXPECT_EQ(RegionText(Manager().Updates), "40,40-50,50");
    EXPECT_EQ(ChildNames(p), "B C A");
}

} // namespace
} // namespace MOXTest
