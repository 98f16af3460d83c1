#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXSystemPlatform.h"
#include "core/base/MOXWindowList.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/WindowInputEvents.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELRef.h"

#include <imm.h>
#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace MOX {

using ZEL::iZELDispatch2;
using ZEL::tZELString;
using ZEL::tZELVariant;

// The records plug-ins read and write: four 32-bit fields in the i686
// program, four pointer-sized ones (the message number padded) in the x86-64
// build.
static_assert(sizeof(tMOXWindowMessage) == 4 * sizeof(void*));
static_assert(offsetof(tMOXWindowMessage, Result) == 3 * sizeof(void*));
static_assert(sizeof(tMOXMessageReceiverRecord) == 2 * sizeof(void*));

namespace {

// The form as stored: 323 x 227 outside, its scroll box 315 x 193 filling
// the client area, sizeable with every border icon.
constexpr int kClientWidth = 315, kClientHeight = 193;
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                             WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
// The border a sunken scroll box adds on each side.
constexpr zel_int kSunkenBorder = 2;

tMOXWindowOptionsState gOptions;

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
    if (gOptions.Read) return;
    gOptions.Read = true;
    tMOXWindowOptions& options = gOptions.Options;
    options = tMOXWindowOptions();
    tZELString value;
    if (MOXGetCommandLine(tMOXOption::Wheel, &value))
        options.WheelMode = value == u"dinput" ? 1 : value == u"message" ? 2 : 0;
    if (MOXGetCommandLine(tMOXOption::JoyPad, &value)) options.PadMode = value == u"dinput" ? 1 : 0;
    if (MOXGetCommandLine(tMOXOption::ControlIME, &value) && value == u"no")
        options.ControlIme = false;
}

const tMOXWindowOptions& MOXGetWindowOptions()
{
    return gOptions.Options;
}

tMOXWindowOptionsState MOXExchangeOverrides(tMOXWindowOptionsState state)
{
    return std::exchange(gOptions, std::move(state));
}

