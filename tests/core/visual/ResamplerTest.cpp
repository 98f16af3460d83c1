// The image resampler on bitmaps of the tests' own (rows stored bottom-up,
// as the engine's bitmaps store them): the worked weights of both filters,
// exact uniform regions, a double-precision model of the same algorithm
// within the one step of rounding that precision allows, the errors, a
// bitmap drawn into itself, and allocations that fail one at a time.

#include "core/visual/Resampler.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "pixel/MOXCPU.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

// The replacements pair malloc with free; the compiler takes the operators
// for its built-in ones and would warn of a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Allocations fail on request: the one numbered FailAt (counting from 0
// after arming) throws std::bad_alloc, the others go through.
namespace {
// Moves only while a failure is armed, because operator new tests gFailAt first. Allocations made
// before arming don't shift the numbering, and a test zeroes the count just before it sets
// gFailAt.
long gAllocations = 0;
// -1 means disarmed. operator new puts it back to -1 as it throws, so after a draw a negative
// value tells that the armed failure was reached.
long gFailAt = -1;
} // namespace

void* operator new(std::size_t size)
{
    // The number is compared before it is counted up: with gFailAt 2, numbers 0 and 1 pass and the
    // third allocation throws. Disarming before the throw lets the code that handles the error,
    // such as the building of its message, allocate again.
    if (gFailAt >= 0 && gAllocations++ == gFailAt) {
        gFailAt = -1;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be taken for exhausted memory here, so a request of 0
    // bytes asks for 1.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Goes through the scalar form, so an array counts as one allocation in the same numbering.
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace MOX;
using namespace MOXTest;

namespace {

std::string Text(const zel_char* text)
{
    return U8(ZEL::tZELString(text));
}

// A 32-bit bitmap stored bottom-up, with the row check of the engine's.
class tBitmap : public iMOXScanLines
{
public:
    tBitmap(zel_int width, zel_int height, zel_uint32 fill = 0)
        : Width(width), Height(height), Pixels(size_t(width) * height, fill)
    {}

    zel_int GetWidth() const override { return Width; }
    zel_int GetHeight() const override { return Height; }
    // Row 0 is the top of the image and lies last in Pixels: with Height 4, row 0 starts at 3 *
    // Width and row 3 at 0. A row of Height or more raises the range message with that row and the
    // last valid one.
    const void* GetScanLine(zel_int row) const override
    {
        if (row >= Height)
            MOXThrowExceptionMessage(MOXScanLineRangeOver, ZEL::tZELString(row), Height - 1);
        return Pixels.data() + std::ptrdiff_t(Height - 1 - row) * Width;
    }
    // Counts the request before the row check, so a refused row counts too. Writes == 0 therefore
    // shows that no row was even asked for.
    void* GetScanLineForWrite(zel_int row) override
    {
        ++Writes;
        return const_cast<void*>(GetScanLine(row));
    }
    // One row down the image is one row back in memory, hence the sign: -52 bytes for a width of
    // 13.
    zel_int GetPitch() const override { return -Width * 4; }

    // Uses the mapping of GetScanLine but checks nothing; callers keep x and y inside the bitmap.
    zel_uint32& At(zel_int x, zel_int y) { return Pixels[size_t(Height - 1 - y) * Width + x]; }

    zel_int Width, Height;
    std::vector<zel_uint32> Pixels;
    int Writes = 0;
};

// One 32-bit draw fills the four channels at once, the top byte included. The tests seed the
// generator with constants, so a failing image comes back on the next run.
void FillRandom(tBitmap& b, std::mt19937& rng)
{
    for (zel_uint32& p : b.Pixels)
        p = rng();
}

// Per channel, a rule of integers over a line of bytes.
using tLineRule = std::function<std::vector<int>(const std::vector<int>&)>;

// The image that the rule for columns applied to every row, then the rule
// for rows to every column, gives (all four channels alike).
tBitmap Separable(tBitmap& src, const tLineRule& across, const tLineRule& down)
{
    // The sizes are unknown until a rule has returned its first line, so both bitmaps start empty
    // and are made from that line's length. A rule must give the same length for each line.
    tBitmap mid(0, 0), out(0, 0);
    bool made = false;
    for (zel_int y = 0; y < src.Height; ++y) {
        for (int ch = 0; ch < 4; ++ch) {
            std::vector<int> line;
            for (zel_int x = 0; x < src.Width; ++x)
                line.push_back((src.At(x, y) >> (8 * ch)) & 0xFF);
            const std::vector<int> r = across(line);
            // The new bitmap holds zeros, which the |= below needs, as each channel adds its own 8
            // bits. A rule must return values from 0 to 255, or bits would spill into the next
            // channel.
            if (!made) mid = tBitmap(zel_int(r.size()), src.Height), made = true;
            for (size_t x = 0; x < r.size(); ++x)
                mid.At(zel_int(x), y) |= zel_uint32(r[x]) << (8 * ch);
        }
    }
    // The second pass reads the rounded bytes of the first, so the order matters: swapping the
    // passes could shift a result by a step.
    made = false;
    for (zel_int x = 0; x < mid.Width; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
            std::vector<int> line;
            for (zel_int y = 0; y < mid.Height; ++y)
                line.push_back((mid.At(x, y) >> (8 * ch)) & 0xFF);
            const std::vector<int> r = down(line);
            if (!made) out = tBitmap(mid.Width, zel_int(r.size())), made = true;
            for (size_t y = 0; y < r.size(); ++y)
                out.At(x, zel_int(y)) |= zel_uint32(r[y]) << (8 * ch);
        }
    }
    return out;
}

// Draws the whole source over the whole of a new bitmap. The fill makes a pixel that was left out
// show up in the comparison.
tBitmap Resampled(tBitmap& src, zel_int width, zel_int height, zel_int filter)
{
    tBitmap dest(width, height, 0xDEADBEEF);
    MOXResampleImage(dest, {0, 0, width, height}, src, {0, 0, src.Width, src.Height}, filter);
    return dest;
}

// A failed ASSERT returns from this function alone, at the first differing pixel, and the calling
// test goes on. The sizes are compared first because At checks no bounds.
void ExpectSame(tBitmap& got, tBitmap& want)
{
    ASSERT_EQ(got.Width, want.Width);
    ASSERT_EQ(got.Height, want.Height);
    for (zel_int y = 0; y < got.Height; ++y)
        for (zel_int x = 0; x < got.Width; ++x)
            ASSERT_EQ(got.At(x, y), want.At(x, y)) << "at " << x << ", " << y;
}

std::vector<int> Identity(const std::vector<int>& line)
{
    return line;
}

// The two edges fold differently. On the left pixel 0 is not repeated: -1 gives 1. On the right
// the last pixel is: for n = 10, 10 gives 9 and 11 gives 8. An index too far out for one fold is
// clamped: for n = 1, -3 becomes 3, then -2, then 0.
int Mirror(int j, int n)
{
    if (j < 0) j = -j;
    if (j >= n) j = 2 * n - 1 - j;
    return j < 0 ? 0 : j >= n ? n - 1 : j;
}

// At scale 1 each output pixel sits on a source pixel. The tent gives the neighbours at distance 1
// the weight 0 and so copies, while the quadratic still gives them 0.125 each.
TEST(Resampler, EqualSizesCopyWithTheTentAndBlurWithTheQuadratic)
{
    std::mt19937 rng(1);
    tBitmap src(13, 9);
    FillRandom(src, rng);
    tBitmap tent = Resampled(src, 13, 9, 1);
    ExpectSame(tent, src);

    // 0.125, 0.75, 0.125, the taps beyond the edges mirrored; every sum is
    // a multiple of 1/8, exact in single precision.
    const tLineRule quadratic = [](const std::vector<int>& v) {
        const int n = int(v.size());
        std::vector<int> r;
        for (int i = 0; i < n; ++i)
            r.push_back((v[Mirror(i - 1, n)] + 6 * v[i] + v[Mirror(i + 1, n)] + 4) / 8);
        return r;
    };
    tBitmap blurred = Resampled(src, 13, 9, 2);
    tBitmap want = Separable(src, quadratic, quadratic);
    ExpectSame(blurred, want);
}

TEST(Resampler, DoublingAndHalvingWithTheTent)
{
    // x2: even pixels are the source's, odd ones the average rounded half
    // up, the last one repeats the last source pixel.
    const tLineRule twice = [](const std::vector<int>& v) {
        const int n = int(v.size());
        std::vector<int> r;
        // Output pixel i lies at source position i / 2: 2m falls on pixel m, and 2m + 1 halfway to
        // the next, with weights 0.5 and 0.5. At the end both taps land on the last pixel.
        for (int m = 0; m < n; ++m) {
            r.push_back(v[m]);
            r.push_back(m + 1 < n ? (v[m] + v[m + 1] + 1) / 2 : v[m]);
        }
        return r;
    };
    // x0.5: 0.25, 0.5, 0.25 around pixel 2i, tap -1 mirrored onto pixel 1.
    const tLineRule half = [](const std::vector<int>& v) {
        const int n = int(v.size());
        std::vector<int> r;
        // The tent stretched for x0.5 has the weights 0, 0.5, 1, 0.5, 0; divided by their sum 2
        // they give 0.25, 0.5, 0.25. Adding 2 before dividing by 4 rounds halves up.
        for (int i = 0; 2 * i < n; ++i)
            r.push_back((v[Mirror(2 * i - 1, n)] + 2 * v[2 * i] + v[Mirror(2 * i + 1, n)] + 2) / 4);
        return r;
    };
    std::mt19937 rng(2);
    tBitmap src(10, 6);
    FillRandom(src, rng);

    tBitmap doubled = Resampled(src, 20, 12, 1);
    tBitmap wantDoubled = Separable(src, twice, twice);
    ExpectSame(doubled, wantDoubled);

    tBitmap halved = Resampled(src, 5, 3, 1);
    tBitmap wantHalved = Separable(src, half, half);
    ExpectSame(halved, wantHalved);

    // One direction only.
    tBitmap wide = Resampled(src, 20, 6, 1);
    tBitmap wantWide = Separable(src, twice, Identity);
    ExpectSame(wide, wantWide);
}

// The comparison allows no tolerance: floating-point weights need not add up to exactly 1, and
// that must not show in a flat area.
TEST(Resampler, OneColourStaysExactlyThatColourAtAnyScale)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 60; ++round) {
        const zel_uint32 colour = rng();
        tBitmap src(1 + zel_int(rng() % 40), 1 + zel_int(rng() % 40), colour);
        const zel_int w = 1 + zel_int(rng() % 70), h = 1 + zel_int(rng() % 70);
        const zel_int filter = 1 + zel_int(round % 2);
        SCOPED_TRACE(std::to_string(src.Width) + "x" + std::to_string(src.Height) + " -> " +
                     std::to_string(w) + "x" + std::to_string(h) + " filter " +
                     std::to_string(filter));
        tBitmap dest = Resampled(src, w, h, filter);
        tBitmap want(w, h, colour);
        ExpectSame(dest, want);
    }
}

