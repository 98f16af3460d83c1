// The window as its draw device sees it: the device passes the requests of
// its primary layer manager on through this face of the window it draws
// into (cursor, capture, hint, IME) and tells it when the primary layer's
// size or image changed.
//
// iMOXWindow belongs to the draw-device ABI (DrawDeviceIntf.h): a device
// set through Window.drawDevice may come from a plug-in, so the operations
// keep their order and there is no destructor. A device holds the window
// without a reference. Coordinates are those of the draw box (the device's
// destination area). GUI thread only.

#pragma once

#include "core/visual/DrawDeviceIntf.h"
#include "script/runtime/ZELString.h"

namespace ZEL {
class iZELDispatch2;
}

namespace MOX {

class tZELNI_BaseLayer;

class iMOXWindow
{
public:
    // The primary layer changed size; raises MOXInvalidMethodInUpdating
    // during a display update.
    virtual void NotifySrcResize() = 0;
    virtual void SetDefaultMouseCursor() = 0;
    // crDefault 0, system cursors below 0, loaded ones from 2.
    virtual void SetMouseCursor(zel_int32 cursor) = 0;
    // Leaves x and y as they were when the window cannot tell.
    virtual void GetCursorPos(zel_int32& x, zel_int32& y) = 0;
    virtual void SetCursorPos(zel_int32 x, zel_int32 y) = 0;
    virtual void WindowReleaseCapture() = 0;
    virtual void SetHintText(const ZEL::tZELString& text) = 0;
    // Where the IME composes, near the layer (which may be null).
    virtual void SetAttentionPoint(tZELNI_BaseLayer* layer, zel_int32 x, zel_int32 y) = 0;
    virtual void DisableAttentionPoint() = 0;
    virtual void SetImeMode(tMOXImeMode mode) = 0;
    virtual void ResetImeMode() = 0;
    // One display update at the next delivery of window updates.
    virtual void RequestUpdate() = 0;
    // The window's script object with one reference for the caller.
    virtual ZEL::iZELDispatch2* GetWindowDispatch() = 0;

protected:
    ~iMOXWindow() = default;
};

} // namespace MOX
