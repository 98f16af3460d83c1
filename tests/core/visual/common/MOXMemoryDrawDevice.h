// A draw device that keeps the composed picture in memory: every finished
// piece is copied into a frame, as a window's device would show it (type
// and opacity do not change how a piece is shown). It counts passes and
// pieces and can fail at a chosen piece, so tests and benchmarks see what a
// composition handed over.

#pragma once

#include "core/visual/DrawDeviceIntf.h"
#include "core/visual/MOXBaseBitmap.h"

#include <string>
#include <vector>

namespace MOXTest {

// Copies a finished piece into a frame as a window would show it: the part
// cliprect of the 32-bit bottom-up bitmap (bits, bitmapinfo) at (x, y) of
// the frame; what falls outside either is left out.
void CopyPieceToFrame(MOX::tMOXBaseBitmap& frame, zel_int32 x, zel_int32 y, const void* bits,
                      const MOX::tMOXBitmapInfo* bitmapinfo, const MOX::tMOXRect& cliprect);

class tMOXMemoryDrawDevice final : public MOX::iMOXDrawDevice
{
public:
    tMOXMemoryDrawDevice(zel_int width, zel_int height);
    ~tMOXMemoryDrawDevice();
    tMOXMemoryDrawDevice(const tMOXMemoryDrawDevice&) = delete;
    tMOXMemoryDrawDevice& operator=(const tMOXMemoryDrawDevice&) = delete;

    void Destruct() override { delete this; }
    void SetWindowInterface(MOX::iMOXWindow*) override {}
    void AddLayerManager(MOX::iMOXLayerManager* manager) override;
    void RemoveLayerManager(MOX::iMOXLayerManager* manager) override;
    void SetTargetWindow(MOX::tMOXWindowHandle, bool) override {}
    void SetDestRectangle(const MOX::tMOXRect&) override {}
    void GetSrcSize(zel_int32& w, zel_int32& h) override;
    void NotifyLayerResize(MOX::iMOXLayerManager*) override { ++Resizes; }
    void NotifyLayerImageChange(MOX::iMOXLayerManager*) override { ++ImageChanges; }
    void OnClick(zel_int32, zel_int32) override {}
    void OnDoubleClick(zel_int32, zel_int32) override {}
    void OnMouseDown(zel_int32, zel_int32, MOX::tMOXMouseButton, zel_uint32) override {}
    void OnMouseUp(zel_int32, zel_int32, MOX::tMOXMouseButton, zel_uint32) override {}
    void OnMouseMove(zel_int32, zel_int32, zel_uint32) override {}
    void OnReleaseCapture() override {}
    void OnMouseOutOfWindow() override {}
    void OnKeyDown(zel_uint32, zel_uint32) override {}
    void OnKeyUp(zel_uint32, zel_uint32) override {}
    void OnKeyPress(zel_char) override {}
    void OnMouseWheel(zel_uint32, zel_int32, zel_int32, zel_int32) override {}
    void RecheckInputState() override {}
    void SetDefaultMouseCursor(MOX::iMOXLayerManager*) override { Note("cursor default"); }
    void SetMouseCursor(MOX::iMOXLayerManager*, zel_int32 cursor) override
    {
        Note("cursor " + std::to_string(cursor));
    }
    void GetCursorPos(MOX::iMOXLayerManager*, zel_int32& x, zel_int32& y) override { x = y = 0; }
    void SetCursorPos(MOX::iMOXLayerManager*, zel_int32 x, zel_int32 y) override
    {
        Note("cursor pos " + std::to_string(x) + "," + std::to_string(y));
    }
    void WindowReleaseCapture(MOX::iMOXLayerManager*) override { Note("release capture"); }
    void SetHintText(MOX::iMOXLayerManager*, const ZEL::tZELString& text) override;
    void SetAttentionPoint(MOX::iMOXLayerManager*, MOX::tZELNI_BaseLayer*, zel_int32 x,
                           zel_int32 y) override
    {
        Note("attention " + std::to_string(x) + "," + std::to_string(y));
    }
    void DisableAttentionPoint(MOX::iMOXLayerManager*) override { Note("attention off"); }
    void SetImeMode(MOX::iMOXLayerManager*, MOX::tMOXImeMode mode) override
    {
        Note("ime " + std::to_string(mode));
    }
    void ResetImeMode(MOX::iMOXLayerManager*) override { Note("ime reset"); }
    MOX::tZELNI_BaseLayer* GetPrimaryLayer() override;
    MOX::tZELNI_BaseLayer* GetFocusedLayer() override { return nullptr; }
    void SetFocusedLayer(MOX::tZELNI_BaseLayer*) override {}
    void RequestInvalidation(const MOX::tMOXRect& rect) override;
    void Update() override;
    void Show() override {}
    void StartBitmapCompletion(MOX::iMOXLayerManager*) override { ++Starts; }
    void NotifyBitmapCompleted(MOX::iMOXLayerManager* manager, zel_int32 x, zel_int32 y,
                               const void* bits, const MOX::tMOXBitmapInfo* bitmapinfo,
                               const MOX::tMOXRect& cliprect, zel_uint8 type,
                               zel_int32 opacity) override;
    void EndBitmapCompletion(MOX::iMOXLayerManager*) override { ++Ends; }
    void DumpLayerStructure() override;
    void SetShowUpdateRect(bool) override {}

    // The picture; pixels never drawn keep the value the frame was made
    // with.
    MOX::tMOXBaseBitmap Frame;
    // Passes begun and ended, pieces received, and their area in pixels.
    zel_int Starts = 0, Ends = 0, Pieces = 0;
    zel_int64 PieceArea = 0;
    zel_int ImageChanges = 0, Resizes = 0;
    // The piece of this number (counted from 1 over the device's life) is
    // refused with an exception; 0: none.
    zel_int FailAtPiece = 0;
    // While set, pieces are counted and not copied into the frame: a device
    // that shows the bitmap it is handed (DrawDib) costs the composition
    // nothing more, so benchmarks measure the composition alone.
    bool CountOnly = false;
    // The rectangles of the pieces received, in layer coordinates, while
    // kept.
    bool KeepPieces = false;
    std::vector<MOX::tMOXRect> PieceRects;

    const std::vector<MOX::iMOXLayerManager*>& GetManagers() const { return Managers; }

    // While set, the window requests (cursor, hint, capture, attention
    // point, IME) are written here as text.
    std::vector<std::string>* Trace = nullptr;

private:
    void Note(const std::string& text)
    {
        if (Trace) Trace->push_back(text);
    }

    std::vector<MOX::iMOXLayerManager*> Managers;
};

} // namespace MOXTest
