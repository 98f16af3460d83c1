/*
 * Passes traffic both ways between a window and the layer managers shown in it. Input arrives in
 * window coordinates and goes to the primary manager alone, points scaled to its layer first.
 * Requests come back from a manager with itself as the first argument and reach the window only
 * when that manager is the primary one and a window interface is set; otherwise they are mostly
 * dropped. Updates and structure dumps go to every manager. The shared state is the list of
 * managers, one counted reference per entry, together with the destination rectangle and the
 * window interface.
 */
#include "core/visual/DrawDevice.h"

#include "core/visual/LayerManager.h"
#include "core/visual/WindowIntf.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include "script/runtime/ZELRef.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace MOX {

namespace {

// The unit and line that MOXInternalError names for a manager the device
// does not hold.
constexpr const zel_char* kDrawDeviceUnit = u"core\\visual\\win32\\DrawDevice";
constexpr zel_int kRemoveManagerLine = 121;

// v * num / den truncated towards zero, 0 for a zero divisor. The product is
// taken in 64 bits so that large positions do not overflow.
zel_int32 Scale(zel_int32 v, zel_int32 num, zel_int32 den)
{
    // An empty destination rectangle or a layer of zero size arrives here as den 0.
    if (den == 0) return 0;
    // The cast has to come before the multiplication. For example v 300, num 640, den 1280 gives
    // 192000 / 1280 = 150, and v -1 gives 0, not -1.
    const zel_int64 r = zel_int64(v) * num / den;
    // Enlarging can leave the 32-bit range: 2000000000 * 4 / 1 becomes 2147483647 instead of
    // wrapping to another position.
    return static_cast<zel_int32>(std::clamp<zel_int64>(r, std::numeric_limits<zel_int32>::min(),
                                                        std::numeric_limits<zel_int32>::max()));
}

// Stops at the largest value, which the clamp in Scale can produce; adding 1 there would be a
// signed overflow.
zel_int32 OneMore(zel_int32 v)
{
    return v == std::numeric_limits<zel_int32>::max() ? v : v + 1;
}

} // namespace

tMOXDrawDevice::~tMOXDrawDevice()
{
    // Out of the list first, then let go in the order they came.
    std::vector<ZEL::tZELRef<iMOXLayerManager>> managers = std::move(LayerManagers);
    // If a manager calls back into the device while it is being released, it finds an empty list
    // and no half-released entries.
    LayerManagers.clear();
    // The explicit loop fixes the order of release; the destructor of a vector does not promise
    // one.
    for (ZEL::tZELRef<iMOXLayerManager>& manager : managers)
        manager.Reset();
}

// ----- managers

void tMOXDrawDevice::AddLayerManager(iMOXLayerManager* manager)
{
    // There is no check for duplicates: a manager added twice has two entries and needs two
    // removals.
    LayerManagers.push_back(ZEL::tZELRef<iMOXLayerManager>::Retain(manager));
}

void tMOXDrawDevice::RemoveLayerManager(iMOXLayerManager* manager)
{
    const auto it = std::find_if(LayerManagers.begin(), LayerManagers.end(),
                                 [manager](const auto& held) { return held.Get() == manager; });
    // The throw must not return, because the code below would move from the end iterator. The list
    // is still unchanged at this point.
    if (it == LayerManagers.end())
        MOXThrowExceptionMessage(MOXInternalError, kDrawDeviceUnit, kRemoveManagerLine);
    // Out of the list before it is let go.
    const ZEL::tZELRef<iMOXLayerManager> gone = std::move(*it);
    // The reference in gone is dropped only on return, when the list is already consistent again.
    LayerManagers.erase(it);
}

std::vector<iMOXLayerManager*> tMOXDrawDevice::GetLayerManagers() const
{
    // The pointers are not counted. A caller that runs code which may remove managers has to take
    // its own references first, as ForEachManager does.
    std::vector<iMOXLayerManager*> list;
    list.reserve(LayerManagers.size());
    for (const ZEL::tZELRef<iMOXLayerManager>& manager : LayerManagers)
        list.push_back(manager.Get());
    return list;
}

void tMOXDrawDevice::GetSrcSize(zel_int32& w, zel_int32& h)
{
    // The size is 0 by 0 without a primary manager, and it is reset when the query fails, in case
    // the call wrote one of the values.
    w = h = 0;
    if (iMOXLayerManager* primary = GetPrimaryManager())
        if (!primary->GetPrimaryLayerSize(w, h)) w = h = 0;
}

void tMOXDrawDevice::NotifyLayerResize(iMOXLayerManager* manager)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->NotifySrcResize();
}

void tMOXDrawDevice::NotifyLayerImageChange(iMOXLayerManager* manager)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->RequestUpdate();
}

// ----- coordinates

