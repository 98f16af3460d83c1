#include "tests/core/visual/common/MOXReferenceCompositor.h"

#include <algorithm>
#include <memory>

namespace MOXTest {

using namespace MOX;

namespace {

// How the layer that composes a child takes the child's finished pixel.
struct tReceiver
{
    enum tKind
    {
        // The window's device: shows the pixel as it is.
        Device,
        // A layer with an image: blends the pixel onto its target.
        Blend,
        // A layer without image: the first pixel of its own type at full
        // opacity is copied, anything else blended onto its own content.
        ImageLess,
        // A binder, or a layer without image where one child alone covers
        // it: passes everything on to its own receiver.
        Pass,
    };
    tKind Kind;
    tMOXBaseBitmap* Target = nullptr;
    zel_int Type = ltOpaque;
    tZELNI_BaseLayer* Layer = nullptr;
    bool Drawn = false;
    tReceiver* Outer = nullptr;
};

constexpr tMOXRect kPixel = {0, 0, 1, 1};

std::unique_ptr<tMOXBaseBitmap> OnePixel(zel_uint32 value)
{
    auto b = std::make_unique<tMOXBaseBitmap>(1, 1, 32);
    b->Fill(kPixel, value);
    return b;
}

zel_uint32 ReadPixel(const tMOXBaseBitmap& b)
{
    return *static_cast<const zel_uint32*>(b.GetScanLine(0));
}

zel_uint32 OwnFill(const tZELNI_BaseLayer* layer)
{
    return layer->GetDisplayType() == ltOpaque ? layer->GetNeutralColor()
                                               : layer->GetTypeNeutralColor();
}

// The layer's own content at (x, y): its image pixel or its neutral fill.
zel_uint32 OwnPixel(const tZELNI_BaseLayer* layer, zel_int x, zel_int y)
{
    if (const tMOXBaseBitmap* image = layer->GetMainImage())
        return image->GetPixel(x - layer->GetImageLeft(), y - layer->GetImageTop());
    return OwnFill(layer);
}

tMOXBaseBitmap* TargetOf(tReceiver& r)
{
    return r.Kind == tReceiver::Pass ? TargetOf(*r.Outer) : r.Target;
}

void Receive(tReceiver& r, tMOXBaseBitmap& piece, zel_int type, zel_int opacity)
{
    switch (r.Kind) {
    case tReceiver::Pass: Receive(*r.Outer, piece, type, opacity); return;
    case tReceiver::Device:
        if (&piece != r.Target) r.Target->CopyRect(0, 0, piece, kPixel, 3);
        return;
    case tReceiver::Blend:
        if (&piece != r.Target)
            MOXBlendPieceOnto(*r.Target, r.Type, 0, 0, piece, kPixel, type, opacity);
        return;
    case tReceiver::ImageLess:
        if (&piece != r.Target) {
            if (!r.Drawn && type == r.Type && opacity == 255) {
                r.Target->CopyRect(0, 0, piece, kPixel, 3);
            } else {
                if (!r.Drawn) r.Target->Fill(kPixel, OwnFill(r.Layer));
                MOXBlendPieceOnto(*r.Target, r.Type, 0, 0, piece, kPixel, type, opacity);
            }
        }
        r.Drawn = true;
        return;
    }
}

bool Inside(const tMOXRect& r, zel_int x, zel_int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool Shown(const tZELNI_BaseLayer* layer)
{
    return layer->GetVisible() && layer->GetOpacity() != 0;
}

std::vector<tZELNI_BaseLayer*> ChildrenOf(tZELNI_BaseLayer* layer)
{
    std::vector<tZELNI_BaseLayer*> children;
    for (zel_int i = 0; i < layer->GetChildrenCount(); ++i)
        children.push_back(layer->GetChildAt(i));
    return children;
}

// Whether (x, y) of the layer is composed from the layer alone (its image,
// or for a layer without image the one child that covers it) rather than
// from several sources.
bool SingleSource(tZELNI_BaseLayer* layer, const std::vector<tZELNI_BaseLayer*>& children,
                  zel_int shown, zel_int x, zel_int y)
{
    if (layer->GetMainImage()) {
        if (shown > 30) {
            tMOXRect bound = {0, 0, 0, 0};
            bool any = false;
            for (tZELNI_BaseLayer* c : children) {
                if (!Shown(c)) continue;
                const tMOXRect& r = c->GetRect();
                bound = any ? tMOXRect{std::min(bound.left, r.left), std::min(bound.top, r.top),
                                       std::max(bound.right, r.right),
                                       std::max(bound.bottom, r.bottom)}
                            : r;
                any = true;
            }
            return !Inside(bound, x, y);
        }
        for (tZELNI_BaseLayer* c : children)
            if (Shown(c) && Inside(c->GetRect(), x, y)) return false;
        return true;
    }
    if (shown >= 10) return false;
    // Only at full opacity may a layer without image let its child through.
    if (layer->GetDisplayType() != ltBinder && layer->GetOpacity() != 255) return false;
    tZELNI_BaseLayer* cover = nullptr;
    for (tZELNI_BaseLayer* c : children) {
        if (!Shown(c) || !Inside(c->GetRect(), x, y)) continue;
        if (cover) return false;
        cover = c;
    }
    return cover && cover->GetDisplayType() == layer->GetDisplayType() &&
           cover->GetOpacity() == 255;
}

void DrawOwn(tZELNI_BaseLayer* layer, zel_int x, zel_int y, tReceiver& r)
{
    if (layer->GetMainImage()) {
        auto own = OnePixel(OwnPixel(layer, x, y));
        Receive(r, *own, layer->GetDisplayType(), layer->GetOpacity());
    } else if (layer->GetDisplayType() == ltOpaque) {
        auto own = OnePixel(layer->GetNeutralColor());
        Receive(r, *own, ltOpaque, layer->GetOpacity());
    }
}

tReceiver ReceiverFor(tZELNI_BaseLayer* layer, tMOXBaseBitmap* target, tReceiver& outer)
{
    if (layer->GetDisplayType() == ltBinder)
        return {tReceiver::Pass, nullptr, 0, layer, false, &outer};
    if (layer->GetMainImage())
        return {tReceiver::Blend, target, layer->GetDisplayType(), layer, false, nullptr};
    return {tReceiver::ImageLess, target, layer->GetDisplayType(), layer, false, nullptr};
}

void Piece(tZELNI_BaseLayer* layer, zel_int px, zel_int py, tReceiver& r, bool visibleCheck);

// The layer's own content with its children at (x, y), as its cache holds
// it; outer receives what passes straight through.
std::unique_ptr<tMOXBaseBitmap> Composed(tZELNI_BaseLayer* layer, zel_int x, zel_int y,
                                         tReceiver& outer)
{
    auto cache = OnePixel(OwnPixel(layer, x, y));
    tReceiver inner = ReceiverFor(layer, cache.get(), outer);
    for (tZELNI_BaseLayer* c : ChildrenOf(layer))
        Piece(c, x, y, inner, true);
    if (!layer->GetMainImage() && !inner.Drawn) cache->Fill(kPixel, OwnFill(layer));
    return cache;
}

// The layer's part at (px, py) of its parent, handed to r.
void Piece(tZELNI_BaseLayer* layer, zel_int px, zel_int py, tReceiver& r, bool visibleCheck)
{
    if (visibleCheck && !Shown(layer)) return;
    if (!Inside(layer->GetRect(), px, py)) return;
    const zel_int x = px - layer->GetLeft(), y = py - layer->GetTop();
    const std::vector<tZELNI_BaseLayer*> children = ChildrenOf(layer);
    const zel_int type = layer->GetDisplayType(), opacity = layer->GetOpacity();

    if (layer->GetCacheRequestCount() > 0 && layer->GetCacheBitmap()) {
        auto cache = Composed(layer, x, y, r);
        Receive(r, *cache, type, opacity);
        return;
    }

    zel_int shown = 0;
    for (tZELNI_BaseLayer* c : children)
        if (Shown(c)) ++shown;
    if (shown == 0) {
        DrawOwn(layer, x, y, r);
        return;
    }
    if (SingleSource(layer, children, shown, x, y)) {
        if (layer->GetMainImage()) {
            DrawOwn(layer, x, y, r);
            return;
        }
        tReceiver through = {tReceiver::Pass, nullptr, 0, layer, false, &r};
        for (tZELNI_BaseLayer* c : children)
            if (c->GetVisible()) Piece(c, x, y, through, true);
        return;
    }
    const bool direct = type == ltOpaque && opacity == 255;
    std::unique_ptr<tMOXBaseBitmap> temporary;
    tMOXBaseBitmap* target = direct ? TargetOf(r) : (temporary = OnePixel(0)).get();
    target->Fill(kPixel, OwnPixel(layer, x, y));
    tReceiver inner = ReceiverFor(layer, target, r);
    for (tZELNI_BaseLayer* c : children)
        if (c->GetVisible()) Piece(c, x, y, inner, true);
    if (type != ltBinder) Receive(r, *target, type, opacity);
}

} // namespace

zel_uint32 MOXReferencePixel(tZELNI_BaseLayer* primary, zel_int x, zel_int y)
{
    auto frame = OnePixel(0x5A5A5A5A);
    tReceiver device = {tReceiver::Device, frame.get(), ltOpaque, nullptr, false, nullptr};
    Piece(primary, x, y, device, false);
    return ReadPixel(*frame);
}

zel_uint32 MOXReferenceLayerPixel(tZELNI_BaseLayer* layer, zel_int x, zel_int y)
{
    auto nowhere = OnePixel(0);
    tReceiver device = {tReceiver::Device, nowhere.get(), ltOpaque, nullptr, false, nullptr};
    return ReadPixel(*Composed(layer, x, y, device));
}

void MOXReferenceFrame(tZELNI_BaseLayer* primary, tMOXBaseBitmap& frame)
{
    for (zel_int y = 0; y < primary->GetHeight(); ++y)
        for (zel_int x = 0; x < primary->GetWidth(); ++x)
            frame.SetPixel(x, y, MOXReferencePixel(primary, x, y));
}

} // namespace MOXTest
