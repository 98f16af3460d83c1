#include "core/visual/LayerManager.h"

#include <algorithm>

namespace MOX {

namespace {

// Above this many rectangles the update region becomes its bounding box:
// composing a little more costs less than many small pieces.
constexpr zel_int kUpdateRectLimit = 300;

} // namespace

tMOXLayerManager::tMOXLayerManager(iMOXLayerWindow* window) : Window(window) {}

tMOXLayerManager::~tMOXLayerManager() = default;

void tMOXLayerManager::Release()
{
    if (RefCount == 1)
        delete this;
    else
        --RefCount;
}

iMOXDrawDevice* tMOXLayerManager::GetDevice() const
{
    return Window ? Window->GetDrawDevice() : nullptr;
}

// ----- iMOXLayerManager

bool tMOXLayerManager::GetPrimaryLayerSize(zel_int32& w, zel_int32& h)
{
    if (!PrimaryLayer) return false;
    w = PrimaryLayer->GetWidth();
    h = PrimaryLayer->GetHeight();
    return true;
}

void tMOXLayerManager::RequestInvalidation(const tMOXRect& rect)
{
    if (!PrimaryLayer) return;
    tMOXRect r;
    if (MOXIntersectRect(&r, rect, {0, 0, PrimaryLayer->GetWidth(), PrimaryLayer->GetHeight()}))
        AddUpdateRect(r);
}

void tMOXLayerManager::UpdateToDrawDevice()
{
    if (PrimaryLayer) PrimaryLayer->ComposeForDrawDevice(this);
}

void tMOXLayerManager::DumpLayerStructure()
{
    if (PrimaryLayer) PrimaryLayer->DumpStructure(0);
}

// ----- the root drawable

tMOXBaseBitmap* tMOXLayerManager::GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target)
{
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    if (!TargetBitmap) {
        TargetBitmap = std::make_unique<tMOXBaseBitmap>(w, h, 32);
    } else if (TargetBitmap->GetWidth() < w || TargetBitmap->GetHeight() < h) {
        zel_int nw = std::max(TargetBitmap->GetWidth(), w);
        if (nw & 1) ++nw;
        TargetBitmap->SetSize(nw, std::max(TargetBitmap->GetHeight(), h));
    }
    target = {0, 0, w, h};
    return TargetBitmap.get();
}

void tMOXLayerManager::DrawCompleted(const tMOXRect& dest, tMOXBaseBitmap* bitmap,
                                     const tMOXRect& clip, zel_uint8 type, zel_int opacity)
{
    iMOXDrawDevice* device = GetDevice();
    if (!device) return;
    const tMOXBitmap& pixels = bitmap->GetBitmap();
    device->NotifyBitmapCompleted(this, dest.left, dest.top, pixels.GetBits(),
                                  &pixels.GetBitmapInfo(), clip, type, opacity);
}

// ----- the nodes' side

void tMOXLayerManager::AttachPrimaryLayer(tZELNI_BaseLayer* layer)
{
    DetachPrimaryLayer();
    PrimaryLayer = layer;
    OverallOrderValid = false;
    ExclusionStale = true;
    UpdateRegion.Clear();
    layer->SetVisible(true);
    layer->SetOpacity(255);
}

void tMOXLayerManager::DetachPrimaryLayer()
{
    if (!PrimaryLayer) return;
    NotifyLayerLeaving(PrimaryLayer);
    PrimaryLayer = nullptr;
}

void tMOXLayerManager::RegisterWithWindow()
{
    if (iMOXDrawDevice* device = GetDevice()) device->AddLayerManager(this);
}

void tMOXLayerManager::UnregisterFromWindow()
{
    if (iMOXDrawDevice* device = GetDevice()) device->RemoveLayerManager(this);
}

void tMOXLayerManager::NotifyLayerLeaving(tZELNI_BaseLayer*)
{
    InvalidateOverallOrder();
    ExclusionStale = true;
}

const std::vector<tZELNI_BaseLayer*>& tMOXLayerManager::GetOverallOrderList()
{
    if (!OverallOrderValid) {
        OverallOrderList.clear();
        zel_int counter = 0;
        if (PrimaryLayer) PrimaryLayer->NumberOverallOrder(counter, OverallOrderList);
        OverallOrderValid = true;
    }
    return OverallOrderList;
}

void tMOXLayerManager::RefreshExclusionRects()
{
    if (!ExclusionStale) return;
    if (PrimaryLayer) {
        tMOXRect area = {0, 0, 0, 0};
        PrimaryLayer->ComputeExclusionRect(area, true);
    }
    ExclusionStale = false;
}

// Single rectangles are held to the limit as well, so that a stream of
// small reports cannot grow the region without end.
void tMOXLayerManager::AddUpdateRect(const tMOXRect& rect)
{
    UpdateRegion.Unite(rect);
    LimitUpdateRegion();
    NotifyImageChanged();
}

void tMOXLayerManager::AddUpdateRegion(tMOXComplexRect& region)
{
    UpdateRegion.Unite(region);
    LimitUpdateRegion();
    NotifyImageChanged();
}

void tMOXLayerManager::LimitUpdateRegion()
{
    if (UpdateRegion.GetCount() <= kUpdateRectLimit) return;
    UpdateRegion.UpdateBound();
    const tMOXRect bound = UpdateRegion.GetBound();
    UpdateRegion.Clear();
    UpdateRegion.Unite(bound);
}

void tMOXLayerManager::NotifyImageChanged()
{
    if (iMOXDrawDevice* device = GetDevice()) device->NotifyLayerImageChange(this);
}

void tMOXLayerManager::NotifyPrimaryResized()
{
    if (iMOXDrawDevice* device = GetDevice()) device->NotifyLayerResize(this);
}

void tMOXLayerManager::StartBitmapCompletion()
{
    if (iMOXDrawDevice* device = GetDevice()) device->StartBitmapCompletion(this);
}

void tMOXLayerManager::EndBitmapCompletion()
{
    if (iMOXDrawDevice* device = GetDevice()) device->EndBitmapCompletion(this);
}

} // namespace MOX