bool tMOXDrawDevice::WindowToLayer(zel_int32& x, zel_int32& y)
{
    // Returns false with x and y untouched when there is no primary layer size. With a destination
    // of 1280 by 720 and a layer of 640 by 360, the point (100, 50) becomes (50, 25). Only the
    // width and height of DestRectangle enter, not its position.
    iMOXLayerManager* primary = GetPrimaryManager();
    zel_int32 lw = 0, lh = 0;
    if (!primary || !primary->GetPrimaryLayerSize(lw, lh)) return false;
    x = Scale(x, lw, DestRectangle.GetWidth());
    y = Scale(y, lh, DestRectangle.GetHeight());
    return true;
}

bool tMOXDrawDevice::LayerToWindow(zel_int32& x, zel_int32& y)
{
    iMOXLayerManager* primary = GetPrimaryManager();
    zel_int32 lw = 0, lh = 0;
    if (!primary || !primary->GetPrimaryLayerSize(lw, lh)) return false;
    // The inverse of WindowToLayer, but not exact because Scale truncates: with a layer 1280 wide
    // in a destination of 640, x 101 becomes 50, which converts back to 100.
    x = Scale(x, DestRectangle.GetWidth(), lw);
    y = Scale(y, DestRectangle.GetHeight(), lh);
    return true;
}

// ----- input

template <typename Func>
void tMOXDrawDevice::ToPrimary(Func func)
{
    if (iMOXLayerManager* primary = GetPrimaryManager()) {
        // The handler may take the manager off the device; this reference keeps it valid until
        // func returns.
        const auto hold = ZEL::tZELRef<iMOXLayerManager>::Retain(primary);
        func(primary);
    }
}

template <typename Func>
void tMOXDrawDevice::ToPrimaryAt(zel_int32 x, zel_int32 y, Func func)
{
    // x and y are this function's own copies, converted in place. Without a primary layer size the
    // event is dropped.
    if (!WindowToLayer(x, y)) return;
    ToPrimary([&](iMOXLayerManager* primary) { func(primary, x, y); });
}

void tMOXDrawDevice::OnClick(zel_int32 x, zel_int32 y)
{
    ToPrimaryAt(x, y,
                [](iMOXLayerManager* m, zel_int32 lx, zel_int32 ly) { m->NotifyClick(lx, ly); });
}

void tMOXDrawDevice::OnDoubleClick(zel_int32 x, zel_int32 y)
{
    ToPrimaryAt(x, y, [](iMOXLayerManager* m, zel_int32 lx, zel_int32 ly) {
        m->NotifyDoubleClick(lx, ly);
    });
}

void tMOXDrawDevice::OnMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags)
{
    ToPrimaryAt(x, y, [&](iMOXLayerManager* m, zel_int32 lx, zel_int32 ly) {
        m->NotifyMouseDown(lx, ly, mb, flags);
    });
}

void tMOXDrawDevice::OnMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags)
{
    ToPrimaryAt(x, y, [&](iMOXLayerManager* m, zel_int32 lx, zel_int32 ly) {
        m->NotifyMouseUp(lx, ly, mb, flags);
    });
}

void tMOXDrawDevice::OnMouseMove(zel_int32 x, zel_int32 y, zel_uint32 flags)
{
    ToPrimaryAt(x, y, [&](iMOXLayerManager* m, zel_int32 lx, zel_int32 ly) {
        m->NotifyMouseMove(lx, ly, flags);
    });
}

void tMOXDrawDevice::OnReleaseCapture()
{
    // Needs no point, so it arrives even when there is no primary layer size to convert with; the
    // key events work the same way.
    ToPrimary([](iMOXLayerManager* m) { m->ReleaseCapture(); });
}

void tMOXDrawDevice::OnMouseOutOfWindow()
{
    ToPrimary([](iMOXLayerManager* m) { m->NotifyMouseOutOfWindow(); });
}

void tMOXDrawDevice::OnKeyDown(zel_uint32 key, zel_uint32 shift)
{
    ToPrimary([&](iMOXLayerManager* m) { m->NotifyKeyDown(key, shift); });
}

void tMOXDrawDevice::OnKeyUp(zel_uint32 key, zel_uint32 shift)
{
    ToPrimary([&](iMOXLayerManager* m) { m->NotifyKeyUp(key, shift); });
}

void tMOXDrawDevice::OnKeyPress(zel_char key)
{
    ToPrimary([&](iMOXLayerManager* m) { m->NotifyKeyPress(key); });
}

void tMOXDrawDevice::OnMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y)
{
    // Only the position is scaled; delta passes unchanged.
    ToPrimaryAt(x, y, [&](iMOXLayerManager* m, zel_int32 lx, zel_int32 ly) {
        m->NotifyMouseWheel(shift, delta, lx, ly);
    });
}

void tMOXDrawDevice::RecheckInputState()
{
    ToPrimary([](iMOXLayerManager* m) { m->RecheckInputState(); });
}

// ----- requests of the managers

void tMOXDrawDevice::SetDefaultMouseCursor(iMOXLayerManager* manager)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->SetDefaultMouseCursor();
}

