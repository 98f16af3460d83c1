/*
 * Keeps the process-wide list of windows with its main window, and links each window's script
 * object, its draw device and its layer managers. Input arrives through the On... methods, which
 * post a script event to the owner and then, for most kinds, pass the same input to the draw
 * device. Drawing is asked for with RequestUpdate and done in UpdateContent. Construct lists the
 * window and gives it a default device; Invalidate undoes this in a fixed order, and the
 * destructor repeats the parts that a window never invalidated still needs.
 */
#include "core/visual/BaseWindow.h"

#include "core/base/MOXEventPump.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/LayerManager.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "core/visual/WindowInputEvents.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScopeGuard.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// The line that MOXInternalError names when the default draw device cannot
// be made.
constexpr zel_int kConstructLine = 1;

// A function-local static is made on first use, so the list is ready whatever the order in which
// other globals are initialised.
std::vector<tZELNI_BaseWindow*>& Windows()
{
    static std::vector<tZELNI_BaseWindow*> list;
    return list;
}

// Set only by RegisterWindow for a window that finds the list empty; cleared when that window
// leaves the list or before a restart.
tZELNI_BaseWindow* gMainWindow = nullptr;
// Replaced as a whole by MOXExchangeOverrides. An empty Factory or DrawDeviceMaker selects the
// built-in window or draw device.
tMOXWindowOverrides gWindowOverrides;

void RegisterWindow(tZELNI_BaseWindow* window)
{
    std::vector<tZELNI_BaseWindow*>& list = Windows();
    // A window made while others live never becomes the main window, even
    // when the main window is gone.
    if (!gMainWindow && list.empty()) gMainWindow = window;
    // Added only after the test for the main window, which needs the list as it was without this
    // one.
    list.push_back(window);
    // Every window forgets a capture it may hold (the new one included).
    const std::vector<tZELNI_BaseWindow*> listed = list;
    // The loop walks a copy, so a change of the list during the posts cannot invalidate its
    // iterators.
    for (tZELNI_BaseWindow* w : listed)
        w->PostReleaseCaptureEvent();
}

// Does nothing for a window that is not listed. Invalidate, the destructor and DropAllWindows may
// therefore all call it for one window, and the closing of the main window is still reported once.
void UnregisterWindow(tZELNI_BaseWindow* window)
{
    std::vector<tZELNI_BaseWindow*>& list = Windows();
    const auto at = std::find(list.begin(), list.end(), window);
    if (at == list.end()) return;
    list.erase(at);
    if (window == gMainWindow) {
        // At this call the window is already out of the list, but MOXGetMainWindow still answers
        // it.
        MOXMainWindowClosed();
        gMainWindow = nullptr;
    }
}

// Before a restart every window goes with the old engine; that is no close
// of the main window.
void DropAllWindows()
{
    // Cleared first, so that the comparison in UnregisterWindow fails and MOXMainWindowClosed is
    // not called for any of the windows.
    gMainWindow = nullptr;
    std::vector<tZELNI_BaseWindow*>& list = Windows();
    // The last entry is read afresh on each turn, because invalidating one window may take others
    // out of the list as well.
    while (!list.empty()) {
        tZELNI_BaseWindow* window = list.back();
        // The object (and so the window) stays until the window is out of
        // the list.
        const tZELRef<iZELDispatch2> hold = tZELRef<iZELDispatch2>::Retain(window->GetOwner());
        if (iZELDispatch2* owner = hold.Get()) {
            try {
                (void)owner->Invalidate(0, nullptr, nullptr, owner);
            } catch (const eZELError& e) {
                MOXAddLog(e.GetMessage());
            }
        }
        // Invalidate normally unlists the window itself. This call covers a window without an
        // owner and one whose Invalidate failed with an engine error; without it the loop would
        // meet the same entry for ever.
        UnregisterWindow(window);
    }
}

// The initialiser registers the handler during static initialisation; the variable exists only to
// run it.
[[maybe_unused]] const bool gWindowRegistered = [] {
    MOXAddBeforeRestartHandler(tMOXBeforeRestartRow::Windows, DropAllWindows);
    return true;
}();

// The caller takes over the reference that comes with the object; Construct adopts it.
iZELDispatch2* MakeDefaultDrawDevice()
{
    return gWindowOverrides.DrawDeviceMaker ? gWindowOverrides.DrawDeviceMaker()
                                            : MOXCreatePassThroughDrawDeviceObject();
}

