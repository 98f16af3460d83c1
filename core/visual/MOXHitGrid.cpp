/*
 * Sorts clipped rectangles into one flat array of per-cell lists by counting: a first pass counts
 * the entries of each cell, running sums turn the counts into start offsets, and a second pass
 * places the items. Begin, Add and Finish have to run in that order, and the grid is not current
 * until Finish ends.
 */
#include "core/visual/MOXHitGrid.h"

#include <algorithm>

namespace MOX {

namespace {

// Cells of 16 pixels and more; about two cells a rectangle.
constexpr zel_int kMinShift = 4;
constexpr zel_int64 kCellsPerRect = 2, kMaxCells = 8192;

zel_int64 CellsAlong(zel_int length, zel_int shift)
{
    // Rounds up: 100 pixels at shift 4 give (99 >> 4) + 1 = 7 cells. An empty length still gets
    // one cell.
    return length > 0 ? ((zel_int64(length) - 1) >> shift) + 1 : 1;
}

} // namespace

void tMOXHitGrid::Begin(zel_int width, zel_int height, zel_int count)
{
    Valid = false;
    Width = width;
    Height = height;
    Pending.clear();
    Pending.reserve(static_cast<size_t>(std::max<zel_int>(count, 0)));
}

void tMOXHitGrid::Add(const tMOXRect& rect, zel_int position)
{
    // Clipping keeps the cell indices computed in Finish inside the grid.
    const zel_int left = std::max<zel_int>(rect.left, 0);
    const zel_int top = std::max<zel_int>(rect.top, 0);
    const zel_int right = std::min<zel_int>(rect.right, Width);
    const zel_int bottom = std::min<zel_int>(rect.bottom, Height);
    if (left >= right || top >= bottom) return;
    Pending.push_back({left, top, right, bottom, position});
}

void tMOXHitGrid::Finish(zel_uint32 stamp, zel_int count)
{
    const zel_int64 rects = static_cast<zel_int64>(Pending.size());
    const zel_int64 target = std::clamp<zel_int64>(rects * kCellsPerRect, 1, kMaxCells);
    // The finest grid within the target whose lists stay a few times the
    // number of rectangles (large rectangles touch many cells).
    Shift = kMinShift;
    // For 640 x 480 and 10 rectangles the target is 20 cells: shift 6 gives 10 x 8 = 80, shift 7
    // gives 5 x 4 = 20 and is taken. The stop at 30 ends the search even when no shift passes the
    // tests.
    for (;; ++Shift) {
        const zel_int64 cells = CellsAlong(Width, Shift) * CellsAlong(Height, Shift);
        if (Shift >= 30) break;
        if (cells > target) continue;
        zel_int64 items = 0;
        for (const tItem& r : Pending)
            items += (zel_int64((r.Right - 1) >> Shift) - (r.Left >> Shift) + 1) *
                     (zel_int64((r.Bottom - 1) >> Shift) - (r.Top >> Shift) + 1);
        if (items <= rects * 16 + 1024) break;
    }
    Columns = static_cast<zel_int>(CellsAlong(Width, Shift));
    Rows = static_cast<zel_int>(CellsAlong(Height, Shift));
    const size_t cells = static_cast<size_t>(Columns) * static_cast<size_t>(Rows);

    Starts.assign(cells + 1, 0);
    for (const tItem& r : Pending)
        for (zel_int cy = r.Top >> Shift; cy <= (r.Bottom - 1) >> Shift; ++cy)
            for (zel_int cx = r.Left >> Shift; cx <= (r.Right - 1) >> Shift; ++cx)
                ++Starts[static_cast<size_t>(cy * Columns + cx) + 1];
    // Counts were stored one slot up, so counts of 2, 0 and 1 become 0, 2, 2, 3; an empty cell
    // starts where it ends.
    for (size_t c = 0; c < cells; ++c)
        Starts[c + 1] += Starts[c];
    Items.resize(static_cast<size_t>(Starts[cells]));
    // Front-most first: the last rectangle fills every list first.
    std::vector<zel_int> fill(Starts.begin(), Starts.end() - 1);
    // Visits the same cells as the counting pass, so each list fills exactly up to the start of
    // the next.
    for (auto it = Pending.rbegin(); it != Pending.rend(); ++it)
        for (zel_int cy = it->Top >> Shift; cy <= (it->Bottom - 1) >> Shift; ++cy)
            for (zel_int cx = it->Left >> Shift; cx <= (it->Right - 1) >> Shift; ++cx)
                Items[static_cast<size_t>(fill[static_cast<size_t>(cy * Columns + cx)]++)] = *it;
    Pending.clear();
    Stamp = stamp;
    Count = count;
    Valid = true;
}

} // namespace MOX
