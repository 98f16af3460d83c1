#include "core/visual/Resampler.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "pixel/MOXResample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace MOX {

namespace {

// The unit that MOXInternalError names.
constexpr const zel_char* kResamplerUnit = u"core/visual/Resampler";
constexpr zel_int kBadFilterLine = 465;

// Destination columns filtered together.
constexpr zel_int kBlock = 16;

float Tent(float x)
{
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

float QuadraticBSpline(float x)
{
    const float a = std::fabs(x);
    if (a < 0.5f) return float(0.75 - double(x) * double(x));
    if (a < 1.5f) {
        const float t = a - 1.5f;
        return float(0.5 * (double(t) * double(t)));
    }
    return 0.0f;
}

struct tFilter
{
    zel_int Type;
    float Support;
    float (*Weight)(float);
};

// Type 2 serves the "cubic" stretch quality, although it is a quadratic.
constexpr tFilter kFilters[] = {
        {1, 1.0f, Tent},
        {2, 1.5f, QuadraticBSpline},
};

using tContribution = tMOXResampleTap;

// Every list of one pass, each in a slot of the same capacity: a list per
// destination column or row, all made before a pixel is written.
struct tLists
{
    size_t Capacity = 0;
    std::vector<tContribution> Entries;
    std::vector<zel_int> Counts;

    const tContribution* List(zel_int i) const { return &Entries[size_t(i) * Capacity]; }
};

zel_int Reflect(zel_int j, zel_int n)
{
    // In 64 bits: 2n - 1 - j does not fit 32 for the largest rows.
    std::int64_t r = j;
    if (r < 0)
        r = -r;
    else if (r >= n)
        r = 2 * std::int64_t(n) - 1 - r;
    if (r < 0) r = 0;
    if (r >= n) r = n - 1;
    return zel_int(r);
}

[[noreturn]] void OutOfMemory()
{
    MOXThrowExceptionMessage(MOXInsufficientMemory);
}

// Lists for `count` destination indices over `n` source pixels. Under
// reduction a column centre divides by the scale and a row centre multiplies
// by its rounded reciprocal, as the two passes always did.
void BuildLists(tLists& lists, const tFilter& filter, zel_int count, zel_int n, float scale,
                bool rowList)
{
    const bool reduce = scale < 1.0f;
    const float width = reduce ? filter.Support / scale : filter.Support;
    const float recip = 1.0f / scale;
    // floor(2w + 1) entries each; the counts below never pass it.
    const double capacity = std::floor(2.0 * double(width) + 1.0);
    const double entries = capacity * double(count);
    if (!(entries * sizeof(tContribution) < double(PTRDIFF_MAX) / 2)) OutOfMemory();
    try {
        lists.Capacity = size_t(capacity);
        lists.Entries.resize(size_t(entries));
        lists.Counts.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    } catch (const std::length_error&) {
        OutOfMemory();
    }
    for (zel_int i = 0; i < count; ++i) {
        tContribution* list = &lists.Entries[size_t(i) * lists.Capacity];
        const float c = reduce && rowList ? float(i) * recip : float(i) / scale;
        const float lo = float(std::ceil(double(c) - double(width)));
        const float hi = float(std::floor(double(c) + double(width)));
        zel_int used = 0;
        float sum = 0.0f;
        for (zel_int j = zel_int(lo); float(j) <= hi && size_t(used) < lists.Capacity; ++j) {
            const float d = float(double(c) - double(j));
            const float weight =
                    reduce ? filter.Weight(float(double(d) * double(scale))) : filter.Weight(d);
            list[used++] = {Reflect(j, n), weight};
            if (reduce) sum = float(double(sum) + double(weight));
        }
        if (reduce && sum != 0.0f) {
            const float norm = 1.0f / sum;
            for (zel_int t = 0; t < used; ++t)
                list[t].Weight = float(double(list[t].Weight) * double(norm));
        }
        lists.Counts[size_t(i)] = used;
    }
}

// The bytes from the lowest to the highest row of a rectangle's rows.
struct tResampleSpan
{
    std::uintptr_t Low, High;
};

tResampleSpan SpanOf(const void* origin, zel_int pitch, zel_int width, zel_int height)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(origin);
    const std::intptr_t last = std::intptr_t(pitch) * (height - 1);
    const std::uintptr_t b = a + std::uintptr_t(last);
    const std::uintptr_t low = last < 0 ? b : a;
    const std::uintptr_t high = (last < 0 ? a : b) + std::uintptr_t(width) * 4;
    return {low, high};
}

} // namespace

