/*
 * Connects one window to a tree of layers: input events go down to a layer, finished pixels and
 * cursor, hint and IME requests go up to the window's draw device. Mouse events pick their target
 * through the capture or a hit test, while key events go to the focused layer. Capture, entered
 * layer, focus and modal entries each hold a reference to the layer's script object, because event
 * handlers may drop layers or call back in at almost any step. For that reason state is usually
 * changed before events fire or looked up again after them. A layer leaving the tree must be
 * reported through NotifyLayerLeaving, which clears these roles.
 */
#include "core/visual/LayerManager.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScopeGuard.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace MOX {

namespace {

// Above this many rectangles the update region becomes its bounding box:
// composing a little more costs less than many small pieces.
constexpr zel_int kUpdateRectLimit = 300;

} // namespace

tMOXLayerManager::tMOXLayerManager(iMOXLayerWindow* window) : Window(window) {}

tMOXLayerManager::~tMOXLayerManager()
{
    // After DetachWindow the pointer is null, so a window that has already let go is not called
    // back.
    if (Window && TrackedByWindow) Window->ForgetLayerManager(this);
}

void tMOXLayerManager::DetachWindow()
{
    // Cleared first, so that calls coming back while the layers are let go find no device and skip
    // it.
    Window = nullptr;
    // A layer let go may end, and with it the last reference to this
    // manager; its going calls back here, so the roles are empty first.
    const auto self = ZEL::tZELRef<tMOXLayerManager>::Retain(this);
    std::vector<tHeldLayer> held = std::move(ModalStack);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before anything
    // can look at it again.
    ModalStack.clear();
    for (tHeldLayer* role : {&Capture, &Entered, &Focused})
        held.push_back(std::exchange(*role, tHeldLayer{}));
    // The references are dropped here, while self still keeps the manager alive.
    held.clear();
}

void tMOXLayerManager::Release()
{
    // The last reference deletes the object without lowering the count, so a count of zero is
    // never stored here.
    if (RefCount == 1)
        delete this;
    else
        --RefCount;
}

iMOXDrawDevice* tMOXLayerManager::GetDevice() const
{
    // Asked anew on each call rather than cached. The result is null once the window is detached,
    // so callers test it before use.
    return Window ? Window->GetDrawDevice() : nullptr;
}

// ----- iMOXLayerManager

bool tMOXLayerManager::GetPrimaryLayerSize(zel_int32& w, zel_int32& h)
{
    // On false, w and h are left as the caller set them.
    if (!PrimaryLayer) return false;
    w = PrimaryLayer->GetWidth();
    h = PrimaryLayer->GetHeight();
    return true;
}

void tMOXLayerManager::RequestInvalidation(const tMOXRect& rect)
{
    if (!PrimaryLayer) return;
    // Clipped to the primary layer's area, and dropped if nothing remains. With a 640x480 primary
    // layer, {600, 400, 700, 500} is added as {600, 400, 640, 480}.
    tMOXRect r;
    if (MOXIntersectRect(&r, rect, {0, 0, PrimaryLayer->GetWidth(), PrimaryLayer->GetHeight()}))
        AddUpdateRect(r);
}

void tMOXLayerManager::UpdateToDrawDevice()
{
    // The manager passes itself as the drawable, so the composed pieces come back through
    // GetDrawTargetBitmap and DrawCompleted.
    if (PrimaryLayer) PrimaryLayer->ComposeForDrawDevice(this);
}

void tMOXLayerManager::DumpLayerStructure()
{
    if (PrimaryLayer) PrimaryLayer->DumpStructure(0);
}

// ----- the root drawable

