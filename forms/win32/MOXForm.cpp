/*
 * Wraps a top-level Win32 window as a form object: creation, styles, sizing, closing and modal
 * display. The window carries a pointer to its object in GWLP_USERDATA; the static WindowProc uses
 * it to turn messages into calls of virtual methods and passes the rest to WndProc. Closing takes
 * two paths: a plain form asks FormCloseQuery and FormClose in Close, while a modal one only sets
 * ModalResult and lets RunModalLoop ask through CloseModal. The form is entered in the
 * application's list on construction and removed on destruction.
 */
#include "forms/win32/MOXForm.h"

#include "core/base/MOXLog.h"
#include "core/base/win32/MOXModal.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXControls.h"

#include <utility>
#include <vector>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr wchar_t kWindowClass[] = L"TMOXForm";

void RegisterFormClass(HINSTANCE instance)
{
    static bool registered = false;
    if (registered) return;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    // Windows start with the default procedure. The constructor installs WindowProc afterwards, so
    // messages sent during creation do not reach the form.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush is given as its index plus 1.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    // Stays false if registration fails, so the next form tries again.
    registered = RegisterClassW(&wc) != 0;
}

// Disables a visible window of the thread and remembers it (lParam).
BOOL CALLBACK DisableWindow(HWND wnd, LPARAM data)
{
    // A window that is already disabled is not remembered. With two dialogs nested, the inner one
    // therefore leaves the windows that the outer one disabled as they are when it ends.
    if (IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(wnd);
        EnableWindow(wnd, FALSE);
    }
    return TRUE;
}

} // namespace

TMOXForm::TMOXForm(const tZELString& caption, DWORD style, DWORD exStyle, int clientWidth,
                   int clientHeight)
{
    TMOXApplication& app = MOXGetApplication();
    RegisterFormClass(app.GetInstance());
    RECT rect{0, 0, clientWidth, clientHeight};
    // Turns the client size into a window size. With a 3 pixel frame and a 23 pixel caption, a 323
    // by 343 client area becomes {-3, -26, 326, 346}, so the window is 329 by 372.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    Handle = CreateWindowExW(exStyle, kWindowClass, MOXWide(caption), style, CW_USEDEFAULT,
                             CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top,
                             app.GetHandle(), nullptr, app.GetInstance(), nullptr);
    if (Handle) {
        // The pointer goes in before the procedure that reads it.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
    }
    app.AddForm(this);
}