void MOXGetOverrides(tMOXWindowOptionsState& record)
{
    record = gOptions;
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

zel_uint32 MOXGetCurrentShiftKeyState()
{
    zel_uint32 shift = 0;
    if (MOXGetAsyncKeyState(VK_SHIFT, true)) shift |= ssShift;
    if (MOXGetAsyncKeyState(VK_MENU, true)) shift |= ssAlt;
    if (MOXGetAsyncKeyState(VK_CONTROL, true)) shift |= ssCtrl;
    if (MOXGetAsyncKeyState(VK_LBUTTON, true)) shift |= ssLeft;
    if (MOXGetAsyncKeyState(VK_RBUTTON, true)) shift |= ssRight;
    if (MOXGetAsyncKeyState(VK_MBUTTON, true)) shift |= ssMiddle;
    return shift;
}

// ----- the windows' forms

namespace {

TMOXWindowForm* FormOf(tZELNI_BaseWindow* window)
{
    auto* platform = dynamic_cast<tZELNI_Window*>(window);
    return platform ? platform->GetForm() : nullptr;
}

// The forms shown modally now, in the order they were shown.
std::vector<TMOXWindowForm*>& MOXModalWindowForms()
{
    static std::vector<TMOXWindowForm*> forms;
    return forms;
}

// The listed windows' forms, from the last registered to the first.
std::vector<TMOXWindowForm*> FormsLastFirst()
{
    std::vector<TMOXWindowForm*> forms;
    for (zel_int i = MOXGetWindowCount() - 1; i >= 0; --i)
        if (TMOXWindowForm* form = FormOf(MOXGetWindowAt(i))) forms.push_back(form);
    return forms;
}

} // namespace

void MOXPostPopupHideToAll()
{
    for (TMOXWindowForm* form : FormsLastFirst())
        form->PostPopupHideIfPopup();
}

// ----- the IME

namespace {

void SystemImeReset(HWND window)
{
    ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
}

void SystemImeSetMode(HWND window, tMOXImeMode mode)
{
    if (mode == imDisable) {
        ImmAssociateContext(window, nullptr);
        return;
    }
    ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
    HIMC context = ImmGetContext(window);
    if (!context) return;
    switch (mode) {
    case imClose: ImmSetOpenStatus(context, FALSE); break;
    case imOpen: ImmSetOpenStatus(context, TRUE); break;
    default: break;
    }
    ImmReleaseContext(window, context);
}

void SystemImeSetCompositionWindow(HWND window, const POINT* point, const LOGFONTW* font)
{
    HIMC context = ImmGetContext(window);
    if (!context) return;
    COMPOSITIONFORM form{};
    if (point) {
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = *point;
    }
    ImmSetCompositionWindow(context, &form);
    if (font) {
        LOGFONTW copy = *font;
        ImmSetCompositionFontW(context, &copy);
    }
    ImmReleaseContext(window, context);
}

// A test's calls, and the calls in use: the test's, else the system's.
tMOXImeCalls gImeOverrides;
tMOXImeCalls gImeCalls = {SystemImeReset, SystemImeSetMode, SystemImeSetCompositionWindow};

} // namespace

tMOXImeCalls MOXExchangeOverrides(tMOXImeCalls overrides)
{
    gImeCalls.Reset = overrides.Reset ? overrides.Reset : SystemImeReset;
    gImeCalls.SetMode = overrides.SetMode ? overrides.SetMode : SystemImeSetMode;
    gImeCalls.SetCompositionWindow = overrides.SetCompositionWindow ? overrides.SetCompositionWindow
                                                                    : SystemImeSetCompositionWindow;
    return std::exchange(gImeOverrides, overrides);
}

void MOXGetOverrides(tMOXImeCalls& record)
{
    record = gImeOverrides;
}

// ----- life

TMOXWindowForm::TMOXWindowForm(tZELNI_Window* window)
    : TMOXForm(tZELString(), kFormStyle, 0, kClientWidth, kClientHeight), Window(window)
{
    MOXInitWindowOptions();
    ScrollBox = std::make_unique<TMOXScrollBox>(GetHandle());
    ScrollBox->SetColor(RGB(0, 0, 0), true);
    ScrollBox->OnMouseMove = [this](TMOXShiftState, int, int) { RestoreMouseCursor(); };
    CreateDeveloperMenu();
    InnerWidth = GetClientWidth();
    InnerHeight = GetClientHeight();
    ImeMode = imDontCare;
    CreateDrawBox();
    ImeMode = imDisable;
    PostMessageW(GetHandle(), MOXWindowFormImeMessage, 0, 0);
}

TMOXWindowForm::~TMOXWindowForm()
{
    NotifyWindowDetach(true);
    Window = nullptr;
    MOXModalWindowForms().erase(
            std::remove(MOXModalWindowForms().begin(), MOXModalWindowForms().end(), this),
            MOXModalWindowForms().end());
    for (zel_int i = 0; i < MessageReceivers.GetCount(); ++i)
        delete MessageReceivers[i];
    MessageReceivers.Clear();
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

void TMOXWindowForm::NotifyWindowDetach(bool destroying)
{
    if (Window)
        if (iMOXDrawDevice* device = Window->GetDrawDevice())
            device->SetTargetWindow(nullptr, false);
    if (MessageReceivers.GetActualCount() > 0) {
        tMOXWindowMessage message{MOXWindowDetachMessage, destroying ? 1u : 0u, 0, 0};
        (void)DeliverToMessageReceivers(message);
    }
}

void TMOXWindowForm::NotifyWindowAttach()
{
    TargetPending = true;
    LastDestRect = {0, 0, 0, 0};
    if (DrawBox) DrawBox->Invalidate();
    if (MessageReceivers.GetActualCount() > 0) {
        tMOXWindowMessage message{MOXWindowAttachMessage, 0,
                                  reinterpret_cast<LPARAM>(GetWindowHandle()), 0};
        (void)DeliverToMessageReceivers(message);
    }
}

// ----- message receivers

void TMOXWindowForm::RegisterMessageReceiver(zel_int mode, tMOXWindowMessageReceiver procedure,
                                             void* userdata)
{
    if (mode == 0) {
        for (zel_int i = 0; i < MessageReceivers.GetCount(); ++i)
            if (MessageReceivers[i] && MessageReceivers[i]->Procedure == procedure) return;
        MessageReceivers.Add(new tMOXMessageReceiverRecord{procedure, userdata});
    } else if (mode == 1) {
        for (zel_int i = 0; i < MessageReceivers.GetCount(); ++i) {
            tMOXMessageReceiverRecord* record = MessageReceivers[i];
            if (!record || record->Procedure != procedure) continue;
            MessageReceivers.Remove(record);
            delete record;
        }
        MessageReceivers.Compact();
    }
}

bool TMOXWindowForm::DeliverToMessageReceivers(tMOXWindowMessage& message)
{
    if (!Window) return false;
    bool handled = false;
    const tObjectListSafeLockHolder<tMOXMessageReceiverRecord> holder(MessageReceivers);
    for (zel_int i = 0; i < holder.GetCount(); ++i) {
        const tMOXMessageReceiverRecord* record = holder[i];
        if (!record) continue;
        // A receiver that unregisters during the call frees its record.
        const tMOXMessageReceiverRecord copy = *record;
        if (copy.Procedure(copy.UserData, &message)) handled = true;
    }
    return handled;
}

// ----- input

void TMOXWindowForm::DrawBoxMouseDown(TMOXMouseButton button, TMOXShiftState shift, int x, int y)
{
    if (!IsPopupWindow()) MOXPostPopupHideToAll();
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

void TMOXWindowForm::CMMouseEnter()
{
    const zel_uint32 tick = Now();
    MOXPushEnvironNoise(&tick, sizeof tick);
    if (Window) tMOXOnMouseEnterInputEvent::Post(Window);
}

void TMOXWindowForm::CMMouseLeave()
{
    const zel_uint32 tick = Now();
    MOXPushEnvironNoise(&tick, sizeof tick);
    if (!Window) return;
    tMOXOnMouseOutOfWindowInputEvent::Post(Window);
    tMOXOnMouseLeaveInputEvent::Post(Window);
}

bool TMOXWindowForm::IsPopupWindow() const
{
    return !Focusable && GetVisible() && GetStayOnTop();
}

void TMOXWindowForm::PostPopupHideIfPopup()
{
    if (IsPopupWindow() && Window) tMOXOnPopupHideInputEvent::Post(Window);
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

// ----- mouse keys

namespace {

enum class tMouseKey
{
    None,
    Left,  // Enter, Space, the pad's first button: the left button
    Right, // Esc, the pad's second button: the right button
    Arrow, // cursor keys and the pad's directions move the pointer
};

tMouseKey MouseKeyOf(zel_uint32 key)
{
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
    case VK_PAD1: return tMouseKey::Left;
    case VK_ESCAPE:
    case VK_PAD2: return tMouseKey::Right;
    case VK_LEFT:
    case VK_PADLEFT:
    case VK_UP:
    case VK_PADUP:
    case VK_RIGHT:
    case VK_PADRIGHT:
    case VK_DOWN:
    case VK_PADDOWN: return tMouseKey::Arrow;
    default: return tMouseKey::None;
    }
}

bool KeyHeld(int key, zel_uint padKey)
{
    return GetKeyState(key) < 0 || MOXGetPadKeyState(padKey, true);
}

// One step of a speed towards 0.
zel_int TowardsZero(zel_int v)
{
    return v > 0 ? v - 1 : v < 0 ? v + 1 : 0;
}

} // namespace

void TMOXWindowForm::SetUseMouseKey(bool use)
{
    if (use) {
        MouseKeyLeftDown = MouseKeyRightDown = false;
        MouseKeyTick = Now();
    } else {
        // A press the keys made is let go.
        if (MouseKeyLeftDown) {
            MouseKeyLeftDown = false;
            DrawBoxMouseUp(TMOXMouseButton::Left, 0, LastMouseX, LastMouseY);
        }
        if (MouseKeyRightDown) {
            MouseKeyRightDown = false;
            DrawBoxMouseUp(TMOXMouseButton::Right, 0, LastMouseX, LastMouseY);
        }
    }
    UseMouseKey = use;
}

void TMOXWindowForm::SetTrapKey(bool trap)
{
    TrapKey = trap;
    TrapKeyArmed = false;
}

bool TMOXWindowForm::CursorInScrollBox(POINT& point) const
{
    if (!::GetCursorPos(&point)) return false;
    ScreenToClient(ScrollBox->GetHandle(), &point);
    return point.x >= 0 && point.x < ScrollBox->GetClientWidth() && point.y >= 0 &&
           point.y < ScrollBox->GetClientHeight();
}

void TMOXWindowForm::MouseKeyPress(TMOXMouseButton button, int x, int y)
{
    (button == TMOXMouseButton::Left ? MouseKeyLeftDown : MouseKeyRightDown) = true;
    DrawBoxMouseDown(button, 0, x, y);
    SetCapture(ScrollBox->GetHandle());
}

void TMOXWindowForm::MouseKeyRelease(TMOXMouseButton button, int x, int y)
{
    if (button == TMOXMouseButton::Left) {
        DrawBoxClick();
        MouseKeyLeftDown = false;
    } else {
        MouseKeyRightDown = false;
    }
    if (GetCapture() == ScrollBox->GetHandle()) ReleaseCapture();
    DrawBoxMouseUp(button, 0, x, y);
}

void TMOXWindowForm::StepMouseKey(bool left, bool right, bool up, bool down)
{
    if (!DrawBox) return;
    const bool forced = left || right || up || down;
    if (!forced && Now() - 45 < MouseKeyTick) return;
    const bool shifted = GetKeyState(VK_SHIFT) < 0;
    left = left || KeyHeld(VK_LEFT, VK_PADLEFT);
    right = right || KeyHeld(VK_RIGHT, VK_PADRIGHT);
    up = up || KeyHeld(VK_UP, VK_PADUP);
    down = down || KeyHeld(VK_DOWN, VK_PADDOWN);
    const bool any = left || right || up || down;
    if (!any) {
        MouseKeyMoved = false;
        MouseKeyVX = MouseKeyVY = 0;
    } else {
        if (shifted) {
            if (left) MouseKeyVX = -40;
            if (right) MouseKeyVX = 40;
            if (up) MouseKeyVY = -40;
            if (down) MouseKeyVY = 40;
        } else {
            // A speed against the only direction held of its axis stops.
            if (left && !right && MouseKeyVX > 0) MouseKeyVX = 0;
            if (right && !left && MouseKeyVX < 0) MouseKeyVX = 0;
            if (up && !down && MouseKeyVY > 0) MouseKeyVY = 0;
            if (down && !up && MouseKeyVY < 0) MouseKeyVY = 0;
        }
        if (left && MouseKeyVX > -30) MouseKeyVX -= 2;
        if (right && MouseKeyVX < 30) MouseKeyVX += 2;
        if (!left && !right) MouseKeyVX = TowardsZero(MouseKeyVX);
        if (up && MouseKeyVY > -30) MouseKeyVY -= 2;
        if (down && MouseKeyVY < 30) MouseKeyVY += 2;
        if (!up && !down) MouseKeyVY = TowardsZero(MouseKeyVY);
        POINT point{};
        if (::GetCursorPos(&point))
            ::SetCursorPos(point.x + (MouseKeyVX >> 1), point.y + (MouseKeyVY >> 1));
        MouseKeyMoved = true;
    }
    MouseKeyTick = Now();
}

void TMOXWindowForm::HandleKeyDown(zel_uint32 key, zel_uint32 shift)
{
    MixTickAndKey(key, shift);
    if (!Window) return;
    if (UseMouseKey && DrawBox) {
        switch (MouseKeyOf(key)) {
        case tMouseKey::Left:
        case tMouseKey::Right: {
            POINT point{};
            if (CursorInScrollBox(point))
                MouseKeyPress(MouseKeyOf(key) == tMouseKey::Left ? TMOXMouseButton::Left
                                                                 : TMOXMouseButton::Right,
                              point.x, point.y);
            return;
        }
        case tMouseKey::Arrow:
            if (MouseKeyVX == 0 && MouseKeyVY == 0) {
                StepMouseKey(key == VK_LEFT || key == VK_PADLEFT,
                             key == VK_RIGHT || key == VK_PADRIGHT, key == VK_UP || key == VK_PADUP,
                             key == VK_DOWN || key == VK_PADDOWN);
                MouseKeyTick = Now() + 100;
            }
            return;
        case tMouseKey::None: break;
        }
    }
    tMOXOnKeyDownInputEvent::Post(Window, key, shift);
}

void TMOXWindowForm::HandleKeyUp(zel_uint32 key, zel_uint32 shift)
{
    MixTickAndKey(key, shift);
    if (!Window) return;
    if (UseMouseKey && DrawBox) {
        const tMouseKey kind = MouseKeyOf(key);
        if (kind == tMouseKey::Left || kind == tMouseKey::Right) {
            POINT point{};
            if (CursorInScrollBox(point))
                MouseKeyRelease(kind == tMouseKey::Left ? TMOXMouseButton::Left
                                                        : TMOXMouseButton::Right,
                                point.x, point.y);
            return;
        }
    }
    // Cursor keys are let up also while they move the pointer.
    tMOXOnKeyUpInputEvent::Post(Window, key, shift);
}

void TMOXWindowForm::FormKeyPress(char byte)
{
    if (!Window || byte == 0) return;
    if (UseMouseKey && (byte == 0x1B || byte == 0x0D || byte == 0x20)) return;
    zel_char ch = 0;
    if (!PendingLeadByte.empty()) {
        // The second byte of a two-byte character. One that makes no
        // character is dropped with its lead byte, so that the next keys
        // are not held back behind it.
        PendingLeadByte += byte;
        const std::string bytes = std::exchange(PendingLeadByte, std::string());
        // (A pair that does not convert counts as two bytes but writes no
        // character.)
        if (ZEL::ZEL_mbtowc(&ch, bytes.c_str(), static_cast<zel_int>(bytes.size())) == 2 && ch != 0)
            tMOXOnKeyPressInputEvent::Post(Window, ch);
        return;
    }
    if (ZEL::ZEL_mbtowc(&ch, &byte, 1) > 0)
        tMOXOnKeyPressInputEvent::Post(Window, ch);
    else
        PendingLeadByte.assign(1, byte);
}

void TMOXWindowForm::FormMouseWheel(TMOXShiftState shift, int delta, int x, int y)
{
    if (MOXGetWindowOptions().WheelMode != 2 || !Window) return;
    // As the system reports it: the point on the screen.
    tMOXOnMouseWheelInputEvent::Post(Window, MOXShiftStateFromVCL(shift), delta, x, y);
}

void TMOXWindowForm::WMDropFiles(HANDLE handle)
{
    const auto drop = static_cast<HDROP>(handle);
    if (!Window) {
        DragFinish(drop);
        return;
    }
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    const ZEL::tZELRef<iZELDispatch2> array =
            ZEL::tZELRef<iZELDispatch2>::Adopt(ZEL::ZELCreateArrayObject());
    zel_int index = 0;
    // The last dropped first; names that no longer exist are left out.
    for (UINT i = count; i-- > 0;) {
        wchar_t name[MAX_PATH] = {};
        if (DragQueryFileW(drop, i, name, MAX_PATH) == 0) continue;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(name, &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        FindClose(search);
        const tZELVariant value(MOXNormalizeStorageName(MOXFromWide(name)));
        (void)array->SetMemberByIndex(ZEL::ZEL_F_CREATE, index++, &value, array.Get());
    }
    DragFinish(drop);
    tMOXOnFileDropInputEvent::Post(Window, tZELVariant(array.Get(), array.Get()));
}

// ----- the pop-up menu

namespace {

struct tDeveloperItem
{
    const zel_char* Name;
    const zel_char* Caption;
    tMOXShortCut ShortCut;
    bool Visible;
    // The controller's handler (through its item of the same name) or the
    // form's own.
    void (TMOXMainForm::*Controller)();
    void (TMOXWindowForm::*Own)();
    const zel_char* HotKeyOption;
};

} // namespace

void TMOXWindowForm::CreateDeveloperMenu()
{
    using M = TMOXMainForm;
    using W = TMOXWindowForm;
    static const tDeveloperItem kItems[] = {
            {u"ShowControllerMenuItem", u"コントローラ(&Z)", 8304, false,
             &M::ToggleControllerVisible, nullptr, nullptr},
            {u"ShowScriptEditorMenuItem", u"スクリプトエディタ(&E)", 8305, true,
             &M::ShowScriptEditorButtonClick, nullptr, nullptr},
            {u"ShowWatchMenuItem", u"監視式(&W)", 8306, true, &M::ShowWatchButtonClick, nullptr,
             nullptr},
            {u"ShowConsoleMenuItem", u"コンソール(&S)", 8307, true, &M::ShowConsoleButtonClick,
             nullptr, nullptr},
            {u"UpdateRectDebugMenuItem", u"update rect debug", 8314, true, nullptr,
             &W::UpdateRectDebugMenuItemClick, u"-hkupdaterect"},
            {u"DumpLayerStructorMenuItem", u"dump layer structure", 8315, true, nullptr,
             &W::DumpLayerStructorMenuItemClick, u"-hkdumplayer"},
            {u"ShowAboutMenuItem", u"about ...", 16507, true, &M::ShowAboutMenuItemClick, nullptr,
             nullptr},
            {u"CopyImportantLogMenuItem", u"copy important log", 16506, false,
             &M::CopyImportantLogMenuItemClick, nullptr, nullptr},
            {u"TabMenuItem", u"tab", 9, false, nullptr, &W::TabMenuItemClick, nullptr},
            {u"ShitTabMenuItem", u"shift+tab", 8201, true, nullptr, &W::ShitTabMenuItemClick,
             nullptr},
            {u"AltEnterMenuItem", u"alt+enter", 0, false, nullptr, &W::AltEnterMenuItemClick,
             nullptr},
    };
    DeveloperMenu = std::make_unique<TMOXPopupMenu>();
    for (const tDeveloperItem& spec : kItems) {
        std::function<void()> onClick;
        if (spec.Own) {
            const auto own = spec.Own;
            onClick = [this, own] { (this->*own)(); };
        } else {
            const auto controller = spec.Controller;
            onClick = [controller] {
                if (MOXMainForm) (MOXMainForm->*controller)();
            };
        }
        TMOXMenuItem& item = DeveloperMenu->Add(spec.Name, spec.Caption, std::move(onClick));
        item.ShortCut = spec.ShortCut;
        item.Visible = spec.Visible;
        if (spec.HotKeyOption) MOXApplyHotKeyOption(item, spec.HotKeyOption);
    }
    // Both forms answer the same keys.
    if (MOXMainForm && MOXMainForm->GetControllerMenu())
        DeveloperMenu->CopyShortCuts(*MOXMainForm->GetControllerMenu(),
                                     {u"ShowControllerMenuItem", u"ShowScriptEditorMenuItem",
                                      u"ShowWatchMenuItem", u"ShowConsoleMenuItem",
                                      u"ShowAboutMenuItem", u"CopyImportantLogMenuItem"});
}

bool TMOXWindowForm::IsShortCut(tMOXShortCut shortCut)
{
    return DeveloperMenu && DeveloperMenu->IsShortCut(shortCut);
}

void TMOXWindowForm::TabMenuItemClick()
{
    FormKeyDown(VK_TAB, 0);
    FormKeyPress(9);
}

void TMOXWindowForm::ShitTabMenuItemClick()
{
    FormKeyDown(VK_TAB, vssShift);
}

void TMOXWindowForm::AltEnterMenuItemClick()
{
    FormKeyDown(VK_RETURN, vssAlt);
}

void TMOXWindowForm::UpdateRectDebugMenuItemClick()
{
    TMOXMenuItem* item = DeveloperMenu->Find(u"UpdateRectDebugMenuItem");
    item->Checked = !item->Checked;
    if (Window) Window->SetShowUpdateRect(item->Checked);
}

void TMOXWindowForm::DumpLayerStructorMenuItemClick()
{
    if (Window) Window->DumpLayerStructure();
}

// ----- the IME

TMOXWindowForm* TMOXWindowForm::FindImeTargetForm()
{
    // Keys typed here go to a window that traps them; the IME follows it.
    for (TMOXWindowForm* form : FormsLastFirst())
        if (form != this && form->TrapKey && form->GetVisible()) return form;
    return this;
}

void TMOXWindowForm::ApplyImeState()
{
    if (!DrawBox || GetFocus() != GetHandle()) return;
    TMOXWindowForm* target = FindImeTargetForm();
    if (MOXGetWindowOptions().ControlIme)
        for (HWND window : {GetHandle(), ScrollBox->GetHandle()}) {
            gImeCalls.Reset(window);
            gImeCalls.SetMode(window, target->ImeMode);
        }
    if (target->AttentionEnabled) {
        SetCaretPos(target->AttentionX, target->AttentionY);
        if (target == this) {
            const POINT point = {AttentionX, AttentionY};
            for (HWND window : {ScrollBox->GetHandle(), GetHandle()})
                gImeCalls.SetCompositionWindow(window, &point, &AttentionFont);
            return;
        }
    }
    for (HWND window : {GetHandle(), ScrollBox->GetHandle()})
        gImeCalls.SetCompositionWindow(window, nullptr, nullptr);
}

void TMOXWindowForm::SetAttentionPoint(zel_int x, zel_int y, const LOGFONTW* font)
{
    if (GetInnerSunken()) {
        x += kSunkenBorder;
        y += kSunkenBorder;
    }
    // The scroll box's place in the form's client area.
    POINT box = {0, 0};
    RECT bounds;
    if (ScrollBox->GetHandle() && GetWindowRect(ScrollBox->GetHandle(), &bounds)) {
        box = {bounds.left, bounds.top};
        ScreenToClient(GetHandle(), &box);
    }
    AttentionX = x + box.x;
    AttentionY = y + box.y;
    AttentionEnabled = true;
    if (font) {
        AttentionFont = *font;
    } else {
        AttentionFont = LOGFONTW{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof AttentionFont, &AttentionFont);
    }
    ApplyImeState();
}

void TMOXWindowForm::ReleaseImeState()
{
    if (!DrawBox || !MOXGetWindowOptions().ControlIme) return;
    gImeCalls.Reset(ScrollBox->GetHandle());
    gImeCalls.Reset(GetHandle());
}

// ----- ticks, closing and the window procedure

void TMOXWindowForm::Tick()
{
    const zel_uint32 now = Now();
    const bool focused = GetFocus() == GetHandle();
    SetCursorForcedVisible(InMenuLoop);
    if (UseMouseKey && DrawBox && !InMenuLoop && focused) StepMouseKey(false, false, false, false);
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

bool TMOXWindowForm::WMSysCommand(WPARAM command)
{
    // The main window's minimise and restore are the whole application's.
    if (!Window || !Window->IsMainWindow()) return false;
    TMOXApplication& app = MOXGetApplication();
    switch (command & 0xFFF0) {
    case SC_MINIMIZE:
        if (app.IsMinimized()) return false;
        app.Minimize();
        return true;
    case SC_RESTORE:
        if (!app.IsMinimized()) return false;
        app.Restore();
        return true;
    default: return false;
    }
}

LRESULT MOXRouteTrappedKey(TMOXWindowForm& from, UINT msg, WPARAM wp, LPARAM lp, bool& handled)
{
    handled = false;
    if (msg == WM_SYSKEYDOWN && !from.IsPopupWindow()) MOXPostPopupHideToAll();
    TMOXWindowForm* trap = nullptr;
    for (TMOXWindowForm* form : FormsLastFirst())
        if (form->TrapKey && form->GetVisible()) {
            trap = form;
            break;
        }
    if (!trap) return 0;
    handled = true;
    LRESULT result = 0;
    if (msg == WM_KEYDOWN) trap->TrapKeyArmed = true;
    // A key let up before any went down is swallowed.
    if (trap->TrapKeyArmed) {
        trap->InTrapKeyPerform = true;
        try {
            result = trap->WndProc(msg, wp, lp);
        } catch (...) {
            trap->InTrapKeyPerform = false;
            throw;
        }
        trap->InTrapKeyPerform = false;
    }
    if (msg == WM_KEYUP) trap->TrapKeyArmed = true;
    return result;
}

LRESULT TMOXWindowForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (MessageReceivers.GetCount() > 0) {
        tMOXWindowMessage message{msg, wp, lp, 0};
        if (DeliverToMessageReceivers(message)) return message.Result;
    }
    if (msg >= WM_KEYFIRST && msg <= WM_SYSDEADCHAR && !InTrapKeyPerform) {
        bool handled = false;
        const LRESULT result = MOXRouteTrappedKey(*this, msg, wp, lp, handled);
        if (handled) return result;
    }
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT rect{};
        GetClientRect(GetHandle(), &rect);
        FillRect(reinterpret_cast<HDC>(wp), &rect,
                 static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return 1;
    }
    case WM_SYSCOMMAND:
        if (WMSysCommand(wp)) return 0;
        break;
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
        // The form's window is a wide one: its characters come whole, never
        // as a lead byte and a trail byte.
        if (Window && wp != 0 && !(UseMouseKey && (wp == 0x1B || wp == 0x0D || wp == 0x20)))
            tMOXOnKeyPressInputEvent::Post(Window, static_cast<zel_char>(wp));
        return 0;
    case WM_MOUSEWHEEL:
        FormMouseWheel(MOXMouseKeysToShiftState(GET_KEYSTATE_WPARAM(wp)),
                       GET_WHEEL_DELTA_WPARAM(wp), static_cast<short>(LOWORD(lp)),
                       static_cast<short>(HIWORD(lp)));
        return 0;
    case WM_DROPFILES: WMDropFiles(reinterpret_cast<HANDLE>(wp)); return 0;
    case WM_SHOWWINDOW:
        if (wp) {
            DragAcceptFiles(GetHandle(), TRUE);
            PostMessageW(GetHandle(), MOXWindowFormImeMessage, 0, 0);
        }
        break;
    case WM_SETFOCUS:
        PostMessageW(GetHandle(), MOXWindowFormImeMessage, 0, 0);
        if (DrawBox) CreateCaret(ScrollBox->GetHandle(), nullptr, 1, 1);
        if (Window) Window->PostActivateEvent(true);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        ReleaseImeState();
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
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        if (!IsPopupWindow()) MOXPostPopupHideToAll();
        break;
    case WM_ENTERMENULOOP: InMenuLoop = true; return 0;
    case WM_EXITMENULOOP:
        InMenuLoop = false;
        if (Window && DrawBox)
            Window->RequestInvalidation({0, 0, DrawBox->GetWidth(), DrawBox->GetHeight()});
        return 0;
    case WM_MOUSEMOVE: RestoreMouseCursor(); break;
    case MOXWindowFormShowMessage: Show(); return 0;
    case MOXWindowFormTopMessage:
        if (GetVisible()) {
            if (wp) BringWindowToTop(GetHandle());
            SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return 0;
    case MOXWindowFormFocusMessage:
        SetForegroundWindow(MOXGetApplication().GetHandle());
        SetFocus(GetHandle());
        return 0;
    case MOXWindowFormImeMessage: ApplyImeState(); return 0;
    case MOXCMMouseEnter: CMMouseEnter(); return 0;
    case MOXCMMouseLeave: CMMouseLeave(); return 0;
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
    std::vector<TMOXWindowForm*>& modal = MOXModalWindowForms();
    if (std::find(modal.begin(), modal.end(), this) == modal.end()) modal.push_back(this);
    const auto leave = [this] {
        std::vector<TMOXWindowForm*>& forms = MOXModalWindowForms();
        forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
        InModal = false;
    };
    try {
        (void)RunModalLoop(false);
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

} // namespace MOX