tMOXBaseBitmap* tMOXLayerManager::GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target)
{
    // One bitmap is reused for successive pieces and grows but never shrinks here. The caller must
    // draw inside target, since the bitmap may be larger than the piece.
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    if (!TargetBitmap) {
        TargetBitmap = std::make_unique<tMOXBaseBitmap>(w, h, 32);
    } else if (TargetBitmap->GetWidth() < w || TargetBitmap->GetHeight() < h) {
        // Each side keeps the larger of old and requested size, and an odd width is rounded up. A
        // 64x64 bitmap asked for 101x50 becomes 102x64, while target is still {0, 0, 101, 50}.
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
    // Without a device the finished piece is simply discarded.
    iMOXDrawDevice* device = GetDevice();
    if (!device) return;
    const tMOXBitmap& pixels = bitmap->GetBitmap();
    device->NotifyBitmapCompleted(this, dest.left, dest.top, pixels.GetBits(),
                                  &pixels.GetBitmapInfo(), clip, type, opacity);
}

// ----- the nodes' side

void tMOXLayerManager::AttachPrimaryLayer(tZELNI_BaseLayer* layer)
{
    // The old tree gives up its input roles before the new one takes its place. The new layer must
    // not be null, as it is made visible and fully opaque below.
    DetachPrimaryLayer();
    PrimaryLayer = layer;
    // A watch count, order list or region left from the old tree would describe layers that are no
    // longer managed.
    EnabledWatchCount = 0;
    OverallOrderValid = false;
    ExclusionStale = true;
    UpdateRegion.Clear();
    layer->SetVisible(true);
    layer->SetOpacity(255);
}

void tMOXLayerManager::DetachPrimaryLayer()
{
    if (!PrimaryLayer) return;
    // The roles are emptied while PrimaryLayer is still set, because removing modal entries saves
    // and reports the enabled state through it. The pointer is therefore cleared last.
    MoveFocus(nullptr, true);
    ReleaseCapture();
    LeaveIfWithin(nullptr);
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

void tMOXLayerManager::NotifyLayerLeaving(tZELNI_BaseLayer* layer)
{
    // Both caches may still name or account for the leaving layer, so they are marked stale before
    // any handler runs below.
    InvalidateOverallOrder();
    ExclusionStale = true;
    DropInputStateWithin(layer);
    ReleaseCaptureIfWithin(layer);
}

const std::vector<tZELNI_BaseLayer*>& tMOXLayerManager::GetOverallOrderList()
{
    // The list is rebuilt by one walk of the tree when it is out of date. Callers get a reference
    // to the cached list itself, so a later rebuild changes it under them.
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
    // The walk over the tree is made once per change, starting from an empty area. Later calls
    // return at once until something marks the rectangles stale again.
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
    // The whole region is united first, so the limit is checked and the device notified once
    // rather than for each rectangle.
    UpdateRegion.Unite(region);
    LimitUpdateRegion();
    NotifyImageChanged();
}

void tMOXLayerManager::LimitUpdateRegion()
{
    // Exactly 300 rectangles are kept as they are, and 301 collapse into one.
    if (UpdateRegion.GetCount() <= kUpdateRectLimit) return;
    UpdateRegion.UpdateBound();
    // The bound is brought up to date first and copied, because the region is cleared before the
    // copy is put back.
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

// ----- input

namespace {

// Buttons still held: the capture stays.
constexpr zel_uint32 kButtonsHeld = 0x78;

} // namespace

void tMOXLayerManager::tHeldLayer::Set(tZELNI_BaseLayer* layer)
{
    // The new reference first: the old one may be the last of an object
    // whose going calls back into the manager.
    ZEL::tZELRef<ZEL::iZELDispatch2> object =
            ZEL::tZELRef<ZEL::iZELDispatch2>::Retain(layer ? layer->GetOwner() : nullptr);
    // Both fields name the new layer before the old reference ends with the local variable, so a
    // call back into the manager sees a finished change. A null layer empties the role.
    Layer = layer;
    std::swap(Object, object);
}

tZELNI_BaseLayer* tMOXLayerManager::FindLayerAt(zel_int x, zel_int y, bool includeDisabled,
                                                const tZELNI_BaseLayer* exclude)
{
    tZELNI_BaseLayer* layer = nullptr;
    // The result stays null when the search finds nothing or there is no primary layer.
    if (PrimaryLayer) PrimaryLayer->FindFrontLayerAt(x, y, exclude, includeDisabled, layer);
    return layer;
}

tZELNI_BaseLayer* tMOXLayerManager::GetMouseTarget(zel_int x, zel_int y)
{
    // A captured layer gets the mouse wherever it is, without a hit test.
    return Capture.Layer ? Capture.Layer : FindLayerAt(x, y, false, nullptr);
}

void tMOXLayerManager::NotifyClick(zel_int32 x, zel_int32 y)
{
    // The hit test ignores the capture on purpose of comparison: a click counts when the layer
    // under the mouse is also the one that took the press. It must arrive before the last
    // NotifyMouseUp, which drops the capture.
    tZELNI_BaseLayer* t = FindLayerAt(x, y, false, nullptr);
    if (!t || t != Capture.Layer) return;
    t->FromPrimary(x, y);
    t->FireClick(x, y);
}

void tMOXLayerManager::NotifyDoubleClick(zel_int32 x, zel_int32 y)
{
    // Unlike a single click, this does not require the layer to hold the capture.
    tZELNI_BaseLayer* t = FindLayerAt(x, y, false, nullptr);
    if (!t) return;
    t->FromPrimary(x, y);
    t->FireDoubleClick(x, y);
}

void tMOXLayerManager::NotifyMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton mb,
                                       zel_uint32 flags)
{
    tZELNI_BaseLayer* t = GetMouseTarget(x, y);
    if (!t) {
        ReleaseCapture();
        return;
    }
    // The handler may drop the layer; the reference keeps it until the
    // capture is decided.
    tHeldLayer target;
    target.Set(t);
    // Cleared before the handler runs, so that afterwards it tells whether the handler itself gave
    // up the capture.
    CaptureReleased = false;
    zel_int lx = x, ly = y;
    t->FromPrimary(lx, ly);
    t->FireMouseDown(lx, ly, mb, flags);
    if (t != Capture.Layer) {
        // Read before ReleaseCapture, which sets the flag too. If the handler released the capture
        // or the layer shut down, the press does not capture it again.
        const bool released = CaptureReleased;
        ReleaseCapture();
        if (!released && !t->IsShutdown()) Capture.Set(t);
    }
    SetWindowHint(ZEL::tZELString());
}

void tMOXLayerManager::NotifyMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags)
{
    tZELNI_BaseLayer* t = GetMouseTarget(x, y);
    if (!t) return;
    // Converted copies are used because ProcessMouseMove below needs the original primary
    // coordinates.
    zel_int lx = x, ly = y;
    t->FromPrimary(lx, ly);
    t->FireMouseUp(lx, ly, mb, flags);
    // A flags value of 0x08 shares a bit with 0x78 and keeps the capture, while 0x04 does not.
    if (flags & kButtonsHeld) return;
    ReleaseCapture();
    // With the capture gone another layer may be under the mouse, and this sends the leave and
    // enter events. A move event follows only if the position differs from the last one.
    ProcessMouseMove(x, y, flags);
}

void tMOXLayerManager::ReleaseCapture()
{
    // Set even when nothing is captured: during a first press the capture is not yet taken, and
    // NotifyMouseDown must still learn of the request.
    CaptureReleased = true;
    if (!Capture.Layer) return;
    Capture.Set(nullptr);
    if (iMOXDrawDevice* device = GetDevice()) device->WindowReleaseCapture(this);
}

void tMOXLayerManager::ReleaseCaptureIfWithin(tZELNI_BaseLayer* layer)
{
    if (IsWithin(Capture.Layer, layer)) ReleaseCapture();
}

void tMOXLayerManager::NotifyMouseOutOfWindow()
{
    // A captured layer keeps the mouse outside the window. Otherwise (-1, -1) lies outside the
    // primary area, which starts at 0, 0, so the entered layer can be left.
    if (!Capture.Layer) ProcessMouseMove(-1, -1, 0);
}

void tMOXLayerManager::ProcessMouseMove(zel_int x, zel_int y, zel_uint32 shift)
{
    // Compared before the stored position is overwritten. A repeated position can still change the
    // entered layer but fires no move event.
    const bool moved = x != LastMouseX || y != LastMouseY;
    LastMouseX = x;
    LastMouseY = y;
    tZELNI_BaseLayer* t = GetMouseTarget(x, y);
    if (t != Entered.Layer) {
        if (Entered.Layer) Entered.Layer->FireMouseLeave();
        // The leave handler may have moved, hidden or captured layers, so the target is looked up
        // again.
        t = GetMouseTarget(x, y);
        if (t) {
            // Cursor and hint requests from the enter handlers are ignored meanwhile. The final
            // target's effective values are applied once below.
            InCursorChange = true;
            ZEL::tZELScopeGuard reset([this] { InCursorChange = false; });
            t->FireMouseEnter();
            // The enter handler can change the target as well. The first layer then gets its leave
            // event and the new one is entered, without a third lookup.
            tZELNI_BaseLayer* t2 = GetMouseTarget(x, y);
            if (t2 != t) {
                t->FireMouseLeave();
                t = t2;
                if (t) t->FireMouseEnter();
            }
            if (t) {
                SetWindowCursor(t->GetEffectiveCursor());
                SetWindowHint(t->GetEffectiveHint());
            }
        } else {
            SetWindowCursor(0);
            SetWindowHint(ZEL::tZELString());
        }
        if (t != Entered.Layer) Entered.Set(t);
    }
    if (t && moved) {
        t->FromPrimary(x, y);
        t->FireMouseMove(x, y, shift);
    }
}

void tMOXLayerManager::SetWindowCursor(zel_int cursor)
{
    iMOXDrawDevice* device = GetDevice();
    if (!device) return;
    if (cursor == 0)
        device->SetDefaultMouseCursor(this);
    else
        device->SetMouseCursor(this, cursor);
}

void tMOXLayerManager::SetWindowHint(const ZEL::tZELString& text)
{
    if (iMOXDrawDevice* device = GetDevice()) device->SetHintText(this, text);
}

void tMOXLayerManager::RequestLayerCursor(tZELNI_BaseLayer* layer, zel_int cursor)
{
    // A request counts only for the layer that is the mouse target at the last known position. The
    // flag also turns away requests made while that target is being looked up.
    if (InCursorChange) return;
    InCursorChange = true;
    ZEL::tZELScopeGuard reset([this] { InCursorChange = false; });
    if (layer == GetMouseTarget(LastMouseX, LastMouseY)) SetWindowCursor(cursor);
}

void tMOXLayerManager::RequestLayerHint(tZELNI_BaseLayer* layer, const ZEL::tZELString& hint)
{
    if (InCursorChange) return;
    InCursorChange = true;
    ZEL::tZELScopeGuard reset([this] { InCursorChange = false; });
    if (layer == GetMouseTarget(LastMouseX, LastMouseY)) SetWindowHint(hint);
}

bool tMOXLayerManager::GetWindowCursorPos(zel_int& x, zel_int& y)
{
    iMOXDrawDevice* device = GetDevice();
    if (!device) return false;
    // The device fills 32-bit values, which are then copied to the caller's type. Without a device
    // x and y stay unchanged.
    zel_int32 cx = 0, cy = 0;
    device->GetCursorPos(this, cx, cy);
    x = cx;
    y = cy;
    return true;
}

void tMOXLayerManager::SetWindowCursorPos(zel_int x, zel_int y)
{
    if (iMOXDrawDevice* device = GetDevice()) device->SetCursorPos(this, x, y);
}

void tMOXLayerManager::NotifyAttentionChanged(tZELNI_BaseLayer* layer)
{
    // Changes in other layers need no action, since MoveFocus reads the attention point and IME
    // mode when a layer gains the focus.
    if (layer && layer == Focused.Layer) ApplyAttentionPoint(layer);
}

void tMOXLayerManager::NotifyImeModeChanged(tZELNI_BaseLayer* layer)
{
    if (!layer || layer != Focused.Layer) return;
    if (iMOXDrawDevice* device = GetDevice())
        device->SetImeMode(this, static_cast<tMOXImeMode>(layer->GetImeMode()));
}

void tMOXLayerManager::LeaveIfWithin(tZELNI_BaseLayer* layer)
{
    tZELNI_BaseLayer* entered = Entered.Layer;
    // A null layer means the entered layer is left wherever it is in the tree.
    if (!entered || (layer && !IsWithin(entered, layer))) return;
    // The role is emptied before the event, so a handler that comes back here cannot cause a
    // second leave. The local holder keeps the layer alive through its handler.
    tHeldLayer keep = std::move(Entered);
    Entered = tHeldLayer();
    entered->FireMouseLeave();
}

void tMOXLayerManager::NotifyKeyDown(zel_uint32 key, zel_uint32 shift)
{
    // The focused layer gets the key, and without one the primary layer's default handling does.
    // NotifyKeyUp and NotifyKeyPress choose the same way.
    if (Focused.Layer)
        Focused.Layer->FireKeyDown(key, shift);
    else if (PrimaryLayer)
        PrimaryLayer->DefaultKeyDown(key, shift);
}

void tMOXLayerManager::NotifyKeyUp(zel_uint32 key, zel_uint32 shift)
{
    if (Focused.Layer)
        Focused.Layer->FireKeyUp(key, shift);
    else if (PrimaryLayer)
        PrimaryLayer->DefaultKeyUp(key, shift);
}

void tMOXLayerManager::NotifyKeyPress(zel_char key)
{
    if (Focused.Layer)
        Focused.Layer->FireKeyPress(key);
    else if (PrimaryLayer)
        PrimaryLayer->DefaultKeyPress(key);
}

void tMOXLayerManager::NotifyMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y)
{
    // The wheel has no fallback: without a focused layer the event is dropped. The coordinates are
    // passed on unconverted.
    if (Focused.Layer) Focused.Layer->FireMouseWheel(shift, delta, x, y);
}

