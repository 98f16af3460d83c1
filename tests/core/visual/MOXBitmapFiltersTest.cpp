// Box blur against a blur that sums every window pixel by pixel; flips,
// grey scale and gamma on rectangles of shared bitmaps; and the errors.

#include "core/msg/MOXMessages.h"
#include "core/visual/MOXBaseBitmap.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBitmapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

// The mean of a window sum of n pixels: where the window is not cut by the
// left or right edge, as the window routine of the counter's width gives it;
// elsewhere rounded as that routine's portable form does.
template <class tCounter>
zel_uint32 WindowMean(const std::vector<zel_uint64>& sums, zel_uint32 n, bool routine, bool alpha)
{
    if (routine) {
        tCounter window[4], zero[4] = {0, 0, 0, 0};
        // The cast to 16 bits loses nothing, because the caller picks that width just for windows
        // under 256 pixels: 255 pixels of 255 sum to 65025, below 65536.
        for (int c = 0; c < 4; ++c)
            window[c] = tCounter(sums[size_t(c)]);
        zel_uint32 out = 0;
        if constexpr (sizeof(tCounter) == 2)
            (alpha ? MOXDoBoxBlurAvg16_d : MOXDoBoxBlurAvg16)(&out, window, zero, zero, zel_int(n),
                                                              1);
        else
            (alpha ? MOXDoBoxBlurAvg32_d : MOXDoBoxBlurAvg32)(&out, window, zero, zero, zel_int(n),
                                                              1);
        return out;
    }
    zel_uint32 means[4];
    for (int c = 0; c < 4; ++c) {
        // Adding n >> 1 rounds to nearest. The 16-bit form then multiplies by a truncated
        // reciprocal instead of dividing, and the two can differ by one: for n = 9 and a sum of 5,
        // s is 9 and 9 * 7281 >> 16 gives 0, while 9 / 9 gives 1. The model has to keep both forms
        // to match to the bit.
        const zel_uint64 s = sums[size_t(c)] + (n >> 1);
        means[c] = zel_uint32(sizeof(tCounter) == 2 ? (s * (65536 / n)) >> 16 : s / n);
    }
    // The mean alpha must be known before the colours, since for alpha it selects the table row
    // that turns each premultiplied mean back into a plain colour.
    zel_uint32 p = means[3] << 24;
    for (int c = 0; c < 3; ++c)
        p |= zel_uint32(alpha ? MOXDivTable[means[3]][means[c]] : means[c]) << (8 * c);
    return p;
}

// Each pixel of rect from the pixels of its window inside the bitmap.
void NaiveBlur(tMOXBaseBitmap& b, tMOXRect rect, tMOXRect area, bool alpha)
{
    // Windows overlap pixels that were already written, so the sums read from a copy taken before
    // the first write.
    const tMOXBaseBitmap before(Copy(b));
    const zel_int w = b.GetWidth(), h = b.GetHeight();
    rect = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, w),
            std::min(rect.bottom, h)};
    // Sides may come reversed: {2, 1, -2, -1} becomes {-2, -1, 2, 1} here. This has to happen
    // before the window size is worked out below.
    area = {std::min(area.left, area.right), std::min(area.top, area.bottom),
            std::max(area.left, area.right), std::max(area.top, area.bottom)};
    // The counter width follows from the full window, not from the part left after cutting at the
    // edges, so one width holds for the whole blur. The product is taken in 64 bits.
    const bool narrow =
            std::int64_t(area.right - area.left + 1) * (area.bottom - area.top + 1) < 256;
    for (zel_int y = rect.top; y < rect.bottom; ++y)
        for (zel_int x = rect.left; x < rect.right; ++x) {
            std::vector<zel_uint64> sums(4, 0);
            zel_uint32 n = 0;
            // The window is cut at the bitmap, not at rect, so pixels outside the blurred
            // rectangle still count towards the means inside it. n holds the pixels really summed.
            for (zel_int v = std::max(y + area.top, 0); v <= std::min(y + area.bottom, h - 1); ++v)
                for (zel_int u = std::max(x + area.left, 0); u <= std::min(x + area.right, w - 1);
                     ++u) {
                    const zel_uint32 p = before.GetPixel(u, v), a = p >> 24;
                    for (int c = 0; c < 3; ++c) {
                        const zel_uint32 value = (p >> (8 * c)) & 0xFF;
                        // For alpha the colours are weighted before summing. a + (a >> 7)
                        // stretches 255 to 256, so an opaque pixel keeps its value: 200 * 256 >> 8
                        // is 200, while alpha 128 gives 200 * 129 >> 8 = 100.
                        sums[size_t(c)] += alpha ? (value * (a + (a >> 7))) >> 8 : value;
                    }
                    sums[3] += a;
                    ++n;
                }
            // Cuts at the top or bottom do not matter here; they just lower n. Cuts at the left or
            // right select the other rounding in WindowMean.
            const bool uncut = x + area.left >= 0 && x + area.right <= w - 1;
            b.SetPixel(x, y,
                       narrow ? WindowMean<zel_uint16>(sums, n, uncut, alpha)
                              : WindowMean<zel_uint32>(sums, n, uncut, alpha));
        }
}

