// The pass-through draw device: the engine's own device, which every window
// gets when it is made. It serves one layer manager, asks it for opaque
// pieces, and hands each piece to one drawer, which puts the picture into the
// target window, stretched to the destination rectangle when the sizes
// differ.
//
// The drawer is chosen when a composition pass begins and there is none (a
// new target window, a change between zoomed and not zoomed, a new layer
// size, a dropped drawer): the last type again when only the layer size
// changed; else the preference ("-dbstyle" or the script's
// preferredDrawer, where DrawDib means GDI when zoomed); else DrawDib when
// nothing is zoomed and double buffering is not asked for ("-usedb"), or
// for a window that is not the main one; else a short benchmark of the
// double-buffering drawers that takes the fastest that works.
//
// Drawers come by type (the types are the rows of MOXDrawerTypes.inc) from
// the drawer factory of the device's record (tMOXPassThroughServices): the
// platform's drawers from start-up on, or a test's.
//
// GUI thread only.

#pragma once

#include "core/visual/DrawDevice.h"
#include "core/visual/MOXDrawerTypes.h"

#include "script/runtime/ZELString.h"

#include <functional>
#include <memory>

namespace ZEL {
class iZELDispatch2;
}

namespace MOX {

class tMOXPassThroughDrawDevice;

// One way of putting the composed picture into the window.
class tMOXDrawer
{
public:
    explicit tMOXDrawer(tMOXPassThroughDrawDevice* device) : Device(device) {}
    virtual ~tMOXDrawer() = default;
    tMOXDrawer(const tMOXDrawer&) = delete;
    tMOXDrawer& operator=(const tMOXDrawer&) = delete;

    // The name the log shows.
    virtual ZEL::tZELString GetName() = 0;
    virtual bool SetDestPos(zel_int32 left, zel_int32 top);
    // false: the drawer cannot work at that size.
    virtual bool SetDestSize(zel_int32 width, zel_int32 height);
    virtual bool NotifyLayerResize(zel_int32 width, zel_int32 height);
    // SetDestSize, then NotifyLayerResize when that succeeded.
    virtual bool SetDestSizeAndNotifyLayerResize(zel_int32 width, zel_int32 height,
                                                 zel_int32 layerWidth, zel_int32 layerHeight);
    virtual void SetTargetWindow(tMOXWindowHandle wnd) { TargetWindow = wnd; }
    // A pass: its pieces, each the part cliprect of the 32-bit bottom-up
    // bitmap (bits, bitmapinfo) that belongs at (x, y) of the layer.
    virtual void StartBitmapCompletion() = 0;
    virtual void NotifyBitmapCompleted(zel_int32 x, zel_int32 y, const void* bits,
                                       const tMOXBitmapInfo* bitmapinfo,
                                       const tMOXRect& cliprect) = 0;
    virtual void EndBitmapCompletion() = 0;
    // Puts a buffered picture on the screen.
    virtual void Show() {}
    virtual void SetShowUpdateRect(bool show) { ShowUpdateRect = show; }
    // Bit 1: zooms point on point; bit 2: zooms smoothly.
    virtual zel_int32 GetInterpolationCapability() { return 3; }
    // Around a benchmark.
    virtual void InitTimings() {}
    virtual void ReleaseTimings() {}

