// The layer manager: one for each layer tree. Towards the window's draw
// device it is the tree's iMOXLayerManager (input in primary-layer
// coordinates, the update region, composition on request); towards the
// composition it is the root tMOXDrawable, which lends the primary layer a
// target bitmap and hands each finished piece to the device; towards the
// nodes it is their iMOXLayerNodeManager (LayerSeams.h).
//
// iMOXLayerManager is a plug-in ABI: its 24 operations keep their slots and
// it has no destructor; the manager lives while references to it do (one at
// creation). The input operations (focus, mouse, keys, capture, cursor,
// hint, attention point, IME) keep their slots and do nothing yet.
//
// GUI thread only.

#pragma once

#include "core/visual/DrawDeviceIntf.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/MOXDrawable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MOX {

class iMOXLayerManager
{
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // One value the draw device keeps with the manager.
    virtual void SetDrawDeviceData(std::uintptr_t data) = 0;
    virtual std::uintptr_t GetDrawDeviceData() = 0;
    // false without a primary layer.
    virtual bool GetPrimaryLayerSize(zel_int32& w, zel_int32& h) = 0;
    virtual tZELNI_BaseLayer* GetPrimaryLayer() = 0;
    virtual tZELNI_BaseLayer* GetFocusedLayer() = 0;
    virtual bool SetFocusedLayer(tZELNI_BaseLayer* layer) = 0;
    virtual void NotifyClick(zel_int32 x, zel_int32 y) = 0;
    virtual void NotifyDoubleClick(zel_int32 x, zel_int32 y) = 0;
    virtual void NotifyMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton mb,
                                 zel_uint32 flags) = 0;
    virtual void NotifyMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) = 0;
    virtual void NotifyMouseMove(zel_int32 x, zel_int32 y, zel_uint32 flags) = 0;
    virtual void ReleaseCapture() = 0;
    virtual void NotifyMouseOutOfWindow() = 0;
    virtual void NotifyKeyDown(zel_uint32 key, zel_uint32 shift) = 0;
    virtual void NotifyKeyUp(zel_uint32 key, zel_uint32 shift) = 0;
    virtual void NotifyKeyPress(zel_char key) = 0;
    virtual void NotifyMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y) = 0;
    virtual void RecheckInputState() = 0;
    // The layer type of the window's surface.
    virtual void SetDesiredLayerType(zel_uint8 type) = 0;
    // A rectangle of the primary layer to compose again.
    virtual void RequestInvalidation(const tMOXRect& rect) = 0;
    // Composes the update region into the draw device.
    virtual void UpdateToDrawDevice() = 0;
    virtual void DumpLayerStructure() = 0;

protected:
    ~iMOXLayerManager() = default;
};

class tMOXLayerManager final : public iMOXLayerManager,
                               public tMOXDrawable,
                               public iMOXLayerNodeManager
{
public:
    // The window's draw device is asked for on every use, so a device taken
    // later counts.
    explicit tMOXLayerManager(iMOXLayerWindow* window);
    virtual ~tMOXLayerManager();
    tMOXLayerManager(const tMOXLayerManager&) = delete;
    tMOXLayerManager& operator=(const tMOXLayerManager&) = delete;

    // ----- iMOXLayerManager
    void AddRef() override { ++RefCount; }
    void Release() override;
    void SetDrawDeviceData(std::uintptr_t data) override { DrawDeviceData = data; }
    std::uintptr_t GetDrawDeviceData() override { return DrawDeviceData; }
    bool GetPrimaryLayerSize(zel_int32& w, zel_int32& h) override;
    tZELNI_BaseLayer* GetPrimaryLayer() override { return PrimaryLayer; }
    tZELNI_BaseLayer* GetFocusedLayer() override { return nullptr; }
    bool SetFocusedLayer(tZELNI_BaseLayer*) override { return false; }
    void NotifyClick(zel_int32, zel_int32) override {}
    void NotifyDoubleClick(zel_int32, zel_int32) override {}
    void NotifyMouseDown(zel_int32, zel_int32, tMOXMouseButton, zel_uint32) override {}
    void NotifyMouseUp(zel_int32, zel_int32, tMOXMouseButton, zel_uint32) override {}
    void NotifyMouseMove(zel_int32, zel_int32, zel_uint32) override {}
    void ReleaseCapture() override {}
    void NotifyMouseOutOfWindow() override {}
    void NotifyKeyDown(zel_uint32, zel_uint32) override {}
    void NotifyKeyUp(zel_uint32, zel_uint32) override {}
    void NotifyKeyPress(zel_char) override {}
    void NotifyMouseWheel(zel_uint32, zel_int32, zel_int32, zel_int32) override {}
    void RecheckInputState() override {}
    void SetDesiredLayerType(zel_uint8 type) override { DesiredLayerType = type; }
    void RequestInvalidation(const tMOXRect& rect) override;
    void UpdateToDrawDevice() override;
    void DumpLayerStructure() override;

    // ----- tMOXDrawable: the target bitmap grows to hold the largest piece
    // asked for (an even width) and never shrinks.
    tMOXBaseBitmap* GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target) override;
    zel_uint8 GetTargetLayerType() override { return DesiredLayerType; }
    void DrawCompleted(const tMOXRect& dest, tMOXBaseBitmap* bitmap, const tMOXRect& clip,
                       zel_uint8 type, zel_int opacity) override;

    // ----- iMOXLayerNodeManager
    void AttachPrimaryLayer(tZELNI_BaseLayer* layer) override;
    void DetachPrimaryLayer() override;
    void RegisterWithWindow() override;
    void UnregisterFromWindow() override;
    void NotifyLayerLeaving(tZELNI_BaseLayer* layer) override;
    bool DropInputStateWithin(tZELNI_BaseLayer*) override { return false; }
    const std::vector<tZELNI_BaseLayer*>& GetOverallOrderList() override;
    void InvalidateOverallOrder() override { OverallOrderValid = false; }
    void SetExclusionStale() override { ExclusionStale = true; }
    void RefreshExclusionRects() override;
    // More than 300 rectangles become their bounding box.
    void AddUpdateRect(const tMOXRect& rect) override;
    void AddUpdateRegion(tMOXComplexRect& region) override;
    void NotifyPrimaryResized() override;
    tMOXComplexRect& GetUpdateRegion() override { return UpdateRegion; }
    void StartBitmapCompletion() override;
    void EndBitmapCompletion() override;

    // Inspection.
    const tMOXBaseBitmap* GetTargetBitmap() const { return TargetBitmap.get(); }
    zel_int GetRefCount() const { return RefCount; }
    zel_uint8 GetDesiredLayerType() const { return DesiredLayerType; }

private:
    iMOXDrawDevice* GetDevice() const;
    void NotifyImageChanged();
    void LimitUpdateRegion();

    zel_int RefCount = 1;
    iMOXLayerWindow* Window;
    std::uintptr_t DrawDeviceData = 0;
    std::unique_ptr<tMOXBaseBitmap> TargetBitmap;
    zel_uint8 DesiredLayerType = ltOpaque;
    tZELNI_BaseLayer* PrimaryLayer = nullptr;
    bool OverallOrderValid = false;
    std::vector<tZELNI_BaseLayer*> OverallOrderList;
    tMOXComplexRect UpdateRegion;
    bool ExclusionStale = true;
};

} // namespace MOX
