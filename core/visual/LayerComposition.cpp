// The layer node's composition: turning update regions back into pixels.
//
// A layer composes a piece (a rectangle in its parent's coordinates) by
// handing finished pieces to a tMOXDrawable: its parent, its own cache, a
// complete-image drawable or, at the root, the manager on the way to the
// device. Where it has children, it composes them into a target bitmap
// first: its cache, a pool bitmap, or (for an opaque layer at full opacity)
// the drawable's own target. Where one source alone covers the piece, the
// image is handed over as it is, or a layer without image lets its child
// draw straight through to its own drawable.
//
// Covered pixels: on the way to the screen, pixels of a layer known to be
// hidden behind fully opaque layers drawn later are not copied. A cache or a
// complete image is always composed whole, since what covers it may move
// away while the cache keeps its pixels.

#include "core/base/EventIntf.h"
#include "core/base/MOXStartup.h"
#include "core/visual/LayerIntf.h"
#include "script/runtime/ZELScopeGuard.h"

#include <algorithm>

namespace MOX {

using namespace ZEL;

namespace {

struct tPieceBlend
{
    tMOXBltMethod Method;
    // The target's alpha is kept (colour blends onto surfaces with alpha).
    bool HoldAlpha;
};

// The blend of a piece of a layer type onto a surface (MOXBlendModes.inc).
// A premultiplied piece on a plain-alpha surface is made plain first and
// then blended, so that it shows there like on any other surface.
std::optional<tPieceBlend> GetPieceBlend(zel_int pieceType, zel_int targetType)
{
    const tMOXLayerTypeInfo* piece = MOXFindLayerType(pieceType);
    if (!piece || piece->Blend == tMOXLayerBlend::None) return std::nullopt;
    const tMOXSurface surface = MOXGetLayerTypeSurface(targetType);
    const bool keepAlpha =
            piece->Blend == tMOXLayerBlend::KeepingAlpha && surface != tMOXSurface::Opaque;
    return tPieceBlend{piece->MethodOnto(surface), keepAlpha};
}

tMOXRect Moved(const tMOXRect& r, zel_int dx, zel_int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

std::vector<tMOXRect> RectsOf(const tMOXComplexRect& region)
{
    std::vector<tMOXRect> rects;
    rects.reserve(size_t(region.GetCount()));
    const tMOXRegionRect* first = region.GetFirst();
    for (const tMOXRegionRect* r = first; r;) {
        rects.push_back(*r);
        r = r->Next == first ? nullptr : r->Next;
    }
    return rects;
}

// The running count of the bidirectional split, shared by every layer.
zel_uint32 BidirectionalCounter = 0;

// The completion drawable: brings a cached layer's composed picture up to
// date in its cache bitmap, which is also where its pieces are drawn.
class tCompleteDrawable final : public tMOXDrawable
{
public:
    tCompleteDrawable(tMOXBaseBitmap* target, zel_uint8 type) : Target(target), Type(type) {}

    tMOXBaseBitmap* GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target) override
    {
        target = rect;
        return Target;
    }
    zel_uint8 GetTargetLayerType() override { return Type; }
    void DrawCompleted(const tMOXRect& dest, tMOXBaseBitmap* bitmap, const tMOXRect& clip,
                       zel_uint8, zel_int) override
    {
        if (bitmap != Target) Target->CopyRect(dest.left, dest.top, *bitmap, clip, 3);
    }

private:
    tMOXBaseBitmap* Target;
    zel_uint8 Type;
};

// The transitions' steps at the end of a pass that failed: the pass's own
// error goes on, and one of the steps (an end that runs out of memory, say)
// gives way to it.
void FinishTransitionStepsAfterError(tZELNI_BaseLayer& layer) noexcept
{
    try {
        layer.FinishTransitionSteps();
    } catch (...) {
    }
}

} // namespace

void MOXBlendPieceOnto(tMOXBaseBitmap& target, zel_int targetType, zel_int x, zel_int y,
                       const tMOXBaseBitmap& source, const tMOXRect& rect, zel_int pieceType,
                       zel_int opacity)
{
    if (const std::optional<tPieceBlend> blend = GetPieceBlend(pieceType, targetType))
        target.OperateRect(x, y, source, rect, blend->Method, opacity, blend->HoldAlpha);
}

zel_int MOXGetCompositionBandHeight(zel_int width)
{
    if (width < 40) return 128;
    if (width < 80) return 64;
    if (width < 160) return 32;
    if (width < 320) return 16;
    return 8;
}

std::vector<std::pair<zel_int, zel_int>>
MOXGetCompositionBands(zel_int mode, zel_int top, zel_int bottom, zel_int band, zel_uint32& counter)
{
    std::vector<std::pair<zel_int, zel_int>> bands;
    if (bottom <= top || band <= 0) return bands;
    auto down = [&](zel_int first, zel_int step) {
        for (zel_int t = first; t < bottom; t += step)
            bands.emplace_back(t, std::min(t + band, bottom));
    };
    if (mode == 2) {
        down(top, 2 * band);
        down(top + band, 2 * band);
    } else if (mode == 3) {
        if (counter & 1) {
            down(top, band);
        } else {
            for (zel_int b = bottom; b > top; b -= band)
                bands.emplace_back(std::max(b - band, top), b);
        }
        ++counter;
    } else {
        down(top, band);
    }
    return bands;
}

// ----- entry points

void tZELNI_BaseLayer::ComposeForDrawDevice(tMOXDrawable* drawable)
{
    FirePaintEvents();
    // Whatever way the pass ends, the device's pass is closed and the
    // transitions finish their step.
    const auto close = [this] {
        InPaint = false;
        if (Manager) Manager->EndBitmapCompletion();
    };
    tZELScopeGuard failed([&] {
        close();
        FinishTransitionStepsAfterError(*this);
    });
    InPaint = true;
    if (Manager) Manager->StartBitmapCompletion();
    ExcludeCovered = true;
    if (Manager) ComposeRegion(Manager->GetUpdateRegion(), drawable);
    failed.Disarm();
    close();
    FinishTransitionSteps();
}

void tZELNI_BaseLayer::ComposeRegionWithEvents(tMOXComplexRect& region, tMOXDrawable* drawable)
{
    FirePaintEvents();
    tZELScopeGuard failed([this] {
        InPaint = false;
        FinishTransitionStepsAfterError(*this);
    });
    InPaint = true;
    ExcludeCovered = false;
    ComposeRegion(region, drawable);
    failed.Disarm();
    InPaint = false;
    FinishTransitionSteps();
}

void tZELNI_BaseLayer::ComposeRegion(tMOXComplexRect& region, tMOXDrawable* drawable)
{
    if (Manager) Manager->RefreshExclusionRects();
    const tZELScopeGuard empty([&region] { region.Clear(); });
    const zel_int mode = MOXGetSubsystemSettings().LayerSplitMode;
    for (const tMOXRect& r : RectsOf(region)) {
        const tMOXRect piece = Moved(r, Rect.left, Rect.top);
        if (mode == 0) {
            ComposePiece(drawable, piece, false);
            continue;
        }
        if (VisibleChildCount == -1) CountVisibleChildren();
        const zel_int band = VisibleChildCount > 0 || InTransition
                                     ? MOXGetCompositionBandHeight(piece.GetWidth())
                                     : piece.GetHeight();
        for (const auto& [top, bottom] :
             MOXGetCompositionBands(mode, piece.top, piece.bottom, band, BidirectionalCounter))
            ComposePiece(drawable, {piece.left, top, piece.right, bottom}, false);
    }
}

void tZELNI_BaseLayer::FirePaintEvents()
{
    if (InPaint) return;
    if (CallOnPaint) {
        CallOnPaint = false;
        if (Owner)
            MOXPostEvent(Owner, Owner, tZELString(u"onPaint"), 0, MOX_EVENT_IMMEDIATE, 0, nullptr);
    }
    StepTransition();
    tChildrenWalk walk(*this);
    for (zel_int i = 0; i < walk.GetCount(); ++i)
        if (tZELNI_BaseLayer* child = walk[i]) child->FirePaintEvents();
}

void tZELNI_BaseLayer::FinishTransitionSteps()
{
    if (InPaint) return;
    EndTransitionStep();
    tChildrenWalk walk(*this);
    for (zel_int i = 0; i < walk.GetCount(); ++i)
        if (tZELNI_BaseLayer* child = walk[i]) child->FinishTransitionSteps();
}

// ----- covered areas

void tZELNI_BaseLayer::ComputeExclusionRect(tMOXRect& area, bool parentVisible)
{
    area = Moved(area, -Rect.left, -Rect.top);
    // Only a chain of opaque layers at full opacity hides what lies under
    // it exactly: every step of the chain copies its pixels, so whatever a
    // skipped pixel held never reaches the picture. A blend, even of an
    // opaque pixel, would carry a trace of it.
    const bool covers = parentVisible && Visible && DisplayType == ltOpaque && Opacity == 255;
    {
        tChildrenWalk walk(*this);
        for (zel_int i = walk.GetCount() - 1; i >= 0; --i)
            if (tZELNI_BaseLayer* child = walk[i]) child->ComputeExclusionRect(area, covers);
    }
    ExclusionRect = covers ? area : tMOXRect{0, 0, 0, 0};
    area = Moved(area, Rect.left, Rect.top);
    if (!covers) return;
    if (area.IsEmpty())
        area = Rect;
    else if (!MOXIntersectRect(&area, area, Rect))
        area = {0, 0, 0, 0};
}

// ----- own pieces

void tZELNI_BaseLayer::CopyOwnPiece(tMOXBaseBitmap& bitmap, zel_int x, const tMOXRect& rect,
                                    zel_int y)
{
    if (TransitionOwnImage()) {
        TransitionOwnPiece(bitmap, x, y, Moved(rect, -ImageLeft, -ImageTop));
        return;
    }
    if (MainImage) {
        bitmap.CopyRect(x, y, *MainImage, Moved(rect, -ImageLeft, -ImageTop), 3);
        return;
    }
    bitmap.Fill({x, y, x + rect.GetWidth(), y + rect.GetHeight()},
                DisplayType == ltOpaque ? NeutralColor : TypeNeutralColor);
}

void tZELNI_BaseLayer::CopyOwnPieceExcluding(tMOXBaseBitmap& bitmap, zel_int x,
                                             const tMOXRect& rect, zel_int y)
{
    const tMOXRect& e = ExclusionRect;
    if (!ExcludeCovered || e.IsEmpty() || e.top > rect.top || e.bottom < rect.bottom) {
        CopyOwnPiece(bitmap, x, rect, y);
    } else if (e.left > rect.left && e.right < rect.right) {
        CopyOwnPiece(bitmap, x, {rect.left, rect.top, e.left, rect.bottom}, y);
        CopyOwnPiece(bitmap, x + e.right - rect.left, {e.right, rect.top, rect.right, rect.bottom},
                     y);
    } else if (rect.left >= e.left && rect.right <= e.right) {
        // wholly covered
    } else if (rect.right <= e.left || rect.left >= e.right) {
        CopyOwnPiece(bitmap, x, rect, y);
    } else if (rect.right <= e.right) {
        CopyOwnPiece(bitmap, x, {rect.left, rect.top, e.left, rect.bottom}, y);
    } else {
        CopyOwnPiece(bitmap, x + e.right - rect.left, {e.right, rect.top, rect.right, rect.bottom},
                     y);
    }
}

void tZELNI_BaseLayer::DrawOwnPiece(tMOXDrawable* drawable, const tMOXRect& dest,
                                    const tMOXRect& src)
{
    if (MainImage && TransitionOwnImage()) {
        const zel_int w = src.GetWidth(), h = src.GetHeight();
        tMOXTempBitmapLender lent(w, h);
        TransitionOwnPiece(lent.Get(), 0, 0, Moved(src, -ImageLeft, -ImageTop));
        drawable->DrawCompleted(dest, &lent.Get(), {0, 0, w, h}, DisplayType, Opacity);
    } else if (MainImage) {
        drawable->DrawCompleted(dest, MainImage.get(), Moved(src, -ImageLeft, -ImageTop),
                                DisplayType, Opacity);
    } else if (DisplayType == ltOpaque) {
        const zel_int w = src.GetWidth(), h = src.GetHeight();
        tMOXTempBitmapLender lent(w, h);
        CopyOwnPieceExcluding(lent.Get(), 0, src, 0);
        drawable->DrawCompleted(dest, &lent.Get(), {0, 0, w, h}, ltOpaque, Opacity);
    }
}

// ----- pieces

void tZELNI_BaseLayer::ComposePiece(tMOXDrawable* drawable, const tMOXRect& rect, bool visibleCheck)
{
    if (visibleCheck && (!Visible || Opacity == 0)) return;
    tMOXRect piece;
    if (!MOXIntersectRect(&piece, rect, Rect)) return;
    piece = Moved(piece, -Rect.left, -Rect.top);
    if (InTransition && TransWithChildren) {
        // Every piece, a child's drawn straight through included, goes
        // through the transition on its way.
        TransDrawable.Owner = this;
        TransDrawable.Next = drawable;
        TransDrawable.Target = nullptr;
        drawable = &TransDrawable;
    }
    const tZELTemporaryChange<tMOXDrawable*> current(CurrentDrawable, drawable);
    const tZELScopeGuard reset([this] {
        PassThrough = false;
        CurrentTarget = nullptr;
    });
    PassThrough = false;
    if (CacheRequestCount > 0 && CacheBitmap && !TransitionOwnImage()) {
        ComposeCached(drawable, piece);
        return;
    }
    if (VisibleChildCount == -1) CountVisibleChildren();
    if (VisibleChildCount == 0)
        DrawOwnPiece(drawable, Moved(piece, Rect.left, Rect.top), piece);
    else
        ComposeWithChildren(drawable, piece);
}

void tZELNI_BaseLayer::ComposeChild(tZELNI_BaseLayer* child, const tMOXRect& piece, bool exclude)
{
    ChildLeft = child->Rect.left;
    ChildTop = child->Rect.top;
    child->ExcludeCovered = exclude;
    child->ComposePiece(this, piece, true);
}

void tZELNI_BaseLayer::ComposeCached(tMOXDrawable* drawable, const tMOXRect& piece)
{
    for (const tMOXRect& k : RectsOf(CacheDirtyRegion)) {
        tMOXRect p;
        if (!MOXIntersectRect(&p, k, piece)) continue;
        DrawnRegion.Clear();
        CurrentTarget = CacheBitmap.get();
        if (MainImage) CopyOwnPiece(*CacheBitmap, p.left, p, p.top);
        {
            tChildrenWalk walk(*this);
            for (zel_int i = 0; i < walk.GetCount(); ++i) {
                tZELNI_BaseLayer* child = walk[i];
                if (!child || !MOXIntersectRect(&ChildTargetRect, p, child->Rect)) continue;
                TargetOffsetX = TargetOffsetY = 0;
                ChildOffsetX = ChildTargetRect.left - child->Rect.left;
                ChildOffsetY = ChildTargetRect.top - child->Rect.top;
                ComposeChild(child, ChildTargetRect, false);
            }
        }
        if (!MainImage) {
            tMOXComplexRect rest;
            rest.Unite(p);
            rest.Subtract(DrawnRegion);
            for (const tMOXRect& r : RectsOf(rest))
                CopyOwnPiece(*CacheBitmap, r.left, r, r.top);
        }
    }
    CacheDirtyRegion.Subtract(piece);
    tMOXComplexRect none;
    UniteCacheDirty(CacheDirtyRegion, none);
    drawable->DrawCompleted(Moved(piece, Rect.left, Rect.top), CacheBitmap.get(), piece,
                            DisplayType, Opacity);
}

void tZELNI_BaseLayer::ComposeWithChildren(tMOXDrawable* drawable, const tMOXRect& piece)
{
    if (!RegionsValid) ComputeRegions();
    DrawnRegion.Clear();
    const bool direct = DisplayType == ltOpaque && Opacity == 255;
    // A layer without image at partial opacity cannot let its child through:
    // the child's piece would be shown without the layer's opacity. Its
    // single-source area is composed like the rest.
    const bool throughChild = MainImage || DisplayType == ltBinder || Opacity == 255;
    std::vector<tMOXRect> several = RectsOf(MultiSourceRegion);
    if (!throughChild) {
        const std::vector<tMOXRect> single = RectsOf(SingleSourceRegion);
        several.insert(several.end(), single.begin(), single.end());
    }
    for (const tMOXRect& k : several) {
        tMOXRect p;
        if (!MOXIntersectRect(&p, k, piece)) continue;
        tMOXRect t;
        std::optional<tMOXTempBitmapLender> lent;
        if (direct) {
            CurrentTarget = drawable->GetDrawTargetBitmap(p, t);
        } else {
            lent.emplace(p.GetWidth(), p.GetHeight());
            CurrentTarget = &lent->Get();
            t = {0, 0, p.GetWidth(), p.GetHeight()};
        }
        CopyOwnPieceExcluding(*CurrentTarget, t.left, p, t.top);
        {
            tChildrenWalk walk(*this);
            for (zel_int i = 0; i < walk.GetCount(); ++i) {
                tZELNI_BaseLayer* child = walk[i];
                tMOXRect q;
                if (!child || !child->Visible || !MOXIntersectRect(&q, p, child->Rect)) continue;
                ChildTargetRect = Moved(q, t.left - p.left, t.top - p.top);
                ChildOffsetX = q.left - child->Rect.left;
                ChildOffsetY = q.top - child->Rect.top;
                TargetOffsetX = p.left - t.left;
                TargetOffsetY = p.top - t.top;
                ComposeChild(child, q, ExcludeCovered);
            }
        }
        // A binder's children drew through it: it has no piece of its own.
        if (DisplayType != ltBinder)
            drawable->DrawCompleted(Moved(p, Rect.left, Rect.top), CurrentTarget, t, DisplayType,
                                    Opacity);
    }
    CurrentTarget = nullptr;

    if (!throughChild) return;
    PassThrough = true;
    for (const tMOXRect& k : RectsOf(SingleSourceRegion)) {
        tMOXRect p;
        if (!MOXIntersectRect(&p, k, piece)) continue;
        if (MainImage) {
            DrawOwnPiece(drawable, Moved(p, Rect.left, Rect.top), p);
            continue;
        }
        tChildrenWalk walk(*this);
        for (zel_int i = 0; i < walk.GetCount(); ++i) {
            tZELNI_BaseLayer* child = walk[i];
            tMOXRect q;
            if (child && child->Visible && MOXIntersectRect(&q, p, child->Rect))
                ComposeChild(child, q, ExcludeCovered);
        }
    }
    PassThrough = false;
}

// ----- the layer as a drawable

bool tZELNI_BaseLayer::PassesStraightThrough() const
{
    return DisplayType == ltBinder || (!MainImage && PassThrough);
}

tMOXBaseBitmap* tZELNI_BaseLayer::GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target)
{
    if (PassesStraightThrough()) {
        // The request is in the child's coordinates; the drawable expects
        // this layer's.
        return CurrentDrawable->GetDrawTargetBitmap(Moved(rect, ChildLeft, ChildTop), target);
    }
    const zel_int x = ChildTargetRect.left + rect.left - ChildOffsetX;
    const zel_int y = ChildTargetRect.top + rect.top - ChildOffsetY;
    target = {x, y, x + rect.GetWidth(), y + rect.GetHeight()};
    return CurrentTarget;
}

