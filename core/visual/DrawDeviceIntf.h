// The draw device: what stands between one window and the layer trees shown
// in it. Windows hand it input, layer managers their requests and, piece by
// piece, the composed picture; a concrete device shows that picture.
//
// iMOXDrawDevice is a plug-in ABI: a device may come from any script object
// whose "interface" property holds its address, so its operations and
// their order never change (tests check the slot of each). It has no
// destructor: Destruct ends a device.

#pragma once

#include "core/visual/MOXPlatformTypes.h"
#include "core/visual/MOXRect.h"
#include "script/runtime/ZELString.h"

namespace MOX {

class iMOXLayerManager;
class iMOXWindow;
class tZELNI_BaseLayer;

// Mouse buttons as windows and layers pass them.
enum tMOXMouseButton : zel_uint8
{
    mbLeft = 0,
    mbRight = 1,
    mbMiddle = 2,
};

// Input-method modes, the values of the script constants im....
enum tMOXImeMode : zel_int32
{
    imDisable = 0,
    imClose = 1,
    imOpen = 2,
    imDontCare = 3,
    imSAlpha = 4,
    imAlpha = 5,
    imHira = 6,
    imSKata = 7,
    imKata = 8,
    imChinese = 9,
    imSHanguel = 10,
    imHanguel = 11,
};

// "If primary" below: the request counts only when it comes from the first
// manager in the device's list.
class iMOXDrawDevice
{
public:
    // Ends the device.
    virtual void Destruct() = 0;
    virtual void SetWindowInterface(iMOXWindow* window) = 0;

    // The managers of the layer trees shown; each entry holds a reference.
    virtual void AddLayerManager(iMOXLayerManager* manager) = 0;
    virtual void RemoveLayerManager(iMOXLayerManager* manager) = 0;

    // The window that shows the picture (null before it goes away).
    virtual void SetTargetWindow(tMOXWindowHandle wnd, bool isMain) = 0;
    // Where the picture goes in the window's client area.
    virtual void SetDestRectangle(const tMOXRect& rect) = 0;
    // The primary layer's size, 0 x 0 without one.
    virtual void GetSrcSize(zel_int32& w, zel_int32& h) = 0;
    virtual void NotifyLayerResize(iMOXLayerManager* manager) = 0;
    // The manager's update region grew: the window asks for an update.
    virtual void NotifyLayerImageChange(iMOXLayerManager* manager) = 0;

    // Input in window coordinates, passed to the primary manager in layer
    // coordinates.
    virtual void OnClick(zel_int32 x, zel_int32 y) = 0;
    virtual void OnDoubleClick(zel_int32 x, zel_int32 y) = 0;
    virtual void OnMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) = 0;
    virtual void OnMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) = 0;
    virtual void OnMouseMove(zel_int32 x, zel_int32 y, zel_uint32 flags) = 0;
    virtual void OnReleaseCapture() = 0;
    virtual void OnMouseOutOfWindow() = 0;
    virtual void OnKeyDown(zel_uint32 key, zel_uint32 shift) = 0;
    virtual void OnKeyUp(zel_uint32 key, zel_uint32 shift) = 0;
    virtual void OnKeyPress(zel_char key) = 0;
    virtual void OnMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y) = 0;
    virtual void RecheckInputState() = 0;

    // Requests of the managers, passed to the window if primary.
    virtual void SetDefaultMouseCursor(iMOXLayerManager* manager) = 0;
    virtual void SetMouseCursor(iMOXLayerManager* manager, zel_int32 cursor) = 0;
    virtual void GetCursorPos(iMOXLayerManager* manager, zel_int32& x, zel_int32& y) = 0;
    virtual void SetCursorPos(iMOXLayerManager* manager, zel_int32 x, zel_int32 y) = 0;
    virtual void WindowReleaseCapture(iMOXLayerManager* manager) = 0;
    virtual void SetHintText(iMOXLayerManager* manager, const ZEL::tZELString& text) = 0;
    virtual void SetAttentionPoint(iMOXLayerManager* manager, tZELNI_BaseLayer* layer, zel_int32 x,
                                   zel_int32 y) = 0;
    virtual void DisableAttentionPoint(iMOXLayerManager* manager) = 0;
    virtual void SetImeMode(iMOXLayerManager* manager, tMOXImeMode mode) = 0;
    virtual void ResetImeMode(iMOXLayerManager* manager) = 0;

    // The primary manager's layers, null without one.
    virtual tZELNI_BaseLayer* GetPrimaryLayer() = 0;
    virtual tZELNI_BaseLayer* GetFocusedLayer() = 0;
    virtual void SetFocusedLayer(tZELNI_BaseLayer* layer) = 0;

    // A window rectangle to paint again.
    virtual void RequestInvalidation(const tMOXRect& rect) = 0;
    // Every manager composes its update region into the device.
    virtual void Update() = 0;
    virtual void Show() = 0;

    // One composition pass of a manager: Start, a piece at a time, End (also
    // when the pass fails). A piece is the part cliprect of the 32-bit
    // bitmap (bits, bitmapinfo) that belongs at (x, y) of the layers; type
    // and opacity say what kind of layer it came from.
    virtual void StartBitmapCompletion(iMOXLayerManager* manager) = 0;
    virtual void NotifyBitmapCompleted(iMOXLayerManager* manager, zel_int32 x, zel_int32 y,
                                       const void* bits, const tMOXBitmapInfo* bitmapinfo,
                                       const tMOXRect& cliprect, zel_uint8 type,
                                       zel_int32 opacity) = 0;
    virtual void EndBitmapCompletion(iMOXLayerManager* manager) = 0;

    // Developer aids.
    virtual void DumpLayerStructure() = 0;
    virtual void SetShowUpdateRect(bool show) = 0;

protected:
    ~iMOXDrawDevice() = default;
};

} // namespace MOX