// ----- focus

bool tMOXLayerManager::MoveFocus(tZELNI_BaseLayer* layer, bool forward)
{
    if (layer && !layer->IsNodeFocusable()) return false;
    if (layer && !layer->IsShutdown()) {
        // The handler may name another layer or refuse with null, so the answer is checked again.
        // It runs before InFocusChange is set and may therefore move the focus itself.
        layer = layer->FireBeforeFocus(Focused.Layer, forward);
        if (!layer || !layer->IsNodeFocusable()) return false;
    }
    if (layer == Focused.Layer) return false;
    // Reached only for a real change, so asking for the already focused layer from a blur or focus
    // handler returns false instead of throwing.
    if (InFocusChange) MOXThrowExceptionMessage(MOXCannotChangeFocusInProcessingFocus);
    InFocusChange = true;
    // The roles change before the events, which may refocus: the new layer
    // holds its reference from here on, the old one until the end.
    tHeldLayer old = std::move(Focused);
    Focused = tHeldLayer();
    Focused.Set(layer);
    // Runs on every way out, also when a handler throws, so InFocusChange cannot stay set. Being
    // declared after old, it finishes before the old layer's reference is dropped.
    ZEL::tZELScopeGuard finish([this, layer] {
        iMOXDrawDevice* device = GetDevice();
        if (device) {
            if (layer)
                device->SetImeMode(this, static_cast<tMOXImeMode>(layer->GetImeMode()));
            else
                device->ResetImeMode(this);
        }
        ApplyAttentionPoint(layer);
        InFocusChange = false;
    });
    if (old.Layer && !old.Layer->IsShutdown()) old.Layer->FireBlur(layer);
    if (layer && !layer->IsShutdown()) layer->FireFocus(old.Layer, forward);
    return true;
}

