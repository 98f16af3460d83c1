/*
 * Keeps a set of pixels as a ring of disjoint rectangles and unites, subtracts, clips and moves
 * such sets. A union or subtraction first tests the bounding box through GetBound, which refreshes
 * a stale one; CutMeeting then walks the nodes near the rectangle, and Cut trims those that meet
 * it to their parts outside. A union inserts its rectangle after that, so no pixel is held twice.
 * Insert, Remove and SetCount keep the links, cursor, count and height limit in step. Nodes come
 * from one static pool, whose memory is released when the last node is back.
 */
#include "core/visual/MOXComplexRect.h"

#include "core/base/MOXAtExit.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace MOX {

namespace {

// ----- the node pool

constexpr zel_int kGrowBy = 256;

// The nodes the pool hands out and takes back. Trivially destructible, so
// that regions released by static destructors still find it.
struct tRegionRectPool
{
    // The handler is registered when the pool is first used, before any node can be handed out.
    tRegionRectPool() { MOXAddAtExitHandler(tMOXAtExitRow::RegionPoolHolder, ReturnInitialHolder); }

    std::vector<tMOXRegionRect*>* FreeList = nullptr;
    zel_int Total = 0;
    // tMOXRegionRectInitialHolder: one node held from the first allocation
    // to the at-exit list, so that the pool is not released every time the
    // last region empties.
    tMOXRegionRect* InitialHolder = nullptr;
    // True while the holder itself is being allocated, so that the nested call does not try to
    // take another holder.
    bool Taking = false;
    // Set once the at-exit handler has run; allocations after that take no new holder, which
    // nothing would give back.
    bool Returned = false;

    static void ReturnInitialHolder();
};

tRegionRectPool& RegionRectPool()
{
    static tRegionRectPool pool;
    return pool;
}

void tRegionRectPool::ReturnInitialHolder()
{
    tRegionRectPool& pool = RegionRectPool();
    // Set before the node is freed: that call may release the whole pool, and a later allocation
    // must then build a plain one without a holder.
    pool.Returned = true;
    if (tMOXRegionRect* node = std::exchange(pool.InitialHolder, nullptr)) MOXFreeRegionRect(node);
}

void MOXGrowRegionRectPool(tRegionRectPool& pool)
{
    // Nodes are allocated singly and left uninitialised, so whoever takes one must set both its
    // coordinates and its links.
    for (zel_int i = 0; i < kGrowBy; ++i) {
        pool.FreeList->push_back(
                static_cast<tMOXRegionRect*>(::operator new(sizeof(tMOXRegionRect))));
        ++pool.Total;
    }
}

tMOXRegionOverrides gRegionOverrides;

// ----- rectangle tests

bool Meets(const tMOXRect& a, const tMOXRect& b)
{
    // The comparisons are strict, so rectangles that only share an edge do not meet: {0,0,4,4} and
    // {4,0,8,4} have no pixel in common.
    return a.left < b.right && a.top < b.bottom && a.right > b.left && a.bottom > b.top;
}

bool Contains(const tMOXRect& a, const tMOXRect& b)
{
    return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
}

// Which edges of a lie within r, edges counting as inside: 8 left, 4 right,
// 2 top, 1 bottom.
int EdgeClass(const tMOXRect& a, const tMOXRect& r)
{
    // Cut and the box tests call this only for rectangles that meet, so an edge not within r lies
    // beyond it on its own side. With a = {0,0,10,10} and r = {6,-1,12,11} only the left edge is
    // outside, which gives 4 + 2 + 1 = 7.
    return (r.left <= a.left && a.left <= r.right ? 8 : 0) |
           (r.left <= a.right && a.right <= r.right ? 4 : 0) |
           (r.top <= a.top && a.top <= r.bottom ? 2 : 0) |
           (r.top <= a.bottom && a.bottom <= r.bottom ? 1 : 0);
}

// a comes before b in list order.
bool Precedes(const tMOXRect& a, const tMOXRect& b)
{
    return a.top < b.top || (a.top == b.top && a.left < b.left);
}

// Offsets move coordinates within the 32-bit range instead of wrapping.
zel_int MovedBy(zel_int v, zel_int d)
{
    // The sum is formed in 64 bits, where it cannot overflow: 2147483640 moved by 10 stops at
    // 2147483647. Clamping never reverses two coordinates, so moving a whole list keeps its order.
    const zel_int64 m = zel_int64(v) + d;
    if (m > std::numeric_limits<zel_int>::max()) return std::numeric_limits<zel_int>::max();
    if (m < std::numeric_limits<zel_int>::min()) return std::numeric_limits<zel_int>::min();
    return static_cast<zel_int>(m);
}

tMOXRect MovedBy(const tMOXRect& r, zel_int dx, zel_int dy)
{
    return {MovedBy(r.left, dx), MovedBy(r.top, dy), MovedBy(r.right, dx), MovedBy(r.bottom, dy)};
}

} // namespace

