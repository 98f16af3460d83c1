// The native instance of a script object of the class "Window", and the
// process-wide list of windows.
//
// tZELNI_BaseWindow is the window without a platform: it keeps the window
// in the list (the first window registered while the list is empty is the
// main window; when it leaves, MOXMainWindowClosed may end the program),
// owns its draw device (a new "PassThroughDrawDevice" object unless a
// script sets another through Window.drawDevice), turns delivered input
// events into script events of the window followed by calls of the device,
// redraws through the device when the event queues ask for it, and
// invalidates the objects added with Window.add together with itself.
//
// The platform window derives from it and overrides the operations behind
// the members of Window (visible, caption, setSize ...); the base gives
// the answers of a window without a form: setters and methods do nothing,
// getters give fixed values, and CanFireEvents is false, so a window
// without a platform delivers no input. The window record
// (tMOXWindowOverrides) holds the maker: the platform's from start-up on, or
// a test's; without one every window is such a headless base.
//
// GUI thread only.

#pragma once

#include "core/base/EventIntf.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXWindowList.h"
#include "core/visual/LayerSeams.h"
#include "core/visual/MOXObjectList.h"
#include "core/visual/WindowIntf.h"
#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELRef.h"

#include <vector>

namespace MOX {

class tZELNI_BaseVideoOverlay;
class tMOXLayerManager;

// Integer values of a window that scripts read and write.
enum class tMOXWindowValue
{
    Width,
    Height,
    MinWidth,
    MinHeight,
    MaxWidth,
    MaxHeight,
    Left,
    Top,
    LayerLeft,
    LayerTop,
    InnerWidth,
    InnerHeight,
    ZoomNumer,
    ZoomDenom,
    BorderStyle,
    MouseCursorState,
};

// Switches of a window that scripts read and write.
enum class tMOXWindowFlag
{
    Visible,
    Focusable,
    InnerSunken,
    StayOnTop,
    ShowScrollBars,
    UseMouseKey,
    TrapKey,
    FullScreen,
};

class tZELNI_BaseWindow : public ZEL::tZELNativeInstance,
                          public iMOXWindow,
                          public iMOXLayerWindow,
                          public iMOXWindowUpdate
{
public:
    tZELNI_BaseWindow();
    ~tZELNI_BaseWindow() override;
    tZELNI_BaseWindow(const tZELNI_BaseWindow&) = delete;
    tZELNI_BaseWindow& operator=(const tZELNI_BaseWindow&) = delete;

    // Lists the window and gives it a new default draw device; the
    // arguments are the platform's.
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    // Unlists the window, drops its queued events and updates, invalidates
    // the added objects (an engine error of one is logged and the others
    // follow), the menu and the draw device. Every step runs whatever an
    // added object raises; an error other than an engine error is passed on
    // at the end.
    void Invalidate() override;

    // ----- what the platform supplies (without a form: the answers here)

    // Whether the platform window is the system's foreground window.
    virtual bool IsActiveWindow() { return false; }
    // After a new draw device was taken.
    virtual void OnDrawDeviceChanged() {}
    // Whether the window may deliver input now.
    virtual bool CanFireEvents() { return false; }
    virtual void BeginUpdate() { Updating = true; }
    virtual void EndUpdate() { Updating = false; }
    // The IME mode the window starts its layers with (imDisable).
    virtual tMOXImeMode GetImeMode() { return imDisable; }

    // The controller's watch timer and close handling.
    virtual void Tick() {}
    virtual void PostClose() {}

    // The operations behind the members of Window.
    virtual void Close() {}
    virtual void BeginMove() {}
    virtual void BringToFront() {}
    virtual void UpdateWindow() {}
    virtual void ShowModal() {}
    virtual void SetMaskRegion(zel_int /*threshold*/) {}
    virtual void RemoveMaskRegion() {}
    virtual void SetSize(zel_int /*w*/, zel_int /*h*/) {}
    virtual void SetMinSize(zel_int /*w*/, zel_int /*h*/) {}
    virtual void SetMaxSize(zel_int /*w*/, zel_int /*h*/) {}
    virtual void SetPos(zel_int /*left*/, zel_int /*top*/) {}
    virtual void SetLayerPos(zel_int /*left*/, zel_int /*top*/) {}
    virtual void SetInnerSize(zel_int /*w*/, zel_int /*h*/) {}
    virtual void SetZoom(zel_int /*numer*/, zel_int /*denom*/) {}
    virtual void HideMouseCursor() {}
    // A synthetic key event (onKeyDown, onKeyUp, onKeyPress) with its
    // parameters object (may be null).
    virtual void PostInputEvent(const ZEL::tZELString& /*name*/, ZEL::iZELDispatch2* /*params*/) {}
    // The script's answer to the close query.
    virtual void AnswerCloseQuery(bool /*canClose*/) {}
    virtual ZEL::tZELString GetCaption() { return {}; }
    virtual void SetCaption(const ZEL::tZELString& /*caption*/) {}
    virtual zel_int GetValue(tMOXWindowValue which);
    virtual void SetValue(tMOXWindowValue /*which*/, zel_int /*value*/) {}
    virtual bool GetFlag(tMOXWindowFlag which);
    virtual void SetFlag(tMOXWindowFlag /*which*/, bool /*value*/) {}
    // The form's window handle, 0 without one.
    virtual zel_int64 GetWindowHandle() { return 0; }
    virtual void RegisterMessageReceiver(zel_int /*mode*/, zel_int64 /*procedure*/,
                                         zel_int64 /*userdata*/)
    {}

    // ----- iMOXWindow (without a form: nothing, or what the base does)

    // Raises MOXInvalidMethodInUpdating during an update.
    void NotifySrcResize() override;
    void SetDefaultMouseCursor() override {}
    void SetMouseCursor(zel_int32) override {}
    void GetCursorPos(zel_int32&, zel_int32&) override {}
    void SetCursorPos(zel_int32, zel_int32) override {}
    void WindowReleaseCapture() override {}
    void SetHintText(const ZEL::tZELString&) override {}
    void SetAttentionPoint(tZELNI_BaseLayer*, zel_int32, zel_int32) override {}
    void DisableAttentionPoint() override {}
    void SetImeMode(tMOXImeMode) override {}
    void ResetImeMode() override {}
    void RequestUpdate() override;
    ZEL::iZELDispatch2* GetWindowDispatch() override;

    // ----- iMOXLayerWindow

    // Raises MOXWindowHasNoLayer without a draw device.
    iMOXLayerNodeManager* CreateLayerManager() override;
    void ForgetLayerManager(iMOXLayerNodeManager* manager) override;
    iMOXDrawDevice* GetDrawDevice() override { return DrawDevice; }

    // ----- the window

    ZEL::iZELDispatch2* GetOwner() const { return Owner; }
    bool IsMainWindow() const;
    bool IsUpdating() const { return Updating; }

    // The draw device's script object (void: none). The old one is
    // invalidated; an object without a readable "interface" leaves the
    // window without a device and raises.
    void SetDrawDeviceObject(const ZEL::tZELVariant& value);
    const ZEL::tZELVariant& GetDrawDeviceObject() const { return DrawDeviceObject; }

    // The device's operations; each is skipped without a device.
    void RegisterLayerManager(iMOXLayerManager* manager);
    void UnregisterLayerManager(iMOXLayerManager* manager);
    void RequestInvalidation(const tMOXRect& rect);
    void ShowDrawDevice();
    void DumpLayerStructure();
    void RecheckInputState();
    void SetShowUpdateRect(bool show);
    // Update, then Show unless presentation waits for the vertical blank,
    // then EndUpdate; Updating is held meanwhile.
    void UpdateContent() override;

    void ClearInputEvents();
    void PostReleaseCaptureEvent();
    void PostActivateEvent(bool activate);

    // Window.add and Window.remove: objects invalidated with the window
    // (one entry and one reference per pair); nothing once invalidation
    // began.
    void AddObject(const ZEL::tZELVariantClosure& pair);
    void RemoveObject(const ZEL::tZELVariantClosure& pair);
    zel_int GetAddedObjectCount() const { return static_cast<zel_int>(AddedObjects.size()); }

    // The video overlays shown in the window; false when already there or
    // not found.
    bool AddVideoOverlay(tZELNI_BaseVideoOverlay* overlay);
    bool RemoveVideoOverlay(tZELNI_BaseVideoOverlay* overlay);

    // ----- input: the script event of the window first (when it may fire),
    // then the draw device

    void OnCloseQuery();
    void OnResize();
    void OnClick(zel_int32 x, zel_int32 y);
    void OnDoubleClick(zel_int32 x, zel_int32 y);
    void OnMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton button, zel_uint32 shift);
    void OnMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton button, zel_uint32 shift);
    void OnMouseMove(zel_int32 x, zel_int32 y, zel_uint32 shift);
    void OnReleaseCapture();
    void OnMouseOutOfWindow();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnKeyDown(zel_uint32 key, zel_uint32 shift);
    void OnKeyUp(zel_uint32 key, zel_uint32 shift);
    void OnKeyPress(zel_char key);
    void OnFileDrop(const ZEL::tZELVariant& files);
    void OnMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y);
    void OnPopupHide();
    void OnActivate(bool activate);