tZELNI_BaseLayer* tMOXLayerManager::FocusNext()
{
    tZELNI_BaseLayer* l =
            Focused.Layer ? Focused.Layer->GetNextFocusable()
                          : (PrimaryLayer ? PrimaryLayer->FindFirstFocusable(false) : nullptr);
    // The layer found is returned even if MoveFocus refuses it or a handler redirects the focus,
    // so the result is not proof of where the focus is.
    if (l) MoveFocus(l, true);
    return l;
}

tZELNI_BaseLayer* tMOXLayerManager::FocusPrevious()
{
    tZELNI_BaseLayer* l =
            Focused.Layer ? Focused.Layer->GetPrevFocusable()
                          : (PrimaryLayer ? PrimaryLayer->FindFirstFocusable(false) : nullptr);
    if (l) MoveFocus(l, false);
    return l;
}

bool tMOXLayerManager::DropInputStateWithin(tZELNI_BaseLayer* layer)
{
    // Modal entries go first, as removing them moves the focus too. The focus test below then sees
    // the state after those moves, and true means the focus was still inside.
    RemoveModalsWithin(layer, false);
    LeaveIfWithin(layer);
    if (!IsWithin(Focused.Layer, layer)) return false;
    tZELNI_BaseLayer* next = layer->GetNextFocusable();
    // If the search comes back to the layer that already has the focus, MoveFocus would do
    // nothing, so null is passed to clear it.
    MoveFocus(next == Focused.Layer ? nullptr : next, true);
    // The search may name a layer that cannot take the focus, or none; the
    // focus must not stay in a layer that left.
    if (IsWithin(Focused.Layer, layer)) MoveFocus(nullptr, true);
    return true;
}

