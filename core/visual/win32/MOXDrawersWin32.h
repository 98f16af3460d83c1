// The pass-through device's drawers on this platform: DrawDib straight into
// the window, and GDI double buffering through a memory bitmap of the
// layer's size. Both hold a DrawDib handle for their target, and put the
// pieces, which they never stretch, through the system's blit of
// device-independent bits (DrawDibDraw would first copy each whole bitmap
// into a buffer of its own). MOXMakeWin32Drawer makes them by type for the
// device's services, from the rows of MOXDrawerTypes.inc (the DirectDraw and
// Direct3D types are none here).
//
// GUI thread only.

#pragma once

#include "core/visual/PassThroughDrawDevice.h"

#include <windows.h>

#include <memory>

namespace MOX {

// A drawer that draws through the target window's device context and a
// DrawDib handle.
class tMOXDrawer_GDI : public tMOXDrawer
{
public:
    using tMOXDrawer::tMOXDrawer;
    ~tMOXDrawer_GDI() override;
    void SetTargetWindow(tMOXWindowHandle wnd) override;

protected:
    HDC TargetDC = nullptr;
    void* DrawDibHandle = nullptr;
};

class tMOXDrawer_DrawDibNoBuffering final : public tMOXDrawer_GDI
{
public:
    using tMOXDrawer_GDI::tMOXDrawer_GDI;
    ~tMOXDrawer_DrawDibNoBuffering() override;
    ZEL::tZELString GetName() override { return u"DrawDIB (no buffering)"; }
    // Refuses any size but the layer's: this drawer never zooms.
    bool SetDestSize(zel_int32 width, zel_int32 height) override;
    void StartBitmapCompletion() override {}
    void NotifyBitmapCompleted(zel_int32 x, zel_int32 y, const void* bits,
                               const tMOXBitmapInfo* bitmapinfo, const tMOXRect& cliprect) override;
    void EndBitmapCompletion() override {}
    zel_int32 GetInterpolationCapability() override { return 1; }

private:
    HPEN BlueOutlinePen = nullptr;
    HPEN YellowOutlinePen = nullptr;
};

class tMOXDrawer_GDIDoubleBuffering final : public tMOXDrawer_GDI
{
public:
    using tMOXDrawer_GDI::tMOXDrawer_GDI;
    ~tMOXDrawer_GDIDoubleBuffering() override;
    ZEL::tZELString GetName() override { return u"GDI double buffering"; }
    bool NotifyLayerResize(zel_int32 width, zel_int32 height) override;
    void SetTargetWindow(tMOXWindowHandle wnd) override;
    void StartBitmapCompletion() override {}
    void NotifyBitmapCompleted(zel_int32 x, zel_int32 y, const void* bits,
                               const tMOXBitmapInfo* bitmapinfo, const tMOXRect& cliprect) override;
    void EndBitmapCompletion() override {}
    void Show() override;
    void InitTimings() override { Timing = true; }
    void ReleaseTimings() override { Timing = false; }

private:
    // A memory bitmap of the layer's size; raises when one of its objects
    // cannot be made, leaving none.
    void MakeOffScreenBitmap();
    void FreeOffScreenBitmap();

    HBITMAP OffScreenBitmap = nullptr;
    HDC OffScreenDC = nullptr;
    HGDIOBJ OldBitmap = nullptr;
    bool Dirty = false;
    bool Timing = false;
};

// The drawer of a type (DrawDib or GDI double buffering), or null.
[[nodiscard]] std::unique_ptr<tMOXDrawer> MOXMakeWin32Drawer(zel_uint8 type,
                                                             tMOXPassThroughDrawDevice& device);

// The services of the program's devices: these drawers, timed by the
// multimedia timer.
void MOXInstallWin32Drawers();

} // namespace MOX