zel_uint8 tZELNI_BaseLayer::GetTargetLayerType()
{
    if (DisplayType != ltBinder) return DisplayType;
    return Parent ? Parent->DisplayType : zel_uint8(ltOpaque);
}

void tZELNI_BaseLayer::DrawCompleted(const tMOXRect& dest, tMOXBaseBitmap* bitmap,
                                     const tMOXRect& clip, zel_uint8 type, zel_int opacity)
{
    if (PassesStraightThrough()) {
        CurrentDrawable->DrawCompleted(Moved(dest, Rect.left, Rect.top), bitmap, clip, type,
                                       opacity);
        return;
    }
    if (bitmap == CurrentTarget) {
        // The child drew into the target itself; a layer without image
        // must not cover that with its own content later.
        if (!MainImage) DrawnRegion.Unite(dest);
        return;
    }
    if (MainImage) {
        MOXBlendPieceOnto(*CurrentTarget, DisplayType, dest.left - TargetOffsetX,
                          dest.top - TargetOffsetY, *bitmap, clip, type, opacity);
        return;
    }
    tMOXComplexRect undrawn;
    undrawn.Unite(dest);
    undrawn.Subtract(DrawnRegion);
    tMOXComplexRect toBlend;
    toBlend.Unite(dest);
    auto source = [&](const tMOXRect& r) {
        return Moved(r, clip.left - dest.left, clip.top - dest.top);
    };
    if (type == DisplayType && opacity == 255) {
        for (const tMOXRect& r : RectsOf(undrawn))
            CurrentTarget->CopyRect(r.left - TargetOffsetX, r.top - TargetOffsetY, *bitmap,
                                    source(r), 3);
        toBlend.Subtract(undrawn);
    } else {
        for (const tMOXRect& r : RectsOf(undrawn))
            CopyOwnPieceExcluding(*CurrentTarget, r.left - TargetOffsetX, r, r.top - TargetOffsetY);
    }
    for (const tMOXRect& r : RectsOf(toBlend))
        MOXBlendPieceOnto(*CurrentTarget, DisplayType, r.left - TargetOffsetX,
                          r.top - TargetOffsetY, *bitmap, source(r), type, opacity);
    DrawnRegion.Unite(dest);
}