// The event names, made once and kept for the life of the process.
struct tEventNames
{
    tZELString CloseQuery{u"onCloseQuery"}, Resize{u"onResize"}, Click{u"onClick"},
            DoubleClick{u"onDoubleClick"}, MouseDown{u"onMouseDown"}, MouseUp{u"onMouseUp"},
            MouseMove{u"onMouseMove"}, MouseEnter{u"onMouseEnter"}, MouseLeave{u"onMouseLeave"},
            KeyDown{u"onKeyDown"}, KeyUp{u"onKeyUp"}, KeyPress{u"onKeyPress"},
            FileDrop{u"onFileDrop"}, MouseWheel{u"onMouseWheel"}, PopupHide{u"onPopupHide"},
            Activate{u"onActivate"}, Deactivate{u"onDeactivate"};
};

const tEventNames& EventNames()
{
    // Allocated with new and not deleted, so no static destructor ends the strings at exit.
    static const tEventNames* names = new tEventNames;
    return *names;
}

// Script events of the window are delivered at once; moves may be dropped.
constexpr zel_uint32 kEventFlags = MOX_EVENT_IMMEDIATE;
constexpr zel_uint32 kMoveFlags = MOX_EVENT_IMMEDIATE | MOX_EVENT_DISCARDABLE;

iZELDispatch2* CallThis(const tZELVariantClosure& pair)
{
    // A pair without a context object runs its methods on the object itself.
    return pair.ObjThis ? pair.ObjThis : pair.Object;
}

} // namespace

// ----- the list

zel_int MOXGetWindowCount()
{
    return static_cast<zel_int>(Windows().size());
}

tZELNI_BaseWindow* MOXGetWindowAt(zel_int index)
{
    const std::vector<tZELNI_BaseWindow*>& list = Windows();
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)];
}

// Null before the first window and after the main window has gone, even while other windows live.
tZELNI_BaseWindow* MOXGetMainWindow()
{
    return gMainWindow;
}

void MOXShowAllDrawDevices()
{
    const std::vector<tZELNI_BaseWindow*> listed = Windows();
    for (tZELNI_BaseWindow* window : listed)
        window->ShowDrawDevice();
}

void MOXClearAllWindowInputEvents()
{
    const std::vector<tZELNI_BaseWindow*> listed = Windows();
    for (tZELNI_BaseWindow* window : listed)
        window->ClearInputEvents();
}

tZELNI_BaseWindow* MOXCreateWindowInstance()
{
    return gWindowOverrides.Factory ? gWindowOverrides.Factory() : new tZELNI_BaseWindow;
}

tMOXWindowOverrides MOXExchangeOverrides(tMOXWindowOverrides overrides)
{
    // The earlier record is handed back whole, so a caller can restore it later with a second
    // exchange.
    return std::exchange(gWindowOverrides, overrides);
}

void MOXGetOverrides(tMOXWindowOverrides& record)
{
    record = gWindowOverrides;
}

// ----- life cycle

tZELNI_BaseWindow::tZELNI_BaseWindow() = default;

// After Invalidate there is little left to do here. For a window that was never invalidated, the
// added objects and the menu are only let go, not invalidated.
tZELNI_BaseWindow::~tZELNI_BaseWindow()
{
    UnregisterWindow(this);
    CancelQueued();
    // The added objects go in the order they came, before the menu.
    for (tZELClosureRef& pair : AddedObjects)
        pair.Reset();
    MenuObject.Reset();
    DetachLayerManagers();
}

void tZELNI_BaseWindow::DetachLayerManagers()
{
    // The member is emptied before the loop, so a ForgetLayerManager call that comes back from
    // DetachWindow edits the empty member and not the list being walked. A second call finds
    // nothing to detach.
    for (tMOXLayerManager* manager : std::exchange(LayerManagers, {}))
        manager->DetachWindow();
}

zel_int tZELNI_BaseWindow::Construct(zel_int, tZELVariant**, iZELDispatch2* objthis)
{
    Owner = objthis;
    // Listed before the device exists: if a later step throws, the window stays listed until
    // Invalidate or the destructor takes it out.
    RegisterWindow(this);
    iZELDispatch2* device = MakeDefaultDrawDevice();
    if (!device)
        MOXThrowExceptionMessage(MOXInternalError, u"tZELNI_Window::Construct", kConstructLine);
    // Adopting the maker's reference drops it on every way out, also when SetDrawDeviceObject
    // throws.
    const tZELRef<iZELDispatch2> hold = tZELRef<iZELDispatch2>::Adopt(device);
    SetDrawDeviceObject(tZELVariant(device, device));
    return ZEL_R_OK;
}

