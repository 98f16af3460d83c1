#include "forms/win32/MOXPadForm.h"

#include "core/base/ScriptMgnIntf.h"
#include "core/base/ScriptsIntf.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace MOX {

using ZEL::tZELString;

namespace {

enum : int
{
    kEditor = 100,
    kExec,
};

constexpr int kBarHeight = 24;
constexpr int kExecWidth = 56;
constexpr int kCaretPanelWidth = 96;
// Navy background, white text, as the pad has always looked.
constexpr COLORREF kEditColor = RGB(0, 0, 128);
constexpr COLORREF kFontColor = RGB(255, 255, 255);

// The font-style flags of scripts.
enum : zel_int
{
    kItalic = 1,
    kBold = 2,
    kUnderline = 4,
    kStrikeOut = 8,
};

void SetStyleFlag(LOGFONTW& font, zel_int flag, bool on)
{
    switch (flag) {
    case kItalic: font.lfItalic = on; break;
    case kUnderline: font.lfUnderline = on; break;
    case kStrikeOut: font.lfStrikeOut = on; break;
    default: font.lfWeight = on ? FW_BOLD : FW_NORMAL; break;
    }
}

// 0xRRGGBB to a system colour value (0x00BBGGRR) and back; the top byte
// goes.
zel_uint32 SwapRedBlue(zel_uint32 color)
{
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The window styles of the border styles, in their order.
struct tBorder
{
    DWORD Style;
    DWORD ExStyle;
};
const tBorder kBorders[] = {
        {WS_POPUP, 0},
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
        {WS_OVERLAPPEDWINDOW, 0},
        {WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
        {WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW},
        {WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW},
};

tZELString WindowText(HWND wnd)
{
    const int length = GetWindowTextLengthW(wnd);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(wnd, text.data(), length + 1);
    return MOXFromWide(text.data());
}

} // namespace

TMOXPadForm::TMOXPadForm(bool mainEditor)
    : TMOXForm(u"Pad", WS_OVERLAPPEDWINDOW, 0, 560, 400), MainEditor(mainEditor),
      EditColor(kEditColor), FontColor(kFontColor)
{
    CreateEditor();
    ExecButton = AddControl(L"BUTTON", u"実行", BS_PUSHBUTTON, kExec, 0, 0, 0, 0);
    CaretPanel = AddControl(L"STATIC", u"1:1", SS_LEFT | SS_SUNKEN, 0, 0, 0, 0, 0);
    StatusPanel = AddControl(L"STATIC", tZELString(), SS_LEFT | SS_SUNKEN, 0, 0, 0, 0, 0);
    Font.lfHeight = -12;
    Font.lfWeight = FW_NORMAL;
    Font.lfCharSet = SHIFTJIS_CHARSET;
    Font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpyW(Font.lfFaceName, L"MS Gothic");
    ApplyFont();
    Background = CreateSolidBrush(EditColor);
    Relayout();
}

TMOXPadForm::~TMOXPadForm()
{
    if (EditorFont) DeleteObject(EditorFont);
    if (Background) DeleteObject(Background);
}

tZELString TMOXPadForm::GetText() const
{
    return WindowText(Editor);
}

void TMOXPadForm::SetText(const tZELString& text)
{
    std::u16string out;
    const zel_char* p = text.c_str();
    for (zel_int i = 0; i < text.GetLen(); ++i) {
        if (p[i] == u'\n' && (i == 0 || p[i - 1] != u'\r')) out += u'\r';
        out += p[i];
    }
    SetWindowTextW(Editor, reinterpret_cast<const wchar_t*>(out.c_str()));
    UpdateCaretPanel();
}

void TMOXPadForm::GoToLine(zel_int line)
{
    const LRESULT count = SendMessageW(Editor, EM_GETLINECOUNT, 0, 0);
    const WPARAM index = static_cast<WPARAM>(
            std::max<zel_int>(0, std::min<zel_int>(line - 1, static_cast<zel_int>(count) - 1)));
    const LRESULT start = SendMessageW(Editor, EM_LINEINDEX, index, 0);
    const LRESULT length = SendMessageW(Editor, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    SendMessageW(Editor, EM_SETSEL, static_cast<WPARAM>(start),
                 static_cast<LPARAM>(start + length));
    SendMessageW(Editor, EM_SCROLLCARET, 0, 0);
    UpdateCaretPanel();
}

bool TMOXPadForm::GetReadOnly() const
{
    return (GetWindowLongPtrW(Editor, GWL_STYLE) & ES_READONLY) != 0;
}

void TMOXPadForm::SetReadOnly(bool readOnly)
{
    SendMessageW(Editor, EM_SETREADONLY, readOnly, 0);
}

tZELString TMOXPadForm::GetStatusText() const
{
    return WindowText(StatusPanel);
}

void TMOXPadForm::SetStatusText(const tZELString& text)
{
    SetWindowTextW(StatusPanel, MOXWide(text));
}

void TMOXPadForm::SetExecButtonEnabled(bool enabled)
{
    EnableWindow(ExecButton, enabled);
}

bool TMOXPadForm::GetExecButtonEnabled() const
{
    return IsWindowEnabled(ExecButton) != FALSE;
}

zel_uint32 TMOXPadForm::GetEditColor() const
{
    return SwapRedBlue(EditColor);
}

void TMOXPadForm::SetEditColor(zel_uint32 color)
{
    EditColor = SwapRedBlue(color);
    if (Background) DeleteObject(Background);
    Background = CreateSolidBrush(EditColor);
    InvalidateRect(Editor, nullptr, TRUE);
}

zel_uint32 TMOXPadForm::GetFontColor() const
{
    return SwapRedBlue(FontColor);
}

void TMOXPadForm::SetFontColor(zel_uint32 color)
{
    FontColor = SwapRedBlue(color);
    InvalidateRect(Editor, nullptr, TRUE);
}

zel_int TMOXPadForm::GetFontHeight() const
{
    return std::abs(static_cast<zel_int>(Font.lfHeight));
}

void TMOXPadForm::SetFontHeight(zel_int height)
{
    Font.lfHeight = -std::abs(static_cast<LONG>(height));
    ApplyFont();
}

zel_int TMOXPadForm::GetFontSize() const
{
    return std::abs(MulDiv(Font.lfHeight, 72, ScreenDpi()));
}

void TMOXPadForm::SetFontSize(zel_int size)
{
    Font.lfHeight = -MulDiv(std::abs(static_cast<int>(size)), ScreenDpi(), 72);
    ApplyFont();
}

tZELString TMOXPadForm::GetFontFace() const
{
    return MOXFromWide(Font.lfFaceName);
}

void TMOXPadForm::SetFontFace(const tZELString& face)
{
    lstrcpynW(Font.lfFaceName, MOXWide(face), LF_FACESIZE);
    ApplyFont();
}

bool TMOXPadForm::GetFontStyle(zel_int flag) const
{
    switch (flag) {
    case kItalic: return Font.lfItalic != 0;
    case kUnderline: return Font.lfUnderline != 0;
    case kStrikeOut: return Font.lfStrikeOut != 0;
    default: return Font.lfWeight >= FW_BOLD;
    }
}

void TMOXPadForm::AddFontStyle(zel_int flag)
{
    SetStyleFlag(Font, flag, true);
    ApplyFont();
}

void TMOXPadForm::RemoveFontStyle(zel_int flag)
{
    SetStyleFlag(Font, flag, false);
    ApplyFont();
}

void TMOXPadForm::SetWordWrap(bool wrap)
{
    if (wrap == WordWrap) return;
    WordWrap = wrap;
    CreateEditor();
}

void TMOXPadForm::SetScrollBarsVisible(zel_int bars)
{
    bars &= 3;
    if (bars == ScrollBars) return;
    ScrollBars = bars;
    CreateEditor();
}

void TMOXPadForm::SetStatusBarVisible(bool visible)
{
    StatusBarVisible = visible;
    ShowWindow(CaretPanel, visible ? SW_SHOW : SW_HIDE);
    ShowWindow(StatusPanel, visible ? SW_SHOW : SW_HIDE);
    Relayout();
}

void TMOXPadForm::SetBorderStyle(zel_int style)
{
    if (style < 0 || style > 5) return;
    BorderStyle = style;
    const tBorder& border = kBorders[style];
    const LONG_PTR visible = GetWindowLongPtrW(GetHandle(), GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrW(GetHandle(), GWL_STYLE, static_cast<LONG_PTR>(border.Style) | visible);
    SetWindowLongPtrW(GetHandle(), GWL_EXSTYLE, static_cast<LONG_PTR>(border.ExStyle));
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Relayout();
}

void TMOXPadForm::CreateEditor()
{
    tZELString text;
    bool readOnly = false;
    if (Editor) {
        text = GetText();
        readOnly = GetReadOnly();
        DestroyWindow(Editor);
    }
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN;
    if (!WordWrap) style |= ES_AUTOHSCROLL;
    if (ScrollBars & 1) style |= WS_HSCROLL;
    if (ScrollBars & 2) style |= WS_VSCROLL;
    Editor = AddControl(L"EDIT", tZELString(), style, kEditor, 0, 0, 0, 0);
    // No length limit beyond the system's own.
    SendMessageW(Editor, EM_SETLIMITTEXT, 0, 0);
    if (EditorFont) SendMessageW(Editor, WM_SETFONT, reinterpret_cast<WPARAM>(EditorFont), TRUE);
    SetWindowTextW(Editor, MOXWide(text));
    SetReadOnly(readOnly);
    Relayout();
}

void TMOXPadForm::ApplyFont()
{
    HFONT font = CreateFontIndirectW(&Font);
    SendMessageW(Editor, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (EditorFont) DeleteObject(EditorFont);
    EditorFont = font;
}

void TMOXPadForm::Relayout()
{
    RECT client;
    GetClientRect(GetHandle(), &client);
    OnResize(client.right, client.bottom);
}

tZELString TMOXPadForm::DescribeSelection() const
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    const LRESULT line = SendMessageW(Editor, EM_LINEFROMCHAR, start, 0);
    const tZELString text = GetText();
    const zel_int from = std::min<zel_int>(static_cast<zel_int>(start), text.GetLen());
    const zel_int to = std::min<zel_int>(static_cast<zel_int>(end), text.GetLen());
    return u"line " + tZELString(static_cast<zel_int>(line) + 1) + u" : " +
           tZELString(text.c_str() + from, to - from);
}

void TMOXPadForm::FormClose(tMOXCloseAction& action)
{
    action = FreeOnClose ? tMOXCloseAction::Free : tMOXCloseAction::Hide;
    if (MainEditor && MOXMainForm) MOXMainForm->NotifyScriptEditorHidden();
}

void TMOXPadForm::OnCommand(int id, int code, HWND)
{
    if (id == kExec && code == BN_CLICKED) Execute();
    if (id == kEditor && code == EN_CHANGE) UpdateCaretPanel();
}

void TMOXPadForm::OnResize(int width, int height)
{
    if (!ExecButton) return; // still being made
    const int bar = height - kBarHeight;
    MoveWindow(Editor, 0, 0, width, std::max(0, bar), TRUE);
    MoveWindow(ExecButton, 0, bar, kExecWidth, kBarHeight, TRUE);
    MoveWindow(CaretPanel, kExecWidth, bar, kCaretPanelWidth, kBarHeight, TRUE);
    MoveWindow(StatusPanel, kExecWidth + kCaretPanelWidth, bar,
               std::max(0, width - kExecWidth - kCaretPanelWidth), kBarHeight, TRUE);
}

LRESULT TMOXPadForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // A read-only editor asks for the colours of a static control.
    if ((msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) &&
        reinterpret_cast<HWND>(lp) == Editor) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, FontColor);
        SetBkColor(dc, EditColor);
        return reinterpret_cast<LRESULT>(Background);
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

void TMOXPadForm::Execute()
{
    // Errors of the pad are always shown, never offered to the script's
    // exception handler.
    try {
        MOXExecuteScript(GetText(), GetCaption(), 0);
    } catch (const ZEL::eZELScriptError& e) {
        MOXShowScriptErrorWithSource(e);
    } catch (const ZEL::eZEL& e) {
        MOXShowExceptionMessage(e);
    }
}

void TMOXPadForm::UpdateCaretPanel()
{
    DWORD start = 0;
    SendMessageW(Editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    const LRESULT line = SendMessageW(Editor, EM_LINEFROMCHAR, start, 0);
    const LRESULT lineStart = SendMessageW(Editor, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    const tZELString text = tZELString(static_cast<zel_int>(line) + 1) + u":" +
                            tZELString(static_cast<zel_int>(start - lineStart) + 1);
    SetWindowTextW(CaretPanel, MOXWide(text));
}

} // namespace MOX
