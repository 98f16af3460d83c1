// Box blur, flips, grey scale and gamma of tMOXBaseBitmap, all on the
// calling thread.
//
// The box blur keeps one sum per column over the rows of the current window
// and moves it down a row at a time (adding the row that enters, subtracting
// the one that leaves); along each output row a window of column sums moves
// right a column at a time. Each pixel thus costs the same whatever the
// area. Only pixels inside the bitmap count: where the window is cut by the
// left or right edge the pixel is averaged here with its true count, the
// uncut middle of the row by the window routine. An output row cannot go
// back into the bitmap while its source row is still to be subtracted, so
// finished rows wait in a ring of 1 - top rows.

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXBitmapBands.h"

#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "script/runtime/ZELScopeGuard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace MOX {

using namespace MOXBitmapBands;

namespace {

// The area, ordered, with its sides in 64 bits.
struct tArea
{
    std::int64_t Left, Top, Right, Bottom;
};

template <class tCounter>
struct tBlurRoutines
{
    void (*Step)(tCounter*, const zel_uint32*, const zel_uint32*, zel_int);
    void (*Average)(zel_uint32*, tCounter*, const tCounter*, const tCounter*, zel_int, zel_int);
};

tBlurRoutines<zel_uint16> Routines16(bool alpha)
{
    return alpha ? tBlurRoutines<zel_uint16>{MOXAddSubVertSum16_d, MOXDoBoxBlurAvg16_d}
                 : tBlurRoutines<zel_uint16>{MOXAddSubVertSum16, MOXDoBoxBlurAvg16};
}

tBlurRoutines<zel_uint32> Routines32(bool alpha)
{
    return alpha ? tBlurRoutines<zel_uint32>{MOXAddSubVertSum32_d, MOXDoBoxBlurAvg32_d}
                 : tBlurRoutines<zel_uint32>{MOXAddSubVertSum32, MOXDoBoxBlurAvg32};
}

// The mean of a window sum of n pixels, rounded as the window routine of the
// counter's width rounds it: 16-bit sums (n below 256) by the truncated
// reciprocal, 32-bit ones by an exact division. The division is a
// multiplication by the reciprocal in double precision: a mean is below 256,
// so its error stays below 2^-43, and a quotient that is not whole lies at
// least 1/n (above 2^-24) from the next whole number; adding 2^-32 lifts the
// whole ones that came out a hair low and moves no other across a whole
// number. (The edge pixels of a wide area would otherwise cost far more than
// the rest.)
template <class tCounter>
class tMean
{
public:
    explicit tMean(zel_uint32 n) : Half(n >> 1)
    {
        if constexpr (sizeof(tCounter) == 2)
            Recip = MOXRecipTable32[n];
        else
            Inverse = 1.0 / n;
    }
    zel_uint32 operator()(zel_uint32 sum) const
    {
        // Sums stay below 256 n, so sum + n / 2 fits 32 bits.
        const zel_uint32 v = sum + Half;
        if constexpr (sizeof(tCounter) == 2)
            return (v * Recip) >> 16;
        else
            return zel_uint32(double(v) * Inverse + 0x1p-32);
    }

private:
    zel_uint32 Half, Recip = 0;
    double Inverse = 0;
};

template <class tCounter>
zel_uint32 MeanPixel(const tCounter* window, zel_uint32 n, bool alpha)
{
    const tMean<tCounter> mean(n);
    const zel_uint32 a = mean(window[3]) & 0xFF;
    zel_uint32 p = a << 24;
    for (int c = 0; c < 3; ++c) {
        zel_uint32 v = mean(window[c]) & 0xFF;
        if (alpha) v = MOXDivTable[a][v];
        p |= v << (8 * c);
    }
    return p;
}

template <class tCounter>
void BlurRows(tMOXBaseBitmap& b, const tMOXRect& rect, const tArea& area,
              const tBlurRoutines<tCounter>& routines, bool alpha)
{
    const std::int64_t width = b.GetWidth(), height = b.GetHeight();
    // Parts of the area beyond the bitmap's size change nothing.
    const std::int64_t left = std::max(area.Left, -width), right = std::min(area.Right, width);
    const std::int64_t top = std::max(area.Top, -height), bottom = std::min(area.Bottom, height);
    const zel_int x0 = zel_int(std::max<std::int64_t>(rect.left + left, 0));
    const zel_int x1 = zel_int(std::min<std::int64_t>(rect.right + right - 1, width - 1));
    const zel_int columns = x1 - x0 + 1;
    const zel_int outWidth = rect.GetWidth();

    // Column sums with a spare entry, which stays zero: the window routine
    // reads one column past the last. 16-byte aligned.
    std::vector<tCounter> sumStore(size_t(columns + 1) * 4 + 16 / sizeof(tCounter), 0);
    void* aligned = sumStore.data();
    size_t space = sumStore.size() * sizeof(tCounter);
    tCounter* sums = static_cast<tCounter*>(
            std::align(16, size_t(columns + 1) * 4 * sizeof(tCounter), aligned, space));
    const std::vector<zel_uint32> zero(size_t(columns), 0);
    const zel_int ringRows = zel_int(std::min<std::int64_t>(1 - top, rect.GetHeight()));
    std::vector<zel_uint32> ring(size_t(ringRows) * size_t(outWidth));

    const tRows rows = WriteRows(b, {0, 0, b.GetWidth(), b.GetHeight()});
    const auto sourceRow = [&](std::int64_t y) {
        return reinterpret_cast<const zel_uint32*>(rows.Row(zel_int(y))) + x0;
    };
    const auto ringRow = [&](zel_int y) {
        return ring.data() + size_t((y - rect.top) % ringRows) * size_t(outWidth);
    };
    const auto writeBack = [&](zel_int y) {
        std::memcpy(reinterpret_cast<zel_uint32*>(rows.Row(y)) + rect.left, ringRow(y),
                    size_t(outWidth) * 4);
    };

    for (std::int64_t y = std::max<std::int64_t>(rect.top + top, 0),
                      end = std::min<std::int64_t>(rect.top + bottom, height - 1);
         y <= end; ++y)
        routines.Step(sums, sourceRow(y), zero.data(), columns);

    const std::int64_t firstInside = -left;       // x + left >= 0 from here
    const std::int64_t endInside = width - right; // x + right <= width - 1 below here
    const zel_uint32 areaWidth = zel_uint32(right - left + 1);
    zel_int written = rect.top; // rows below this are back in the bitmap
    for (zel_int y = rect.top; y < rect.bottom; ++y) {
        const std::int64_t rowsIn = std::min<std::int64_t>(y + bottom, height - 1) -
                                    std::max<std::int64_t>(y + top, 0) + 1;
        zel_uint32* out = ringRow(y);
        // The window of the row's first pixel.
        tCounter window[4] = {0, 0, 0, 0};
        const std::int64_t windowEnd = std::min<std::int64_t>(rect.left + right, width - 1);
        for (std::int64_t x = std::max<std::int64_t>(rect.left + left, 0); x <= windowEnd; ++x)
            for (int c = 0; c < 4; ++c)
                window[c] = tCounter(window[c] + sums[(x - x0) * 4 + c]);
        for (zel_int x = rect.left; x < rect.right;) {
            if (x >= firstInside && x < endInside) {
                const zel_int run = zel_int(std::min<std::int64_t>(endInside, rect.right) - x);
                routines.Average(out + (x - rect.left), window, sums + (x + right + 1 - x0) * 4,
                                 sums + (x + left - x0) * 4, zel_int(areaWidth * rowsIn), run);
                x += run;
                continue;
            }
            const std::int64_t cols = std::min<std::int64_t>(x + right, width - 1) -
                                      std::max<std::int64_t>(x + left, 0) + 1;
            out[x - rect.left] = MeanPixel(window, zel_uint32(cols * rowsIn), alpha);
            const bool enters = x + right + 1 <= width - 1, leaves = x + left >= 0;
            for (int c = 0; c < 4; ++c) {
                tCounter v = window[c];
                if (enters) v = tCounter(v + sums[(x + right + 1 - x0) * 4 + c]);
                if (leaves) v = tCounter(v - sums[(x + left - x0) * 4 + c]);
                window[c] = v;
            }
            ++x;
        }
        // The column sums move down a row.
        const std::int64_t leaving = y + top, entering = y + bottom + 1;
        const bool leaves = leaving >= 0, enters = entering < height;
        if (leaves || enters)
            routines.Step(sums, enters ? sourceRow(entering) : zero.data(),
                          leaves ? sourceRow(leaving) : zero.data(), columns);
        // Rows up to the one that left are read no more.
        for (; written <= leaving && written <= y; ++written)
            writeBack(written);
    }
    for (; written < rect.bottom; ++written)
        writeBack(written);
}

bool BoxBlur(tMOXBaseBitmap& b, tMOXRect rect, const tMOXRect& given, bool alpha)
{
    if (!MOXIntersectRect(&rect, rect, {0, 0, b.GetWidth(), b.GetHeight()})) return false;
    tArea area{std::min(given.left, given.right), std::min(given.top, given.bottom),
               std::max(given.left, given.right), std::max(given.top, given.bottom)};
    if (area.Left == 0 && area.Top == 0 && area.Right == 0 && area.Bottom == 0) return false;
    if (!b.Is32BPP()) RaiseFor8BPP();
    if (area.Left > 0 || area.Right < 0 || area.Top > 0 || area.Bottom < 0)
        MOXThrowExceptionMessage(MOXBoxBlurAreaMustContainCenterPixel);
    const std::int64_t n = (area.Right - area.Left + 1) * (area.Bottom - area.Top + 1);
    if (n >= 16777216) MOXThrowExceptionMessage(MOXBoxBlurAreaMustBeSmallerThan16Million);
    if (n < 256)
        BlurRows(b, rect, area, Routines16(alpha), alpha);
    else
        BlurRows(b, rect, area, Routines32(alpha), alpha);
    return true;
}

// The rows of rect, which must lie within the bitmap; none for an empty one.
std::optional<tRows> FlipRows(tMOXBaseBitmap& b, const tMOXRect& rect)
{
    if (rect.left < 0 || rect.top < 0 || rect.right > b.GetWidth() || rect.bottom > b.GetHeight())
        MOXThrowExceptionMessage(MOXSrcRectOutOfBitmap);
    if (rect.IsEmpty()) return std::nullopt;
    return WriteRows(b, rect);
}

} // namespace

