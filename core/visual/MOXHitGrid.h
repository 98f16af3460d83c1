// Where a point may fall among the rectangles of a list, front-most first:
// a coarse grid over an area of (0, 0, width, height) whose cells list the
// rectangles touching them, each with its position in the list, from the
// last (front-most) position to the first. A point that no rectangle holds
// is told after a few loads instead of a walk over the whole list.
//
// A layer keeps one over its children's rectangles; it stays valid while
// the stamp given to Finish is the owner's current one.

#pragma once

#include "core/visual/MOXRect.h"

#include <vector>

namespace MOX {

class tMOXHitGrid
{
public:
    struct tItem
    {
        zel_int Left, Top, Right, Bottom;
        // The rectangle's position in the list.
        zel_int Position;

        bool Contains(zel_int x, zel_int y) const
        {
            return x >= Left && y >= Top && x < Right && y < Bottom;
        }
    };

    // Whether the grid was finished with this stamp over an area of this
    // size and a list of this many slots.
    bool IsCurrent(zel_uint32 stamp, zel_int width, zel_int height, zel_int count) const
    {
        return Valid && Stamp == stamp && Width == width && Height == height && Count == count;
    }

    // Starts a new grid for about count rectangles; Add them from the first
    // position to the last, then Finish.
    void Begin(zel_int width, zel_int height, zel_int count);
    // Parts outside the area are left out; empty rectangles never hold a
    // point and are left out too.
    void Add(const tMOXRect& rect, zel_int position);
    void Finish(zel_uint32 stamp, zel_int count);
    void Clear()
    {
        Valid = false;
        Pending.clear();
        Starts.clear();
        Items.clear();
    }

    // The items of the cell of (x, y) (inside the area) are those from
    // CellBegin to CellEnd, front-most first; they hold the point only when
    // Contains says so.
    zel_int GetCell(zel_int x, zel_int y) const { return (y >> Shift) * Columns + (x >> Shift); }
    zel_int CellBegin(zel_int cell) const { return Starts[static_cast<size_t>(cell)]; }
    zel_int CellEnd(zel_int cell) const { return Starts[static_cast<size_t>(cell) + 1]; }
    const tItem& GetItem(zel_int index) const { return Items[static_cast<size_t>(index)]; }

    zel_int GetColumns() const { return Columns; }
    zel_int GetRows() const { return Rows; }
    zel_int GetCellSize() const { return zel_int(1) << Shift; }

private:
    bool Valid = false;
    zel_uint32 Stamp = 0;
    zel_int Width = 0, Height = 0, Count = 0;
    zel_int Shift = 0, Columns = 1, Rows = 1;
    std::vector<tItem> Pending;
    // Starts[c] .. Starts[c + 1] index Items for cell c.
    std::vector<zel_int> Starts;
    std::vector<tItem> Items;
};

} // namespace MOX
