#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXOptions.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "core/visual/WindowInputEvents.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"

#include <algorithm>

namespace MOX {

using ZEL::iZELDispatch2;
using ZEL::tZELString;
using ZEL::tZELVariant;

namespace {

// The form as stored: 323 x 227 outside, its scroll box 315 x 193 filling
// the client area, sizeable with every border icon.
constexpr int kClientWidth = 315, kClientHeight = 193;
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                             WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
// The border a sunken scroll box adds on each side.
constexpr zel_int kSunkenBorder = 2;

tMOXWindowOptions gOptions;
bool gOptionsRead = false;

zel_uint32 Now()
{
    return static_cast<zel_uint32>(MOXGetTickCount());
}

// Euclid's greatest common divisor on the signed values, each remainder
// with the dividend's sign.
zel_int GreatestCommonDivisor(zel_int a, zel_int b)
{
    while (b != 0) {
        const zel_int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int Scale(zel_int value, zel_int numer, zel_int denom)
{
    return MulDiv(value, numer, denom);
}

} // namespace

// ----- options and value maps

void MOXInitWindowOptions()
{
    if (gOptionsRead) return;
    gOptionsRead = true;
    tZELString value;
    if (MOXGetCommandLine(tMOXOption::Wheel, &value))
        gOptions.WheelMode = value == u"dinput" ? 1 : value == u"message" ? 2 : 0;
    if (MOXGetCommandLine(tMOXOption::JoyPad, &value))
        gOptions.PadMode = value == u"dinput" ? 1 : 0;
    if (MOXGetCommandLine(tMOXOption::ControlIME, &value) && value == u"no")
        gOptions.ControlIme = false;
}

const tMOXWindowOptions& MOXGetWindowOptions()
{
    return gOptions;
}

void MOXResetWindowOptionsForTest()
{
    gOptions = tMOXWindowOptions();
    gOptionsRead = false;
}

tMOXMouseButton MOXMouseButtonFromVCL(TMOXMouseButton button)
{
    switch (button) {
    case TMOXMouseButton::Left: return mbLeft;
    case TMOXMouseButton::Right: return mbRight;
    case TMOXMouseButton::Middle: return mbMiddle;
    }
    return static_cast<tMOXMouseButton>(-1);
}

zel_uint32 MOXShiftStateFromVCL(TMOXShiftState shift)
{
    return shift & 0x7F;
}

TMOXShiftState MOXShiftStateToVCL(zel_uint32 shift)
{
    return shift & 0x7F;
}

// ----- life

TMOXWindowForm::TMOXWindowForm(tZELNI_Window* window)
    : TMOXForm(tZELString(), kFormStyle, 0, kClientWidth, kClientHeight), Window(window)
{
    MOXInitWindowOptions();
    ScrollBox = std::make_unique<TMOXScrollBox>(GetHandle());
    ScrollBox->SetColor(RGB(0, 0, 0), true);
    ScrollBox->OnMouseMove = [this](TMOXShiftState, int, int) { RestoreMouseCursor(); };
    ScrollBox->OnMouseEnter = [this] {
        const zel_uint32 tick = Now();
        MOXPushEnvironNoise(&tick, sizeof tick);
        if (Window) tMOXOnMouseEnterInputEvent::Post(Window);
    };
    ScrollBox->OnMouseLeave = [this] {
        const zel_uint32 tick = Now();
        MOXPushEnvironNoise(&tick, sizeof tick);
        if (Window) {
            tMOXOnMouseOutOfWindowInputEvent::Post(Window);
            tMOXOnMouseLeaveInputEvent::Post(Window);
        }
    };
    InnerWidth = GetClientWidth();
    InnerHeight = GetClientHeight();
    ImeMode = imDontCare;
    CreateDrawBox();
    ImeMode = imDisable;
}

TMOXWindowForm::~TMOXWindowForm()
{
    NotifyWindowDetach(true);
    Window = nullptr;
    ScrollBox.reset();
}

void TMOXWindowForm::ReleaseByWindow()
{
    Window = nullptr;
    Hide();
    MOXGetApplication().ReleaseForm(this);
}

// ----- the draw box

void TMOXWindowForm::CreateDrawBox()
{
    ReleaseCapture();
    if (Window) Window->PostReleaseCaptureEvent();
    ScrollBox->DestroyPaintBox();
    DrawBox = &ScrollBox->CreatePaintBox();
    DrawBox->SetBounds(LayerLeft, LayerTop, 0, 0);
    if (Window) Window->NotifySrcResize();
    DrawBox->SetVisible(true);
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

void TMOXWindowForm::DrawBoxPaint(const RECT& clip)
{
    iMOXDrawDevice* device = Window ? Window->GetDrawDevice() : nullptr;
    if (TargetPending) {
        if (device) device->SetTargetWindow(ScrollBox->GetHandle(), Window->IsMainWindow());
        TargetPending = false;
    }
    UpdateDestRect();
    if (Window) Window->RequestInvalidation({clip.left, clip.top, clip.right, clip.bottom});
}

void TMOXWindowForm::ResetDrawDevice()
{
    TargetPending = true;
    LastDestRect = {0, 0, 0, 0};
    if (DrawBox) DrawBox->Invalidate();
}

void TMOXWindowForm::LayoutDrawBox()
{
    if (!DrawBox) return;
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
    if (r.left == LastDestRect.left && r.top == LastDestRect.top && r.right == LastDestRect.right &&
        r.bottom == LastDestRect.bottom)
        return;
    if (Window)
        if (iMOXDrawDevice* device = Window->GetDrawDevice()) device->SetDestRectangle(r);
    LastDestRect = r;
}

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
    const zel_int g = GreatestCommonDivisor(numer, denom);
    numer /= g;
    denom /= g;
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
    MOXDeliverWindowUpdateEvents();
}

void TMOXWindowForm::ZoomRectangle(zel_int& left, zel_int& top, zel_int& right,
                                   zel_int& bottom) const
{
    left = Scale(left, ActualZoomNumer, ActualZoomDenom);
    top = Scale(top, ActualZoomNumer, ActualZoomDenom);
    right = Scale(right, ActualZoomNumer, ActualZoomDenom);
    bottom = Scale(bottom, ActualZoomNumer, ActualZoomDenom);
}

// ----- the client area

void TMOXWindowForm::SetInnerWidth(zel_int w)
{
    const zel_int value = GetInnerSunken() ? w + 2 * kSunkenBorder : w;
    SetClientWidth(value);
    InnerWidth = w;
    // A menu bar that wrapped changes the client area once more.
    if (GetClientWidth() != value) SetClientWidth(value);
}

void TMOXWindowForm::SetInnerHeight(zel_int h)
{
    const zel_int value = GetInnerSunken() ? h + 2 * kSunkenBorder : h;
    SetClientHeight(value);
    InnerHeight = h;
    if (GetClientHeight() != value) SetClientHeight(value);
}

void TMOXWindowForm::SetInnerSize(zel_int w, zel_int h)
{
    const zel_int border = GetInnerSunken() ? 2 * kSunkenBorder : 0;
    const zel_int vw = w + border, vh = h + border;
    SetClientWidth(vw);
    SetClientHeight(vh);
    InnerWidth = w;
    InnerHeight = h;
    if (GetClientWidth() != vw || GetClientHeight() != vh) SetClientSize(vw, vh);
}

zel_int TMOXWindowForm::GetInnerWidth() const
{
    return GetClientWidth() - (GetInnerSunken() ? 2 * kSunkenBorder : 0);
}

zel_int TMOXWindowForm::GetInnerHeight() const
{
    return GetClientHeight() - (GetInnerSunken() ? 2 * kSunkenBorder : 0);
}

void TMOXWindowForm::SetInnerSunken(bool sunken)
{
    ScrollBox->SetBorderSingle(sunken);
}

bool TMOXWindowForm::GetInnerSunken() const
{
    return ScrollBox->GetBorderSingle();
}

void TMOXWindowForm::SetShowScrollBars(bool show)
{
    ScrollBox->SetScrollBarsVisible(show);
    ScrollBox->SetColor(RGB(0, 0, 0), show);
}

bool TMOXWindowForm::GetShowScrollBars() const
{
    return ScrollBox->GetHorzScrollBarVisible() || ScrollBox->GetVertScrollBarVisible();
}

// ----- styles

void TMOXWindowForm::SetWindowBorderStyle(zel_int style)
{
    NotifyWindowDetach(false);
    SetMaximizeBox(style != 1);
    SetBorderStyle(style);
    NotifyWindowAttach();
}

void TMOXWindowForm::SetWindowStayOnTop(bool stayOnTop)
{
    NotifyWindowDetach(false);
    SetStayOnTop(stayOnTop);
    NotifyWindowAttach();
}

void TMOXWindowForm::SetVisibleFromScript(bool visible)
{
    if (Focusable) {
        SetVisible(visible);
        return;
    }
    if (!visible) {
        Hide();
        return;
    }
    if (GetVisible()) return;
    SetWindowPos(GetHandle(), GetStayOnTop() ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TMOXWindowForm::SetMaskRegion(HRGN region)
{
    SetWindowRgn(GetHandle(), region, GetVisible());
}

void TMOXWindowForm::RemoveMaskRegion()
{
    SetWindowRgn(GetHandle(), nullptr, GetVisible());
}

void TMOXWindowForm::BeginMove()
{
    ReleaseCapture();
    SendMessageW(GetHandle(), WM_SYSCOMMAND, 0xF012, 0);
}

void TMOXWindowForm::BringToFront()
{
    SetForegroundWindow(MOXGetApplication().GetHandle());
    SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(GetHandle());
}

bool TMOXWindowForm::IsForeground() const
{
    return GetHandle() == GetForegroundWindow();
}

bool TMOXWindowForm::IsInputEnabled() const
{
    return IsWindowEnabled(GetHandle()) != FALSE;
}

void TMOXWindowForm::SetFullScreenMode(bool) {}

// ----- the mouse cursor

void TMOXWindowForm::ApplyDrawBoxCursor(zel_int cursor)
{
    if (DrawBox) DrawBox->SetCursor(cursor);
}

void TMOXWindowForm::ShowCursorOrNone(bool show)
{
    ApplyDrawBoxCursor(show ? CurrentCursor : -1);
}

void TMOXWindowForm::SetMouseCursor(zel_int cursor)
{
    if ((!DrawBox || DrawBox->GetCursor() != cursor) && MouseCursorState == mcsVisible &&
        !CursorForcedVisible)
        ApplyDrawBoxCursor(cursor);
    CurrentCursor = cursor;
}

void TMOXWindowForm::SetMouseCursorState(tMOXMouseCursorState state)
{
    const tMOXMouseCursorState old = MouseCursorState;
    if (old == mcsVisible && state != mcsVisible) {
        if (!CursorForcedVisible) ShowCursorOrNone(false);
    } else if (old != mcsVisible && state == mcsVisible) {
        if (!CursorForcedVisible) ShowCursorOrNone(true);
    }
    if (state == mcsTempHidden && state != old) {
        POINT point{};
        ::GetCursorPos(&point);
        HiddenCursorX = point.x;
        HiddenCursorY = point.y;
    }
    MouseCursorState = state;
}

void TMOXWindowForm::RestoreMouseCursor()
{
    if (MouseCursorState != mcsTempHidden) return;
    POINT point{};
    ::GetCursorPos(&point);
    if (point.x != HiddenCursorX || point.y != HiddenCursorY) SetMouseCursorState(mcsVisible);
}

void TMOXWindowForm::SetCursorForcedVisible(bool visible)
{
    if (visible == CursorForcedVisible) return;
    if (visible)
        ApplyDrawBoxCursor(0);
    else
        ShowCursorOrNone(MouseCursorState == mcsVisible);
    CursorForcedVisible = visible;
}

void TMOXWindowForm::GetCursorPos(zel_int32& x, zel_int32& y) const
{
    if (!DrawBox) {
        x = y = 0;
        return;
    }
    POINT point{};
    ::GetCursorPos(&point);
    const POINT origin = DrawBox->ClientToScreen(0, 0);
    x = point.x - origin.x;
    y = point.y - origin.y;
}

void TMOXWindowForm::SetCursorPos(zel_int32 x, zel_int32 y)
{
    if (DrawBox) {
        const POINT point = DrawBox->ClientToScreen(x, y);
        ::SetCursorPos(point.x, point.y);
    }
    HiddenCursorX = HiddenCursorY = -1;
    RestoreMouseCursor();
}

// ----- handles

HWND TMOXWindowForm::GetWindowHandle() const
{
    // Child windows that others make in the form stay above the scroll box.
    SetWindowPos(ScrollBox->GetHandle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return GetHandle();
}

HWND TMOXWindowForm::GetDrawAreaWindowHandle() const
{
    if (!DrawBox) return nullptr;
    SetWindowPos(ScrollBox->GetHandle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return ScrollBox->GetHandle();
}

void TMOXWindowForm::NotifyWindowDetach(bool)
{
    if (Window)
        if (iMOXDrawDevice* device = Window->GetDrawDevice())
            device->SetTargetWindow(nullptr, false);
}

void TMOXWindowForm::NotifyWindowAttach()
{
    TargetPending = true;
    LastDestRect = {0, 0, 0, 0};
    if (DrawBox) DrawBox->Invalidate();
}

// ----- input

void TMOXWindowForm::DrawBoxMouseDown(TMOXMouseButton button, TMOXShiftState shift, int x, int y)
{
    LastDownX = x;
    LastDownY = y;
    if (Window)
        tMOXOnMouseDownInputEvent::Post(Window, x, y,
                                        static_cast<zel_int8>(MOXMouseButtonFromVCL(button)),
                                        MOXShiftStateFromVCL(shift));
}

void TMOXWindowForm::DrawBoxMouseUp(TMOXMouseButton button, TMOXShiftState shift, int x, int y)
{
    if (Window)
        tMOXOnMouseUpInputEvent::Post(Window, x, y,
                                      static_cast<zel_int8>(MOXMouseButtonFromVCL(button)),
                                      MOXShiftStateFromVCL(shift));
}

void TMOXWindowForm::DrawBoxClick()
{
    if (Window) tMOXOnClickInputEvent::Post(Window, LastDownX, LastDownY);
}

void TMOXWindowForm::DrawBoxDblClick()
{
    if (Window) tMOXOnDoubleClickInputEvent::Post(Window, LastDownX, LastDownY);
}

void TMOXWindowForm::DrawBoxMouseMove(TMOXShiftState shift, int x, int y)
{
    if (Window) tMOXOnMouseMoveInputEvent::Post(Window, x, y, MOXShiftStateFromVCL(shift));
    RestoreMouseCursor();
    const zel_int32 noise = y * 65536 + x;
    MOXPushEnvironNoise(&noise, sizeof noise);
    LastMouseX = x;
    LastMouseY = y;
}

void TMOXWindowForm::MixTickAndKey(zel_uint32 key, zel_uint32 shift)
{
    const zel_uint32 tick = Now();
    const zel_uint16 key16 = static_cast<zel_uint16>(key);
    MOXPushEnvironNoise(&tick, sizeof tick);
    MOXPushEnvironNoise(&key16, sizeof key16);
    MOXPushEnvironNoise(&shift, sizeof shift);
}

void TMOXWindowForm::FormKeyDown(zel_uint32 key, TMOXShiftState shift)
{
    if (!Window) return;
    zel_uint32 state = MOXShiftStateFromVCL(shift);
    if (KeyRepeat) state |= ssRepeat;
    HandleKeyDown(key, state);
}

void TMOXWindowForm::FormKeyUp(zel_uint32 key, TMOXShiftState shift)
{
    HandleKeyUp(key, MOXShiftStateFromVCL(shift));
}

void TMOXWindowForm::HandleKeyDown(zel_uint32 key, zel_uint32 shift)
{
    MixTickAndKey(key, shift);
    if (!Window) return;
    tMOXOnKeyDownInputEvent::Post(Window, key, shift);
}

void TMOXWindowForm::HandleKeyUp(zel_uint32 key, zel_uint32 shift)
{
    MixTickAndKey(key, shift);
    if (!Window) return;
    tMOXOnKeyUpInputEvent::Post(Window, key, shift);
}

void TMOXWindowForm::FormKeyPress(char byte)
{
    if (!Window || byte == 0) return;
    wchar_t ch = 0;
    // A lead byte alone makes no character.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &ch, 1) != 1) return;
    tMOXOnKeyPressInputEvent::Post(Window, static_cast<zel_char>(ch));
}

void TMOXWindowForm::Tick()
{
    const zel_uint32 now = Now();
    SetCursorForcedVisible(InMenuLoop);
    if (now - LastRecheckTick > 1000) {
        LastRecheckTick = now;
        if (Window) Window->RecheckInputState();
    }
}

void TMOXWindowForm::PostClose()
{
    PostMessageW(GetHandle(), WM_CLOSE, 0, 0);
}

void TMOXWindowForm::OnResize(int, int)
{
    if (ScrollBox) ScrollBox->AlignToParent();
    if (Window) tMOXOnResizeInputEvent::Post(Window);
}

LRESULT TMOXWindowForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT rect{};
        GetClientRect(GetHandle(), &rect);
        FillRect(reinterpret_cast<HDC>(wp), &rect,
                 static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return 1;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        KeyRepeat = (lp & 0x40000000) != 0;
        FormKeyDown(static_cast<zel_uint32>(wp) & 0xFFFF, MOXKeyDataToShiftState(lp));
        if (msg == WM_KEYDOWN) return 0;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        FormKeyUp(static_cast<zel_uint32>(wp) & 0xFFFF, MOXKeyDataToShiftState(lp));
        if (msg == WM_KEYUP) return 0;
        break;
    case WM_CHAR:
        if (Window && wp != 0) tMOXOnKeyPressInputEvent::Post(Window, static_cast<zel_char>(wp));
        return 0;
    case WM_SETFOCUS:
        if (Window) Window->PostActivateEvent(true);
        return 0;
    case WM_KILLFOCUS:
        if (Window) Window->PostActivateEvent(false);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE && Window) Window->PostReleaseCaptureEvent();
        break;
    case WM_ENABLE:
        if (Window) Window->PostReleaseCaptureEvent();
        return 0;
    case WM_MOUSEACTIVATE:
        if (Focusable) break;
        return LOWORD(lp) == HTCLIENT ? MA_NOACTIVATE : MA_NOACTIVATEANDEAT;
    case WM_ENTERMENULOOP: InMenuLoop = true; return 0;
    case WM_EXITMENULOOP:
        InMenuLoop = false;
        if (Window && DrawBox)
            Window->RequestInvalidation({0, 0, DrawBox->GetWidth(), DrawBox->GetHeight()});
        return 0;
    case WM_MOUSEMOVE: RestoreMouseCursor(); break;
    default: break;
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

// ----- the close protocol

bool TMOXWindowForm::FormCloseQuery()
{
    // While the engine breathes no script may answer: the user asks again.
    if (MOXGetBreathing()) return false;
    if (!Window) return true;
    if (ModalResult != 0 && ModalResult != IDCANCEL) return true;
    iZELDispatch2* owner = Window->GetOwner();
    if (!owner) return true;
    if (ProgramClosing) {
        CloseAnswer = true;
        const tZELVariant yes(zel_int64(1));
        MOXPostEvent(owner, owner, u"onCloseQuery", 0, MOX_EVENT_IMMEDIATE, 1, &yes);
        return CloseAnswer;
    }
    tMOXOnCloseInputEvent::Post(Window);
    ClosePending = true;
    if (MOXMainForm) MOXMainForm->NotifyCloseClicked();
    return false;
}

void TMOXWindowForm::FormClose(tMOXCloseAction& action)
{
    action = ModalResult != 0 ? tMOXCloseAction::Hide : tMOXCloseAction::None;
    if (!ProgramClosing || !Window) return;
    tZELNI_Window* window = Window;
    if (!window->IsMainWindow()) action = tMOXCloseAction::Free;
    Hide();
    window->ForgetForm();
    Window = nullptr;
    if (iZELDispatch2* owner = window->GetOwner())
        (void)owner->Invalidate(0, nullptr, nullptr, owner);
}

void TMOXWindowForm::CloseByScript()
{
    if (ClosePending) return;
    ProgramClosing = true;
    try {
        Close();
    } catch (...) {
        ProgramClosing = false;
        throw;
    }
    ProgramClosing = false;
}

void TMOXWindowForm::AnswerCloseQuery(bool canClose)
{
    if (ProgramClosing) {
        CloseAnswer = canClose;
        return;
    }
    if (!canClose) {
        ClosePending = false;
        return;
    }
    if (InModal)
        ModalResult = IDOK;
    else
        Hide();
    ClosePending = false;
    if (!Window) {
        MOXGetApplication().ReleaseForm(this);
        return;
    }
    if (Window->IsMainWindow()) {
        iZELDispatch2* owner = Window->GetOwner();
        Window = nullptr;
        // The object goes, and the program with it when nothing else keeps
        // it running; the form is released by the window's invalidation.
        if (owner) (void)owner->Invalidate(0, nullptr, nullptr, owner);
    }
    // Another window is only hidden: its object lives on.
}

void TMOXWindowForm::ShowWindowModal()
{
    ModalResult = 0;
    InModal = true;
    try {
        Show();
        MSG msg;
        while (ModalResult == 0) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    } catch (...) {
        InModal = false;
        throw;
    }
    InModal = false;
    Hide();
}

} // namespace MOX