bool tMOXBaseBitmap::DoBoxBlur(tMOXRect rect, tMOXRect area)
{
    return BoxBlur(*this, rect, area, false);
}

bool tMOXBaseBitmap::DoBoxBlurForAlpha(tMOXRect rect, tMOXRect area)
{
    return BoxBlur(*this, rect, area, true);
}

void tMOXBaseBitmap::FlipUD(tMOXRect rect)
{
    const std::optional<tRows> rows = FlipRows(*this, rect);
    if (!rows) return;
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    for (zel_int i = 0; i < h / 2; ++i) {
        if (Is32BPP())
            MOXSwapLine32(reinterpret_cast<zel_uint32*>(rows->Row(i)),
                          reinterpret_cast<zel_uint32*>(rows->Row(h - 1 - i)), w);
        else
            MOXSwapLine8(rows->Row(i), rows->Row(h - 1 - i), w);
    }
}

void tMOXBaseBitmap::FlipLR(tMOXRect rect)
{
    const std::optional<tRows> rows = FlipRows(*this, rect);
    if (!rows) return;
    const zel_int w = rect.GetWidth();
    for (zel_int i = 0; i < rect.GetHeight(); ++i) {
        if (Is32BPP())
            MOXReverse32(reinterpret_cast<zel_uint32*>(rows->Row(i)), w);
        else
            MOXReverse8(rows->Row(i), w);
    }
}