void tMOXDrawDevice::SetMouseCursor(iMOXLayerManager* manager, zel_int32 cursor)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->SetMouseCursor(cursor);
}

void tMOXDrawDevice::GetCursorPos(iMOXLayerManager* manager, zel_int32& x, zel_int32& y)
{
    // Without a primary manager the caller's values stay as they are, unlike the other failures,
    // which give 0, 0.
    if (!GetPrimaryManager()) return;
    // Starting from the caller's values keeps the copies defined when the window's GetCursorPos
    // writes nothing, as in the headless base window.
    zel_int32 wx = x, wy = y;
    if (WindowInterface && IsPrimary(manager)) {
        WindowInterface->GetCursorPos(wx, wy);
        if (WindowToLayer(wx, wy)) {
            x = wx;
            y = wy;
            return;
        }
    }
    x = y = 0;
}

void tMOXDrawDevice::SetCursorPos(iMOXLayerManager* manager, zel_int32 x, zel_int32 y)
{
    // LayerToWindow converts x and y as part of the condition, so the cursor stays where it is
    // when the conversion fails.
    if (IsPrimary(manager) && WindowInterface && LayerToWindow(x, y))
        WindowInterface->SetCursorPos(x, y);
}

void tMOXDrawDevice::WindowReleaseCapture(iMOXLayerManager* manager)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->WindowReleaseCapture();
}

void tMOXDrawDevice::SetHintText(iMOXLayerManager* manager, const ZEL::tZELString& text)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->SetHintText(text);
}

void tMOXDrawDevice::SetAttentionPoint(iMOXLayerManager* manager, tZELNI_BaseLayer* layer,
                                       zel_int32 x, zel_int32 y)
{
    if (IsPrimary(manager) && WindowInterface && LayerToWindow(x, y))
        WindowInterface->SetAttentionPoint(layer, x, y);
}

void tMOXDrawDevice::DisableAttentionPoint(iMOXLayerManager* manager)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->DisableAttentionPoint();
}

void tMOXDrawDevice::SetImeMode(iMOXLayerManager* manager, tMOXImeMode mode)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->SetImeMode(mode);
}

void tMOXDrawDevice::ResetImeMode(iMOXLayerManager* manager)
{
    if (IsPrimary(manager) && WindowInterface) WindowInterface->ResetImeMode();
}

// ----- layers

tZELNI_BaseLayer* tMOXDrawDevice::GetPrimaryLayer()
{
    iMOXLayerManager* primary = GetPrimaryManager();
    return primary ? primary->GetPrimaryLayer() : nullptr;
}

tZELNI_BaseLayer* tMOXDrawDevice::GetFocusedLayer()
{
    iMOXLayerManager* primary = GetPrimaryManager();
    return primary ? primary->GetFocusedLayer() : nullptr;
}

void tMOXDrawDevice::SetFocusedLayer(tZELNI_BaseLayer* layer)
{
    ToPrimary([layer](iMOXLayerManager* m) { m->SetFocusedLayer(layer); });
}

// ----- drawing

void tMOXDrawDevice::RequestInvalidation(const tMOXRect& rect)
{
    zel_int32 l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // Both corners must convert, otherwise nothing is invalidated.
    if (!WindowToLayer(l, t) || !WindowToLayer(r, b)) return;
    // Scaling truncates, so the far edges get one more to cover a layer pixel that is only partly
    // touched. At half size a right edge of 101 becomes 50, then 51.
    ToPrimary([&](iMOXLayerManager* m) { m->RequestInvalidation({l, t, OneMore(r), OneMore(b)}); });
}

namespace {

// Calls func on every manager of a snapshot of the list, each held by a
// reference, so that a manager that leaves the device during the walk (its
// tree dropped by a script handler) is still valid until its call ends.
template <typename Func>
void ForEachManager(const std::vector<ZEL::tZELRef<iMOXLayerManager>>& list, Func func)
{
    // A handler that adds or removes a manager changes the device's own list, which would break
    // iteration over it. Managers added during the walk are not visited in it, and one removed
    // before its turn is still called.
    std::vector<ZEL::tZELRef<iMOXLayerManager>> managers;
    managers.reserve(list.size());
    for (const ZEL::tZELRef<iMOXLayerManager>& manager : list)
        managers.push_back(ZEL::tZELRef<iMOXLayerManager>::Retain(manager.Get()));
    for (const auto& manager : managers)
        func(manager.Get());
}

} // namespace

void tMOXDrawDevice::Update()
{
    // Runs in the order the managers were added; an exception from one ends the walk before the
    // rest.
    ForEachManager(LayerManagers, [](iMOXLayerManager* m) { m->UpdateToDrawDevice(); });
}

void tMOXDrawDevice::DumpLayerStructure()
{
    ForEachManager(LayerManagers, [](iMOXLayerManager* m) { m->DumpLayerStructure(); });
}

} // namespace MOX
