// What stands around a draw device in its tests: layer managers and a window
// that write every call they get as a line of text.

#pragma once

#include "core/visual/DrawDevice.h"
#include "core/visual/LayerManager.h"
#include "core/visual/WindowIntf.h"

#include <functional>
#include <string>
#include <vector>

namespace MOXTest {

// A manager of a primary layer of a given size; its layer is a name only
// (never dereferenced). Lines: "<name> <call> <arguments>".
class tRecordingManager final : public MOX::iMOXLayerManager
{
public:
    // Keeps a reference to the caller's vector, which must outlive the manager. Recorders given
    // the same vector write into one sequence, so the order of calls between them can be checked
    // too.
    tRecordingManager(std::vector<std::string>& calls, std::string name, zel_int32 w, zel_int32 h)
        : Calls(calls), Name(std::move(name)), Width(w), Height(h)
    {}

    void AddRef() override { ++Refs; }
    void Release() override
    {
        // The object deletes itself only when DeleteAtZero is set. Managers that are members of a
        // fixture must leave it off, as they were not made with new.
        if (--Refs == 0 && DeleteAtZero) {
            // Written before the delete because Note reads Name. The line itself survives in the
            // caller's vector.
            Note("deleted");
            delete this;
        }
    }
    // Stored without a line, so expected lists need not mention it.
    void SetDrawDeviceData(std::uintptr_t data) override { Data = data; }
    std::uintptr_t GetDrawDeviceData() override { return Data; }
    bool GetPrimaryLayerSize(zel_int32& w, zel_int32& h) override
    {
        // Returns before writing, so the caller's w and h keep their values when there is no
        // layer.
        if (!HasLayer) return false;
        w = Width;
        h = Height;
        return true;
    }
    MOX::tZELNI_BaseLayer* GetPrimaryLayer() override { return HasLayer ? Layer() : nullptr; }
    MOX::tZELNI_BaseLayer* GetFocusedLayer() override { return Focused; }
    bool SetFocusedLayer(MOX::tZELNI_BaseLayer* layer) override
    {
        // A layer other than this manager's own, null included, is written as "other".
        Note("set focus " + std::string(layer == Layer() ? Name : "other"));
        Focused = layer;
        return true;
    }
    void NotifyClick(zel_int32 x, zel_int32 y) override
    {
        // The line is written before the handler runs, so anything the handler records comes after
        // it. Nothing touches the object after the handler, but the handler is stored in this
        // object, so the caller must hold a reference until it returns.
        Note("click " + Point(x, y));
        if (OnClick) OnClick();
    }
    void NotifyDoubleClick(zel_int32 x, zel_int32 y) override
    {
        Note("double click " + Point(x, y));
    }
    void NotifyMouseDown(zel_int32 x, zel_int32 y, MOX::tMOXMouseButton mb,
                         zel_uint32 flags) override
    {
        // The button and flags are written as decimal numbers: mbRight with 0x11 gives "1 17".
        Note("down " + Point(x, y) + " " + std::to_string(mb) + " " + std::to_string(flags));
    }
    void NotifyMouseUp(zel_int32 x, zel_int32 y, MOX::tMOXMouseButton mb, zel_uint32 flags) override
    {
        Note("up " + Point(x, y) + " " + std::to_string(mb) + " " + std::to_string(flags));
    }
    void NotifyMouseMove(zel_int32 x, zel_int32 y, zel_uint32 flags) override
    {
        Note("move " + Point(x, y) + " " + std::to_string(flags));
    }
    void ReleaseCapture() override { Note("release capture"); }
    void NotifyMouseOutOfWindow() override { Note("out of window"); }
    void NotifyKeyDown(zel_uint32 key, zel_uint32 shift) override
    {
        Note("key down " + std::to_string(key) + " " + std::to_string(shift));
    }
    void NotifyKeyUp(zel_uint32 key, zel_uint32 shift) override
    {
        Note("key up " + std::to_string(key) + " " + std::to_string(shift));
    }
    // Writes the character's code, not the character, so A appears as 65.
    void NotifyKeyPress(zel_char key) override { Note("key press " + std::to_string(key)); }
    void NotifyMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y) override
    {
        Note("wheel " + std::to_string(shift) + " " + std::to_string(delta) + " " + Point(x, y));
    }
    void RecheckInputState() override { Note("recheck"); }
    void SetDesiredLayerType(zel_uint8 type) override { DesiredType = type; }
    void RequestInvalidation(const MOX::tMOXRect& r) override
    {
        // Joins both corners into one list of left, top, right, bottom, such as "0,0,641,481".
        Note("invalidate " + Point(r.left, r.top) + "," + Point(r.right, r.bottom));
    }
    void UpdateToDrawDevice() override
    {
        Note("update");
        // Runs after the line is written, so a test can act in the middle of an update.
        if (OnUpdate) OnUpdate();
    }
    void DumpLayerStructure() override { Note("dump"); }