private:
    void FireEvent(const ZEL::tZELString& name, zel_uint32 flags, zel_uint count,
                   const ZEL::tZELVariant* args);
    void CancelQueued();
    // Lets every manager made for the window go of the window.
    void DetachLayerManagers();

    std::vector<ZEL::tZELClosureRef> AddedObjects;
    // The managers of the window's trees, not counted: each tells the window
    // when it ends.
    std::vector<tMOXLayerManager*> LayerManagers;
    bool AddedObjectsLocked = false;
    // The script object; not counted.
    ZEL::iZELDispatch2* Owner = nullptr;
    ZEL::tZELVariant DrawDeviceObject;
    iMOXDrawDevice* DrawDevice = nullptr;
    bool Updating = false;
    // The root MenuItem object; none until menus are built.
    ZEL::tZELRef<ZEL::iZELDispatch2> MenuObject;
    tObjectList<tZELNI_BaseVideoOverlay> VideoOverlays;
};

// The listed window at the index (in the order of construction; the count
// is MOXGetWindowCount); null for an index outside the list.
tZELNI_BaseWindow* MOXGetWindowAt(zel_int index);
// The main window, or null.
tZELNI_BaseWindow* MOXGetMainWindow();

// The maker of the native instance of a new Window object.
using tMOXWindowFactory = tZELNI_BaseWindow* (*)();
// Through the record's maker, else the headless base.
[[nodiscard]] tZELNI_BaseWindow* MOXCreateWindowInstance();