// Each tap must fold back onto pixel 0 here. The four bytes of the colour differ, so swapped
// channels would show.
TEST(Resampler, OnePixelFillsTheDestination)
{
    for (zel_int filter : {1, 2}) {
        tBitmap src(1, 1, 0x12345678);
        tBitmap dest = Resampled(src, 17, 5, filter);
        tBitmap want(17, 5, 0x12345678);
        ExpectSame(dest, want);
    }
}

// The algorithm in double precision: the same lists, sums and rounding, the
// horizontally filtered pixels rounded to bytes between the passes.
struct tTap
{
    int Pixel;
    double Weight;
};

double Filter(int type, double x)
{
    const double a = std::fabs(x);
    if (type == 1) return a < 1 ? 1 - a : 0;
    if (a < 0.5) return 0.75 - x * x;
    if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}

// Lists the source pixels for output pixel i, centred on i / scale. A reduction stretches the
// filter by 1 / scale: the tent at scale 0.5 with i = 1 has centre 2, reach 2 and the pixels 0 to
// 4. The reach is at least 1, so the list is never empty, which ApplyTaps relies on.
std::vector<tTap> Taps(int type, int i, int n, double scale)
{
    const double support = type == 1 ? 1.0 : 1.5;
    const bool reduce = scale < 1;
    const double w = reduce ? support / scale : support;
    const double c = i / scale;
    std::vector<tTap> taps;
    double sum = 0;
    for (int j = int(std::ceil(c - w)); j <= int(std::floor(c + w)); ++j) {
        const double weight = Filter(type, reduce ? (c - j) * scale : c - j);
        taps.push_back({Mirror(j, n), weight});
        sum += weight;
    }
    // Unstretched weights add up to 1 at any position, so just the stretched ones are divided by
    // their sum.
    if (reduce && sum != 0)
        for (tTap& t : taps)
            t.Weight /= sum;
    return taps;
}

