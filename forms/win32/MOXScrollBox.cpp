/*
 * Runs a scrolling child window around at most one paint box, which has no window of its own and
 * is drawn and fed mouse events through callbacks. The box's Left and Top are client coordinates
 * with scrolling already applied, so Left + ScrollX is its place in the content, and a change of a
 * scroll offset must move the box by the opposite amount. UpdateScrollRange settles bars and
 * offsets when sizes change, Scroll answers the bars, and both keep that relation. WindowProc
 * finds the object through the window's user data and WndProc shares out the messages.
 */
#include "forms/win32/MOXScrollBox.h"

#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXForm.h"

#include <algorithm>

namespace MOX {

namespace {

constexpr wchar_t kScrollBoxClass[] = L"TMOXScrollBox";

void RegisterScrollBoxClass(HINSTANCE instance)
{
    // Set only on success, so a failed registration is tried again with the next box.
    static bool registered = false;
    if (registered) return;
    WNDCLASSW wc{};
    // Without this style a double click arrives as a second plain press, and the double-click
    // cases in Mouse would never run.
    wc.style = CS_DBLCLKS;
    // The class starts with the default procedure; the constructor puts in WindowProc once the
    // object can be found.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kScrollBoxClass;
    registered = RegisterClassW(&wc) != 0;
}

bool KeyDown(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

TMOXShiftState MOXKeyDataToShiftState(LPARAM keyData)
{
    TMOXShiftState shift = 0;
    if (KeyDown(VK_SHIFT)) shift |= vssShift;
    if (KeyDown(VK_CONTROL)) shift |= vssCtrl;
    // Bit 29 of a key message's data tells that Alt was held.
    if (keyData & 0x20000000) shift |= vssAlt;
    return shift;
}

TMOXShiftState MOXMouseKeysToShiftState(WPARAM keys)
{
    TMOXShiftState shift = 0;
    if (keys & MK_SHIFT) shift |= vssShift;
    if (keys & MK_CONTROL) shift |= vssCtrl;
    if (keys & MK_LBUTTON) shift |= vssLeft;
    if (keys & MK_RBUTTON) shift |= vssRight;
    if (keys & MK_MBUTTON) shift |= vssMiddle;
    // The mouse message's flags have no bit for Alt, so the keyboard state is asked.
    if (KeyDown(VK_MENU)) shift |= vssAlt;
    return shift;
}

// ----- the paint box

void TMOXPaintBox::SetBounds(int left, int top, int width, int height)
{
    if (left == Left && top == Top && width == Width && height == Height) return;
    // Done at the old place here and at the new one below, so the area left behind is repainted
    // too.
    if (Visible) Invalidate();
    Left = left;
    Top = top;
    Width = width;
    Height = height;
    if (Visible) Invalidate();
    // The content may now be larger or smaller. This can change the scroll offsets and with them
    // Left and Top once more.
    Parent.UpdateScrollRange();
}

void TMOXPaintBox::SetVisible(bool visible)
{
    if (visible == Visible) return;
    Visible = visible;
    InvalidateRect(Parent.Handle, nullptr, TRUE);
}

void TMOXPaintBox::Invalidate()
{
    const RECT rect{Left, Top, Left + Width, Top + Height};
    InvalidateRect(Parent.Handle, &rect, FALSE);
}

void TMOXPaintBox::SetCursor(int cursor)
{
    Cursor = cursor;
    Parent.RefreshCursor();
}

POINT TMOXPaintBox::ClientToScreen(int x, int y) const
{
    POINT point{Left + x, Top + y};
    ::ClientToScreen(Parent.Handle, &point);
    return point;
}

// ----- the scroll box

TMOXScrollBox::TMOXScrollBox(HWND parent) : ParentHandle(parent)
{
    TMOXApplication& app = MOXGetApplication();
    RegisterScrollBoxClass(app.GetInstance());
    Handle = CreateWindowExW(WS_EX_CLIENTEDGE, kScrollBoxClass, L"",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                             parent, nullptr, app.GetInstance(), nullptr);
    if (Handle) {
        // The pointer is stored before the procedure is exchanged, because WindowProc looks it up.
        // Messages sent during creation go to the class's default procedure.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
    }
    AlignToParent();
}

TMOXScrollBox::~TMOXScrollBox()
{
    // The paint box refers back to this object, so it goes first.
    PaintBox.reset();
    if (Handle) {
        // DestroyWindow still sends messages. With the pointer cleared, WindowProc gives them to
        // the default procedure and not to an object being taken down.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
}

// A box made earlier is destroyed here, so references to it end with this call.
TMOXPaintBox& TMOXScrollBox::CreatePaintBox()
{
    PaintBox = std::make_unique<TMOXPaintBox>(*this);
    return *PaintBox;
}

void TMOXScrollBox::SetAlignClient(bool align)
{
    AlignClient = align;
    AlignToParent();
}

void TMOXScrollBox::AlignToParent()
{
    // Has to run again after the parent is resized, since Windows does not tell a child window of
    // that.
    if (!AlignClient || !Handle) return;
    RECT client{};
    GetClientRect(ParentHandle, &client);
    SetWindowPos(Handle, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateScrollRange();
}

void TMOXScrollBox::SetBounds(int left, int top, int width, int height)
{
    SetWindowPos(Handle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateScrollRange();
}

RECT TMOXScrollBox::GetBoundsRect() const
{
    RECT rect{};
    GetWindowRect(Handle, &rect);
    MapWindowPoints(HWND_DESKTOP, ParentHandle, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int TMOXScrollBox::GetClientWidth() const
{
    RECT rect{};
    GetClientRect(Handle, &rect);
    return rect.right;
}

int TMOXScrollBox::GetClientHeight() const
{
    RECT rect{};
    GetClientRect(Handle, &rect);
    return rect.bottom;
}

bool TMOXScrollBox::GetBorderSingle() const
{
    return (GetWindowLongPtrW(Handle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
}

void TMOXScrollBox::SetBorderSingle(bool single)
{
    if (single == GetBorderSingle()) return;
    LONG_PTR ex = GetWindowLongPtrW(Handle, GWL_EXSTYLE);
    ex = single ? ex | WS_EX_CLIENTEDGE : ex & ~LONG_PTR(WS_EX_CLIENTEDGE);
    SetWindowLongPtrW(Handle, GWL_EXSTYLE, ex);
    // The edge lies outside the client area, so the frame must be worked out again before the
    // scroll range is measured.
    SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    UpdateScrollRange();
    InvalidateRect(Handle, nullptr, TRUE);
}

void TMOXScrollBox::SetScrollBarsVisible(bool visible)
{
    HorzVisible = VertVisible = visible;
    UpdateScrollRange();
}

void TMOXScrollBox::ResetScrollPositions()
{
    if (PaintBox) {
        // Adding the offset puts the box back at its unscrolled place: Left -30 at offset 30
        // becomes 0. It must happen before the offsets are cleared, as UpdateScrollRange moves the
        // box only for changes it makes itself.
        PaintBox->Left += ScrollX;
        PaintBox->Top += ScrollY;
    }
    ScrollX = ScrollY = 0;
    UpdateScrollRange();
    InvalidateRect(Handle, nullptr, TRUE);
}

void TMOXScrollBox::UpdateScrollRange()
{
    if (!Handle) return;
    const bool hasBox = PaintBox && PaintBox->Visible;
    // The right edge in unscrolled content: Left -30, offset 30 and width 500 give 500. A hidden
    // or missing box counts as 0 and so needs no bars.
    const int contentWidth = hasBox ? PaintBox->Left + ScrollX + PaintBox->Width : 0;
    const int contentHeight = hasBox ? PaintBox->Top + ScrollY + PaintBox->Height : 0;
    // The room without bars; a bar that shows narrows the room of the other.
    RECT client{};
    GetClientRect(Handle, &client);
    const LONG_PTR style = GetWindowLongPtrW(Handle, GWL_STYLE);
    // Adds back the space of a bar now showing, so the decision does not depend on which bars are
    // there already.
    int roomWidth = client.right + (style & WS_VSCROLL ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int roomHeight = client.bottom + (style & WS_HSCROLL ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    bool showH = HorzVisible && contentWidth > roomWidth;
    bool showV = VertVisible && contentHeight > roomHeight;
    if (showH) roomHeight -= GetSystemMetrics(SM_CYHSCROLL);
    if (!showV && VertVisible && contentHeight > roomHeight) showV = true;
    // One bar can bring on the other. With 17 pixel bars, a room of 200 by 100 and content of 190
    // by 150, the vertical bar leaves a width of 183; 190 no longer fits, so the horizontal bar
    // shows too and the height drops to 83.
    if (showV) {
        roomWidth -= GetSystemMetrics(SM_CXVSCROLL);
        if (!showH && HorzVisible && contentWidth > roomWidth) {
            showH = true;
            roomHeight -= GetSystemMetrics(SM_CYHSCROLL);
        }
    }
    const auto apply = [this](int bar, bool show, int content, int page, int& pos) {
        const int old = pos;
        if (show) {
            // A bar shows only if the content exceeds the page, so the upper limit is above 0, as
            // std::clamp requires.
            pos = std::clamp(pos, 0, content - page);
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_ALL;
            info.nMin = 0;
            // The maximum is inclusive: content 500 with page 200 gives 499, and the furthest
            // position is 499 - 200 + 1 = 300.
            info.nMax = content - 1;
            info.nPage = static_cast<UINT>(page);
            info.nPos = pos;
            SetScrollInfo(Handle, bar, &info, TRUE);
        } else {
            pos = 0;
        }
        ShowScrollBar(Handle, bar, show);
        if (old != pos && PaintBox) {
            (bar == SB_HORZ ? PaintBox->Left : PaintBox->Top) += old - pos;
            InvalidateRect(Handle, nullptr, TRUE);
        }
    };
    apply(SB_HORZ, showH, contentWidth, roomWidth, ScrollX);
    apply(SB_VERT, showV, contentHeight, roomHeight, ScrollY);
}

void TMOXScrollBox::SetColor(COLORREF color, bool solid)
{
    Color = color;
    SolidBrush = solid;
    InvalidateRect(Handle, nullptr, TRUE);
}

bool TMOXScrollBox::InPaintBox(int x, int y) const
{
    // The right and bottom edges are outside: a box at 10 with width 5 covers x from 10 to 14.
    return PaintBox && PaintBox->Visible && x >= PaintBox->Left && y >= PaintBox->Top &&
           x < PaintBox->Left + PaintBox->Width && y < PaintBox->Top + PaintBox->Height;
}

// Replays the cursor message as if the mouse had moved, so a new cursor shows at once. Nothing
// happens while the pointer is over another window.
void TMOXScrollBox::RefreshCursor()
{
    POINT point{};
    if (!::GetCursorPos(&point) || WindowFromPoint(point) != Handle) return;
    SendMessageW(Handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(Handle),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TMOXScrollBox::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle, &ps);
    RECT box{};
    const bool hasBox = PaintBox && PaintBox->Visible;
    if (hasBox)
        box = {PaintBox->Left, PaintBox->Top, PaintBox->Left + PaintBox->Width,
               PaintBox->Top + PaintBox->Height};
    if (SolidBrush) {
        // Around the paint box only: the box paints itself.
        const int saved = SaveDC(dc);
        if (hasBox) ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
        HBRUSH brush = CreateSolidBrush(Color);
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
        // Also brings back the clipping region from before the box was cut out.
        RestoreDC(dc, saved);
    }
    RECT clip{};
    if (hasBox && IntersectRect(&clip, &ps.rcPaint, &box) && PaintBox->OnPaint) {
        OffsetRect(&clip, -box.left, -box.top);
        // Painting ends before the callback, which gets the damaged part in the box's own
        // coordinates and no device context. Returning straight after it also means no member is
        // touched once the handler has run.
        EndPaint(Handle, &ps);
        PaintBox->OnPaint(clip);
        return;
    }
    EndPaint(Handle, &ps);
}

void TMOXScrollBox::Mouse(UINT msg, WPARAM wp, LPARAM lp)
{
    // Read as signed values: during capture the pointer can be left of or above the window, which
    // gives negative coordinates.
    const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
    TMOXShiftState shift = MOXMouseKeysToShiftState(wp);
    if (!MouseInside) {
        MouseInside = true;
        // A leave request is good for one notice, so it is made anew at each entry; WM_MOUSELEAVE
        // resets the flag.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Handle, 0};
        TrackMouseEvent(&track);
        SendMessageW(ParentHandle, MOXCMMouseEnter, 0, reinterpret_cast<LPARAM>(Handle));
    }
    TMOXPaintBox* box = PaintBox.get();
    // During capture the box gets the events even when the pointer is outside it, so a drag can go
    // on past its edge.
    const bool toBox = box && (Captured || InPaintBox(x, y));
    const int bx = box ? x - box->Left : x, by = box ? y - box->Top : y;
    TMOXMouseButton button = TMOXMouseButton::Left;
    switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: button = TMOXMouseButton::Right; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: button = TMOXMouseButton::Middle; break;
    default: break;
    }
    switch (msg) {
    case WM_MOUSEMOVE:
        if (toBox) {
            if (box->OnMouseMove) box->OnMouseMove(shift, bx, by);
        } else if (OnMouseMove) {
            OnMouseMove(shift, x, y);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        if (!toBox) break;
        const bool dbl =
                msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
        Captured = true;
        SetCapture(Handle);
        // Set by a single press only, so the release that ends a double click does not bring a
        // second OnClick.
        if (msg == WM_LBUTTONDOWN) Clicked = true;
        if (msg == WM_LBUTTONDBLCLK && box->OnDblClick) box->OnDblClick();
        if (dbl) shift |= vssDouble;
        // The handler may take the box away.
        if (PaintBox.get() == box && box->OnMouseDown) box->OnMouseDown(button, shift, bx, by);
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        if (!toBox) break;
        // A click needs press and release over the box. It is settled here because releasing the
        // capture below clears Clicked through WM_CAPTURECHANGED.
        const bool click = msg == WM_LBUTTONUP && Clicked && InPaintBox(x, y);
        if (msg == WM_LBUTTONUP) Clicked = false;
        // The flags tell which buttons are still down; the capture lasts until the last one is up.
        if (!(wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
            Captured = false;
            if (GetCapture() == Handle) ReleaseCapture();
        }
        if (click && box->OnClick) box->OnClick();
        if (PaintBox.get() == box && box->OnMouseUp) box->OnMouseUp(button, shift, bx, by);
        break;
    }
    default: break;
    }
}

void TMOXScrollBox::Scroll(int bar, int code)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(Handle, bar, &info);
    int pos = info.nPos;
    const int page = static_cast<int>(info.nPage);
    switch (code) {
    case SB_LINEUP: pos -= 8; break;
    case SB_LINEDOWN: pos += 8; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    // The tracking position is a full 32 bits, while the scroll message carries only 16.
    case SB_THUMBPOSITION: pos = info.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = info.nMax; break;
    default: return;
    }
    // The same limit as in UpdateScrollRange: with nMax 499 and page 200, SB_BOTTOM asks for 499
    // and gets 300.
    pos = std::clamp(pos, 0, std::max(0, info.nMax - page + 1));
    int& current = bar == SB_HORZ ? ScrollX : ScrollY;
    if (pos == current) return;
    // Scrolling from 20 to 50 moves the box by -30.
    if (PaintBox) (bar == SB_HORZ ? PaintBox->Left : PaintBox->Top) += current - pos;
    current = pos;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(Handle, bar, &info, TRUE);
    InvalidateRect(Handle, nullptr, TRUE);
}

LRESULT TMOXScrollBox::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: Paint(); return 0;
    // Reports the ground as erased, since Paint fills around the box itself; erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: UpdateScrollRange(); break;
    case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(wp)); return 0;
    case WM_VSCROLL: Scroll(SB_VERT, LOWORD(wp)); return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: Mouse(msg, wp, lp); return 0;
    case WM_MOUSELEAVE:
        MouseInside = false;
        SendMessageW(ParentHandle, MOXCMMouseLeave, 0, reinterpret_cast<LPARAM>(Handle));
        return 0;
    case WM_CAPTURECHANGED:
        // The capture is gone, whoever ended it, so the drag and a pending click end with it.
        Captured = false;
        Clicked = false;
        break;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            POINT point{};
            ::GetCursorPos(&point);
            ScreenToClient(Handle, &point);
            // Outside the box cursor 0 applies. InPaintBox is true only if there is a box, which
            // makes the access valid.
            const int cursor = InPaintBox(point.x, point.y) ? PaintBox->Cursor : 0;
            ::SetCursor(MOXGetApplication().GetCursor(cursor));
            return TRUE;
        }
        break;
    default: break;
    }
    return DefWindowProcW(Handle, msg, wp, lp);
}

LRESULT CALLBACK TMOXScrollBox::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* box = reinterpret_cast<TMOXScrollBox*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Null after the destructor has cleared it.
    if (!box) return DefWindowProcW(wnd, msg, wp, lp);
    return box->WndProc(msg, wp, lp);
}

} // namespace MOX