void tMOXLayerManager::ApplyAttentionPoint(tZELNI_BaseLayer* layer)
{
    iMOXDrawDevice* device = GetDevice();
    if (!device) return;
    // The nearest layer upwards that uses attention supplies the point, converted from its own
    // coordinates. The device is still given the layer the search began at. A null layer, or no
    // match, disables the point.
    for (tZELNI_BaseLayer* l = layer; l; l = l->GetParent()) {
        if (!l->GetUseAttention()) continue;
        zel_int x = l->GetAttentionLeft(), y = l->GetAttentionTop();
        l->ToPrimary(x, y);
        device->SetAttentionPoint(this, layer, x, y);
        return;
    }
    device->DisableAttentionPoint(this);
}

// ----- modal layers

void tMOXLayerManager::BeginEnabledWatch()
{
    // Watches nest, and only the outermost one saves and reports. If PushModal raises the count to
    // 1 and a focus handler removes a modal inside it, the count goes 2, 1, 0 and the layers are
    // notified once.
    if (EnabledWatchCount == 0 && PrimaryLayer) PrimaryLayer->SaveNodeEnabledState();
    ++EnabledWatchCount;
}

void tMOXLayerManager::EndEnabledWatch()
{
    if (EnabledWatchCount > 0) --EnabledWatchCount;
    if (EnabledWatchCount == 0 && PrimaryLayer) PrimaryLayer->NotifyNodeEnabledState();
}

