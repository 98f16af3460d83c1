// Layers without the rest of the program, for tests and benchmarks: a
// manager that records what the nodes ask of it, and the script classes
// "Window" (objects whose trees get recording managers) and "Layer"
// (objects that carry tZELNI_Layer nodes).

#pragma once

#include "core/visual/LayerIntf.h"
#include "core/visual/LayerManager.h"

#include <functional>
#include <string>
#include <vector>

namespace MOXTest {

class tRecordingLayerManager final : public MOX::iMOXLayerNodeManager
{
public:
    void AddRef() override { ++RefCount; }
    void Release() override
    {
        if (--RefCount == 0) delete this;
    }

    MOX::tZELNI_BaseLayer* GetPrimaryLayer() override { return Primary; }
    void AttachPrimaryLayer(MOX::tZELNI_BaseLayer* layer) override;
    void DetachPrimaryLayer() override;
    void RegisterWithWindow() override { Record("register", nullptr); }
    void UnregisterFromWindow() override { Record("unregister", nullptr); }
    void NotifyLayerLeaving(MOX::tZELNI_BaseLayer* layer) override;
    bool DropInputStateWithin(MOX::tZELNI_BaseLayer* layer) override;
    const std::vector<MOX::tZELNI_BaseLayer*>& GetOverallOrderList() override;
    void InvalidateOverallOrder() override { OverallValid = false; }
    void SetExclusionStale() override { ExclusionStale = true; }
    void RefreshExclusionRects() override;
    void AddUpdateRect(const MOX::tMOXRect& rect) override;
    void AddUpdateRegion(MOX::tMOXComplexRect& region) override;
    void NotifyPrimaryResized() override { Record("primary resized", nullptr); }
    MOX::tMOXComplexRect& GetUpdateRegion() override { return Updates; }
    MOX::tZELNI_BaseLayer* GetFocusedLayer() override { return nullptr; }
    bool MoveFocus(MOX::tZELNI_BaseLayer*, bool) override { return false; }
    MOX::tZELNI_BaseLayer* FocusPrevious() override { return nullptr; }
    MOX::tZELNI_BaseLayer* FocusNext() override { return nullptr; }
    MOX::tZELNI_BaseLayer* FindLayerAt(zel_int, zel_int, bool,
                                       const MOX::tZELNI_BaseLayer*) override
    {
        return nullptr;
    }
    void ReleaseCapture() override {}
    void ReleaseCaptureIfWithin(MOX::tZELNI_BaseLayer*) override {}
    MOX::tZELNI_BaseLayer* GetCurrentModal() override { return nullptr; }
    void PushModal(MOX::tZELNI_BaseLayer*) override {}
    void RemoveModal(MOX::tZELNI_BaseLayer*) override {}
    void RequestLayerCursor(MOX::tZELNI_BaseLayer*, zel_int) override {}
    void RequestLayerHint(MOX::tZELNI_BaseLayer*, const ZEL::tZELString&) override {}
    bool GetWindowCursorPos(zel_int&, zel_int&) override { return false; }
    void SetWindowCursorPos(zel_int, zel_int) override {}
    void NotifyAttentionChanged(MOX::tZELNI_BaseLayer*) override {}
    void NotifyImeModeChanged(MOX::tZELNI_BaseLayer*) override {}
    void BeginEnabledWatch() override {}
    void EndEnabledWatch() override {}
    void StartBitmapCompletion() override { Record("start", nullptr); }
    void EndBitmapCompletion() override { Record("end", nullptr); }

    // The calls that concern layers, as "<call> <layer name>" (update calls
    // are kept in the region instead).
    std::vector<std::string> Calls;
    // Off: calls are not written down (benchmarks).
    bool KeepCalls = true;
    MOX::tMOXComplexRect Updates;
    zel_int UpdateCalls = 0;
    bool ExclusionStale = false;
    // Called with the call's name and layer on every recorded call and every
    // update, so tests can change the tree while the nodes walk it.
    std::function<void(const char* call, MOX::tZELNI_BaseLayer* layer)> OnCall;

private:
    void Record(const char* call, MOX::tZELNI_BaseLayer* layer);

    zel_int RefCount = 1;
    MOX::tZELNI_BaseLayer* Primary = nullptr;
    std::vector<MOX::tZELNI_BaseLayer*> Overall;
    bool OverallValid = false;
};

// The name a layer was given (ASCII; others as '?').
std::string NameOf(const MOX::tZELNI_BaseLayer* layer);

class tLayerKit
{
public:
    tLayerKit();
    ~tLayerKit();
    tLayerKit(const tLayerKit&) = delete;
    tLayerKit& operator=(const tLayerKit&) = delete;

    // A new window object, one reference for the caller.
    ZEL::iZELDispatch2* NewWindow();
    // The constructor of "Layer" on the arguments: its answer, and the new
    // object (one reference for the caller) in object; raises as it does.
    zel_int Construct(std::vector<ZEL::tZELVariant>& args, ZEL::iZELDispatch2*& object);
    // A layer object of the window under the parent (null: a primary layer),
    // one reference for the caller.
    ZEL::iZELDispatch2* NewLayer(ZEL::iZELDispatch2* window, MOX::tZELNI_BaseLayer* parent);

    // The manager of the last primary layer made.
    static tRecordingLayerManager* LastManager;
    // While set, new trees get real managers serving this device (not
    // owned), and LastRealManager is the last one made.
    static MOX::iMOXDrawDevice* Device;
    static MOX::tMOXLayerManager* LastRealManager;
    // Called by the method "onPaint" of every layer object with the layer's
    // node; may raise.
    static std::function<void(MOX::tZELNI_BaseLayer*)> OnPaint;
    // The input events the layer objects received, as "<layer> <event>
    // <arguments>" (layer objects by name, void as "void"), while set.
    static std::vector<std::string>* Events;
    // Called by every input event method after the event is written down;
    // answering true skips the default method (which stores the hit-test
    // answer or the focus layer named, and runs the default key reactions).
    // May raise.
    static std::function<bool(MOX::tZELNI_BaseLayer* layer, const std::string& event)> OnEvent;

private:
    ZEL::iZELDispatch2* LayerClass;
    ZEL::iZELDispatch2* WindowClass;
};

} // namespace MOXTest