    // The layer this manager stands for: an address of its own.
    MOX::tZELNI_BaseLayer* Layer() { return reinterpret_cast<MOX::tZELNI_BaseLayer*>(&LayerTag); }

    std::vector<std::string>& Calls;
    std::string Name;
    zel_int32 Width, Height;
    // When false, the manager gives no size and a null primary layer, while its other calls still
    // record.
    bool HasLayer = true;
    // Starts at 1 for whoever created the manager. Public, so tests can compare it directly.
    zel_int Refs = 1;
    bool DeleteAtZero = false;
    zel_uint8 DesiredType = 255;
    std::function<void()> OnClick;
    std::function<void()> OnUpdate;

private:
    static std::string Point(zel_int32 x, zel_int32 y)
    {
        return std::to_string(x) + "," + std::to_string(y);
    }
    void Note(const std::string& text) { Calls.push_back(Name + " " + text); }

    std::uintptr_t Data = 0;
    // Null until SetFocusedLayer stores a layer, and not affected by HasLayer.
    MOX::tZELNI_BaseLayer* Focused = nullptr;
    // Only its address matters: it serves as the layer pointer, distinct for each living manager,
    // and its value is never read.
    char LayerTag = 0;
};

// A window whose cursor is at CursorX, CursorY. Lines: "window <call>
// <arguments>"; a layer is named by its manager's name when one is given.
class tRecordingWindow final : public MOX::iMOXWindow
{
public:
    // The vector must outlive the window, which keeps only a reference to it.
    explicit tRecordingWindow(std::vector<std::string>& calls) : Calls(calls) {}

    void NotifySrcResize() override { Note("src resize"); }
    void SetDefaultMouseCursor() override { Note("default cursor"); }
    void SetMouseCursor(zel_int32 cursor) override { Note("cursor " + std::to_string(cursor)); }
    void GetCursorPos(zel_int32& x, zel_int32& y) override
    {
        Note("get cursor pos");
        // The answer comes from the fields alone. SetCursorPos records its arguments without
        // moving this position.
        x = CursorX;
        y = CursorY;
    }
    void SetCursorPos(zel_int32 x, zel_int32 y) override
    {
        Note("cursor pos " + std::to_string(x) + "," + std::to_string(y));
    }
    void WindowReleaseCapture() override { Note("release capture"); }
    void SetHintText(const ZEL::tZELString& text) override
    {
        std::string hint;
        // Stops at the first zero character and narrows each one to a char, so hints in ASCII
        // compare as they were written.
        for (const zel_char* c = text.c_str(); *c; ++c)
            hint.push_back(static_cast<char>(*c));
        Note("hint " + hint);
    }
    void SetAttentionPoint(MOX::tZELNI_BaseLayer* layer, zel_int32 x, zel_int32 y) override
    {
        // The owner's name is used only if the layer is the one LayerOwner stands for. Another
        // layer is written as "layer" and null as "none".
        Note("attention " +
             std::string(layer && LayerOwner && layer == LayerOwner->Layer() ? LayerOwner->Name
                         : layer                                             ? "layer"
                                                                             : "none") +
             " " + std::to_string(x) + "," + std::to_string(y));
    }
    void DisableAttentionPoint() override { Note("attention off"); }
    void SetImeMode(MOX::tMOXImeMode mode) override { Note("ime " + std::to_string(mode)); }
    void ResetImeMode() override { Note("ime reset"); }
    void RequestUpdate() override { Note("request update"); }
    ZEL::iZELDispatch2* GetWindowDispatch() override { return nullptr; }

    std::vector<std::string>& Calls;
    // Odd values, so that halving them shows how the fraction is dropped: 101,51 becomes 50,25.
    zel_int32 CursorX = 101, CursorY = 51;
    // Not owned. When it is set, the manager must still exist whenever an attention point with a
    // layer is recorded.
    tRecordingManager* LayerOwner = nullptr;

private:
    // The fixed prefix tells window lines from manager lines in a shared vector, for example the
    // two kinds of "release capture".
    void Note(const std::string& text) { Calls.push_back("window " + text); }
};

} // namespace MOXTest