void tMOXBaseBitmap::DoGrayScale(tMOXRect rect)
{
    if (!Is32BPP() || !ClipToSelf(rect)) return;
    const tRows rows = WriteRows(*this, rect);
    for (zel_int i = 0; i < rect.GetHeight(); ++i)
        MOXDoGrayScale(reinterpret_cast<zel_uint32*>(rows.Row(i)), rect.GetWidth());
}

namespace {

void GammaRows(tMOXBaseBitmap& b, const tMOXGLGammaAdjustData& data, const tMOXRect& rect,
               void (*adjust)(zel_uint32*, zel_int, tMOXGLGammaAdjustTempData*))
{
    tMOXGLGammaAdjustTempData temp;
    MOXInitGammaAdjustTempData(&temp, &data);
    const ZEL::tZELScopeGuard release([&] { MOXUninitGammaAdjustTempData(&temp); });
    const tRows rows = WriteRows(b, rect);
    for (zel_int i = 0; i < rect.GetHeight(); ++i)
        adjust(reinterpret_cast<zel_uint32*>(rows.Row(i)), rect.GetWidth(), &temp);
}

bool IsIdentity(const tMOXGLGammaAdjustData& data)
{
    return std::memcmp(&data, &kMOXIdentityGammaAdjust, sizeof data) == 0;
}

} // namespace

void tMOXBaseBitmap::AdjustGamma(const tMOXGLGammaAdjustData& data, tMOXRect rect)
{
    if (!Is32BPP()) RaiseFor8BPP();
    if (!ClipToSelf(rect) || IsIdentity(data)) return;
    GammaRows(*this, data, rect, MOXAdjustGamma);
}

void tMOXBaseBitmap::AdjustGammaForAdditiveAlpha(const tMOXGLGammaAdjustData& data, tMOXRect rect)
{
    if (!Is32BPP()) RaiseFor8BPP();
    if (!ClipToSelf(rect) || IsIdentity(data)) return;
    GammaRows(*this, data, rect, MOXAdjustGamma_a);
}

} // namespace MOX