// Clears three separate queues: script events that have the owner as source, input events waiting
// for this window, and its pending update. Before Construct there is no owner, and the first is
// skipped.
void tZELNI_BaseWindow::CancelQueued()
{
    if (Owner) MOXCancelSourceEvents(Owner);
    MOXCancelInputEvents(this);
    MOXRemoveWindowUpdate(this);
}

// The window leaves the list first, then the added objects, the menu, the draw device and the
// layer managers go in this order. A failing step does not stop those after it.
void tZELNI_BaseWindow::Invalidate()
{
    UnregisterWindow(this);
    CancelQueued();
    // Overlays detach themselves here once video overlays exist.

    // The first error that is not the engine's goes on once every step ran,
    // so that nothing of the window outlives it.
    std::exception_ptr pending;
    // Keeps only the first exception. It may be called only inside a catch handler, since
    // elsewhere there is no current exception to store.
    const auto keep = [&pending] {
        if (!pending) pending = std::current_exception();
    };

    // An object being invalidated may call AddObject or RemoveObject on this window. With the lock
    // set both return at once, and the vector does not change under the loop.
    AddedObjectsLocked = true;
    for (tZELClosureRef& pair : AddedObjects) {
        try {
            if (!pair) ZELThrowNullAccess();
            (void)pair.GetObject()->Invalidate(0, nullptr, nullptr, pair.GetCallThis());
        } catch (const eZELError& e) {
            MOXAddLog(e.GetMessage());
        } catch (...) {
            keep();
        }
        // Each reference goes right after its own Invalidate, before the next object is touched,
        // and whether or not that call threw.
        pair.Reset();
    }
    AddedObjects.clear();

    try {
        if (MenuObject) {
            // Moved to a local first: the member already reads empty if the menu calls back, and
            // the local keeps the object alive through the call.
            const tZELRef<iZELDispatch2> menu = std::move(MenuObject);
            (void)menu->Invalidate(0, nullptr, nullptr, menu.Get());
        }
    } catch (...) {
        keep();
    }

    // Cancelled a second time, because the objects just invalidated may have queued new events or
    // updates for this window.
    CancelQueued();

    try {
        // An empty value invalidates the current device object and leaves DrawDevice null, so
        // later calls to the forwarders do nothing.
        SetDrawDeviceObject(tZELVariant());
    } catch (...) {
        keep();
    }
    // Layers that hold the input roles of their trees go once nothing else
    // holds them.
    try {
        DetachLayerManagers();
    } catch (...) {
        keep();
    }
    if (pending) std::rethrow_exception(pending);
}

bool tZELNI_BaseWindow::IsMainWindow() const
{
    return gMainWindow == this;
}

// ----- what the platform supplies

zel_int tZELNI_BaseWindow::GetValue(tMOXWindowValue which)
{
    // The two zoom terms read 1, which makes a ratio of 1/1 and keeps a division by the
    // denominator valid; the other values read 0.
    return which == tMOXWindowValue::ZoomNumer || which == tMOXWindowValue::ZoomDenom ? 1 : 0;
}

bool tZELNI_BaseWindow::GetFlag(tMOXWindowFlag which)
{
    switch (which) {
    case tMOXWindowFlag::Focusable:
    case tMOXWindowFlag::InnerSunken:
    case tMOXWindowFlag::ShowScrollBars: return true;
    default: return false;
    }
}

// ----- iMOXWindow

void tZELNI_BaseWindow::NotifySrcResize()
{
    // Refused only while UpdateContent runs its pass; at other times there is nothing to do here.
    if (Updating) MOXThrowExceptionMessage(MOXInvalidMethodInUpdating);
}

void tZELNI_BaseWindow::RequestUpdate()
{
    // Only queues the request and draws nothing itself; CancelQueued takes a waiting request back.
    MOXPostWindowUpdate(this);
}

iZELDispatch2* tZELNI_BaseWindow::GetWindowDispatch()
{
    // The caller takes the reference.
    return tZELRef<iZELDispatch2>::Retain(Owner).Leak();
}

// ----- iMOXLayerWindow

iMOXLayerNodeManager* tZELNI_BaseWindow::CreateLayerManager()
{
    // A tree needs a device to show it.
    if (!DrawDevice) MOXThrowExceptionMessage(MOXWindowHasNoLayer);
    auto* manager = new tMOXLayerManager(this);
    manager->SetTrackedByWindow();
    // The list holds plain pointers. A manager must be taken out with ForgetLayerManager before it
    // is destroyed, or DetachLayerManagers would call through a dead pointer.
    LayerManagers.push_back(manager);
    return manager;
}

