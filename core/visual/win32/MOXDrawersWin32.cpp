/*
 * Puts the finished pieces of the layer image into a window through GDI, either directly or by way
 * of a memory bitmap. SetTargetWindow has to supply the device context before anything is drawn.
 * The direct drawer paints each piece as it arrives in NotifyBitmapCompleted; the buffered one
 * collects the pieces off screen and copies the whole image to the window in Show, stretching if
 * the sizes differ. The install function at the end hands the factory and a clock to the
 * pass-through device's services.
 */
#include "core/visual/win32/MOXDrawersWin32.h"

#include "core/base/MOXOverrideRecord.h"
#include "core/base/win32/MOXMultimedia.h"
#include "core/msg/MOXThrowers.h"

#include <vfw.h>

namespace MOX {

namespace {

HDRAWDIB AsDrawDib(void* handle)
{
    return static_cast<HDRAWDIB>(handle);
}

// Puts the part clip of the bottom-up 32-bit bitmap at (x, y) of the
// context, unstretched. The system's own blit of device-independent bits
// does what DrawDibDraw does for equal sizes without DrawDib's copy of the
// whole bitmap into its buffer at every call.
void DrawPiece(HDC dc, int x, int y, const void* bits, const tMOXBitmapInfo* info,
               const tMOXRect& clip)
{
    // A negative biHeight marks a top-down bitmap; its absolute value is the row count.
    const int height =
            info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    // A bottom-up bitmap counts its source rows from the bottom.
    const int ySrc = info->bmiHeader.biHeight < 0 ? clip.top : height - clip.bottom;
    // With a biHeight of 100 and a clip from row 10 to row 30, ySrc is 100 - 30 = 70. The start
    // scan of 0 and the full height tell GDI that bits holds the whole bitmap.
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(clip.GetWidth()),
                      static_cast<DWORD>(clip.GetHeight()), clip.left, ySrc, 0,
                      static_cast<UINT>(height), bits, reinterpret_cast<const BITMAPINFO*>(info),
                      DIB_RGB_COLORS);
}

} // namespace

// ----- tMOXDrawer_GDI

tMOXDrawer_GDI::~tMOXDrawer_GDI()
{
    // ReleaseDC needs the window the context came from; TargetWindow belongs to the base class, so
    // it is still there at this point.
    if (TargetDC) ReleaseDC(TargetWindow, TargetDC);
    if (DrawDibHandle) DrawDibClose(AsDrawDib(DrawDibHandle));
}

void tMOXDrawer_GDI::SetTargetWindow(tMOXWindowHandle wnd)
{
    // The old context is released while TargetWindow still names its window, so this must come
    // before the base class is given the new one.
    if (TargetDC) {
        ReleaseDC(TargetWindow, TargetDC);
        TargetDC = nullptr;
    }
    if (wnd) TargetDC = GetDC(wnd);
    if (DrawDibHandle) DrawDibClose(AsDrawDib(DrawDibHandle));
    tMOXDrawer::SetTargetWindow(wnd);
    // Opened even for a null window, so a handle alone does not mean there is a target; drawing
    // code tests the context as well.
    DrawDibHandle = DrawDibOpen();
}

// ----- DrawDib without buffering

tMOXDrawer_DrawDibNoBuffering::~tMOXDrawer_DrawDibNoBuffering()
{
    if (BlueOutlinePen) DeleteObject(BlueOutlinePen);
    if (YellowOutlinePen) DeleteObject(YellowOutlinePen);
}

bool tMOXDrawer_DrawDibNoBuffering::SetDestSize(zel_int32 width, zel_int32 height)
{
    zel_int32 sw = 0, sh = 0;
    Device->GetSrcSize(sw, sh);
    // For a layer of 640 x 480 only 640 x 480 is accepted; a refused size never reaches the base
    // class.
    if (width != sw || height != sh) return false;
    return tMOXDrawer::SetDestSize(width, height);
}