// The callback turns a tap's index into a pixel, so the same code works along a row or a column. A
// channel whose taps agree takes their byte without summing, so rounding in the weights can't
// change it.
zel_uint32 ApplyTaps(const std::vector<tTap>& taps, const std::function<zel_uint32(int)>& at)
{
    zel_uint32 result = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const int first = (at(taps[0].Pixel) >> (8 * ch)) & 0xFF;
        bool differ = false;
        double sum = 0;
        for (const tTap& t : taps) {
            const int b = (at(t.Pixel) >> (8 * ch)) & 0xFF;
            differ |= b != first;
            sum += b * t.Weight;
        }
        int v = first;
        if (differ) {
            // Rounds halves up: 2.5 truncates to 2, is 0.5 away from it and becomes 3. Bytes and
            // weights are not negative, so neither is the sum.
            v = int(std::trunc(sum));
            if (std::fabs(sum - v) >= 0.5) ++v;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
        }
        result |= zel_uint32(v) << (8 * ch);
    }
    return result;
}

int ChannelDistance(zel_uint32 a, zel_uint32 b)
{
    int most = 0;
    for (int ch = 0; ch < 4; ++ch)
        most = std::max(most, std::abs(int((a >> (8 * ch)) & 0xFF) - int((b >> (8 * ch)) & 0xFF)));
    return most;
}

