// What a layer node needs of the two objects around its tree: the tree's
// layer manager, which collects the update region, keeps the overall order
// and the input state (capture, focus, the layer under the mouse), and the
// window, which makes the manager for a new tree. The node reaches each only
// through the interface here; the manager and the window implement them,
// and tests put recording ones in their place.

#pragma once

#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXRect.h"

#include "script/runtime/ZELString.h"

#include <vector>

namespace ZEL {
class iZELDispatch2;
}

namespace MOX {

class iMOXDrawDevice;
class tZELNI_BaseLayer;

// The manager as the nodes of its tree see it. Coordinates are those of the
// primary layer.
class iMOXLayerNodeManager
{
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    // The root of the tree, or null.
    virtual tZELNI_BaseLayer* GetPrimaryLayer() = 0;
    // Makes the layer the root (shown, opacity 255), dropping the former one.
    virtual void AttachPrimaryLayer(tZELNI_BaseLayer* layer) = 0;
    virtual void DetachPrimaryLayer() = 0;
    // The window's draw device starts or stops serving the manager.
    virtual void RegisterWithWindow() = 0;
    virtual void UnregisterFromWindow() = 0;

    // The layer and its subtree leave the tree: the overall order goes
    // stale, and capture, focus and the entered layer move off them.
    virtual void NotifyLayerLeaving(tZELNI_BaseLayer* layer) = 0;
    // The layer became unavailable (hidden or removed): modal entries,
    // the entered layer and the focus move off it and its subtree. Answers
    // whether the focus was inside.
    virtual bool DropInputStateWithin(tZELNI_BaseLayer* layer) = 0;

    // Input state; coordinates are the primary layer's.
    virtual tZELNI_BaseLayer* GetFocusedLayer() = 0;
    // Moves the focus to the layer (null: nowhere); false when it did not
    // move. Raises MOXCannotChangeFocusInProcessingFocus inside a change.
    virtual bool MoveFocus(tZELNI_BaseLayer* layer, bool forward) = 0;
    virtual tZELNI_BaseLayer* FocusPrevious() = 0;
    virtual tZELNI_BaseLayer* FocusNext() = 0;
    virtual tZELNI_BaseLayer* FindLayerAt(zel_int x, zel_int y, bool includeDisabled,
                                          const tZELNI_BaseLayer* exclude) = 0;
    virtual void ReleaseCapture() = 0;
    // Drops the capture when the layer or a descendant holds it.
    virtual void ReleaseCaptureIfWithin(tZELNI_BaseLayer* layer) = 0;
    // The top of the modal stack; layers outside it are disabled.
    virtual tZELNI_BaseLayer* GetCurrentModal() = 0;
    virtual void PushModal(tZELNI_BaseLayer* layer) = 0;
    virtual void RemoveModal(tZELNI_BaseLayer* layer) = 0;
    // Cursor and hint of a layer: shown when it owns the mouse.
    virtual void RequestLayerCursor(tZELNI_BaseLayer* layer, zel_int cursor) = 0;
    virtual void RequestLayerHint(tZELNI_BaseLayer* layer, const ZEL::tZELString& hint) = 0;
    // The mouse position (false without a window) and moving the pointer.
    virtual bool GetWindowCursorPos(zel_int& x, zel_int& y) = 0;
    virtual void SetWindowCursorPos(zel_int x, zel_int y) = 0;
    // The focused layer's attention point or IME mode changed.
    virtual void NotifyAttentionChanged(tZELNI_BaseLayer* layer) = 0;
    virtual void NotifyImeModeChanged(tZELNI_BaseLayer* layer) = 0;
    // Brackets a change of enabled states: the outermost end tells every
    // layer whose state changed.
    virtual void BeginEnabledWatch() = 0;
    virtual void EndEnabledWatch() = 0;

    // Every layer of the tree in pre-order, rebuilt (through the primary
    // layer's NumberOverallOrder) when stale.
    virtual const std::vector<tZELNI_BaseLayer*>& GetOverallOrderList() = 0;
    virtual void InvalidateOverallOrder() = 0;
    // The layers' covered areas must be computed again before composing;
    // Refresh computes them when they are stale.
    virtual void SetExclusionStale() = 0;
    virtual void RefreshExclusionRects() = 0;

    // Areas of the window to compose again.
    virtual void AddUpdateRect(const tMOXRect& rect) = 0;
    virtual void AddUpdateRegion(tMOXComplexRect& region) = 0;
    virtual void NotifyPrimaryResized() = 0;
    // The area the next composition covers; composing empties it.
    virtual tMOXComplexRect& GetUpdateRegion() = 0;

    // A composition pass into the window's draw device begins and ends
    // (nothing without a device).
    virtual void StartBitmapCompletion() = 0;
    virtual void EndBitmapCompletion() = 0;

protected:
    ~iMOXLayerNodeManager() = default;
};

// The window's cursor loader: the cursor number for a cursor storage. The
// window record (tMOXWindowOverrides) holds it: the platform's from start-up
// on, or a test's; without one the answer is 0 (the default cursor).
using tMOXCursorLoader = zel_int (*)(const ZEL::tZELString& name);
[[nodiscard]] zel_int MOXLoadCursorFromStorage(const ZEL::tZELString& name);

// The window as a layer's constructor sees it.
class iMOXLayerWindow
{
public:
    // A manager for a new tree of this window, one reference for the caller;
    // the new primary layer then attaches itself and registers the manager.
    virtual iMOXLayerNodeManager* CreateLayerManager() = 0;
    // The device that shows the window's trees, or null.
    virtual iMOXDrawDevice* GetDrawDevice() = 0;
    // A manager the window made is gone.
    virtual void ForgetLayerManager(iMOXLayerNodeManager*) {}

protected:
    ~iMOXLayerWindow() = default;
};

// The window of a script object that carries a native instance of the class
// "Window" implementing iMOXLayerWindow; null for anything else.
[[nodiscard]] iMOXLayerWindow* MOXGetLayerWindow(ZEL::iZELDispatch2* object);

} // namespace MOX