void tMOXLayerManager::PushModal(tZELNI_BaseLayer* layer)
{
    if (!layer) return;
    BeginEnabledWatch();
    // Also closes the watch when one of the checks below throws, which keeps the count balanced.
    ZEL::tZELScopeGuard end([this] { EndEnabledWatch(); });
    tZELNI_BaseLayer* current = GetCurrentModal();
    // The current modal and its ancestors are refused, but a layer inside the current modal may
    // become modal in turn.
    if (current && (layer == current || current->HasAncestor(layer)))
        MOXThrowExceptionMessage(MOXCannotSetModeToDisabledOrModal);
    // Through the full visibility change, so the screen and the parent's
    // counts follow.
    layer->SetVisible(true);
    // Checked after the layer itself is shown, so only a hidden ancestor or a disabled layer
    // fails. The layer stays visible after such a failure.
    if (!layer->AncestorsVisible() || !layer->GetEnabled())
        MOXThrowExceptionMessage(MOXCannotSetModeToDisabledOrModal);
    // If nothing in the layer can take the focus, the search gives null and the focus is cleared.
    MoveFocus(layer->FindFirstFocusable(true), true);
    tHeldLayer entry;
    entry.Set(layer);
    ModalStack.push_back(std::move(entry));
}

void tMOXLayerManager::RemoveModal(tZELNI_BaseLayer* layer)
{
    RemoveModalsWithin(layer, true);
}

void tMOXLayerManager::RemoveModalsWithin(tZELNI_BaseLayer* layer, bool onlyLayer)
{
    if (!layer) return;
    bool removed = false;
    // The watch opens at the first removal and closes after the loop, so a call that removes
    // nothing saves and reports nothing. The std::function type lets the guard be declared before
    // its lambda exists.
    std::optional<ZEL::tZELScopeGuard<std::function<void()>>> end;
    for (std::size_t i = 0; i < ModalStack.size();) {
        tZELNI_BaseLayer* entry = ModalStack[i].Layer;
        // With onlyLayer just the entries for the layer itself match, otherwise those for layers
        // within it as well.
        if (onlyLayer ? entry != layer : !IsWithin(entry, layer)) {
            ++i;
            continue;
        }
        if (!removed) {
            removed = true;
            BeginEnabledWatch();
            end.emplace([this] { EndEnabledWatch(); });
        }
        // Index i is not advanced after a removal: taking B out of [A, B, C] at 1 puts C at 1. The
        // entry is erased before MoveFocus, whose handlers may look at the stack, and gone keeps
        // its layer alive meanwhile.
        tHeldLayer gone = std::move(ModalStack[i]);
        ModalStack.erase(ModalStack.begin() + static_cast<std::ptrdiff_t>(i));
        MoveFocus(layer->GetNextFocusable(), true);
    }
}

} // namespace MOX