TEST(Resampler, WithinOneOfADoublePrecisionModelAndOnlyInsideItsRectangles)
{
    std::mt19937 rng(4);
    for (int round = 0; round < 80; ++round) {
        const zel_int filter = 1 + zel_int(round % 2);
        tBitmap src(3 + zel_int(rng() % 40), 3 + zel_int(rng() % 40));
        FillRandom(src, rng);
        // Smooth areas beside noise, so that sums near halves occur.
        for (zel_int y = 0; y < src.Height / 2; ++y)
            for (zel_int x = 0; x < src.Width; ++x)
                src.At(x, y) = 0x01010101u * zel_uint32((x * 7 + y * 3) & 0xFF);
        const tMOXRect sr = {zel_int(rng() % 3), zel_int(rng() % 3), src.Width - zel_int(rng() % 3),
                             src.Height - zel_int(rng() % 3)};
        const zel_int dw = 1 + zel_int(rng() % 90), dh = 1 + zel_int(rng() % 90);
        // With the rectangle at (2, 1) this leaves a margin of 2 columns on either side, 1 row
        // above and 3 below, which must keep the fill.
        tBitmap dest(dw + 4, dh + 4, 0xDEADBEEF);
        const tMOXRect dr = {2, 1, 2 + dw, 1 + dh};
        SCOPED_TRACE(std::to_string(sr.right - sr.left) + "x" + std::to_string(sr.bottom - sr.top) +
                     " -> " + std::to_string(dw) + "x" + std::to_string(dh) + " filter " +
                     std::to_string(filter));
        MOXResampleImage(dest, dr, src, sr, filter);

        const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
        const double xscale = double(dw) / sw, yscale = double(dh) / sh;
        int worst = 0;
        for (zel_int k = 0; k < dw; ++k) {
            const std::vector<tTap> across = Taps(filter, k, sw, xscale);
            std::vector<zel_uint32> column(static_cast<size_t>(sh));
            // The taps were folded within sw, and the rectangle's offset is added here, so the
            // model mirrors at the edges of the rectangle, not of the bitmap.
            for (int l = 0; l < sh; ++l)
                column[size_t(l)] =
                        ApplyTaps(across, [&](int j) { return src.At(sr.left + j, sr.top + l); });
            for (zel_int i = 0; i < dh; ++i) {
                const zel_uint32 want = ApplyTaps(Taps(filter, i, sh, yscale),
                                                  [&](int j) { return column[size_t(j)]; });
                worst = std::max(worst, ChannelDistance(dest.At(dr.left + k, dr.top + i), want));
            }
        }
        EXPECT_LE(worst, 1);
        for (zel_int y = 0; y < dest.Height; ++y) {
            for (zel_int x = 0; x < dest.Width; ++x) {
                if (x < dr.left || x >= dr.right || y < dr.top || y >= dr.bottom) {
                    ASSERT_EQ(dest.At(x, y), 0xDEADBEEFu) << "at " << x << ", " << y;
                }
            }
        }
    }
}