// The script object of a new default draw device, one reference for the
// caller; null when it cannot be made.
using tMOXDrawDeviceObjectMaker = ZEL::iZELDispatch2* (*)();

// The window platform in one record. The host fills it at start-up (the
// platform's maker and cursor loader); tests put in their own, installed and
// restored whole through tMOXOverrideScope.
struct tMOXWindowOverrides
{
    // The maker of new windows; without one the headless base.
    tMOXWindowFactory Factory = nullptr;
    // The maker of a new window's draw device; without one the pass-through
    // device.
    tMOXDrawDeviceObjectMaker DrawDeviceMaker = nullptr;
    // The cursor number for a cursor storage; without one 0.
    tMOXCursorLoader CursorLoader = nullptr;
};
// Installs a record and answers the one it replaces.
tMOXWindowOverrides MOXExchangeOverrides(tMOXWindowOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXWindowOverrides& record);

// The platform's ranking of full-screen modes behind
// Window.findFullScreenCandidates (width, height, bits per pixel, resize
// mode, zoom mode); without one the method does nothing.
using tMOXFullScreenCandidatesFinder = void (*)(zel_int w, zel_int h, zel_int bpp, zel_int resize,
                                                zel_int zoom);
void MOXSetFullScreenCandidatesFinder(tMOXFullScreenCandidatesFinder finder);

// The members of the class Window in their order of registration, the
// platform's four last.
using tMOXWindowMemberInfo = tMOXMemberInfo;
std::vector<tMOXWindowMemberInfo> MOXGetWindowClassMembers();

} // namespace MOX
