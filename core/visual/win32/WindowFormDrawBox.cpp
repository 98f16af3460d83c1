// The window form's draw box: the paint box that shows the layer in the
// scroll box, placed at the layer position and zoomed, and the draw device
// whose target it is.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/EventIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

namespace MOX {

namespace {

// Euclid's greatest common divisor on the signed values, each remainder
// with the dividend's sign.
zel_int GreatestCommonDivisor(zel_int a, zel_int b)
{
    // The pair (6, 4) becomes (4, 2), then (2, 0), and 2 is returned. A zero b returns a
    // unchanged, so the result is 0 only if both are 0; SetZoom lets in positive terms only and
    // can divide by it.
    while (b != 0) {
        const zel_int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// MulDiv keeps the product in 64 bits and rounds to the nearest integer instead of cutting off: 5
// at 3/2 is 7.5 and gives 8.
int Scale(zel_int value, zel_int numer, zel_int denom)
{
    return MulDiv(value, numer, denom);
}

} // namespace

void TMOXWindowForm::CreateDrawBox()
{
    // Capture is let go before the old box is destroyed, so that no drag goes on against a box
    // that is gone.
    ReleaseCapture();
    if (Window) Window->PostReleaseCaptureEvent();
    ScrollBox->DestroyPaintBox();
    DrawBox = &ScrollBox->CreatePaintBox();
    // The box starts without width or height; LayoutDrawBox gives it its zoomed bounds later.
    DrawBox->SetBounds(LayerLeft, LayerTop, 0, 0);
    if (Window) Window->NotifySrcResize();
    DrawBox->SetVisible(true);
    // The handlers hold a bare this, so the box must not call them once the form is gone.
    DrawBox->OnClick = [this] { DrawBoxClick(); };
    DrawBox->OnDblClick = [this] { DrawBoxDblClick(); };
    DrawBox->OnMouseDown = [this](TMOXMouseButton b, TMOXShiftState s, int x, int y) {
        DrawBoxMouseDown(b, s, x, y);
    };
    DrawBox->OnMouseUp = [this](TMOXMouseButton b, TMOXShiftState s, int x, int y) {
        DrawBoxMouseUp(b, s, x, y);
    };
    DrawBox->OnMouseMove = [this](TMOXShiftState s, int x, int y) { DrawBoxMouseMove(s, x, y); };
    DrawBox->OnPaint = [this](const RECT& clip) { DrawBoxPaint(clip); };
}

// Paints nothing itself: it brings the device's target and rectangle up to date, then passes the
// clip to the window as an invalidation request.
void TMOXWindowForm::DrawBoxPaint(const RECT& clip)
{
    iMOXDrawDevice* device = Window ? Window->GetDrawDevice() : nullptr;
    if (TargetPending) {
        // The target is the scroll box's window, which is why UpdateDestRect sends the draw box's
        // bounds, offset included, and not a rectangle starting at 0.
        if (device) device->SetTargetWindow(ScrollBox->GetHandle(), Window->IsMainWindow());
        TargetPending = false;
    }
    UpdateDestRect();
    if (Window) Window->RequestInvalidation({clip.left, clip.top, clip.right, clip.bottom});
}

// Only marks the work; the next DrawBoxPaint hands over the target. The zeroed rectangle makes
// UpdateDestRect see a change and send the bounds again.
void TMOXWindowForm::ResetDrawDevice()
{
    TargetPending = true;
    LastDestRect = {0, 0, 0, 0};
    if (DrawBox) DrawBox->Invalidate();
}

void TMOXWindowForm::LayoutDrawBox()
{
    if (!DrawBox) return;
    // Position and size are both zoomed: at 3/2 a 640 by 480 layer at left 10 becomes 960 by 720
    // at left 15.
    DrawBox->SetBounds(Scale(LayerLeft, ActualZoomNumer, ActualZoomDenom),
                       Scale(LayerTop, ActualZoomNumer, ActualZoomDenom),
                       Scale(LayerWidth, ActualZoomNumer, ActualZoomDenom),
                       Scale(LayerHeight, ActualZoomNumer, ActualZoomDenom));
    UpdateDestRect();
}

void TMOXWindowForm::UpdateDestRect()
{
    if (!DrawBox) return;
    const tMOXRect r = {DrawBox->GetLeft(), DrawBox->GetTop(),
                        DrawBox->GetLeft() + DrawBox->GetWidth(),
                        DrawBox->GetTop() + DrawBox->GetHeight()};
    // Layout and each paint come through here, so the device hears only of real changes.
    if (r.left == LastDestRect.left && r.top == LastDestRect.top && r.right == LastDestRect.right &&
        r.bottom == LastDestRect.bottom)
        return;
    if (Window)
        if (iMOXDrawDevice* device = Window->GetDrawDevice()) device->SetDestRectangle(r);
    LastDestRect = r;
}

// Lays out even when the size is unchanged, unlike the position setters, since the scroll
// positions were just reset.
void TMOXWindowForm::SetLayerSize(zel_int width, zel_int height)
{
    ScrollBox->ResetScrollPositions();
    LayerWidth = width;
    LayerHeight = height;
    LayoutDrawBox();
}

void TMOXWindowForm::SetLayerLeft(zel_int x)
{
    if (x == LayerLeft) return;
    LayerLeft = x;
    LayoutDrawBox();
}

void TMOXWindowForm::SetLayerTop(zel_int y)
{
    if (y == LayerTop) return;
    LayerTop = y;
    LayoutDrawBox();
}

void TMOXWindowForm::SetLayerPos(zel_int x, zel_int y)
{
    // Both coordinates change before the one layout, so the box never stands at a half-updated
    // position.
    if (x == LayerLeft && y == LayerTop) return;
    LayerLeft = x;
    LayerTop = y;
    LayoutDrawBox();
}

void TMOXWindowForm::SetZoom(zel_int numer, zel_int denom, bool byScript)
{
    // A zero or negative term would divide by zero or turn the picture
    // inside out.
    if (numer <= 0 || denom <= 0) MOXThrowExceptionMessage(MOXInvalidParam);
    // The ratio is kept in lowest terms: 150/100 has the divisor 50 and is stored as 3/2.
    const zel_int g = GreatestCommonDivisor(numer, denom);
    numer /= g;
    denom /= g;
    // Only a script's zoom is remembered here; another caller changes the actual zoom below and
    // leaves the script's ratio as it was.
    if (byScript) {
        ZoomNumer = numer;
        ZoomDenom = denom;
    }
    ActualZoomNumer = numer;
    ActualZoomDenom = denom;
    LayoutDrawBox();
}

void TMOXWindowForm::UpdateWindow()
{
    if (!Window) return;
    // The whole draw box, whatever the zoom: its rectangle in window
    // coordinates covers the whole layer.
    const zel_int w = DrawBox ? DrawBox->GetWidth() : LayerWidth;
    const zel_int h = DrawBox ? DrawBox->GetHeight() : LayerHeight;
    Window->RequestInvalidation({0, 0, w, h});
    // The request has to come first, so that this delivery already includes it.
    MOXDeliverWindowUpdateEvents();
}

void TMOXWindowForm::ZoomRectangle(zel_int& left, zel_int& top, zel_int& right,
                                   zel_int& bottom) const
{
    // Each edge is rounded by itself, so rectangles that touch still touch after zooming: at 3/2,
    // 1 to 3 becomes 2 to 5 and 3 to 4 becomes 5 to 6.
    left = Scale(left, ActualZoomNumer, ActualZoomDenom);
    top = Scale(top, ActualZoomNumer, ActualZoomDenom);
    right = Scale(right, ActualZoomNumer, ActualZoomDenom);
    bottom = Scale(bottom, ActualZoomNumer, ActualZoomDenom);
}

} // namespace MOX
