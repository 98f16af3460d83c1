// The image cache: its limits, eviction by recency on nominal sizes, what a
// hit shares, compaction, and System.touchImages with its log line, on an
// injected clock.

#include "core/visual/MOXGraphicCache.h"
#include "core/base/MOXCompactHook.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELDispatchIntf.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELVariant.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/MOXImageTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace MOX;
using namespace MOXTest;

namespace {

// These tests check the image cache behind MOXLoadGraphic: what its limit allows, which entry
// leaves first, what a hit hands out and how images are loaded ahead by touching. Images are put
// into an in-memory storage, as bitmaps or in a small .xyz format whose handler is registered for
// each test, and loaded by name. Results are read from the cache's count and byte total, from the
// number of storage opens and from captured log lines. Time comes from an injected clock that
// starts at 0, so elapsed times and timeouts are exact.
class tCacheTest : public tImageTest
{
protected:
    void SetUp() override
    {
        tImageTest::SetUp();
        MOXRegisterGraphicHandler(u".xyz", LoadXY, nullptr);
        TestNow = 0;
        Clock.emplace(tMOXClockOverrides{[] { return TestNow; }, {}});
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the clock and the handler go before the base
        // fixture does.
        Clock.reset();
        MOXUnregisterGraphicHandler(u".xyz", LoadXY, nullptr);
        tImageTest::TearDown();
    }

    // An 8-bit file whose 32-bit image takes 614,400 bytes (600 KiB).
    static void PutLarge(std::u16string_view name)
    {
        // The cache counts the decoded image, 384 x 400 x 4 = 614,400 bytes, and not the smaller
        // 8-bit file.
        tBMPSpec spec;
        spec.Width = 384;
        spec.Height = 400;
        spec.BitCount = 8;
        spec.Palette = {0};
        spec.ClrUsed = 1;
        Put(u"./game/" + std::u16string(name), MakeBMP(spec));
    }
    static void LoadGraphic(tMOXBaseBitmap& bitmap, std::u16string_view name)
    {
        MOXLoadGraphic(&bitmap, Z(u"mem://./game/" + std::u16string(name)), clNone, 0, 0, glmNormal,
                       nullptr, nullptr);
    }
    static bool Cached(std::u16string_view name)
    {
        // Apart from the name the key keeps its defaults, so it finds what LoadGraphic stored with
        // no colour key, no desired size and the normal mode.
        tMOXGraphicsSearchData key;
        key.Name = Z(u"mem://./game/" + std::u16string(name));
        return MOXFindGraphicCache(key) != nullptr;
    }