void tMOXDrawer_DrawDibNoBuffering::NotifyBitmapCompleted(zel_int32 x, zel_int32 y,
                                                          const void* bits,
                                                          const tMOXBitmapInfo* bitmapinfo,
                                                          const tMOXRect& cliprect)
{
    const int cw = cliprect.GetWidth(), ch = cliprect.GetHeight();
    if (DrawDibHandle && TargetDC)
        DrawPiece(TargetDC, DestLeft + x, DestTop + y, bits, bitmapinfo, cliprect);
    if (!ShowUpdateRect || !TargetDC) return;

    // Colours are in COLORREF order, blue in the high byte: 0xFF0000 is blue and 0x00FFFF yellow.
    // The pens are made at first use and kept until the destructor.
    if (!BlueOutlinePen) BlueOutlinePen = CreatePen(PS_SOLID, 1, 0xFF0000);
    if (!YellowOutlinePen) YellowOutlinePen = CreatePen(PS_SOLID, 1, 0x00FFFF);
    const int x0 = DestLeft + x, y0 = DestTop + y, x1 = x0 + cw, y1 = y0 + ch;
    // Right and bottom edges are exclusive: a piece at x 10 that is 20 wide has x1 = 30, and its
    // last column is 29.
    const POINT points[5] = {{x0, y0}, {x1 - 1, y0}, {x1 - 1, y1 - 1}, {x0, y1 - 1}, {x0, y0}};
    const int oldRop = GetROP2(TargetDC);
    HGDIOBJ oldPen = SelectObject(TargetDC, BlueOutlinePen);
    SetROP2(TargetDC, R2_NOTMASKPEN);
    Polyline(TargetDC, points, 4);
    SelectObject(TargetDC, YellowOutlinePen);
    SetROP2(TargetDC, R2_MERGEPEN);
    Polyline(TargetDC, points, 5);
    // The context lives on between calls, and a pen still selected into it could not be deleted,
    // so the old pen and drawing mode go back.
    SelectObject(TargetDC, oldPen);
    SetROP2(TargetDC, oldRop);
}

// ----- GDI double buffering

tMOXDrawer_GDIDoubleBuffering::~tMOXDrawer_GDIDoubleBuffering()
{
    FreeOffScreenBitmap();
}

void tMOXDrawer_GDIDoubleBuffering::FreeOffScreenBitmap()
{
    // GDI does not delete a bitmap that is selected into a context, so the original one is put
    // back first. Each handle is tested, which lets this clean up a half-built set, and cleared,
    // which makes a second call harmless.
    if (OffScreenDC && OldBitmap) SelectObject(OffScreenDC, OldBitmap);
    if (OffScreenBitmap) DeleteObject(OffScreenBitmap);
    if (OffScreenDC) DeleteDC(OffScreenDC);
    OffScreenBitmap = nullptr;
    OffScreenDC = nullptr;
    OldBitmap = nullptr;
}

void tMOXDrawer_GDIDoubleBuffering::MakeOffScreenBitmap()
{
    FreeOffScreenBitmap();
    // Without a window or with an empty layer no bitmap exists; NotifyBitmapCompleted and Show
    // then return early on the null OffScreenDC.
    if (!TargetWindow || SrcWidth <= 0 || SrcHeight <= 0) return;
    HDC screen = GetDC(TargetWindow);
    if (!screen) MOXThrowExceptionMessage(u"Failed to create screen DC");
    // Made from the window's context, because a new memory context holds a monochrome bitmap and
    // would yield a monochrome one.
    OffScreenBitmap = CreateCompatibleBitmap(screen, SrcWidth, SrcHeight);
    if (!OffScreenBitmap) {
        // The throw leaves the function, so the borrowed context has to be given back before it.
        ReleaseDC(TargetWindow, screen);
        MOXThrowExceptionMessage(u"Failed to create offscreen bitmap");
    }
    OffScreenDC = CreateCompatibleDC(screen);
    ReleaseDC(TargetWindow, screen);
    if (!OffScreenDC) {
        FreeOffScreenBitmap();
        MOXThrowExceptionMessage(u"Failed to create offscreen DC");
    }
    OldBitmap = SelectObject(OffScreenDC, OffScreenBitmap);
}