void tZELNI_BaseWindow::ForgetLayerManager(iMOXLayerNodeManager* manager)
{
    // The cast relies on managers that come from CreateLayerManager, which makes this type. One
    // that is not listed is ignored.
    std::erase(LayerManagers, static_cast<tMOXLayerManager*>(manager));
}

// ----- the draw device

void tZELNI_BaseWindow::SetDrawDeviceObject(const tZELVariant& value)
{
    // The old device object is invalidated before it is replaced, with its own context object
    // where it has one.
    if (DrawDeviceObject.Type() == vtObject) {
        const tZELVariantClosure& old = DrawDeviceObject.AsObjectClosureNoAddRef();
        if (old.Object) (void)old.Object->Invalidate(0, nullptr, nullptr, CallThis(old));
    }
    DrawDeviceObject = value;
    // Cleared before the new object is read, so that a failure below leaves the window without a
    // device and not with a pointer into the old one.
    DrawDevice = nullptr;
    if (value.Type() == vtVoid) return;

    const tZELVariantClosure& pair = value.AsObjectClosureNoAddRef();
    if (!pair.Object) return;
    tZELVariant address;
    // An object that answers the read with nothing has no device either.
    if (pair.Object->GetMember(0, u"interface", nullptr, &address, CallThis(pair)) < 0 ||
        address.Type() == vtVoid)
        MOXThrowExceptionMessage(u"Could not retrive interface from given draw device");
    // The object hands over its native interface as an address held in an integer. DrawDevice owns
    // nothing: the pointer is good only while DrawDeviceObject keeps the object alive. An address
    // of 0 counts as no device and is no error.
    DrawDevice = reinterpret_cast<iMOXDrawDevice*>(static_cast<std::intptr_t>(address.AsInteger()));
    if (!DrawDevice) return;
    // The device learns its window before OnDrawDeviceChanged runs, so that code there can already
    // use the device.
    DrawDevice->SetWindowInterface(this);
    OnDrawDeviceChanged();
}

void tZELNI_BaseWindow::RegisterLayerManager(iMOXLayerManager* manager)
{
    // A window may have no device, so this call and the forwarders after it then do nothing.
    if (DrawDevice) DrawDevice->AddLayerManager(manager);
}

void tZELNI_BaseWindow::UnregisterLayerManager(iMOXLayerManager* manager)
{
    if (DrawDevice) DrawDevice->RemoveLayerManager(manager);
}

void tZELNI_BaseWindow::RequestInvalidation(const tMOXRect& rect)
{
    if (DrawDevice) DrawDevice->RequestInvalidation(rect);
}

void tZELNI_BaseWindow::ShowDrawDevice()
{
    if (DrawDevice) DrawDevice->Show();
}

void tZELNI_BaseWindow::DumpLayerStructure()
{
    if (DrawDevice) DrawDevice->DumpLayerStructure();
}

void tZELNI_BaseWindow::RecheckInputState()
{
    if (DrawDevice) DrawDevice->RecheckInputState();
}

void tZELNI_BaseWindow::SetShowUpdateRect(bool show)
{
    if (DrawDevice) DrawDevice->SetShowUpdateRect(show);
}

void tZELNI_BaseWindow::UpdateContent()
{
    // Updating stays set through the pass, so that a resize of the primary
    // layer from an onPaint handler is refused.
    BeginUpdate();
    // The guard calls EndUpdate on every way out, also when the device throws. Otherwise Updating
    // would stay set and NotifySrcResize would refuse every later resize.
    const tZELScopeGuard end([this] { EndUpdate(); });
    if (!DrawDevice) return;
    DrawDevice->Update();
    // Tested again because a handler that ran during Update may have taken the device away. With
    // waiting for vertical sync on, the pass ends without Show, which MOXShowAllDrawDevices can
    // still call.
    if (DrawDevice && !MOXGetWaitVSync()) DrawDevice->Show();
}

// ----- queued events and added objects

void tZELNI_BaseWindow::ClearInputEvents()
{
    MOXCancelInputEvents(this);
}

void tZELNI_BaseWindow::PostReleaseCaptureEvent()
{
    tMOXOnReleaseCaptureInputEvent::Post(this);
}

