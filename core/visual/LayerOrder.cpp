// The layer node's order: positions among the siblings, absolute order
// indexes, the overall pre-order of the tree, and the exchange of two
// layers' places at the end of a transition.

#include "core/visual/LayerIntf.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <algorithm>

namespace MOX {

using namespace ZEL;

// Only marks the cached orders stale; the sibling indexes are numbered again by the next
// GetOrderIndex, so several moves in a row cost one renumbering.
void tZELNI_BaseLayer::InvalidateChildrenOrder()
{
    ChildrenArrayValid = false;
    ChildrenOrderValid = false;
    InvalidateHitGrid();
    InvalidateOverallOrder();
}

void tZELNI_BaseLayer::RenumberChildren()
{
    const zel_int count = Children.GetActualCount();
    for (zel_int i = 0; i < count; ++i)
        Children[i]->OrderIndex = i;
    ChildrenOrderValid = true;
}

zel_int tZELNI_BaseLayer::GetOrderIndex()
{
    // A layer without a parent has no siblings and counts as position 0.
    if (!Parent) return 0;
    if (!Parent->ChildrenOrderValid) Parent->RenumberChildren();
    return OrderIndex;
}

// Moves one child to its final position and shifts those between by one place towards the gap.
// With A B C D, from 1 to 3, C and D step down and B lands last: A C D B. Neither index is checked
// here, so callers must pass positions inside the list.
void tZELNI_BaseLayer::MoveChild(zel_int from, zel_int to)
{
    if (from == to) return;
    Children.Compact();
    tZELNI_BaseLayer* moving = Children[from];
    // What the shifted siblings and the moving child cover together is
    // drawn in another order now.
    tMOXComplexRect overlap;
    const zel_int step = from < to ? 1 : -1;
    for (zel_int i = from; i != to; i += step) {
        tZELNI_BaseLayer* sibling = Children[i + step];
        Children.Set(i, sibling);
        tMOXRect r;
        // Only siblings the child passes change their order relative to it, so only their
        // intersections with it need drawing again.
        if (MOXIntersectRect(&r, sibling->Rect, moving->Rect)) overlap.Unite(r);
    }
    Children.Set(to, moving);
    if (overlap.GetCount() > 0) MarkRegionDirty(overlap);
    InvalidateChildrenOrder();
}

// Out-of-range positions are clamped: among three children, 9 becomes 2 and -1 becomes 0. Placing
// by position also ends the parent's absolute mode.
void tZELNI_BaseLayer::SetOrderIndex(zel_int index)
{
    if (!Parent) MOXThrowExceptionMessage(MOXCannotMovePrimaryOrSiblingless);
    Parent->AbsoluteOrderMode = false;
    const zel_int count = Parent->Children.GetActualCount();
    Parent->MoveChild(GetOrderIndex(), std::clamp(index, 0, count - 1));
}

void tZELNI_BaseLayer::BringToBack()
{
    SetOrderIndex(0);
}

void tZELNI_BaseLayer::BringToFront()
{
    // Checked here as well as in SetOrderIndex, because the parent is dereferenced to compute the
    // argument.
    if (!Parent) MOXThrowExceptionMessage(MOXCannotMovePrimaryOrSiblingless);
    SetOrderIndex(Parent->Children.GetActualCount() - 1);
}

void tZELNI_BaseLayer::MoveBefore(tZELNI_BaseLayer* other)
{
    MoveNextTo(other, false);
}

void tZELNI_BaseLayer::MoveBehind(tZELNI_BaseLayer* other)
{
    MoveNextTo(other, true);
}

// Index 0 is the back, so behind means the place just below the other's index. Taking this layer
// out shifts the later siblings down by one, hence the two cases. In A B C D, A behind D goes from
// 0 to 2, giving B C A D; D before A goes from 3 to 1, giving A D B C.
void tZELNI_BaseLayer::MoveNextTo(tZELNI_BaseLayer* other, bool behind)
{
    if (!Parent || Parent->Children.GetActualCount() <= 1)
        MOXThrowExceptionMessage(MOXCannotMovePrimaryOrSiblingless);
    Parent->AbsoluteOrderMode = false;
    if (other == this || !other || other->Parent != Parent)
        MOXThrowExceptionMessage(MOXCannotMoveNextToSelfOrNotSiblings);
    const zel_int a = GetOrderIndex();
    const zel_int b = other->GetOrderIndex();
    if (behind)
        Parent->MoveChild(a, a < b ? b - 1 : b);
    else
        Parent->MoveChild(a, a >= b ? b + 1 : b);
}

zel_int tZELNI_BaseLayer::GetAbsoluteOrderIndex()
{
    if (!Parent) return 0;
    if (Parent->AbsoluteOrderMode) return AbsoluteOrderIndex;
    return GetOrderIndex();
}

void tZELNI_BaseLayer::SetAbsoluteOrderMode(bool on)
{
    if (AbsoluteOrderMode == on) return;
    // Seeds the absolute indexes from the current positions, so switching the mode on leaves the
    // order as it is.
    if (on) {
        const zel_int count = Children.GetActualCount();
        for (zel_int i = 0; i < count; ++i)
            Children[i]->AbsoluteOrderIndex = i;
    }
    AbsoluteOrderMode = on;
}

void tZELNI_BaseLayer::SetAbsoluteOrderIndex(zel_int index)
{
    if (!Parent) MOXThrowExceptionMessage(MOXCannotMovePrimaryOrSiblingless);
    Parent->SetAbsoluteOrderMode(true);
    // The new index is stored after the move: the search in MoveChildToAbsolute relies on the
    // children still being sorted by their old values.
    Parent->MoveChildToAbsolute(GetOrderIndex(), index);
    AbsoluteOrderIndex = index;
}

void tZELNI_BaseLayer::MoveChildToAbsolute(zel_int from, zel_int absoluteIndex)
{
    const zel_int count = Children.GetActualCount();
    // Counts the leading children with a smaller index; the moving one may be among them, and is
    // then subtracted. With 0, 10, 20, 30, giving the first child 25 counts 3 and moves it to
    // position 2. On a tie it goes below the sibling with the same index.
    zel_int before = 0;
    while (before < count && Children[before]->AbsoluteOrderIndex < absoluteIndex)
        ++before;
    MoveChild(from, from < before ? before - 1 : before);
}

zel_int tZELNI_BaseLayer::GetOverallOrderIndex()
{
    if (!Manager) return 0;
    // Called for its effect, not its result: OverallOrderIndex must be current before it is read.
    Manager->GetOverallOrderList();
    return OverallOrderIndex;
}

tZELNI_BaseLayer* tZELNI_BaseLayer::PrevInOverallOrder(bool wrap)
{
    if (!Manager) return nullptr;
    const std::vector<tZELNI_BaseLayer*>& list = Manager->GetOverallOrderList();
    const auto count = static_cast<zel_int>(list.size());
    // A layer that is not in the list may carry an old number, so its slot must really hold this
    // layer.
    if (count == 0 || OverallOrderIndex >= count || list[OverallOrderIndex] != this) return nullptr;
    if (OverallOrderIndex == 0) return wrap ? list.back() : nullptr;
    return list[OverallOrderIndex - 1];
}

tZELNI_BaseLayer* tZELNI_BaseLayer::NextInOverallOrder(bool wrap)
{
    if (!Manager) return nullptr;
    const std::vector<tZELNI_BaseLayer*>& list = Manager->GetOverallOrderList();
    const auto count = static_cast<zel_int>(list.size());
    if (count == 0 || OverallOrderIndex >= count || list[OverallOrderIndex] != this) return nullptr;
    if (OverallOrderIndex == count - 1) return wrap ? list.front() : nullptr;
    return list[OverallOrderIndex + 1];
}

// Pre-order: a layer comes before its descendants, and siblings follow their order. The counter
// must start at the list's size, since the neighbour lookups use the number as a list position.
void tZELNI_BaseLayer::NumberOverallOrder(zel_int& counter, std::vector<tZELNI_BaseLayer*>& list)
{
    OverallOrderIndex = counter++;
    list.push_back(this);
    const zel_int count = Children.GetActualCount();
    for (zel_int i = 0; i < count; ++i)
        Children[i]->NumberOverallOrder(counter, list);
}

// Takes both layers out of the tree, with the branch joining them if one is the other's ancestor,
// and links them in again at swapped places. With keepChildren the remaining children change
// owner, so they stay where they were in the tree.
void tZELNI_BaseLayer::Exchange(tZELNI_BaseLayer* target, bool keepChildren)
{
    tZELNI_BaseLayer* const l = this;
    tZELNI_BaseLayer* const t = target;
    if (l == t || !t) return;

    // a: the ancestor of this layer right under the target (the target is
    // an ancestor of this one); b: the reverse.
    tZELNI_BaseLayer* const a = l->FindAncestorBelow(t);
    tZELNI_BaseLayer* const b = t->FindAncestorBelow(l);
    tZELNI_BaseLayer* const lParent = l->Parent;
    tZELNI_BaseLayer* const tParent = t->Parent;
    const bool lPrimary = l->IsPrimary();
    const bool tPrimary = t->IsPrimary();
    const bool lParentMode = lParent ? lParent->AbsoluteOrderMode : true;
    const bool tParentMode = tParent ? tParent->AbsoluteOrderMode : true;
    // Read before anything is detached, since detaching changes positions.
    const zel_int li = l->GetAbsoluteOrderIndex();
    const zel_int ti = t->GetAbsoluteOrderIndex();
    // Held locally because it is still needed after both layers have left the tree.
    tZELRef<iMOXLayerNodeManager> manager = tZELRef<iMOXLayerNodeManager>::Retain(Manager.Get());

    if (manager && (lPrimary || tPrimary)) manager->DetachPrimaryLayer();

    l->Detach();
    t->Detach();
    // Left under the target, this branch would close a loop once the target is put inside it.
    if (a && a != l) a->Detach();
    if (b && b != t) b->Detach();

    struct tMoved
    {
        tZELNI_BaseLayer* Layer;
        zel_int Index;
    };
    std::vector<tMoved> lChildren, tChildren;
    if (keepChildren) {
        // Both lists are saved before any child is detached, because detaching changes the list
        // being walked.
        for (auto [from, saved] : {std::pair{l, &lChildren}, std::pair{t, &tChildren}}) {
            const zel_int count = from->Children.GetActualCount();
            for (zel_int i = 0; i < count; ++i)
                saved->push_back({from->Children[i], from->Children[i]->GetAbsoluteOrderIndex()});
        }
        for (const auto* saved : {&lChildren, &tChildren})
            for (const tMoved& m : *saved)
                m.Layer->Detach();
    }

    if (a) {
        l->SetParent(tParent);
        // For P > T > A > L the result is P > L > A > T. If L was directly under T, its old parent
        // is T itself, so T goes under L instead.
        t->SetParent(lParent == t ? l : lParent);
    } else if (b) {
        l->SetParent(tParent == l ? t : tParent);
        t->SetParent(lParent);
    } else {
        l->SetParent(tParent);
        t->SetParent(lParent);
    }

    if (keepChildren) {
        for (const tMoved& m : lChildren)
            m.Layer->SetParent(t);
        for (const tMoved& m : tChildren)
            m.Layer->SetParent(l);
        // Setting an absolute index would switch a parent in relative mode over.
        if (l->AbsoluteOrderMode && t->AbsoluteOrderMode)
            for (const auto* saved : {&lChildren, &tChildren})
                for (const tMoved& m : *saved)
                    m.Layer->SetAbsoluteOrderIndex(m.Index);
    }
    if (a && a != l)
        a->SetParent(l);
    else if (b && b != t)
        b->SetParent(t);

    if (manager) {
        if (lPrimary) manager->AttachPrimaryLayer(t);
        if (tPrimary) manager->AttachPrimaryLayer(l);
    }

    tZELNI_BaseLayer* const lNew = l->Parent;
    tZELNI_BaseLayer* const tNew = t->Parent;
    if (lNew && lNew == tNew && lNew->AbsoluteOrderMode == lParentMode &&
        lNew->AbsoluteOrderMode == tParentMode && !lParentMode) {
        // The lower position is filled first, so the second move cannot shift it. From X L T with
        // li 0 and ti 1, T to 0 and L to 1 give T L X; the reverse order would leave L at 2.
        if (li < ti) {
            t->SetOrderIndex(li);
            l->SetOrderIndex(ti);
        } else {
            l->SetOrderIndex(ti);
            t->SetOrderIndex(li);
        }
        return;
    }
    auto restore = [](tZELNI_BaseLayer* layer, tZELNI_BaseLayer* parent, bool oldMode,
                      zel_int index) {
        // Either setter would change the parent's mode, so an index of one kind is not applied to
        // a parent in the other.
        if (!parent || parent->AbsoluteOrderMode != oldMode) return;
        if (oldMode)
            layer->SetAbsoluteOrderIndex(index);
        else
            layer->SetOrderIndex(index);
    };
    restore(t, tNew, tParentMode, ti);
    restore(l, lNew, lParentMode, li);
}

} // namespace MOX
