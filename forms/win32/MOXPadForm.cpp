#include "forms/win32/MOXPadForm.h"

#include "core/base/ScriptMgnIntf.h"
#include "core/base/ScriptsIntf.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"

#include <algorithm>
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

tZELString WindowText(HWND wnd)
{
    const int length = GetWindowTextLengthW(wnd);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(wnd, text.data(), length + 1);
    return MOXFromWide(text.data());
}

} // namespace

TMOXPadForm::TMOXPadForm(bool mainEditor)
    : TMOXForm(u"Pad", WS_OVERLAPPEDWINDOW, 0, 560, 400), MainEditor(mainEditor)
{
    Editor = AddControl(L"EDIT", tZELString(),
                        WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                                ES_NOHIDESEL | ES_WANTRETURN,
                        kEditor, 0, 0, 0, 0);
    ExecButton = AddControl(L"BUTTON", u"実行", BS_PUSHBUTTON, kExec, 0, 0, 0, 0);
    CaretPanel = AddControl(L"STATIC", u"1:1", SS_LEFT | SS_SUNKEN, 0, 0, 0, 0, 0);
    StatusPanel = AddControl(L"STATIC", tZELString(), SS_LEFT | SS_SUNKEN, 0, 0, 0, 0, 0);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpyW(lf.lfFaceName, L"MS Gothic");
    EditorFont = CreateFontIndirectW(&lf);
    SendMessageW(Editor, WM_SETFONT, reinterpret_cast<WPARAM>(EditorFont), TRUE);
    // No length limit beyond the system's own.
    SendMessageW(Editor, EM_SETLIMITTEXT, 0, 0);
    Background = CreateSolidBrush(kEditColor);
    RECT client;
    GetClientRect(GetHandle(), &client);
    OnResize(client.right, client.bottom);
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
        SetTextColor(dc, kFontColor);
        SetBkColor(dc, kEditColor);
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