bool tMOXDrawer_GDIDoubleBuffering::NotifyLayerResize(zel_int32 width, zel_int32 height)
{
    // The base class gets the new size first, since the rebuild reads SrcWidth and SrcHeight.
    tMOXDrawer::NotifyLayerResize(width, height);
    MakeOffScreenBitmap();
    return true;
}

void tMOXDrawer_GDIDoubleBuffering::SetTargetWindow(tMOXWindowHandle wnd)
{
    // Likewise the rebuild reads TargetWindow, so the window is changed before it.
    tMOXDrawer_GDI::SetTargetWindow(wnd);
    MakeOffScreenBitmap();
}

void tMOXDrawer_GDIDoubleBuffering::NotifyBitmapCompleted(zel_int32 x, zel_int32 y,
                                                          const void* bits,
                                                          const tMOXBitmapInfo* bitmapinfo,
                                                          const tMOXRect& cliprect)
{
    if (!DrawDibHandle || !OffScreenDC) return;
    Dirty = true;
    // No DestLeft or DestTop here: the memory bitmap is in layer coordinates, and Show adds the
    // window offset.
    DrawPiece(OffScreenDC, x, y, bits, bitmapinfo, cliprect);
}

void tMOXDrawer_GDIDoubleBuffering::Show()
{
    if (!TargetDC || !OffScreenDC || !Dirty) return;
    if (DestWidth == SrcWidth && DestHeight == SrcHeight) {
        BitBlt(TargetDC, DestLeft, DestTop, DestWidth, DestHeight, OffScreenDC, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(TargetDC,
                          tMOXPassThroughDrawDevice::GetSmoothZoom() ? HALFTONE : COLORONCOLOR);
        // HALFTONE stretching needs the brush origin set again after the mode is chosen, or the
        // brushes may be misaligned.
        SetBrushOrgEx(TargetDC, 0, 0, nullptr);
        StretchBlt(TargetDC, DestLeft, DestTop, DestWidth, DestHeight, OffScreenDC, 0, 0, SrcWidth,
                   SrcHeight, SRCCOPY);
    }
    // The benchmark waits for the copy to be done.
    if (Timing) (void)GetPixel(TargetDC, DestLeft + DestWidth / 2, DestTop + DestHeight / 2);
    // Until another piece arrives, further calls of Show return without copying.
    Dirty = false;
}

// ----- making them

namespace {

template <typename T>
std::unique_ptr<tMOXDrawer> MakeDrawerOf(tMOXPassThroughDrawDevice& device)
{
    return std::make_unique<T>(&device);
}

// Rows of the drawer table that name tMOXNoDrawer end here, so that type is never constructed and
// the caller gets null.
template <>
std::unique_ptr<tMOXDrawer> MakeDrawerOf<tMOXNoDrawer>(tMOXPassThroughDrawDevice&)
{
    return nullptr;
}

} // namespace

std::unique_ptr<tMOXDrawer> MOXMakeWin32Drawer(zel_uint8 type, tMOXPassThroughDrawDevice& device)
{
    switch (type) {
// Each row of the included table becomes one case; only its constant and drawer columns are used.
// A type without a row falls to the default and gives null.
#define MOX_DRAWER(constant, type, option, name, rank, preference, drawer)                         \
    case constant:                                                                                 \
        return MakeDrawerOf<drawer>(device);
#include "core/visual/MOXDrawerTypes.inc"
#undef MOX_DRAWER
    default: return nullptr;
    }
}

void MOXInstallWin32Drawers()
{
    MOXEditOverrides<tMOXPassThroughServices>([](tMOXPassThroughServices& services) {
        services.MakeDrawer = MOXMakeWin32Drawer;
        // The clock is a 32-bit millisecond count that wraps to 0 after about 49.7 days, so
        // intervals hold across the wrap only as unsigned differences.
        services.Clock = [] { return static_cast<zel_uint32>(MOXMM::timeGetTime()); };
    });
}

} // namespace MOX