TEST(tBitmapFiltersTest, BoxBlurMatchesTheNaiveBlur)
{
    struct tCase
    {
        tMOXRect Rect, Area;
    };
    std::vector<tCase> cases = {
            {{0, 0, 61, 47}, {-1, -1, 1, 1}},
            {{0, 0, 61, 47}, {-7, -8, 7, 8}},     // 15 x 17 = 255: 16-bit sums
            {{0, 0, 61, 47}, {-8, -8, 7, 7}},     // 16 x 16 = 256: 32-bit sums
            {{5, 3, 40, 30}, {0, -3, 4, 0}},      // one-sided
            {{-4, -9, 70, 20}, {2, 1, -2, -1}},   // reversed sides, clipped rect
            {{10, 10, 50, 40}, {-70, -2, 3, 60}}, // wider and taller than the bitmap
            {{20, 0, 21, 47}, {-1, -20, 1, 20}},
    };
    // A fixed seed gives the same random cases on each run, so a failure can be repeated from its
    // trace.
    std::mt19937 rng(37);
    for (int i = 0; i < 12; ++i) {
        const zel_int l = zel_int(rng() % 61), t = zel_int(rng() % 47);
        // The right and bottom sides lie at least one past l and t, so no rectangle is empty,
        // though many reach beyond the bitmap and get clipped. The area offsets run from -11 to 0
        // and from 0 to 11, which keeps the centre pixel inside the area.
        cases.push_back({{l, t, l + 1 + zel_int(rng() % 61), t + 1 + zel_int(rng() % 47)},
                         {-zel_int(rng() % 12), -zel_int(rng() % 12), zel_int(rng() % 12),
                          zel_int(rng() % 12)}});
    }
    for (const tCase& c : cases)
        for (bool alpha : {false, true}) {
            SCOPED_TRACE("rect " + std::to_string(c.Rect.left) + "," + std::to_string(c.Rect.top) +
                         "," + std::to_string(c.Rect.right) + "," + std::to_string(c.Rect.bottom) +
                         " area " + std::to_string(c.Area.left) + "," + std::to_string(c.Area.top) +
                         "," + std::to_string(c.Area.right) + "," + std::to_string(c.Area.bottom) +
                         (alpha ? " for alpha" : ""));
            tMOXBaseBitmap b(61, 47, 32);
            FillRandom(b, 38);
            tMOXBaseBitmap expected(Copy(b));
            // An area of just the centre pixel leaves nothing to blur, and the methods report that
            // by returning false.
            const bool zero =
                    c.Area.left == 0 && c.Area.top == 0 && c.Area.right == 0 && c.Area.bottom == 0;
            EXPECT_EQ(alpha ? b.DoBoxBlurForAlpha(c.Rect, c.Area) : b.DoBoxBlur(c.Rect, c.Area),
                      !zero);
            NaiveBlur(expected, c.Rect, c.Area, alpha);
            // The comparison covers the whole bitmap, so a write outside the clipped rectangle
            // fails as well.
            for (zel_int y = 0; y < 47; ++y)
                for (zel_int x = 0; x < 61; ++x)
                    ASSERT_EQ(b.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
        }
}

TEST(tBitmapFiltersTest, BoxBlurOfOneValueKeepsIt)
{
    // Every window sum a whole multiple of its count, cut windows included.
    for (bool alpha : {false, true}) {
        tMOXBaseBitmap b(50, 30, 32);
        // With alpha 255 the weighting leaves the colours as they are, so both blurs must return
        // the exact value. The window of 41 x 7 = 287 pixels uses 32-bit sums.
        b.Fill({0, 0, 50, 30}, 0xFFE7B3C9);
        const tMOXBaseBitmap before(Copy(b));
        EXPECT_TRUE(alpha ? b.DoBoxBlurForAlpha({0, 0, 50, 30}, {-20, -3, 20, 3})
                          : b.DoBoxBlur({0, 0, 50, 30}, {-20, -3, 20, 3}));
        EXPECT_EQ(Bytes(b), Bytes(before));
    }
}

TEST(tBitmapFiltersTest, BoxBlurRefusals)
{
    tMOXBaseBitmap twin(20, 20, 32), grey(20, 20, 8);
    FillRandom(twin, 39);
    const std::string center = U8(MOXBoxBlurAreaMustContainCenterPixel.GetText());
    const std::string tooLarge = U8(MOXBoxBlurAreaMustBeSmallerThan16Million.GetText());
    // An empty Error means the call returns false without throwing. The area 4096 x 4096 is
    // exactly 2^24 pixels, the first size refused. The widest sides span 2^32 pixels, which would
    // wrap to 0 in 32 bits, so the size check needs wider arithmetic.
    const struct
    {
        const char* Name;
        tMOXRect Rect, Area;
        std::string Error;
    } cases[] = {
            {"area of zeros", {0, 0, 20, 20}, {0, 0, 0, 0}, ""},
            {"empty rect", {5, 5, 5, 9}, {-1, -1, 1, 1}, ""},
            {"rect outside", {20, 0, 30, 20}, {-1, -1, 1, 1}, ""},
            {"no centre", {0, 0, 20, 20}, {1, 0, 2, 0}, center},
            {"no centre below", {0, 0, 20, 20}, {0, -3, 0, -1}, center},
            {"4096 x 4096", {0, 0, 20, 20}, {-2048, -2048, 2047, 2047}, tooLarge},
            {"widest sides", {0, 0, 20, 20}, {-2147483647 - 1, 0, 2147483647, 0}, tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        tMOXBaseBitmap b(twin);
        // Starting from true makes the check below fail unless a call really returned false.
        bool result = true;
        EXPECT_EQ(ErrorOf([&] { result = b.DoBoxBlur(c.Rect, c.Area); }), c.Error);
        EXPECT_EQ(ErrorOf([&] { result = b.DoBoxBlurForAlpha(c.Rect, c.Area); }), c.Error);
        if (c.Error.empty()) {
            EXPECT_FALSE(result);
        }
        // A refused or empty blur must not detach the bitmap from the pixels it shares with twin.
        EXPECT_TRUE(Shared(b, twin));
    }
    EXPECT_EQ(ErrorOf([&] { grey.DoBoxBlur({0, 0, 20, 20}, {-1, -1, 1, 1}); }), For8BPP());
}

TEST(tBitmapFiltersTest, Flips)
{
    for (zel_int bpp : {32, 8}) {
        SCOPED_TRACE(std::to_string(bpp) + " bits");
        tMOXBaseBitmap twin(9, 7, bpp);
        FillRandom(twin, 40);
        tMOXBaseBitmap b(twin);
        // Rows 1 to 5: 1 and 5 change places, 2 and 4, and 3 stays.
        b.FlipUD({2, 1, 8, 6});
        for (zel_int y = 0; y < 7; ++y)
            for (zel_int x = 0; x < 9; ++x) {
                const bool in = x >= 2 && x < 8 && y >= 1 && y < 6;
                // A row inside the rectangle swaps with top + bottom - 1 - y, here 1 + 6 - 1 - y =
                // 6 - y.
                ASSERT_EQ(b.GetPixel(x, y), twin.GetPixel(x, in ? 6 - y : y)) << x << "," << y;
            }
        EXPECT_EQ(Bytes(twin), Bytes(Copy(twin)));
        tMOXBaseBitmap c(twin);
        c.FlipLR({1, 2, 6, 4});
        for (zel_int y = 0; y < 7; ++y)
            for (zel_int x = 0; x < 9; ++x) {
                const bool in = x >= 1 && x < 6 && y >= 2 && y < 4;
                // Columns swap by left + right - 1 - x, again 6 - x: 1 and 5 change places, 2 and
                // 4 do too, and 3 stays.
                ASSERT_EQ(c.GetPixel(x, y), twin.GetPixel(in ? 6 - x : x, y)) << x << "," << y;
            }
        const std::string outside = U8(MOXSrcRectOutOfBitmap.GetText());
        // The three rectangles stick out at the left, the right and the bottom. Flips throw for
        // these instead of clipping, and must do so before the pixels are detached.
        for (const tMOXRect r :
             {tMOXRect{-1, 0, 3, 3}, tMOXRect{0, 0, 10, 7}, tMOXRect{0, 5, 9, 8}}) {
            tMOXBaseBitmap d(twin);
            EXPECT_EQ(ErrorOf([&] { d.FlipUD(r); }), outside);
            EXPECT_EQ(ErrorOf([&] { d.FlipLR(r); }), outside);
            EXPECT_TRUE(Shared(d, twin));
        }
        tMOXBaseBitmap e(twin);
        // Rectangles without width or height are accepted, but leave the pixels shared.
        e.FlipUD({3, 3, 3, 7});
        e.FlipLR({3, 3, 8, 3});
        EXPECT_TRUE(Shared(e, twin));
    }
}

TEST(tBitmapFiltersTest, GreyScale)
{
    tMOXBaseBitmap grey(6, 6, 8);
    FillRandom(grey, 41);
    tMOXBaseBitmap g(grey);
    // An 8-bit bitmap has nothing to convert, so the call returns without an error and without
    // detaching.
    g.DoGrayScale({0, 0, 6, 6});
    EXPECT_TRUE(Shared(g, grey));

    tMOXBaseBitmap twin(6, 6, 32);
    FillRandom(twin, 42);
    tMOXBaseBitmap b(twin), expected(Copy(twin));
    // The rectangle clips to columns 0 to 3 and rows 3 to 5, hence the four pixels per row given
    // to the routine below.
    b.DoGrayScale({-2, 3, 4, 60});
    for (zel_int y = 3; y < 6; ++y)
        MOXDoGrayScale(static_cast<zel_uint32*>(expected.GetScanLineForWrite(y)), 4);
    EXPECT_EQ(Bytes(b), Bytes(expected));
    EXPECT_EQ(Bytes(twin), Bytes(Copy(twin)));
}

TEST(tBitmapFiltersTest, Gamma)
{
    tMOXBaseBitmap twin(8, 6, 32);
    FillRandom(twin, 43);
    const std::vector<zel_uint8> before = Bytes(twin);
    for (bool additive : {false, true}) {
        SCOPED_TRACE(additive ? "premultiplied" : "plain");
        const auto adjust = [&](tMOXBaseBitmap& b, const tMOXGLGammaAdjustData& data, tMOXRect r) {
            if (additive)
                b.AdjustGammaForAdditiveAlpha(data, r);
            else
                b.AdjustGamma(data, r);
        };
        tMOXBaseBitmap same(twin);
        // An identity adjustment must be noticed before any write, or the bitmap would lose its
        // shared pixels for no change.
        adjust(same, kMOXIdentityGammaAdjust, {0, 0, 8, 6});
        EXPECT_TRUE(Shared(same, twin));

        // A clipped rectangle changes, the rest and the twin do not.
        const tMOXGLGammaAdjustData data = {2.0f, 10, 240, 0.5f, 0, 255, 1.0f, 30, 200};
        tMOXBaseBitmap b(twin), expected(Copy(twin));
        // Clipping leaves columns 5 to 7 of rows 0 and 1, so the expected bitmap runs the routine
        // over 3 pixels starting at column 5.
        adjust(b, data, {5, -3, 20, 2});
        EXPECT_FALSE(Shared(b, twin));
        tMOXGLGammaAdjustTempData temp;
        // The temporary data must be set up before the routine runs and released after its last
        // row.
        MOXInitGammaAdjustTempData(&temp, &data);
        for (zel_int y = 0; y < 2; ++y)
            (additive ? MOXAdjustGamma_a : MOXAdjustGamma)(
                    static_cast<zel_uint32*>(expected.GetScanLineForWrite(y)) + 5, 3, &temp);
        MOXUninitGammaAdjustTempData(&temp);
        EXPECT_EQ(Bytes(b), Bytes(expected));
        EXPECT_EQ(Bytes(twin), before);

        tMOXBaseBitmap outside(twin);
        // The rectangle starts at column 8, just past the last column 7, so nothing is left after
        // clipping.
        adjust(outside, data, {8, 0, 12, 6});
        EXPECT_TRUE(Shared(outside, twin));
        tMOXBaseBitmap grey(4, 4, 8);
        // The depth is checked before the identity shortcut: even an adjustment that changes
        // nothing throws on 8 bits.
        EXPECT_EQ(ErrorOf([&] { adjust(grey, kMOXIdentityGammaAdjust, {0, 0, 4, 4}); }), For8BPP());
    }
}

} // namespace