// The processor versions of the inner loop draw the portable version's
// image: enlargements and reductions of both filters, destinations of every
// width across the blocks of columns, rows stored bottom-up, sources of
// smooth areas, flat runs and noise.
TEST(Resampler, EveryVersionOfTheInnerLoopDrawsTheSameImage)
{
    const tMOXResampleVersions versions = MOXResampleProcessorVersions();
    std::vector<tMOXResampleLines> checked;
    // A null entry is skipped. The AVX2 loop also needs the check at run time, as its instructions
    // would fault on a processor without them.
    if (versions.SSE2) checked.push_back(versions.SSE2);
    if (versions.AVX2 && MOXCPUHasAVX2()) checked.push_back(versions.AVX2);
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const zel_int filter = 1 + zel_int(round % 2);
        tBitmap src(1 + zel_int(rng() % 50), 1 + zel_int(rng() % 50));
        FillRandom(src, rng);
        for (zel_int y = 0; y < src.Height; ++y)
            for (zel_int x = 0; x < src.Width; ++x) {
                if (y % 3 == 0) src.At(x, y) = 0x01010101u * zel_uint32((x * 5 + y) & 0xFF);
                if (y % 3 == 1 && x > src.Width / 2) src.At(x, y) = 0xFF336699;
            }
        // The width grows with the round, from 1 to 8 in the first to 60 to 67 in the last.
        const zel_int dw = 1 + zel_int(round) + zel_int(rng() % 8), dh = 1 + zel_int(rng() % 70);
        const tMOXRect sr = {0, 0, src.Width, src.Height}, dr = {1, 2, 1 + dw, 2 + dh};
        SCOPED_TRACE(std::to_string(src.Width) + "x" + std::to_string(src.Height) + " -> " +
                     std::to_string(dw) + "x" + std::to_string(dh) + " filter " +
                     std::to_string(filter));
        tBitmap want(dw + 3, dh + 3, 0xDEADBEEF);
        // The portable image is the reference and the comparison is exact, margins included:
        // another loop may neither round differently nor write outside the rectangle.
        MOXResampleImageWith(want, dr, src, sr, filter, MOXResampleLines_portable);
        for (tMOXResampleLines lines : checked) {
            tBitmap got(dw + 3, dh + 3, 0xDEADBEEF);
            MOXResampleImageWith(got, dr, src, sr, filter, lines);
            ExpectSame(got, want);
        }
    }
}

TEST(Resampler, UnknownFiltersRaiseAnInternalErrorAndWriteNothing)
{
    const std::string want = U8(MOXFormatMessage(
            MOXInternalError, ZEL::tZELString(u"core/visual/Resampler"), ZEL::tZELString(u"465")));
    for (zel_int filter : {0, 3, -1}) {
        tBitmap src(4, 4, 0xFF000000), dest(4, 4, 0xDEADBEEF);
        EXPECT_EQ(ErrorOf([&] {
                      MOXResampleImage(dest, {0, 0, 4, 4}, src, {0, 0, 4, 4}, filter);
                  }),
                  want);
        EXPECT_EQ(dest.Writes, 0);
        EXPECT_EQ(dest.Pixels, std::vector<zel_uint32>(16, 0xDEADBEEF));
    }
}

