// A region: a set of pixels kept as pairwise disjoint, non-empty rectangles
// in a circular doubly linked list, ordered by top and then by left as
// insertion places them (clipping nodes in place in Intersect keeps the
// order by top only). Layers keep their update regions in it, and the
// composition clips, moves and subtracts with it.
//
// The bounding box is cached and may be looser than the tightest box; a
// stale mark makes GetBound recompute it. Insertions search from a cursor
// left where the last search stopped, so runs of nearby update rectangles
// are cheap; so do the walks that cut the nodes a rectangle meets, past the
// nodes that end above it (no node is taller than the tallest rectangle ever
// added), so a page of text collected in one region costs no walk over its
// earlier lines. Nodes come from a process-wide pool, 256 at a time, so region
// work does not touch the heap while the pool has free nodes; the pool is
// released when every node is back, except that one node stays held from the
// first allocation until the at-exit list runs (priority 32), so the pool is
// not torn down each time all regions become empty.
//
// Regions and the pool belong to the GUI thread; the pool has no lock.

#pragma once

#include "core/visual/MOXRect.h"

namespace MOX {

// One rectangle of a region; nodes come only from MOXAllocRegionRect.
struct tMOXRegionRect : tMOXRect
{
    tMOXRegionRect* Prev;
    tMOXRegionRect* Next;
};

class tMOXComplexRect
{
public:
    tMOXComplexRect() = default;
    // The same rectangles in the same order; the box is recomputed on use.
    tMOXComplexRect(const tMOXComplexRect& other);
    tMOXComplexRect& operator=(const tMOXComplexRect&) = delete;
    ~tMOXComplexRect() { FreeNodes(); }

    void Clear();
    zel_int GetCount() const { return Count; }
    // Callers walk from here along Next until they come back to it; null when
    // the region is empty.
    const tMOXRegionRect* GetFirst() const { return First; }
    const tMOXRect& GetBound();

    void Unite(const tMOXRect& r);
    void Unite(tMOXComplexRect& other);
    void Subtract(const tMOXRect& r);
    void Subtract(tMOXComplexRect& other);
    void Intersect(const tMOXRect& r);
    // Adds the source's rectangles moved by (dx, dy) and clipped to clip; the
    // region must be empty.
    void CopyTranslated(const tMOXComplexRect& source, const tMOXRect& clip, zel_int dx,
                        zel_int dy);
    void Translate(zel_int dx, zel_int dy);
    void UpdateBound();

    // Whether the box is known to hold every node.
    bool IsBoundExact() const { return BoundExact; }

private:
    // Adds r, which meets no node, in list order; joins it to a neighbour
    // only as the search allows. Answers whether something was added.
    bool Insert(const tMOXRect& r);
    void Remove(tMOXRegionRect* node);
    // Leaves in node only its part outside r (which it meets), adding the
    // other pieces.
    void Cut(tMOXRegionRect* node, const tMOXRect& r);
    void MergeDisjoint(const tMOXComplexRect& other);
    void SetCount(zel_int count);
    void FreeNodes();
    tMOXRegionRect* LinkBefore(tMOXRegionRect* next, const tMOXRect& r);
    void ExtendBound(const tMOXRect& r);
    // Cuts every node that meets r, in list order, from the first node while
    // the nodes' tops are above r's bottom; with stopInside, stops when a
    // node holds r whole and answers false.
    bool CutMeeting(const tMOXRect& r, bool stopInside, bool markEdges);
    // The first node that may meet r: those before it end above r's top.
    tMOXRegionRect* FirstNotAbove(const tMOXRect& r) const;

    tMOXRegionRect* First = nullptr;
    tMOXRegionRect* Cursor = nullptr;
    zel_int Count = 0;
    tMOXRect Bound = {0, 0, 0, 0};
    bool BoundExact = false;
    // At least the height of every node.
    zel_int64 Tallest = 0;
    // The node a walk over the list continues with; a node removed during
    // a cut that is this one ends the walk.
    tMOXRegionRect* WalkNext = nullptr;
};

// What tests may change in regions: FullWalks makes the walks that cut
// nodes start at the first node, as they did before they skipped the nodes
// above, for comparing the two. Installed whole (tMOXOverrideScope).
struct tMOXRegionOverrides
{
    bool FullWalks = false;
};
tMOXRegionOverrides MOXExchangeOverrides(tMOXRegionOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXRegionOverrides& record);

// The node pool.
[[nodiscard]] tMOXRegionRect* MOXAllocRegionRect();
void MOXFreeRegionRect(tMOXRegionRect* node);
// The nodes the pool holds (free or in use); 0 while it is released.
[[nodiscard]] zel_int MOXGetRegionRectPoolTotal();

} // namespace MOX
