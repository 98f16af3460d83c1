// What the drawing operations of tMOXBaseBitmap share: the rows of a
// rectangle as addresses, the band split over the draw-thread pool, and the
// costs that decide it. Each operation prepares everything (unsharing, row
// addresses, scratch memory) on the calling thread; a band only calls pixel
// routines on its own rows, and neither allocates nor raises.

#pragma once

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXDrawThreadPool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace MOX::MOXBitmapBands {

inline constexpr zel_int kMaxBands = 8;

// What OperateRect tells the pool a pixel of each method costs
// (MOXBlendModes.inc): areas below cost x 1000 pixels stay in one band. The
// stretched and affine blends take 13/59 of it.
inline constexpr float kMOXOperateRectCosts[kMOXBltMethodCount] = {
#define MOX_BLT_METHOD(name, value, cost, routines) cost,
#include "core/visual/MOXBlendModes.inc"
};

// The rows of a clipped rectangle: the address of its first pixel in its top
// row and the distance to the next row down.
struct tRows
{
    zel_uint8* First;
    std::ptrdiff_t Pitch;
    zel_uint8* Row(zel_int i) const { return First + Pitch * i; }
};

inline tRows WriteRows(tMOXBaseBitmap& b, const tMOXRect& r)
{
    zel_uint8* row = static_cast<zel_uint8*>(b.GetScanLineForWrite(r.top));
    return {row + std::ptrdiff_t(r.left) * (b.GetBPP() / 8), b.GetPitch()};
}

inline tRows ReadRows(const tMOXBaseBitmap& b, zel_int left, zel_int top)
{
    const zel_uint8* row = static_cast<const zel_uint8*>(b.GetScanLine(top));
    // Read-only: bands never write through a source row.
    return {const_cast<zel_uint8*>(row) + std::ptrdiff_t(left) * (b.GetBPP() / 8), b.GetPitch()};
}

inline zel_int BandCount(zel_int width, zel_int height, float cost, bool oneBand)
{
    if (oneBand) return 1;
    const std::int64_t area = std::int64_t(width) * height;
    const zel_int n = MOXGetThreadTaskNum(
            zel_int(std::min<std::int64_t>(area, std::numeric_limits<zel_int>::max())), cost);
    return std::clamp(n, 1, kMaxBands);
}

// Runs band(index, first row, end row) for n bands over the rows 0 to
// height - 1: band i takes rows i x height / n to (i + 1) x height / n.
template <class tBand>
void RunBands(zel_int n, zel_int height, const tBand& band)
{
    // One band needs no pool round.
    if (n == 1) {
        band(0, 0, height);
        return;
    }
    struct tRecord
    {
        const tBand* Band;
        zel_int Index, Begin, End;
    };
    tRecord records[kMaxBands];
    for (zel_int i = 0; i < n; ++i)
        records[i] = {&band, i, zel_int(std::int64_t(i) * height / n),
                      zel_int(std::int64_t(i + 1) * height / n)};
    MOXBeginThreadTask(n);
    for (zel_int i = 0; i < n; ++i)
        MOXExecThreadTask(
                [](void* data) {
                    const tRecord& r = *static_cast<const tRecord*>(data);
                    (*r.Band)(r.Index, r.Begin, r.End);
                },
                &records[i]);
    MOXEndThreadTask();
}

// The rows from begin to end - 1 through row(i), from the bottom up when
// upward. Rows that do not read their own bitmap go in the order of their
// addresses (upward, as rows are stored bottom-up): the processor's
// prefetching follows that far better than the reverse.
template <class tRowOp>
void WalkRows(zel_int begin, zel_int end, bool upward, const tRowOp& row)
{
    if (upward) {
        for (zel_int i = end - 1; i >= begin; --i)
            row(i);
    } else {
        for (zel_int i = begin; i < end; ++i)
            row(i);
    }
}

// Each row of the rectangle through row(i), in bands.
template <class tRowOp>
void RunRows(const tRows& rows, zel_int width, zel_int height, float cost, const tRowOp& row)
{
    RunBands(BandCount(width, height, cost, false), height,
             [&](zel_int, zel_int begin, zel_int end) {
                 WalkRows(begin, end, rows.Pitch < 0, row);
             });
}

[[noreturn]] inline void RaiseFor8BPP()
{
    MOXThrowExceptionMessage(MOXInvalidOperationFor8BPP);
}

} // namespace MOX::MOXBitmapBands