tMOXRegionRect* MOXAllocRegionRect()
{
    tRegionRectPool& pool = RegionRectPool();
    // On first use the nested call fills the pool with 256 nodes and takes one as the holder; the
    // outer call then takes a second, leaving 254 free.
    if (!pool.InitialHolder && !pool.Taking && !pool.Returned) {
        pool.Taking = true;
        pool.InitialHolder = MOXAllocRegionRect();
        pool.Taking = false;
    }
    // The list is made on demand because MOXFreeRegionRect deletes it when it releases the pool,
    // and regions may be filled again afterwards.
    if (!pool.FreeList) pool.FreeList = new std::vector<tMOXRegionRect*>();
    if (pool.FreeList->empty()) MOXGrowRegionRectPool(pool);
    tMOXRegionRect* node = pool.FreeList->back();
    pool.FreeList->pop_back();
    return node;
}

void MOXFreeRegionRect(tMOXRegionRect* node)
{
    tRegionRectPool& pool = RegionRectPool();
    pool.FreeList->push_back(node);
    // Equal numbers mean that no node is in use. While the holder is out the free list stays at
    // least one short of the total, so the release below waits until the holder is returned.
    if (zel_int(pool.FreeList->size()) != pool.Total) return;
    for (tMOXRegionRect* free : *pool.FreeList)
        ::operator delete(free);
    delete std::exchange(pool.FreeList, nullptr);
    pool.Total = 0;
}

zel_int MOXGetRegionRectPoolTotal()
{
    return RegionRectPool().Total;
}

tMOXRegionOverrides MOXExchangeOverrides(tMOXRegionOverrides overrides)
{
    return std::exchange(gRegionOverrides, overrides);
}

void MOXGetOverrides(tMOXRegionOverrides& record)
{
    record = gRegionOverrides;
}

// ----- tMOXComplexRect

tMOXComplexRect::tMOXComplexRect(const tMOXComplexRect& other) : Tallest(other.Tallest)
{
    // SetCount builds the ring with empty rectangles first; the loop then copies coordinates only,
    // since assigning whole nodes would overwrite the new links with those of the other region.
    SetCount(other.Count);
    const tMOXRegionRect* from = other.First;
    tMOXRegionRect* to = First;
    for (zel_int i = 0; i < Count; ++i, from = from->Next, to = to->Next)
        static_cast<tMOXRect&>(*to) = *from;
}

void tMOXComplexRect::Clear()
{
    FreeNodes();
    Bound = {0, 0, 0, 0};
    BoundExact = false;
}

void tMOXComplexRect::FreeNodes()
{
    SetCount(0);
}

// Brings the ring to count nodes by adding empty rectangles at the end or freeing nodes from the
// end. The empty ones are placeholders that the caller must fill in, in list order.
void tMOXComplexRect::SetCount(zel_int count)
{
    for (; Count < count; ++Count) {
        tMOXRegionRect* node = MOXAllocRegionRect();
        static_cast<tMOXRect&>(*node) = {0, 0, 0, 0};
        if (!First) {
            node->Prev = node->Next = node;
            First = node;
        } else {
            node->Prev = First->Prev;
            node->Next = First;
            First->Prev->Next = node;
            First->Prev = node;
        }
    }
    for (; Count > count; --Count) {
        tMOXRegionRect* last = First->Prev;
        last->Prev->Next = First;
        First->Prev = last->Prev;
        // A walk in progress must not continue with a node that goes back to the pool.
        if (last == WalkNext) WalkNext = nullptr;
        MOXFreeRegionRect(last);
    }
    if (Count == 0) {
        First = nullptr;
        // Only an empty region may drop the height limit to 0; with nodes left, it must stay at
        // least as high as the tallest of them.
        Tallest = 0;
    }
    // The cursor is null exactly when the ring is empty. Insert and FirstNotAbove rely on this and
    // test only First before they follow the cursor.
    Cursor = First ? First->Prev : nullptr;
}

const tMOXRect& tMOXComplexRect::GetBound()
{
    if (!BoundExact) UpdateBound();
    return Bound;
}

void tMOXComplexRect::UpdateBound()
{
    if (!First) {
        Bound = {0, 0, 0, 0};
    } else {
        Bound = *First;
        for (const tMOXRegionRect* node = First->Next; node != First; node = node->Next)
            ExtendBound(*node);
    }
    BoundExact = true;
}