void MOXResampleImage(iMOXScanLines& dest, const tMOXRect& destRect, iMOXScanLines& src,
                      const tMOXRect& srcRect, zel_int filterType)
{
    MOXResampleImageWith(dest, destRect, src, srcRect, filterType, MOXResampleLinesInUse());
}

void MOXResampleImageWith(iMOXScanLines& dest, const tMOXRect& destRect, iMOXScanLines& src,
                          const tMOXRect& srcRect, zel_int filterType, tMOXResampleLines lines)
{
    const tFilter* filter = nullptr;
    for (const tFilter& f : kFilters)
        if (f.Type == filterType) filter = &f;
    if (!filter) MOXThrowExceptionMessage(MOXInternalError, kResamplerUnit, kBadFilterLine);

    // Every pixel of the source rectangle is read, so it must lie inside its
    // bitmap.
    if (srcRect.IsEmpty() || srcRect.left < 0 || srcRect.top < 0 ||
        srcRect.right > src.GetWidth() || srcRect.bottom > src.GetHeight())
        MOXThrowExceptionMessage(MOXSrcRectOutOfBitmap);
    if (destRect.IsEmpty()) return;

    const zel_int srcW = srcRect.GetWidth(), srcH = srcRect.GetHeight();
    const zel_int dstW = destRect.GetWidth(), dstH = destRect.GetHeight();
    const float xscale = float(dstW) / float(srcW);
    const float yscale = float(dstH) / float(srcH);

    // Everything that can fail comes before the first pixel is written.
    tLists rows, columns;
    std::vector<zel_uint32> block, copy;
    if (size_t(srcH) > size_t(PTRDIFF_MAX) / (4 * kBlock)) OutOfMemory();
    try {
        block.resize(size_t(srcH) * kBlock);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    } catch (const std::length_error&) {
        OutOfMemory();
    }
    BuildLists(rows, *filter, dstH, srcH, yscale, true);
    BuildLists(columns, *filter, dstW, srcW, xscale, false);

    std::uint8_t* dstOrigin = static_cast<std::uint8_t*>(dest.GetScanLineForWrite(destRect.top)) +
                              std::ptrdiff_t(destRect.left) * 4;
    const zel_int dstPitch = dest.GetPitch();
    const std::uint8_t* srcOrigin = static_cast<const std::uint8_t*>(src.GetScanLine(srcRect.top)) +
                                    std::ptrdiff_t(srcRect.left) * 4;
    std::ptrdiff_t srcPitch = src.GetPitch();

    // The same pixels on both sides (a bitmap drawn into itself): the
    // source rectangle is read from a copy.
    const tResampleSpan in = SpanOf(srcOrigin, zel_int(srcPitch), srcW, srcH);
    const tResampleSpan out = SpanOf(dstOrigin, dstPitch, dstW, dstH);
    if (in.Low < out.High && out.Low < in.High) {
        try {
            copy.resize(size_t(srcW) * size_t(srcH));
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        }
        for (zel_int y = 0; y < srcH; ++y) {
            const zel_uint32* row = reinterpret_cast<const zel_uint32*>(srcOrigin + y * srcPitch);
            std::copy(row, row + srcW, copy.begin() + std::ptrdiff_t(y) * srcW);
        }
        srcOrigin = reinterpret_cast<const std::uint8_t*>(copy.data());
        srcPitch = std::ptrdiff_t(srcW) * 4;
    }

    // A block of destination columns at a time: each column's list along
    // every source row into the block (the rows share the list), then each
    // destination row's list down the block's columns (they share it), so
    // that the destination is written along its rows. Every pixel is the
    // same sum in the same order as one column at a time would give.
    for (zel_int k0 = 0; k0 < dstW; k0 += kBlock) {
        const zel_int width = std::min<zel_int>(kBlock, dstW - k0);
        const std::ptrdiff_t blockPitch = std::ptrdiff_t(width) * 4;
        for (zel_int b = 0; b < width; ++b)
            lines(block.data() + b, blockPitch, reinterpret_cast<const zel_uint32*>(srcOrigin),
                  srcPitch, 4, srcH, columns.List(k0 + b), columns.Counts[size_t(k0 + b)]);
        for (zel_int i = 0; i < dstH; ++i)
            lines(reinterpret_cast<zel_uint32*>(dstOrigin + std::ptrdiff_t(i) * dstPitch) + k0, 4,
                  block.data(), 4, blockPitch, width, rows.List(i), rows.Counts[size_t(i)]);
    }
}

} // namespace MOX