// ----- complete images

const tMOXBaseBitmap* tZELNI_BaseLayer::BuildCompleteImage(const tMOXRect& rect)
{
    if (CacheRequestCount == 0 || !CacheBitmap) return nullptr;
    if (VisibleChildCount == -1) CountVisibleChildren();
    if (VisibleChildCount == 0 && ImageLeft == 0 && ImageTop == 0 && MainImage &&
        MainImage->GetWidth() == GetWidth() && MainImage->GetHeight() == GetHeight())
        return MainImage.get();
    if (CacheDirtyRegion.GetCount() > 0) {
        tCompleteDrawable complete(CacheBitmap.get(), DisplayType);
        tMOXComplexRect region;
        region.Unite(rect);
        ComposeRegionWithEvents(region, &complete);
    }
    return CacheBitmap.get();
}

const tMOXBaseBitmap* tZELNI_BaseLayer::BuildWholeCompleteImage()
{
    return BuildCompleteImage({0, 0, GetWidth(), GetHeight()});
}

void tZELNI_BaseLayer::PiledCopy(zel_int dx, zel_int dy, tZELNI_BaseLayer* src, tMOXRect rect)
{
    RequireSourceImage(src);
    if (!ClipDestPointAndSrcRect(dx, dy, rect)) return;
    src->AddCacheRequest();
    const tZELScopeGuard release([src] { src->ReleaseCacheRequest(); });
    const tMOXBaseBitmap* composed = src->BuildCompleteImage(rect);
    if (!composed) return;
    if (MainImage->CopyRect(dx, dy, *composed, rect, 3)) ImageModified = true;
    MarkImageRectDirty({dx, dy, dx + rect.GetWidth(), dy + rect.GetHeight()});
}

} // namespace MOX