void tZELNI_BaseWindow::PostActivateEvent(bool activate)
{
    // Queued and not delivered here, so the focus may have changed again by the time OnActivate
    // runs; OnActivate checks for that.
    tMOXOnWindowActivateEvent::Post(this, activate);
}

void tZELNI_BaseWindow::AddObject(const tZELVariantClosure& pair)
{
    if (AddedObjectsLocked) return;
    // Two entries are the same only if both the object and its context object match, so one object
    // may be listed under several contexts.
    for (const tZELClosureRef& entry : AddedObjects)
        if (entry.Is(pair.Object, pair.ObjThis)) return;
    AddedObjects.push_back(tZELClosureRef::Retain(pair));
}

void tZELNI_BaseWindow::RemoveObject(const tZELVariantClosure& pair)
{
    if (AddedObjectsLocked) return;
    const auto at = std::find_if(AddedObjects.begin(), AddedObjects.end(), [&](const auto& entry) {
        return entry.Is(pair.Object, pair.ObjThis);
    });
    if (at == AddedObjects.end()) return;
    // Out of the list before it is let go.
    const tZELClosureRef entry = std::move(*at);
    // The erase removes only the emptied slot. The reference itself goes when `entry` leaves
    // scope, and by then the list is whole again if the object's end calls back into this window.
    AddedObjects.erase(at);
}

// Answers whether the list changed: an overlay already listed is not added twice and gives false.
bool tZELNI_BaseWindow::AddVideoOverlay(tZELNI_BaseVideoOverlay* overlay)
{
    if (VideoOverlays.Find(overlay) >= 0) return false;
    VideoOverlays.Add(overlay);
    return true;
}

bool tZELNI_BaseWindow::RemoveVideoOverlay(tZELNI_BaseVideoOverlay* overlay)
{
    if (VideoOverlays.Find(overlay) < 0) return false;
    VideoOverlays.Remove(overlay);
    return true;
}

// ----- input

void tZELNI_BaseWindow::FireEvent(const tZELString& name, zel_uint32 flags, zel_uint count,
                                  const tZELVariant* args)
{
    // The owner is both source and target. Being the source is what lets CancelQueued find these
    // events through MOXCancelSourceEvents.
    if (Owner) MOXPostEvent(Owner, Owner, name, 0, flags, count, args);
}

namespace {

// Keeps the window's object (and so the window) while its handlers run: a
// handler may invalidate and release it.
tZELRef<iZELDispatch2> HoldOwner(iZELDispatch2* owner)
{
    return tZELRef<iZELDispatch2>::Retain(owner);
}

} // namespace

void tZELNI_BaseWindow::OnCloseQuery()
{
    // Each handler from here on starts with this test; when it fails, neither the script nor the
    // draw device hears of the input.
    if (!CanFireEvents()) return;
    const tZELVariant args[] = {tZELVariant(zel_int32{1})};
    FireEvent(EventNames().CloseQuery, kEventFlags, 1, args);
}

void tZELNI_BaseWindow::OnResize()
{
    if (!CanFireEvents()) return;
    FireEvent(EventNames().Resize, kEventFlags, 0, nullptr);
}

void tZELNI_BaseWindow::OnClick(zel_int32 x, zel_int32 y)
{
    if (!CanFireEvents()) return;
    // Needed wherever DrawDevice is read after FireEvent: the script handler may release the
    // window, and the read would then touch freed memory. Handlers that do nothing after the event
    // take no hold.
    const auto hold = HoldOwner(Owner);
    const tZELVariant args[] = {x, y};
    FireEvent(EventNames().Click, kEventFlags, 2, args);
    // Read only after the script has run, so a device that the handler installed gets the click,
    // and one it removed does not.
    if (DrawDevice) DrawDevice->OnClick(x, y);
}

void tZELNI_BaseWindow::OnDoubleClick(zel_int32 x, zel_int32 y)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    const tZELVariant args[] = {x, y};
    FireEvent(EventNames().DoubleClick, kEventFlags, 2, args);
    if (DrawDevice) DrawDevice->OnDoubleClick(x, y);
}

void tZELNI_BaseWindow::OnMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton button,
                                    zel_uint32 shift)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    // The unsigned shift state is widened to 64 bits so that it stays positive in script:
    // 0x80000000 arrives as 2147483648 and not as a negative number.
    const tZELVariant args[] = {x, y, zel_int32{static_cast<zel_int8>(button)}, zel_int64{shift}};
    FireEvent(EventNames().MouseDown, kEventFlags, 4, args);
    if (DrawDevice) DrawDevice->OnMouseDown(x, y, button, shift);
}