void tMOXComplexRect::ExtendBound(const tMOXRect& r)
{
    // An empty rectangle covers no pixels, so its coordinates must not stretch the box.
    if (r.IsEmpty()) return;
    if (r.left < Bound.left) Bound.left = r.left;
    if (r.top < Bound.top) Bound.top = r.top;
    if (r.right > Bound.right) Bound.right = r.right;
    if (r.bottom > Bound.bottom) Bound.bottom = r.bottom;
}

// Links a new node in front of next. When next is First the node lands at the end of the ring, so
// a caller that wants a new first node must also assign First.
tMOXRegionRect* tMOXComplexRect::LinkBefore(tMOXRegionRect* next, const tMOXRect& r)
{
    tMOXRegionRect* node = MOXAllocRegionRect();
    static_cast<tMOXRect&>(*node) = r;
    node->Prev = next->Prev;
    node->Next = next;
    next->Prev->Next = node;
    next->Prev = node;
    ++Count;
    return node;
}

bool tMOXComplexRect::Insert(const tMOXRect& r)
{
    if (r.IsEmpty()) return false;
    // Raised before the node is linked and not lowered while nodes remain, so it is an upper limit
    // rather than the exact height. FirstNotAbove needs no more than that.
    Tallest = std::max(Tallest, zel_int64(r.bottom) - r.top);
    if (!First) {
        tMOXRegionRect* node = MOXAllocRegionRect();
        static_cast<tMOXRect&>(*node) = r;
        node->Prev = node->Next = node;
        First = Cursor = node;
        Count = 1;
        return true;
    }
    // x continues r's row on the right, so x can take r in by moving its left edge. Top and bottom
    // must match exactly, or the joined rectangle would cover pixels of neither.
    const auto joinsLeft = [&r](const tMOXRect& x) {
        return x.top == r.top && x.bottom == r.bottom && x.left == r.right;
    };
    const auto joinsRight = [&r](const tMOXRect& x) {
        return x.top == r.top && x.bottom == r.bottom && x.right == r.left;
    };

    // The cursor shows which way to search. Both searches stop at the gap where r belongs, so a
    // neighbour that grows to r's left edge still stands in order.
    if (Precedes(r, *Cursor)) {
        // Backwards, to the first node whose predecessor comes before r.
        for (;;) {
            if (Cursor == First) {
                if (joinsLeft(*Cursor))
                    Cursor->left = r.left;
                else
                    First = LinkBefore(First, r);
                return true;
            }
            tMOXRegionRect* prev = Cursor->Prev;
            if (Precedes(*prev, r)) {
                if (joinsLeft(*Cursor))
                    Cursor->left = r.left;
                else
                    LinkBefore(Cursor, r);
                return true;
            }
            Cursor = prev;
        }
    }
    // Forwards, to the first node that comes after r.
    for (;;) {
        tMOXRegionRect* next = Cursor->Next;
        if (next == First) {
            if (joinsRight(*Cursor))
                Cursor->right = r.right;
            else
                LinkBefore(First, r);
            return true;
        }
        if (Precedes(r, *next)) {
            if (joinsLeft(*next)) {
                // With {0,0,4,2} and {6,0,9,2} in the list, adding {4,0,6,2} first makes the
                // second node {4,0,9,2}. The first now touches it, so it becomes {0,0,9,2} and the
                // first is removed.
                next->left = r.left;
                // r closed the gap between the cursor and the next node.
                if (joinsRight(*Cursor)) {
                    next->left = Cursor->left;
                    Remove(Cursor);
                }
            } else {
                // The cursor's node is not joined here even if it touches r on the left; the two
                // stay separate but disjoint, and cover the same pixels.
                LinkBefore(next, r);
            }
            return true;
        }
        Cursor = next;
    }
}

void tMOXComplexRect::Remove(tMOXRegionRect* node)
{
    // First, WalkNext and the cursor are moved off the node before it is freed. Emptying the ring
    // also resets the height limit, as in SetCount.
    if (node == First) First = node->Next;
    if (node == WalkNext) WalkNext = nullptr;
    if (--Count == 0) {
        First = Cursor = nullptr;
        Tallest = 0;
    } else {
        if (node == Cursor) Cursor = node->Prev;
        node->Prev->Next = node->Next;
        node->Next->Prev = node->Prev;
    }
    MOXFreeRegionRect(node);
}

