// The layer manager: one for each layer tree. Towards the window's draw
// device it is the tree's iMOXLayerManager (input in primary-layer
// coordinates, the update region, composition on request); towards the
// composition it is the root tMOXDrawable, which lends the primary layer a
// target bitmap and hands each finished piece to the device; towards the
// nodes it is their iMOXLayerNodeManager (LayerSeams.h).
//
// iMOXLayerManager is a plug-in ABI: its 24 operations keep their slots and
// it has no destructor; the manager lives while references to it do (one at
// creation). The manager keeps the input state: the capture, the layer
// under the mouse, the focus and the modal stack, each holding one
// reference to its layer's object.
//
// GUI thread only.

#pragma once

#include "core/visual/DrawDeviceIntf.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/MOXDrawable.h"

#include "script/runtime/ZELRef.h"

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
    tZELNI_BaseLayer* GetFocusedLayer() override { return Focused.Layer; }
    bool SetFocusedLayer(tZELNI_BaseLayer* layer) override { return MoveFocus(layer, false); }
    // A click reaches only the layer under the point that holds the capture.
    void NotifyClick(zel_int32 x, zel_int32 y) override;
    void NotifyDoubleClick(zel_int32 x, zel_int32 y) override;
    // The layer pressed takes the capture unless its handler released it.
    void NotifyMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) override;
    // Releasing the last button releases the capture.
    void NotifyMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) override;
    void NotifyMouseMove(zel_int32 x, zel_int32 y, zel_uint32 flags) override
    {
        ProcessMouseMove(x, y, flags);
    }
    void ReleaseCapture() override;
    void NotifyMouseOutOfWindow() override;
    void NotifyKeyDown(zel_uint32 key, zel_uint32 shift) override;
    void NotifyKeyUp(zel_uint32 key, zel_uint32 shift) override;
    void NotifyKeyPress(zel_char key) override;
    void NotifyMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y) override;
    // Enter and leave again at the last position, without "onMouseMove".
    void RecheckInputState() override { ProcessMouseMove(LastMouseX, LastMouseY, 0); }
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
    bool DropInputStateWithin(tZELNI_BaseLayer* layer) override;
    bool MoveFocus(tZELNI_BaseLayer* layer, bool forward) override;
    tZELNI_BaseLayer* FocusPrevious() override;
    tZELNI_BaseLayer* FocusNext() override;
    tZELNI_BaseLayer* FindLayerAt(zel_int x, zel_int y, bool includeDisabled,
                                  const tZELNI_BaseLayer* exclude) override;
    void ReleaseCaptureIfWithin(tZELNI_BaseLayer* layer) override;
    tZELNI_BaseLayer* GetCurrentModal() override
    {
        return ModalStack.empty() ? nullptr : ModalStack.back().Layer;
    }
    // Raises MOXCannotSetModeToDisabledOrModal for the current modal layer,
    // an ancestor of it, a layer under an invisible one, or a disabled one.
    void PushModal(tZELNI_BaseLayer* layer) override;
    void RemoveModal(tZELNI_BaseLayer* layer) override;
    // Ignored while entering a layer or while another request runs; the
    // entered layer's cursor and hint are applied once at the end.
    void RequestLayerCursor(tZELNI_BaseLayer* layer, zel_int cursor) override;
    void RequestLayerHint(tZELNI_BaseLayer* layer, const ZEL::tZELString& hint) override;
    bool GetWindowCursorPos(zel_int& x, zel_int& y) override;
    void SetWindowCursorPos(zel_int x, zel_int y) override;
    void NotifyAttentionChanged(tZELNI_BaseLayer* layer) override;
    void NotifyImeModeChanged(tZELNI_BaseLayer* layer) override;
    void BeginEnabledWatch() override;
    void EndEnabledWatch() override;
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

    // The window is gone: the manager forgets it and lets go of the layers
    // it holds for input, without events. A layer in one of those roles
    // holds the manager in turn; without this the two would keep each other
    // alive once the script drops them.
    void DetachWindow();
    // The window keeps a list of its managers: the manager tells it when it
    // ends.
    void SetTrackedByWindow() { TrackedByWindow = true; }

    // Inspection.
    const tMOXBaseBitmap* GetTargetBitmap() const { return TargetBitmap.get(); }
    zel_int GetRefCount() const { return RefCount; }
    zel_uint8 GetDesiredLayerType() const { return DesiredLayerType; }
    tZELNI_BaseLayer* GetCaptureOwner() const { return Capture.Layer; }
    tZELNI_BaseLayer* GetEnteredLayer() const { return Entered.Layer; }
    zel_int GetModalCount() const { return static_cast<zel_int>(ModalStack.size()); }

private:
    // A layer in one of the input roles, with one reference to its object.
    struct tHeldLayer
    {
        tZELNI_BaseLayer* Layer = nullptr;
        ZEL::tZELRef<ZEL::iZELDispatch2> Object;
        void Set(tZELNI_BaseLayer* layer);
    };
    static bool IsWithin(const tZELNI_BaseLayer* layer, const tZELNI_BaseLayer* root)
    {
        return layer && (layer == root || layer->HasAncestor(root));
    }
    // The capture owner, else the layer at the point.
    tZELNI_BaseLayer* GetMouseTarget(zel_int x, zel_int y);
    void ProcessMouseMove(zel_int x, zel_int y, zel_uint32 shift);
    void SetWindowCursor(zel_int cursor);
    void SetWindowHint(const ZEL::tZELString& text);
    // Null: whichever layer is entered.
    void LeaveIfWithin(tZELNI_BaseLayer* layer);
    // The attention point of the first layer from this one up that uses
    // one; off without.
    void ApplyAttentionPoint(tZELNI_BaseLayer* layer);
    void RemoveModalsWithin(tZELNI_BaseLayer* layer, bool onlyLayer);

    iMOXDrawDevice* GetDevice() const;
    void NotifyImageChanged();
    void LimitUpdateRegion();

    zel_int RefCount = 1;
    iMOXLayerWindow* Window;
    bool TrackedByWindow = false;
    std::uintptr_t DrawDeviceData = 0;
    std::unique_ptr<tMOXBaseBitmap> TargetBitmap;
    zel_uint8 DesiredLayerType = ltOpaque;
    tZELNI_BaseLayer* PrimaryLayer = nullptr;
    bool OverallOrderValid = false;
    std::vector<tZELNI_BaseLayer*> OverallOrderList;
    tMOXComplexRect UpdateRegion;
    bool ExclusionStale = true;
    tHeldLayer Capture;
    tHeldLayer Entered;
    tHeldLayer Focused;
    std::vector<tHeldLayer> ModalStack;
    bool InFocusChange = false;
    zel_int LastMouseX = -1, LastMouseY = -1;
    bool CaptureReleased = false;
    bool InCursorChange = false;
    zel_int EnabledWatchCount = 0;
};

} // namespace MOX
