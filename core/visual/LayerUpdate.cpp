// The layer node's update marking: reports of changed areas travel from a
// layer up to its cached ancestors and, when the whole way is visible, to
// the manager's update region.

#include "core/visual/LayerIntf.h"

namespace MOX {

namespace {

// Above this many rectangles a cache's dirty region becomes its bounding
// box: composing a little more is cheaper than walking a long list.
constexpr zel_int kCacheDirtyRectLimit = 60;

} // namespace

void tZELNI_BaseLayer::UniteCacheDirty(tMOXComplexRect& cache, tMOXComplexRect& region)
{
    cache.Unite(region);
    if (cache.GetCount() <= kCacheDirtyRectLimit) return;
    cache.UpdateBound();
    const tMOXRect bound = cache.GetBound();
    cache.Clear();
    cache.Unite(bound);
}

void tZELNI_BaseLayer::MarkRectDirty(const tMOXRect& rect, bool transient)
{
    tMOXRect r;
    if (!MOXIntersectRect(&r, rect, {0, 0, GetWidth(), GetHeight()})) return;
    if (!transient && CacheRequestCount > 0) {
        tMOXComplexRect one;
        one.Unite(r);
        UniteCacheDirty(CacheDirtyRegion, one);
    }
    if (Parent) {
        tMOXComplexRect region;
        region.Unite(r);
        PropagateDirtyRegion(Parent, this, region, Visible && AncestorsVisible(), Visible,
                             transient);
    } else if (IsPrimary()) {
        // Only the primary layer's reports are in window coordinates; a
        // detached layer's are not.
        Manager->AddUpdateRect(r);
    }
    ForwardDirtyRectToTransDest(r);
}

void tZELNI_BaseLayer::MarkRegionDirty(tMOXComplexRect& region, bool transient)
{
    region.Intersect({0, 0, GetWidth(), GetHeight()});
    if (region.GetCount() == 0) return;
    if (!transient && CacheRequestCount > 0) UniteCacheDirty(CacheDirtyRegion, region);
    if (Parent)
        PropagateDirtyRegion(Parent, this, region, Visible && AncestorsVisible(), Visible,
                             transient);
    else if (IsPrimary())
        Manager->AddUpdateRegion(region);
    ForwardDirtyRegionToTransDest(region);
}

void tZELNI_BaseLayer::MarkAreaDirty(const tMOXRect& rect, bool transient)
{
    tMOXRect r;
    if (MOXIntersectRect(&r, rect, {0, 0, GetWidth(), GetHeight()})) MarkRectDirty(r, transient);
}

void tZELNI_BaseLayer::MarkWholeDirty(bool transient)
{
    MarkRectDirty({0, 0, GetWidth(), GetHeight()}, transient);
}

void tZELNI_BaseLayer::MarkAreaDirtyInParent()
{
    if (!Parent) return;
    tMOXComplexRect region;
    region.Unite({0, 0, GetWidth(), GetHeight()});
    if (region.GetCount() == 0) return;
    PropagateDirtyRegion(Parent, this, region, Visible && AncestorsVisible(), Visible, false);
}

void tZELNI_BaseLayer::MarkChildrenDirty(bool transient)
{
    tChildrenWalk walk(*this);
    for (zel_int i = 0; i < walk.GetCount(); ++i)
        if (tZELNI_BaseLayer* child = walk[i]) child->MarkWholeDirty(transient);
}

void tZELNI_BaseLayer::PropagateDirtyRegion(tZELNI_BaseLayer* parent, tZELNI_BaseLayer* child,
                                            tMOXComplexRect& region, bool reachesRoot,
                                            bool childVisible, bool transient)
{
    tMOXComplexRect moved;
    moved.CopyTranslated(region, {0, 0, parent->GetWidth(), parent->GetHeight()}, child->Rect.left,
                         child->Rect.top);
    if (moved.GetCount() == 0) return;
    if (!transient && parent->CacheRequestCount > 0 && childVisible)
        UniteCacheDirty(parent->CacheDirtyRegion, moved);
    if (parent->Parent)
        PropagateDirtyRegion(parent->Parent, parent, moved, reachesRoot, childVisible, transient);
    else if (reachesRoot && parent->IsPrimary())
        parent->Manager->AddUpdateRegion(moved);
    parent->ForwardDirtyRegionToTransDest(moved);
}

// Only a self-updating transition needs telling: a clock-driven one redraws
// at every step anyway.
void tZELNI_BaseLayer::ForwardDirtyRegionToTransDest(tMOXComplexRect& region)
{
    tZELNI_BaseLayer* dest = TransDest;
    if (!dest || !dest->InTransition || !dest->TransSelfUpdate) return;
    if (dest->TransUpdateType == tutPieceWise) {
        tMOXComplexRect copy;
        copy.Unite(region);
        dest->MarkRegionDirty(copy, true);
    } else {
        dest->MarkWholeDirty(true);
    }
}

void tZELNI_BaseLayer::ForwardDirtyRectToTransDest(const tMOXRect& rect)
{
    tZELNI_BaseLayer* dest = TransDest;
    if (!dest || !dest->InTransition || !dest->TransSelfUpdate) return;
    if (dest->TransUpdateType == tutPieceWise)
        dest->MarkRectDirty(rect, true);
    else
        dest->MarkWholeDirty(true);
}

} // namespace MOX