// Splits the node into at most four pieces: full-width strips above and below r, and side pieces
// between them. Cutting {4,4,6,6} out of {0,0,10,10} inserts {0,4,4,6}, {6,4,10,6} and
// {0,6,10,10}, and the node shrinks to {0,0,10,4}.
void tMOXComplexRect::Cut(tMOXRegionRect* node, const tMOXRect& r)
{
    const tMOXRect n = *node;
    const zel_int bandTop = n.top > r.top ? n.top : r.top;
    const zel_int bandBottom = n.bottom < r.bottom ? n.bottom : r.bottom;
    // An edge that coincides with r's counts as inside, so no piece of zero width or height is
    // made.
    const int cls = EdgeClass(n, r);
    const bool top = !(cls & 2), left = !(cls & 8), right = !(cls & 4), bottom = !(cls & 1);

    // The node keeps the piece at its own top-left corner, so that the list
    // order holds; the others are inserted while it still has its extent.
    if (left && top) Insert({n.left, bandTop, r.left, bandBottom});
    // The pieces lie within the node's old extent, so none can continue its row and Insert cannot
    // join them to it. Shrinking the node first would make such a join possible.
    if (right) Insert({r.right, bandTop, n.right, bandBottom});
    if (bottom) Insert({n.left, r.bottom, n.right, n.bottom});
    if (top) {
        node->bottom = r.top;
    } else if (left) {
        node->right = r.left;
        node->bottom = bandBottom;
    } else {
        // Nothing remains at the node's top-left corner; any part to the right or below is already
        // in the list as a node of its own.
        Remove(node);
    }
}

tMOXRegionRect* tMOXComplexRect::FirstNotAbove(const tMOXRect& r) const
{
    // Tops never fall along the list (a cut node keeps its top, pieces and
    // insertions go in order, clipping and moving keep the order), and no
    // node is taller than Tallest: a node whose top is Tallest or more above
    // r's ends above r, and so do all before it.
    const auto endsAbove = [&](const tMOXRegionRect* n) { return n->top + Tallest <= r.top; };
    if (!First || gRegionOverrides.FullWalks || !endsAbove(First)) return First;
    tMOXRegionRect* node = Cursor;
    if (endsAbove(node)) {
        // After the cursor, which insertions leave where they last worked.
        do {
            node = node->Next;
            if (node == First) return nullptr;
        } while (endsAbove(node));
        return node;
    }
    // Between the first node and the cursor: searched from both ends at once,
    // so that the search never costs much more than the walk it saves.
    tMOXRegionRect* front = First;
    // The front node ends above r and the other does not, so the answer lies between them. With
    // tops 0, 10, 20, 30, 40, a limit of 10, r.top at 25 and the cursor on 40, front moves to 10,
    // node to 30, and the next round returns 20.
    for (;;) {
        if (!endsAbove(front->Next)) return front->Next;
        front = front->Next;
        if (endsAbove(node->Prev)) return node;
        node = node->Prev;
    }
}

bool tMOXComplexRect::CutMeeting(const tMOXRect& r, bool stopInside, bool markEdges)
{
    tMOXRegionRect* node = FirstNotAbove(r);
    // Tops do not fall along the list, so the first node at or below r's bottom ends the walk.
    while (node && node->top < r.bottom) {
        tMOXRegionRect* next = node->Next == First ? nullptr : node->Next;
        // The nodes are disjoint, so if one holds r whole no other meets it. Nothing has been cut
        // by then, and the region is unchanged.
        if (stopInside && Contains(*node, r)) return false;
        if (Meets(*node, r)) {
            // Cutting a node that touches the box may leave the box too large. A union passes
            // false here, because it adds r back and the pixels cut away lie within r.
            if (markEdges && (node->left == Bound.left || node->top == Bound.top ||
                              node->right == Bound.right || node->bottom == Bound.bottom))
                BoundExact = false;
            WalkNext = next;
            // Pieces belong close to the node being cut, so the search in Insert starts from it.
            Cursor = node;
            Cut(node, r);
            next = std::exchange(WalkNext, nullptr);
        }
        node = next;
    }
    return true;
}

void tMOXComplexRect::Unite(const tMOXRect& r)
{
    if (r.IsEmpty()) return;
    if (!First) {
        if (Insert(r)) {
            Bound = r;
            BoundExact = true;
        }
        return;
    }
    // If r lies clear of the box it meets no node, and the walk over the list can be left out.
    if (!Meets(GetBound(), r)) {
        if (Insert(r)) ExtendBound(r);
        return;
    }
    ExtendBound(r);
    if (CutMeeting(r, true, false)) Insert(r);
}

