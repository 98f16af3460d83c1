// The draw device's common part: the managers of the layer trees shown in
// one window, the destination rectangle and the window the device reports
// to. The first manager in the list is the primary one: input reaches only
// it, converted from window coordinates (relative to the destination
// rectangle) to its primary layer's, and only its requests reach the
// window. Showing the picture is the concrete device's.
//
// Window and layer coordinates differ only by the ratio of the destination
// rectangle's size to the primary layer's; the divisions truncate towards
// zero, and a zero divisor gives 0.
//
// A device without a window (none given yet, or one that went away) skips
// every call to the window. GUI thread only.

#pragma once

#include "core/visual/DrawDeviceIntf.h"
#include "script/runtime/ZELRef.h"

#include <vector>

namespace MOX {

class tMOXDrawDevice : public iMOXDrawDevice
{
public:
    tMOXDrawDevice() = default;
    // Releases every manager still listed.
    virtual ~tMOXDrawDevice();
    tMOXDrawDevice(const tMOXDrawDevice&) = delete;
    tMOXDrawDevice& operator=(const tMOXDrawDevice&) = delete;

    void Destruct() override { delete this; }
    void SetWindowInterface(iMOXWindow* window) override { WindowInterface = window; }

    // Appends the manager and holds a reference to it.
    void AddLayerManager(iMOXLayerManager* manager) override;
    // Raises MOXInternalError for a manager not listed, changing nothing.
    void RemoveLayerManager(iMOXLayerManager* manager) override;

    void SetDestRectangle(const tMOXRect& rect) override { DestRectangle = rect; }
    void GetSrcSize(zel_int32& w, zel_int32& h) override;
    void NotifyLayerResize(iMOXLayerManager* manager) override;
    void NotifyLayerImageChange(iMOXLayerManager* manager) override;

    void OnClick(zel_int32 x, zel_int32 y) override;
    void OnDoubleClick(zel_int32 x, zel_int32 y) override;
    void OnMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) override;
    void OnMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) override;
    void OnMouseMove(zel_int32 x, zel_int32 y, zel_uint32 flags) override;
    void OnReleaseCapture() override;
    void OnMouseOutOfWindow() override;
    void OnKeyDown(zel_uint32 key, zel_uint32 shift) override;
    void OnKeyUp(zel_uint32 key, zel_uint32 shift) override;
    void OnKeyPress(zel_char key) override;
    void OnMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y) override;
    void RecheckInputState() override;

    void SetDefaultMouseCursor(iMOXLayerManager* manager) override;
    void SetMouseCursor(iMOXLayerManager* manager, zel_int32 cursor) override;
    // Without a primary manager x and y stay as they are; a manager that is
    // not the primary one, or a position that cannot be converted, gets 0, 0.
    void GetCursorPos(iMOXLayerManager* manager, zel_int32& x, zel_int32& y) override;
    void SetCursorPos(iMOXLayerManager* manager, zel_int32 x, zel_int32 y) override;
    void WindowReleaseCapture(iMOXLayerManager* manager) override;
    void SetHintText(iMOXLayerManager* manager, const ZEL::tZELString& text) override;
    void SetAttentionPoint(iMOXLayerManager* manager, tZELNI_BaseLayer* layer, zel_int32 x,
                           zel_int32 y) override;
    void DisableAttentionPoint(iMOXLayerManager* manager) override;
    void SetImeMode(iMOXLayerManager* manager, tMOXImeMode mode) override;
    void ResetImeMode(iMOXLayerManager* manager) override;

    tZELNI_BaseLayer* GetPrimaryLayer() override;
    tZELNI_BaseLayer* GetFocusedLayer() override;
    void SetFocusedLayer(tZELNI_BaseLayer* layer) override;

    // The two corners are converted apart; the converted right and bottom
    // grow by one so that the partly covered last pixels count.
    void RequestInvalidation(const tMOXRect& rect) override;
    void Update() override;
    void DumpLayerStructure() override;
    void SetShowUpdateRect(bool) override {}

    // Inspection.
    iMOXWindow* GetWindowInterface() const { return WindowInterface; }
    std::vector<iMOXLayerManager*> GetLayerManagers() const;
    const tMOXRect& GetDestRectangle() const { return DestRectangle; }

protected:
    // The primary manager, or null.
    iMOXLayerManager* GetPrimaryManager() const
    {
        return PrimaryIndex < LayerManagers.size() ? LayerManagers[PrimaryIndex].Get() : nullptr;
    }
    bool IsPrimary(iMOXLayerManager* manager) const
    {
        return manager && manager == GetPrimaryManager();
    }
    // In place; false without a primary layer.
    bool WindowToLayer(zel_int32& x, zel_int32& y);
    bool LayerToWindow(zel_int32& x, zel_int32& y);

    iMOXWindow* WindowInterface = nullptr;
    // Never changes: the primary manager is the first listed.
    zel_uint32 PrimaryIndex = 0;
    std::vector<ZEL::tZELRef<iMOXLayerManager>> LayerManagers;
    tMOXRect DestRectangle = {0, 0, 0, 0};

private:
    // Input for the primary manager at a window position: converted, and
    // handed over while a reference keeps the manager alive through script
    // handlers that may drop its tree.
    template <typename Func>
    void ToPrimaryAt(zel_int32 x, zel_int32 y, Func func);
    template <typename Func>
    void ToPrimary(Func func);
};

} // namespace MOX