void tZELNI_BaseWindow::OnMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton button,
                                  zel_uint32 shift)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    const tZELVariant args[] = {x, y, zel_int32{static_cast<zel_int8>(button)}, zel_int64{shift}};
    FireEvent(EventNames().MouseUp, kEventFlags, 4, args);
    if (DrawDevice) DrawDevice->OnMouseUp(x, y, button, shift);
}

void tZELNI_BaseWindow::OnMouseMove(zel_int32 x, zel_int32 y, zel_uint32 shift)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    const tZELVariant args[] = {x, y, zel_int64{shift}};
    // Only the script's event may be discarded; the device is called directly for each move.
    FireEvent(EventNames().MouseMove, kMoveFlags, 3, args);
    if (DrawDevice) DrawDevice->OnMouseMove(x, y, shift);
}

// Goes to the device alone; the script gets no event for it.
void tZELNI_BaseWindow::OnReleaseCapture()
{
    if (!CanFireEvents()) return;
    if (DrawDevice) DrawDevice->OnReleaseCapture();
}

// Tells only the device that the pointer is outside, while OnMouseLeave tells only the script.
void tZELNI_BaseWindow::OnMouseOutOfWindow()
{
    if (!CanFireEvents()) return;
    if (DrawDevice) DrawDevice->OnMouseOutOfWindow();
}

void tZELNI_BaseWindow::OnMouseEnter()
{
    if (!CanFireEvents()) return;
    FireEvent(EventNames().MouseEnter, kEventFlags, 0, nullptr);
}

void tZELNI_BaseWindow::OnMouseLeave()
{
    if (!CanFireEvents()) return;
    FireEvent(EventNames().MouseLeave, kEventFlags, 0, nullptr);
}

void tZELNI_BaseWindow::OnKeyDown(zel_uint32 key, zel_uint32 shift)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    // Key codes are widened in the same way as the shift state.
    const tZELVariant args[] = {zel_int64{key}, zel_int64{shift}};
    FireEvent(EventNames().KeyDown, kEventFlags, 2, args);
    if (DrawDevice) DrawDevice->OnKeyDown(key, shift);
}

void tZELNI_BaseWindow::OnKeyUp(zel_uint32 key, zel_uint32 shift)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    const tZELVariant args[] = {zel_int64{key}, zel_int64{shift}};
    FireEvent(EventNames().KeyUp, kEventFlags, 2, args);
    if (DrawDevice) DrawDevice->OnKeyUp(key, shift);
}

void tZELNI_BaseWindow::OnKeyPress(zel_char key)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    // The script gets a string of one character and not a number: key 65 arrives as "A". A key of
    // 0 gives an empty string.
    const zel_char text[] = {key, 0};
    const tZELVariant args[] = {tZELVariant(text)};
    FireEvent(EventNames().KeyPress, kEventFlags, 1, args);
    if (DrawDevice) DrawDevice->OnKeyPress(key);
}

void tZELNI_BaseWindow::OnFileDrop(const tZELVariant& files)
{
    if (!CanFireEvents()) return;
    // The caller's single value serves as an argument array of length one.
    FireEvent(EventNames().FileDrop, kEventFlags, 1, &files);
}

void tZELNI_BaseWindow::OnMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y)
{
    if (!CanFireEvents()) return;
    const auto hold = HoldOwner(Owner);
    // The order differs from the button events: the shift state and the delta come first and the
    // position last. The delta is signed and keeps its sign.
    const tZELVariant args[] = {zel_int64{shift}, delta, x, y};
    FireEvent(EventNames().MouseWheel, kEventFlags, 4, args);
    if (DrawDevice) DrawDevice->OnMouseWheel(shift, delta, x, y);
}

void tZELNI_BaseWindow::OnPopupHide()
{
    if (!CanFireEvents()) return;
    FireEvent(EventNames().PopupHide, kEventFlags, 0, nullptr);
}

// Suppose an activation and then a deactivation are queued before either is delivered. When they
// arrive the window is inactive, so the first does not match and is dropped, and the script hears
// only onDeactivate.
void tZELNI_BaseWindow::OnActivate(bool activate)
{
    if (!CanFireEvents()) return;
    // An activation overtaken by a later change of focus says nothing.
    if (IsActiveWindow() != activate) return;
    FireEvent(activate ? EventNames().Activate : EventNames().Deactivate, kEventFlags, 0, nullptr);
}

} // namespace MOX