void tMOXComplexRect::Unite(tMOXComplexRect& other)
{
    // Uniting a region with itself changes nothing, and must not walk a ring that it would be
    // editing.
    if (!other.First || &other == this) return;
    if (!Meets(GetBound(), other.GetBound())) {
        MergeDisjoint(other);
        return;
    }
    const tMOXRegionRect* node = other.First;
    do {
        Unite(static_cast<const tMOXRect&>(*node));
        node = node->Next;
    } while (node != other.First);
}

void tMOXComplexRect::MergeDisjoint(const tMOXComplexRect& other)
{
    // Unite has called GetBound on both regions, so both boxes are up to date and can be used
    // directly. With the boxes apart no nodes can meet, so they are inserted without cutting.
    if (!First)
        Bound = other.Bound;
    else
        ExtendBound(other.Bound);
    const tMOXRegionRect* node = other.First;
    do {
        Insert(*node);
        node = node->Next;
    } while (node != other.First);
}

void tMOXComplexRect::Subtract(const tMOXRect& r)
{
    if (r.IsEmpty() || !Meets(GetBound(), r)) return;
    // When r spans the box and covers one side of it, that side moves in to r's edge. For the box
    // {0,0,10,10} and r = {6,-1,12,11} the class is 7 and the right side becomes 6. Other classes
    // leave the box as it is, which still holds what remains.
    switch (EdgeClass(Bound, r)) {
    case 15: Clear(); return;
    case 7: Bound.right = r.left; break;
    case 11: Bound.left = r.right; break;
    case 13: Bound.bottom = r.top; break;
    case 14: Bound.top = r.bottom; break;
    default: break;
    }
    CutMeeting(r, false, true);
}

void tMOXComplexRect::Subtract(tMOXComplexRect& other)
{
    if (!other.First) return;
    if (&other == this) {
        Clear();
        return;
    }
    if (!Meets(GetBound(), other.GetBound())) return;
    bool exact = true;
    const tMOXRegionRect* node = other.First;
    do {
        // Marking the box as exact keeps GetBound from walking the whole list again for each
        // rectangle. The box can only be too large meanwhile, so the tests against it stay valid;
        // a stale mark from any step is gathered in exact and stored at the end.
        if (node != other.First) BoundExact = true;
        Subtract(static_cast<const tMOXRect&>(*node));
        exact = exact && BoundExact;
        node = node->Next;
    } while (node != other.First);
    BoundExact = exact;
}

void tMOXComplexRect::Intersect(const tMOXRect& r)
{
    if (!First) return;
    if (r.IsEmpty() || !Meets(GetBound(), r)) {
        Clear();
        return;
    }
    // The whole box lies within r, so no node needs clipping.
    if (EdgeClass(Bound, r) == 15) return;
    bool survived = false;
    tMOXRegionRect* node = First;
    // Counted from the starting length, because First and Count change as nodes are removed and
    // comparing with First could end the loop at the wrong place.
    for (zel_int i = Count; i > 0; --i) {
        tMOXRegionRect* next = node->Next;
        // Clipping can level the tops of nodes that stood in order: tops 0 and 5 with lefts 10 and
        // 0 both become top 5 under a clip starting at 5, while the lefts stay 10, 0. The walks
        // depend on tops alone.
        if (MOXIntersectRect(node, *node, r)) {
            if (survived)
                ExtendBound(*node);
            else
                Bound = *node;
            survived = true;
        } else {
            Remove(node);
        }
        node = next;
    }
    // If nothing survived, Bound still has its old value; the stale mark makes GetBound reset it.
    BoundExact = survived;
}

void tMOXComplexRect::CopyTranslated(const tMOXComplexRect& source, const tMOXRect& clip,
                                     zel_int dx, zel_int dy)
{
    if (!source.First) return;
    bool added = false;
    const tMOXRegionRect* node = source.First;
    do {
        tMOXRect r;
        if (MOXIntersectRect(&r, MovedBy(*node, dx, dy), clip) && Insert(r)) {
            // The first rectangle added replaces the box and later ones extend it, which is why
            // the region has to start empty.
            if (added)
                ExtendBound(r);
            else
                Bound = r;
            added = true;
        }
        node = node->Next;
    } while (node != source.First);
    BoundExact = added;
}

void tMOXComplexRect::Translate(zel_int dx, zel_int dy)
{
    if (!First) return;
    // The box moves with the nodes whether it is exact or not, so its mark stays as it was.
    // Heights cannot grow, so the height limit holds too.
    Bound = MovedBy(Bound, dx, dy);
    tMOXRegionRect* node = First;
    do {
        static_cast<tMOXRect&>(*node) = MovedBy(*node, dx, dy);
        node = node->Next;
    } while (node != First);
}

} // namespace MOX