    zel_int32 GetDestLeft() const { return DestLeft; }
    zel_int32 GetDestTop() const { return DestTop; }
    zel_int32 GetDestWidth() const { return DestWidth; }
    zel_int32 GetDestHeight() const { return DestHeight; }
    zel_int32 GetSrcWidth() const { return SrcWidth; }
    zel_int32 GetSrcHeight() const { return SrcHeight; }
    tMOXWindowHandle GetTargetWindow() const { return TargetWindow; }

protected:
    tMOXPassThroughDrawDevice* Device;
    zel_int32 DestLeft = 0, DestTop = 0;
    zel_int32 DestWidth = 0, DestHeight = 0;
    zel_int32 SrcWidth = 0, SrcHeight = 0;
    tMOXWindowHandle TargetWindow = nullptr;
    bool ShowUpdateRect = false;
};

// What the device takes from its surroundings, in one record. The host
// fills it at start-up (the platform's drawers and clock); tests put in their
// own. An empty field is the default's.
struct tMOXPassThroughServices
{
    // The drawer of a type for the device, or null when there is none of
    // that type here. May raise.
    std::function<std::unique_ptr<tMOXDrawer>(zel_uint8 type, tMOXPassThroughDrawDevice& device)>
            MakeDrawer;
    // The millisecond clock of the benchmark.
    std::function<zel_uint32()> Clock;
    // How long each candidate of the benchmark draws (0 is empty).
    zel_uint32 BenchmarkMilliseconds = 0;
    // The system's major version.
    std::function<zel_uint32()> MajorVersion;
};

// The services of the program: no drawers, the tick count, 333 ms, the
// version the platform reports.
[[nodiscard]] tMOXPassThroughServices MOXDefaultPassThroughServices();
// The services of every device. Installed and restored whole through
// tMOXOverrideScope: installs a record and answers the one it replaces.
tMOXPassThroughServices MOXExchangeOverrides(tMOXPassThroughServices overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXPassThroughServices& record);

class tMOXPassThroughDrawDevice final : public tMOXDrawDevice
{
public:
    tMOXPassThroughDrawDevice();
    ~tMOXPassThroughDrawDevice() override;

    // A second manager is refused with an engine error before anything
    // changes; the one manager composes opaquely.
    void AddLayerManager(iMOXLayerManager* manager) override;
    void SetTargetWindow(tMOXWindowHandle wnd, bool isMain) override;
    // Moves the drawer, or chooses again for a new size.
    void SetDestRectangle(const tMOXRect& rect) override;
    void NotifyLayerResize(iMOXLayerManager* manager) override;
    void Show() override;
    // Chooses a drawer when there is none; raises "Fatal: Could not create
    // any drawer objects." when none can be made.
    void StartBitmapCompletion(iMOXLayerManager* manager) override;
    void NotifyBitmapCompleted(iMOXLayerManager* manager, zel_int32 x, zel_int32 y,
                               const void* bits, const tMOXBitmapInfo* bitmapinfo,
                               const tMOXRect& cliprect, zel_uint8 type,
                               zel_int32 opacity) override;
    void EndBitmapCompletion(iMOXLayerManager* manager) override;
    void SetShowUpdateRect(bool show) override;

    // Reads "-usedb", "-dbstyle" and "-smoothzoom" again when the options
    // changed since the last read.
    static void ReadDrawerOptions();
    static bool GetUseDoubleBuffering();
    static zel_uint8 GetDrawerStyle();
    static bool GetSmoothZoom();

    // Drops the drawer and chooses one at once when there is a target window
    // (the script's recreate).
    void Recreate();
    void DropDrawer();
    // Chooses a drawer when the zoom state or the layer size changed, or
    // there is none.
    void PrepareDrawer();
    void SelectDrawer(bool zoom, bool changed);
    void MakeDrawer(zel_uint8 type);

    tMOXDrawer* GetDrawer() const { return Drawer.get(); }
    zel_uint8 GetDrawerType() const { return DrawerType; }
    zel_uint8 GetPreferredDrawerType() const { return PreferredDrawerType; }
    void SetPreferredDrawerType(zel_uint8 type) { PreferredDrawerType = type; }
    tMOXWindowHandle GetTargetWindow() const { return TargetWindow; }
    bool GetTargetIsMain() const { return TargetIsMain; }

private:
    void RunBenchmark(zel_int32 sw, zel_int32 sh);

    tMOXWindowHandle TargetWindow = nullptr;
    bool TargetIsMain = false;
    std::unique_ptr<tMOXDrawer> Drawer;
    zel_uint8 DrawerType = dtNone;
    zel_uint8 PreferredDrawerType = dtNone;
    bool SrcSizeChanged = false;
};

// A new PassThroughDrawDevice script object with one reference for the
// caller, made through a new class object as a script would: the default
// device a window takes. Null when it cannot be made.
[[nodiscard]] ZEL::iZELDispatch2* MOXCreatePassThroughDrawDeviceObject();

} // namespace MOX