TEST(Resampler, SourceRectanglesOutsideTheirBitmapAreRefused)
{
    // Four rectangles stick out by one pixel, each on another side; then come one without width,
    // one without height and one whose right edge lies left of its left edge.
    const tMOXRect rects[] = {
            {-1, 0, 4, 4}, {0, -1, 4, 4}, {0, 0, 5, 4}, {0, 0, 4, 5},
            {2, 0, 2, 4},  {0, 3, 4, 3},  {3, 0, 1, 4},
    };
    for (const tMOXRect& r : rects) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                     std::to_string(r.right) + "," + std::to_string(r.bottom));
        tBitmap src(4, 4, 0xFF000000), dest(4, 4, 0xDEADBEEF);
        EXPECT_EQ(ErrorOf([&] {
                      MOXResampleImage(dest, {0, 0, 4, 4}, src, r, 1);
                  }),
                  Text(MOXSrcRectOutOfBitmap));
        EXPECT_EQ(dest.Pixels, std::vector<zel_uint32>(16, 0xDEADBEEF));
    }
    // An empty destination writes nothing; one starting below its bitmap
    // meets the row check.
    tBitmap src(4, 4, 0xFF000000), dest(4, 4, 0xDEADBEEF);
    MOXResampleImage(dest, {1, 1, 1, 3}, src, {0, 0, 4, 4}, 2);
    EXPECT_EQ(dest.Pixels, std::vector<zel_uint32>(16, 0xDEADBEEF));
    // Row 4 is one past the last row of this bitmap, so the message carries 4 and 3, as
    // GetScanLine raises it.
    EXPECT_EQ(ErrorOf([&] {
                  MOXResampleImage(dest, {0, 4, 4, 6}, src, {0, 0, 4, 4}, 1);
              }),
              U8(MOXFormatMessage(MOXScanLineRangeOver, ZEL::tZELString(4), ZEL::tZELString(3))));
}

TEST(Resampler, ABitmapDrawnIntoItselfReadsTheSourceAsItWasBefore)
{
    std::mt19937 rng(5);
    for (zel_int filter : {1, 2}) {
        tBitmap image(40, 30);
        FillRandom(image, rng);
        tBitmap before = image;
        // The rectangles overlap from (5, 4) to (20, 15), so pixels written early could be read
        // later as source. The reference reads from a separate copy.
        const tMOXRect sr = {0, 0, 20, 15}, dr = {5, 4, 37, 29};
        tBitmap want = image;
        MOXResampleImage(want, dr, before, sr, filter);
        MOXResampleImage(image, dr, image, sr, filter);
        ExpectSame(image, want);
    }
}

TEST(Resampler, AFailedAllocationRaisesBeforeAnyPixelIsWritten)
{
    std::mt19937 rng(6);
    tBitmap src(30, 20);
    FillRandom(src, rng);
    tBitmap want = Resampled(src, 45, 10, 2);
    // Drawn into itself, the copy of the source is one allocation more.
    for (bool itself : {false, true}) {
        int failures = 0;
        // Lets allocation n fail, with n counting up from 0 and a fresh destination each time,
        // until a draw gets through without meeting the failure.
        for (long n = 0;; ++n) {
            tBitmap dest(45, 30, 0xDEADBEEF);
            if (itself)
                for (zel_int y = 0; y < 20; ++y)
                    for (zel_int x = 0; x < 30; ++x)
                        dest.At(x, y) = src.At(x, y);
            // Copied before arming, like the wrapping of the call below, so that neither shifts
            // the numbering of the draw's allocations.
            const tBitmap untouched = dest;
            tBitmap& from = itself ? dest : src;
            const std::function<void()> draw = [&] {
                MOXResampleImage(dest, {0, 10, 45, 20}, from, {0, 0, 30, 20}, 2);
            };
            gAllocations = 0;
            gFailAt = n;
            const std::string error = ErrorOf(draw);
            // Read before the next line disarms, which would make the two outcomes look alike.
            const bool failed = gFailAt < 0;
            gFailAt = -1;
            if (!failed) {
                EXPECT_EQ(error, "");
                for (zel_int y = 0; y < 10; ++y)
                    for (zel_int x = 0; x < 45; ++x)
                        ASSERT_EQ(dest.At(x, 10 + y), want.At(x, y));
                break;
            }
            ++failures;
            EXPECT_EQ(error, Text(MOXInsufficientMemory)) << "allocation " << n;
            EXPECT_EQ(dest.Pixels, untouched.Pixels) << "allocation " << n;
        }
        // The lower bound keeps the loop from passing with its first draw if the failures did not
        // reach the resampler's allocations.
        EXPECT_GE(failures, itself ? 6 : 5);
    }
}

} // namespace
