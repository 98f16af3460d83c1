// The window form's life, the forms of the listed windows, its ticks and
// resizes, and its window procedure, which hands each message to the part of
// the form that answers it.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/MOXWindowList.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/WindowInputEvents.h"
#include "core/visual/win32/WindowFormInternal.h"
#include "forms/win32/MOXApplication.h"

#include <shellapi.h>

#include <algorithm>

namespace MOX {

using ZEL::tZELString;

namespace {

// The form as stored: 323 x 227 outside, its scroll box 315 x 193 filling
// the client area, sizeable with every border icon.
constexpr int kClientWidth = 315, kClientHeight = 193;
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                             WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

// Answers null for a null window, for a window of another class and for one that has no form, so
// callers need a single test.
TMOXWindowForm* FormOf(tZELNI_BaseWindow* window)
{
    auto* platform = dynamic_cast<tZELNI_Window*>(window);
    return platform ? platform->GetForm() : nullptr;
}

} // namespace

// ----- the windows' forms

std::vector<TMOXWindowForm*> MOXWindowFormsLastFirst()
{
    std::vector<TMOXWindowForm*> forms;
    // The index is signed so that an empty list starts at -1 and ends the loop at once. With three
    // windows of which the middle one has no form, the result holds the forms of 2 and 0, in that
    // order.
    for (zel_int i = MOXGetWindowCount() - 1; i >= 0; --i)
        if (TMOXWindowForm* form = FormOf(MOXGetWindowAt(i))) forms.push_back(form);
    return forms;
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
    // Posted rather than called, so the IME state is applied when the message loop next runs,
    // after the constructor has finished.
    PostMessageW(GetHandle(), MOXWindowFormImeMessage, 0, 0);
}

TMOXWindowForm::~TMOXWindowForm()
{
    // Must come before Window is cleared: receivers are not served without a window, and they have
    // to hear of the handle while it still exists.
    NotifyWindowDetach(true);
    Window = nullptr;
    MOXModalWindowForms().erase(
            std::remove(MOXModalWindowForms().begin(), MOXModalWindowForms().end(), this),
            MOXModalWindowForms().end());
    // The form owns these records. The list is emptied before the scroll box goes, so a message
    // that arrives during the teardown finds a count of 0 and no deleted record.
    for (zel_int i = 0; i < MessageReceivers.GetCount(); ++i)
        delete MessageReceivers[i];
    MessageReceivers.Clear();
    ScrollBox.reset();
}

void TMOXWindowForm::ReleaseByWindow()
{
    // Cleared before Hide, because hiding sends messages straight into WndProc, whose handlers
    // would otherwise post events to a window that is going away.
    Window = nullptr;
    Hide();
    MOXGetApplication().ReleaseForm(this);
}

// ----- ticks and the window procedure

void TMOXWindowForm::Tick()
{
    const zel_uint32 now = MOXWindowFormNow();
    const bool focused = GetFocus() == GetHandle();
    SetCursorForcedVisible(InMenuLoop);
    if (UseMouseKey && DrawBox && !InMenuLoop && focused) StepMouseKey(false, false, false, false);
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 200 it is 456,
    // so no recheck is due yet.
    if (now - LastRecheckTick > 1000) {
        LastRecheckTick = now;
        if (Window) Window->RecheckInputState();
    }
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
    // Windows uses the low four bits of the command itself, so they are masked off: 0xF022 still
    // counts as SC_MINIMIZE, 0xF020. A false answer leaves the command to the base class.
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

LRESULT TMOXWindowForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // Receivers come before key trapping and the form's own handling. They work on a copy, so when
    // none handles the message, changes they made to its fields do not reach the code below.
    if (MessageReceivers.GetCount() > 0) {
        tMOXWindowMessage message{msg, wp, lp, 0};
        if (DeliverToMessageReceivers(message)) return message.Result;
    }
    // The range covers key down, key up and character messages, the Alt variants included. While
    // InTrapKeyPerform is set a key is not routed again, which would otherwise send it round in
    // circles.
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
        // A nonzero result tells Windows that the background is done, so it does not erase it
        // again.
        return 1;
    }
    case WM_SYSCOMMAND:
        if (WMSysCommand(wp)) return 0;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Bit 30 of lParam says that the key was already down: 0x40000001 is a repeat, 0x00000001
        // a first press.
        KeyRepeat = (lp & 0x40000000) != 0;
        FormKeyDown(static_cast<zel_uint32>(wp) & 0xFFFF, MOXKeyDataToShiftState(lp));
        // A plain key ends here, while one pressed with Alt goes on to the base class, so that the
        // system's Alt combinations keep working.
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
        // The position is in screen coordinates and signed, as a monitor left of the primary one
        // has negative values: 0xFFF6 means -10.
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
        // A thread's message queue has one caret, so it is made when the focus arrives and
        // destroyed when it leaves.
        if (DrawBox) CreateCaret(ScrollBox->GetHandle(), nullptr, 1, 1);
        if (Window) Window->PostActivateEvent(true);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        ReleaseImeState();
        if (Window) Window->PostActivateEvent(false);
        return 0;
    case WM_ACTIVATE:
        // The high word tells whether the window is minimised, so just the low word is compared.
        if (LOWORD(wp) == WA_INACTIVE && Window) Window->PostReleaseCaptureEvent();
        break;
    case WM_ENABLE:
        if (Window) Window->PostReleaseCaptureEvent();
        return 0;
    case WM_MOUSEACTIVATE:
        if (Focusable) break;
        // Neither answer activates the window, but a click in the client area is still delivered,
        // while one on the frame is discarded.
        return LOWORD(lp) == HTCLIENT ? MA_NOACTIVATE : MA_NOACTIVATEANDEAT;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        if (!IsPopupWindow()) MOXPostPopupHideToAll();
        break;
    case WM_ENTERMENULOOP: InMenuLoop = true; return 0;
    case WM_EXITMENULOOP:
        InMenuLoop = false;
        // The whole draw box is asked to be drawn again, in its own coordinates from 0, 0, once
        // the menu has closed.
        if (Window && DrawBox)
            Window->RequestInvalidation({0, 0, DrawBox->GetWidth(), DrawBox->GetHeight()});
        return 0;
    case WM_MOUSEMOVE: RestoreMouseCursor(); break;
    case MOXWindowFormShowMessage: Show(); return 0;
    case MOXWindowFormTopMessage:
        if (GetVisible()) {
            if (wp) BringWindowToTop(GetHandle());
            // The zero position and size are ignored because of the flags; the call changes the
            // z-order and does not activate the window.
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

} // namespace MOX