    std::optional<tMOXOverrideScope<tMOXClockOverrides>> Clock;
};

TEST_F(tCacheTest, LimitsAgainstTheMaximum)
{
    // Each pair is the limit set and the limit read back: whatever exceeds 64 MiB comes back as 64
    // MiB, smaller values unchanged.
    const std::pair<zel_uint32, zel_uint32> rows[] = {
            {0xffffffff, 64 * 1048576}, {100 * 1048576, 64 * 1048576}, {1000, 1000}, {0, 0}};
    for (const auto& [set, read] : rows) {
        MOXSetGraphicCacheLimit(set);
        EXPECT_EQ(MOXGetGraphicCacheLimit(), read) << set;
    }
    // Off until a limit is set; 0 empties it.
    Put(u"./game/a.xyz", MakeXY(1, 1, {0}));
    tMOXBaseBitmap bitmap(1, 1, 32);
    // The last row left the limit at 0, so this load decodes the image without keeping it.
    LoadGraphic(bitmap, u"a.xyz");
    EXPECT_EQ(MOXGetGraphicCacheCount(), 0u);
    MOXSetGraphicCacheLimit(1000);
    LoadGraphic(bitmap, u"a.xyz");
    EXPECT_EQ(MOXGetGraphicCacheCount(), 1u);
    // One pixel at 32 bits.
    EXPECT_EQ(MOXGetGraphicCacheBytes(), 4u);
    MOXSetGraphicCacheLimit(0);
    EXPECT_EQ(MOXGetGraphicCacheCount(), 0u);
    EXPECT_EQ(MOXGetGraphicCacheBytes(), 0u);
}

TEST_F(tCacheTest, LeastRecentlyUsedGoesWhenTheNextArrives)
{
    for (const char16_t* name : {u"1.bmp", u"2.bmp", u"3.bmp"})
        PutLarge(name);
    // 1 MiB has room for one of these images but not for two.
    MOXSetGraphicCacheLimit(1048576);
    tMOXBaseBitmap bitmap(1, 1, 32);
    LoadGraphic(bitmap, u"1.bmp");
    LoadGraphic(bitmap, u"2.bmp");
    // Over the limit by the newest entry until the next insertion.
    EXPECT_EQ(MOXGetGraphicCacheBytes(), 2u * 614400);
    // Trimming happens before the new entry goes in: 1,228,800 bytes exceed the limit, so the
    // oldest is dropped to 614,400, and the third image brings the total back to two.
    LoadGraphic(bitmap, u"3.bmp");
    EXPECT_EQ(MOXGetGraphicCacheBytes(), 2u * 614400);
    EXPECT_FALSE(Cached(u"1.bmp"));
    EXPECT_TRUE(Cached(u"2.bmp"));
    EXPECT_TRUE(Cached(u"3.bmp"));
}

TEST_F(tCacheTest, HitSharesPixelsProvinceAndMeta)
{
    Put(u"./game/pic.xyz", MakeXY(2, 1, {5, 6}));
    tBMPSpec province;
    province.Width = 2;
    Put(u"./game/pic_p.bmp", MakeBMP(province));
    MOXSetGraphicCacheLimit(1 << 20);

    tMOXBaseBitmap first(1, 1, 32), second(1, 1, 32), other(1, 1, 32);
    ZEL::tZELString provinces[2];
    ZEL::iZELDispatch2* metas[2] = {};
    MOXLoadGraphic(&first, u"mem://./game/pic.xyz", clNone, 0, 0, glmNormal, &provinces[0],
                   &metas[0]);
    // Taken after the first load, so a hit has to supply pixels, province name and meta without
    // opening any storage.
    const zel_uint opens = Media().GetOpenCount();
    MOXLoadGraphic(&second, u"mem://./game/pic.xyz", clNone, 0, 0, glmNormal, &provinces[1],
                   &metas[1]);
    EXPECT_EQ(Media().GetOpenCount(), opens);
    // The addresses are compared: both bitmaps hold the same buffer, not equal copies.
    EXPECT_EQ(&first.GetBitmap(), &second.GetBitmap());
    for (int i = 0; i < 2; ++i) {
        // Each load hands over a reference of its own, which Adopt takes and releases at the end
        // of the pass.
        auto meta = ZEL::tZELRef<ZEL::iZELDispatch2>::Adopt(metas[i]);
        EXPECT_EQ(U8(provinces[i]), "mem://./game/pic_p.bmp");
        ASSERT_TRUE(meta);
        ZEL::tZELVariant kind;
        ASSERT_GE(meta->GetMember(0, u"kind", nullptr, &kind, meta.Get()), 0);
        EXPECT_EQ(U8(ZEL::tZELString(kind)), "xy");
    }
    // The second holder writes: the cached pixels stay.
    static_cast<uint32_t*>(second.GetScanLineForWrite(0))[0] = 9;
    LoadGraphic(other, u"pic.xyz");
    EXPECT_EQ(Pixels(other), (std::vector<uint32_t>{5, 6}));

    // Another key, mode or desired size decodes again.
    for (auto load : {+[](tMOXBaseBitmap& b) {
                          // The unary plus turns each lambda into a plain function pointer, which
                          // gives the list a single element type.
                          MOXLoadGraphic(&b, u"mem://./game/pic.xyz", 0x000005, 0, 0, glmNormal,
                                         nullptr, nullptr);
                      },
                      +[](tMOXBaseBitmap& b) {
                          MOXLoadGraphic(&b, u"mem://./game/pic.xyz", clNone, 0, 0, glmGrayscale,
                                         nullptr, nullptr);
                      },
                      +[](tMOXBaseBitmap& b) {
                          MOXLoadGraphic(&b, u"mem://./game/pic.xyz", clNone, 4, 0, glmNormal,
                                         nullptr, nullptr);
                      }}) {
        const zel_uint before = Media().GetOpenCount();
        load(other);
        EXPECT_GT(Media().GetOpenCount(), before);
    }
    // The plain entry and one for each of the three variants.
    EXPECT_EQ(MOXGetGraphicCacheCount(), 4u);
}

TEST_F(tCacheTest, CompactionAboveLevel14)
{
    Put(u"./game/a.xyz", MakeXY(1, 1, {0}));
    MOXSetGraphicCacheLimit(1000);
    tMOXBaseBitmap bitmap(1, 1, 32);
    LoadGraphic(bitmap, u"a.xyz");
    MOXDeliverCompactEvent(MOX_COMPACT_DEACTIVATE);
    EXPECT_EQ(MOXGetGraphicCacheCount(), 1u);
    MOXDeliverCompactEvent(MOX_COMPACT_MINIMIZE);
    EXPECT_EQ(MOXGetGraphicCacheCount(), 0u);
}

TEST_F(tCacheTest, TouchImagesLogLines)
{
    for (const char16_t* name : {u"a.xyz", u"b.xyz", u"c.xyz"})
        Put(u"./game/" + std::u16string(name), MakeXY(1, 1, {0}));
    const std::vector<ZEL::tZELString> names = {u"mem://./game/a.xyz", u"mem://./game/missing.xyz",
                                                u"mem://./game/b.xyz", u"mem://./game/c.xyz"};
    std::string missing;
    {
        tMOXBaseBitmap scratch(1, 1, 32);
        // The error text is taken from a real failing load, so the expected log line follows the
        // message whatever its wording.
        missing = ErrorOf([&] { LoadGraphic(scratch, u"missing.xyz"); });
    }
    MOXSetGraphicCacheLimit(1 << 20);
    struct tRow
    {
        // The byte budget: 0 stands for the whole cache limit, a positive value for itself, and a
        // negative one is added to the cache limit, so -(1 << 20) + 4 leaves 4 bytes here.
        zel_int Limit;
        // In milliseconds, with 0 for no timeout.
        zel_int64 Timeout;
        std::string Line;
    };
    const std::string head =
            "(info) Touching mem://./game/a.xyz, mem://./game/missing.xyz(error!:" + missing +
            "), mem://./game/b.xyz";
    // Each image takes 4 bytes, and the budget is spent once the total reaches it: 8 is used up
    // after a and b, 1 already after a. The timeout of 15 is not yet reached at 10 ms but is at
    // 20, so c is left out there too.
    const tRow rows[] = {
            // Every decode takes 10 ms on the test clock; a storage that
            // cannot be opened takes none.
            {0, 0, head + ", mem://./game/c.xyz (elapsed 30ms)"},
            {0, 15, head + " ... aborted [timed out] (elapsed 20ms)"},
            {8, 0, head + " ... aborted [limit bytes exceeded] (elapsed 20ms)"},
            {1, 0,
             "(info) Touching mem://./game/a.xyz ... aborted [limit bytes exceeded] (elapsed "
             "10ms)"},
            {-(1 << 20) + 4, 0,
             "(info) Touching mem://./game/a.xyz ... aborted [limit bytes exceeded] (elapsed "
             "10ms)"},
    };
    for (const tRow& row : rows) {
        // Images left from the row before would be hits, taking no time and changing the elapsed
        // figures.
        MOXClearGraphicCache();
        TestNow = 0;
        tLogCapture log;
        MOXTouchImages(names, row.Limit, row.Timeout);
        EXPECT_EQ(log.Lines, std::vector<std::string>{row.Line});
    }
    // Nothing at all with a budget of nothing or no cache.
    for (zel_int limit : {-(1 << 20), -(1 << 21)}) {
        // The cache limit is 1 << 20, so these two values bring the budget to zero and below it,
        // and not even the heading is logged.
        tLogCapture log;
        MOXTouchImages(names, limit, 0);
        EXPECT_TRUE(log.Lines.empty());
    }
    // With the cache off a budget of 0 has nothing to stand for, so touching ends before it loads
    // or logs anything.
    MOXSetGraphicCacheLimit(0);
    tLogCapture log;
    MOXTouchImages(names, 0, 0);
    EXPECT_TRUE(log.Lines.empty());
}

TEST_F(tCacheTest, TouchedImagesEndFirstInRecency)
{
    for (const char16_t* name : {u"1.bmp", u"2.bmp", u"3.bmp"})
        PutLarge(name);
    MOXSetGraphicCacheLimit(1048576);
    tLogCapture log;
    // Loading alone would leave the second image as the most recent. Touching turns the order
    // round, so that images named early in the list survive longest.
    MOXTouchImages({u"mem://./game/1.bmp", u"mem://./game/2.bmp"}, 0, 0);
    tMOXBaseBitmap bitmap(1, 1, 32);
    // The two touched images exceed 1 MiB together, so this insertion has to evict one of them.
    LoadGraphic(bitmap, u"3.bmp");
    // The second touched is the least recent.
    EXPECT_TRUE(Cached(u"1.bmp"));
    EXPECT_FALSE(Cached(u"2.bmp"));
}

} // namespace