TMOXForm::~TMOXForm()
{
    if (Handle) {
        // The derived parts are already destroyed here. With the pointer cleared, WindowProc sends
        // the messages of DestroyWindow to the default procedure and not into this object.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    // A form may outlive the application, and then there is no list to leave.
    if (MOXApplicationExists()) MOXGetApplication().RemoveForm(this);
}

tZELString TMOXForm::GetCaption() const
{
    const int length = GetWindowTextLengthW(Handle);
    // One more than the length for the terminating null; an empty caption still gets a buffer of
    // one.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(Handle, text.data(), length + 1);
    return MOXFromWide(text.data());
}

void TMOXForm::SetCaption(const tZELString& caption)
{
    SetWindowTextW(Handle, MOXWide(caption));
}

void TMOXForm::Show()
{
    ShowWindow(Handle, SW_SHOW);
    UpdateWindow(Handle);
}

void TMOXForm::Hide()
{
    ShowWindow(Handle, SW_HIDE);
}

void TMOXForm::CenterOnScreen()
{
    RECT rect;
    GetWindowRect(Handle, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // On a 1920 pixel wide primary screen a 329 pixel window goes to (1920 - 329) / 2 = 795.
    SetWindowPos(Handle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TMOXForm::GetVisible() const
{
    return Handle && IsWindowVisible(Handle);
}

void TMOXForm::SetVisible(bool visible)
{
    if (visible)
        Show();
    else
        Hide();
}

void TMOXForm::Close()
{
    // A modal form ends its loop first; the loop then asks and closes it.
    if (InModalLoop) {
        ModalResult = IDCANCEL;
        return;
    }
    if (!FormCloseQuery()) return;
    TMOXApplication& app = MOXGetApplication();
    const bool isMain = app.GetMainForm() == this;
    // The defaults if FormClose does not change them: the main form ends the application, another
    // form is just hidden.
    tMOXCloseAction action = isMain ? tMOXCloseAction::Free : tMOXCloseAction::Hide;
    FormClose(action);
    if (action == tMOXCloseAction::None) return;
    // Hidden for both Hide and Free, so a released form is off the screen whenever it is actually
    // destroyed.
    Hide();
    if (action != tMOXCloseAction::Free) return;
    // The main form goes with the application at the end of the run.
    if (isMain)
        app.Terminate();
    else
        app.ReleaseForm(this);
}

int TMOXForm::ShowModal()
{
    return MOXRunModal(GetCaption(), DescribeForTest(), IDOK, IDCANCEL, [this] {
        // A result left from an earlier showing would end the new loop after its first message.
        ModalResult = 0;
        return RunModalLoop(true);
    });
}

// Asks whether the result just set may end the loop. A refused query or the action None puts
// ModalResult back to 0, and RunModalLoop goes on.
void TMOXForm::CloseModal()
{
    tMOXCloseAction action = tMOXCloseAction::None;
    try {
        if (FormCloseQuery()) {
            action = tMOXCloseAction::Hide;
            FormClose(action);
        }
    } catch (...) {
        ModalResult = 0;
        throw;
    }
    if (action == tMOXCloseAction::None) ModalResult = 0;
    // RunModalLoop still reads ModalResult and hides the window after this returns, so the form
    // has to outlive the ReleaseForm call.
    if (action == tMOXCloseAction::Free) MOXGetApplication().ReleaseForm(this);
}

int TMOXForm::RunModalLoop(bool dialogKeys)
{
    TMOXApplication& app = MOXGetApplication();
    // Every other window of the thread waits while this one is up.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&disabled));
    // If the form was already visible, the enumeration has disabled it as well. It is enabled
    // again and dropped from the list.
    std::erase_if(disabled, [this](HWND wnd) {
        if (wnd != Handle) return false;
        EnableWindow(wnd, TRUE);
        return true;
    });
    // Without dialogKeys the dialog window is set to null, so an outer dialog does not take this
    // form's keys. The previous values are kept because modal loops can nest.
    const HWND outerDialog = app.SetDialogWindow(dialogKeys ? Handle : nullptr);
    const bool outerLoop = std::exchange(InModalLoop, true);
    const auto restore = [&] {
        InModalLoop = outerLoop;
        (void)app.SetDialogWindow(outerDialog);
        // The others are enabled before this form is hidden. Otherwise the system would find no
        // window of the thread to activate and could bring another program to the front. Windows
        // destroyed in the meantime are skipped.
        for (HWND wnd : disabled)
            if (IsWindow(wnd)) EnableWindow(wnd, TRUE);
        Hide();
    };
    try {
        Show();
        SetForegroundWindow(Handle);
        do {
            // The result is looked at after each message. When the application is terminating the
            // loop ends with IDCANCEL and asks no close query.
            app.HandleMessage();
            if (app.IsTerminated())
                // The application is ending: its own loop leaves next.
                ModalResult = IDCANCEL;
            else if (ModalResult != 0)
                CloseModal();
        } while (ModalResult == 0);
    } catch (...) {
        // An exception must not leave the other windows disabled.
        restore();
        throw;
    }
    restore();
    return ModalResult;
}

void TMOXForm::SetClientSize(int width, int height)
{
    RECT rect{0, 0, width, height};
    // Works from the window's present styles, so the frame is right even after ApplyStyles has
    // changed them.
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_EXSTYLE)));
    SetWindowPos(Handle, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMOXForm::SetClientWidth(int width)
{
    SetClientSize(width, GetClientHeight());
}

void TMOXForm::SetClientHeight(int height)
{
    SetClientSize(GetClientWidth(), height);
}

int TMOXForm::GetClientWidth() const
{
    RECT rect{};
    GetClientRect(Handle, &rect);
    // A client rectangle starts at 0, 0, so its right edge is the width.
    return rect.right;
}

int TMOXForm::GetClientHeight() const
{
    RECT rect{};
    GetClientRect(Handle, &rect);
    return rect.bottom;
}

RECT TMOXForm::GetBoundsRect() const
{
    RECT rect{};
    GetWindowRect(Handle, &rect);
    return rect;
}

void TMOXForm::SetBounds(int left, int top, int width, int height)
{
    SetWindowPos(Handle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMOXForm::SetConstraints(const TMOXSizeConstraints& constraints)
{
    Constraints = constraints;
    const RECT rect = GetBoundsRect();
    // WM_GETMINMAXINFO holds the size to the limits.
    SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void TMOXForm::SetBorderStyle(int style)
{
    // Values outside 0 to 5 are ignored and the old style stays.
    if (style < 0 || style > 5) return;
    BorderStyle = style;
    ApplyStyles();
}

void TMOXForm::SetMaximizeBox(bool shown)
{
    MaximizeBox = shown;
    ApplyStyles();
}

void TMOXForm::ApplyStyles()
{
    // Only the bits in these two masks are replaced. Others, such as WS_VISIBLE, pass through from
    // the window's current style.
    constexpr DWORD kStyles = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                              WS_MAXIMIZEBOX | WS_BORDER | WS_DLGFRAME;
    constexpr DWORD kExStyles = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    DWORD style = 0, exStyle = 0;
    switch (BorderStyle) {
    case 0: style = WS_POPUP; break;
    case 1: style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; break;
    case 2: style = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX; break;
    case 3:
        style = WS_CAPTION | WS_SYSMENU;
        exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    case 4:
        style = WS_CAPTION | WS_SYSMENU;
        exStyle = WS_EX_TOOLWINDOW;
        break;
    default:
        style = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU;
        exStyle = WS_EX_TOOLWINDOW;
        break;
    }
    // Only border styles 1 and 2 can get the maximise box: 0 has no system menu, and 3, 4 and 5
    // are ruled out by number.
    if (MaximizeBox && (style & WS_SYSMENU) && BorderStyle != 3 && BorderStyle < 4)
        style |= WS_MAXIMIZEBOX;
    const RECT rect = GetBoundsRect();
    SetWindowLongPtrW(Handle, GWL_STYLE,
                      (GetWindowLongPtrW(Handle, GWL_STYLE) & ~LONG_PTR(kStyles)) | style);
    SetWindowLongPtrW(Handle, GWL_EXSTYLE,
                      (GetWindowLongPtrW(Handle, GWL_EXSTYLE) & ~LONG_PTR(kExStyles)) | exStyle);
    // The outer bounds stay the same, so the client area changes with the frame. SWP_FRAMECHANGED
    // is needed because the system keeps the old frame until told.
    SetWindowPos(Handle, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TMOXForm::SetStayOnTop(bool stayOnTop)
{
    StayOnTop = stayOnTop;
    // Topmost is changed through SetWindowPos, as writing the extended style would not move the
    // window in the z-order.
    SetWindowPos(Handle, stayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int TMOXForm::GetCaptionClientWidth() const
{
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_EXSTYLE));
    const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // The system needs cbSize to be set first. If the metrics cannot be read the width is 0.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
    // Measured in the caption's own font, which is smaller in a tool window.
    HFONT font = CreateFontIndirectW(tool ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont);
    HDC dc = GetDC(Handle);
    HGDIOBJ old = SelectObject(dc, font);
    const tZELString caption = GetCaption();
    SIZE text{};
    GetTextExtentPoint32W(dc, MOXWide(caption), static_cast<int>(caption.length()), &text);
    SelectObject(dc, old);
    ReleaseDC(Handle, dc);
    DeleteObject(font);
    // The close button, and room for the minimise and maximise buttons when
    // the style asks for either (some systems keep that room even in a tool
    // window, which draws neither); a normal window shows its icon too. The
    // edges pad the text on both sides.
    const LONG_PTR style = GetWindowLongPtrW(Handle, GWL_STYLE);
    const int button = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
    const int buttons = (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ? 3 : 1;
    const int icon = tool ? 0 : GetSystemMetrics(SM_CXSMICON);
    // With text 100, buttons 36, icon 16 and edge 2, a normal window with a minimise box needs 100
    // + 3 * 36 + 16 + 8 + 8 = 240. A tool window with 22 pixel buttons and neither box needs 100 +
    // 22 + 0 + 8 + 8 = 138.
    return text.cx + buttons * button + icon + 4 * GetSystemMetrics(SM_CXEDGE) + 8;
}

bool TMOXForm::IsShortCut(tMOXShortCut shortCut)
{
    return PopupMenu && PopupMenu->IsShortCut(shortCut);
}

// Leaves the action alone, so the default chosen by Close or CloseModal stands.
void TMOXForm::FormClose(tMOXCloseAction&) {}

void TMOXForm::OnCommand(int, int, HWND) {}

void TMOXForm::OnResize(int, int) {}

LRESULT TMOXForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(Handle, msg, wp, lp);
}

HWND TMOXForm::AddControl(const wchar_t* className, const tZELString& text, DWORD style, int id,
                          int x, int y, int width, int height)
{
    HWND control =
            CreateWindowExW(0, className, MOXWide(text), WS_CHILD | WS_VISIBLE | style, x, y, width,
                            height, Handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            MOXGetApplication().GetInstance(), nullptr);
    // A new control draws in the system font until it is told otherwise.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetUIFont()), TRUE);
    return control;
}

HFONT TMOXForm::GetUIFont()
{
    // Asked for by its Japanese character set, so that a system without
    // the face still picks a font that has the captions' characters.
    static HFONT font = [] {
        LOGFONTW lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        lstrcpyW(lf.lfFaceName, L"MS UI Gothic");
        return CreateFontIndirectW(&lf);
    }();
    return font;
}

LRESULT CALLBACK TMOXForm::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* form = reinterpret_cast<TMOXForm*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // No form yet, or one being destroyed.
    if (!form) return DefWindowProcW(wnd, msg, wp, lp);
    switch (msg) {
    // WM_CLOSE and WM_COMMAND end here and never reach the virtual WndProc; a derived form handles
    // them through the close methods and OnCommand. Nothing touches the form after Close, which
    // may have released it.
    case WM_CLOSE: form->Close(); return 0;
    case WM_COMMAND: form->OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)); return 0;
    case WM_SIZE: form->OnResize(LOWORD(lp), HIWORD(lp)); break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        const TMOXSizeConstraints& c = form->Constraints;
        // A limit of 0 means none, and the system's own value stays.
        if (c.MinWidth > 0) info->ptMinTrackSize.x = c.MinWidth;
        if (c.MinHeight > 0) info->ptMinTrackSize.y = c.MinHeight;
        // ptMaxSize is limited too, so that maximising keeps to the same width as dragging.
        if (c.MaxWidth > 0) info->ptMaxTrackSize.x = info->ptMaxSize.x = c.MaxWidth;
        if (c.MaxHeight > 0) info->ptMaxTrackSize.y = info->ptMaxSize.y = c.MaxHeight;
        break;
    }
    case WM_CONTEXTMENU:
        if (form->PopupMenu) {
            // Screen positions are signed: on a monitor left of the primary one, 0xFF9C means -100
            // and would be 65436 without the cast.
            POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            // From the keyboard: at the form's top left corner.
            if (lp == -1) {
                at = {0, 0};
                ClientToScreen(wnd, &at);
            }
            form->PopupMenu->Popup(wnd, at.x, at.y);
            return 0;
        }
        break;
    default: break;
    }
    return form->WndProc(msg, wp, lp);
}

void MOXNoteFormForTest(const tZELString& caption, const tZELString& text)
{
    // Writes to the log only in a test run that has set a modal answer.
    if (MOXGetModalTestAnswer() == tMOXModalTestAnswer::None) return;
    MOXAddLog(u"(form) " + caption + u" : " + text);
}

} // namespace MOX
