/*
 * Holds an editor over a button and two status panels, runs the text as a script, and for the main
 * editor loads text and window place from the profile when made and saves them on close and
 * destruction. The editor is a rich edit if the system has one, else a plain edit; text, colours
 * and notifications differ between the two. Font and colours live in the form: setters change the
 * field, then push it through ApplyFont or ApplyColors. Wrapping and scroll bars are creation
 * styles, so CreateEditor replaces the window and restores the kept state. EditorProc, OnCommand
 * and WndProc keep the caret panel current.
 */
#include "forms/win32/MOXPadForm.h"

#include "core/base/MOXClipboard.h"
#include "core/base/MOXErrorGuard.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/ScriptsIntf.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXDeveloperForms.h"
#include "forms/win32/MOXMainForm.h"

#include <commdlg.h>
#include <richedit.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace MOX {

using ZEL::tZELString;

namespace {

// Control ids by which OnCommand tells the editor's notifications from the button's. The panels
// are made with id 0, as nothing they send is handled there.
enum : int
{
    kEditor = 100,
    kExec,
};

// Sizes in pixels. The button and the caret panel have fixed widths; the status panel takes the
// rest of the row.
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

// Changes the font description alone, so callers must run ApplyFont afterwards. The flag is
// compared as one value, not tested bit by bit: 3 does not mean italic and bold but falls to the
// default branch.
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
    // The exchange is its own inverse, so getters and setters share it: 0xFF8000 becomes 0x0080FF
    // and comes back as 0xFF8000.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// Vertical dots per inch for the point size conversions. The fallback of 96 covers a missing
// device context and a useless answer alike, so GetFontSize never divides by zero.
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
// Indexed directly by the border style number, which makes the order part of the interface. A new
// row also needs the upper bound in SetBorderStyle raised.
const tBorder kBorders[] = {
        {WS_POPUP, 0},
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
        {WS_OVERLAPPEDWINDOW, 0},
        {WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
        {WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW},
        {WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW},
};

// The constructor reads this section and SaveProfile writes it, so both must use the same name.
constexpr char kSection[] = "script editor";

// The context menu in its order; the handlers are wired in CreateMenu.
const tMOXMenuItemSpec kMenuItems[] = {
        {u"CutMenuItem", u"切り取り(&T)", u"切り取り", MOXShortCutCtrl | 'X', true, tMOXIcon::Cut},
        {u"CopyMenuItem", u"コピー(&C)", u"コピー", MOXShortCutCtrl | 'C', true, tMOXIcon::Copy},
        {u"PasteMenuItem", u"貼り付け(&P)", u"貼り付け", MOXShortCutCtrl | 'V', true,
         tMOXIcon::Paste},
        {u"UndoMenuItem", u"元に戻す(&U)", u"", MOXShortCutCtrl | 'Z', true, tMOXIcon::Undo},
        {u"N2", u"-", u"", 0, true},
        {u"ExecuteMenuItem", u"実行(&G)", u"スクリプトの実行", MOXShortCutCtrl | VK_RETURN, true,
         tMOXIcon::Execute},
        {u"N3", u"-", u"", 0, true},
        {u"SaveMenuItem", u"保存(&S) ...", u"", MOXShortCutCtrl | 'S', true, tMOXIcon::Save},
        {u"N1", u"-", u"", 0, true},
        {u"ShowControllerMenuItem", u"コントローラ(&Z)", u"コントローラを表示", 8304, true,
         tMOXIcon::Controller},
        {u"ShowScriptEditorMenuItem", u"スクリプトエディタ(&E)", u"", 8305, false},
        {u"ShowWatchMenuItem", u"監視式(&W)", u"監視式を表示", 8306, true, tMOXIcon::Watch},
        {u"ShowConsoleMenuItem", u"コンソール(&D)", u"コンソールを表示", 8307, true,
         tMOXIcon::Console},
        {u"N4", u"-", u"", 0, true},
        {u"ShowOnTopMenuItem", u"常に手前に表示(&F)", u"", 0, true, tMOXIcon::OnTop},
        {u"ShowAboutMenuItem", u"about ...", u"", 16507, false},
        {u"CopyImportantLogMenuItem", u"copy important log", u"", 16506, false},
};

// The longest text the editor takes.
constexpr LPARAM kMaxTextLength = 10000000;

// The newest rich edit the system has, or null.
const wchar_t* RichEditClass()
{
    // Worked out on the first call and kept. Loading the library is what registers the window
    // class, so the module must stay loaded and is not freed.
    static const wchar_t* const name = []() -> const wchar_t* {
        if (LoadLibraryW(L"msftedit.dll")) return L"RICHEDIT50W";
        if (LoadLibraryW(L"riched20.dll")) return L"RichEdit20W";
        return nullptr;
    }();
    return name;
}

// The reported length leaves out the terminator, while GetWindowTextW wants the buffer size with
// it, hence the one extra element in both places.
tZELString WindowText(HWND wnd)
{
    const int length = GetWindowTextLengthW(wnd);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(wnd, text.data(), length + 1);
    return MOXFromWide(text.data());
}

} // namespace

// The order counts: the editor must exist before ApplyFont and UpdateCaretStatus send it messages,
// and Font must be filled in before ApplyFont makes a handle from it. The profile comes last, when
// there is an editor to take the text.
TMOXPadForm::TMOXPadForm(bool mainEditor)
    : TMOXForm(u"Pad", WS_OVERLAPPEDWINDOW, 0, 560, 400), MainEditor(mainEditor),
      EditColor(kEditColor), FontColor(kFontColor)
{
    CreateEditor();
    ExecButton = AddControl(L"BUTTON", u"実行", BS_PUSHBUTTON, kExec, 0, 0, 0, 0);
    CaretPanel = AddControl(L"STATIC", u"1:1", SS_LEFT | SS_SUNKEN, 0, 0, 0, 0, 0);
    StatusPanel = AddControl(L"STATIC", tZELString(), SS_LEFT | SS_SUNKEN, 0, 0, 0, 0, 0);
    // Negative means character height in pixels. At 96 dpi these 12 pixels read back from
    // GetFontSize as 12 * 72 / 96 = 9 points.
    Font.lfHeight = -12;
    Font.lfWeight = FW_NORMAL;
    Font.lfCharSet = SHIFTJIS_CHARSET;
    Font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpyW(Font.lfFaceName, L"ＭＳ 明朝");
    ApplyFont();
    Background = CreateSolidBrush(EditColor);
    CreateMenu();
    // The Relayout inside CreateEditor did nothing, as the button was not there yet. This call
    // gives the children, all made 0 by 0, their first sizes.
    Relayout();
    UpdateCaretStatus();
    if (MainEditor) {
        tMOXProfileHolder& profile = MOXGetProfileHolder();
        // The matching MOXEndProfileUpdate stands in the destructor, after the last SaveProfile.
        MOXBeginProfileUpdate();
        MOXReadFormPlace(*this, kSection, true);
        std::vector<tZELString> lines;
        profile.ReadStrings(kSection, "content", lines);
        if (!lines.empty()) {
            tZELString text;
            // CR LF goes between lines, not after the last: the stored lines a and b give a, CR
            // LF, b.
            for (size_t i = 0; i < lines.size(); ++i)
                text += (i ? u"\r\n" : u"") + lines[i];
            SetText(text);
        }
    }
}

// Saves even if FormClose already did, which covers a pad destroyed without being closed. The
// editor window must still exist here, because SaveProfile reads its text.
TMOXPadForm::~TMOXPadForm()
{
    if (MainEditor) {
        SaveProfile();
        MOXEndProfileUpdate();
    }
    // The form owns both GDI objects; destroying the window does not delete them.
    if (EditorFont) DeleteObject(EditorFont);
    if (Background) DeleteObject(Background);
}

// A rich edit holds its line ends as single characters. The length query and the read must both
// ask for CR LF, or the buffer would be too short by one character for each line end. 1200 is the
// code page of UTF-16.
tZELString TMOXPadForm::GetText() const
{
    if (!RichEditor) return WindowText(Editor);
    // Lines end in CR LF, as the plain edit control's do.
    GETTEXTLENGTHEX length{GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
    const LRESULT count =
            SendMessageW(Editor, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    // A negative count is taken as 0, and the extra element is room for the terminator.
    std::vector<wchar_t> text(static_cast<size_t>(std::max<LRESULT>(count, 0)) + 1);
    GETTEXTEX get{};
    // This size is in bytes and includes the terminator: 5 characters make 6 elements, so 12
    // bytes.
    get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    get.flags = GT_USECRLF;
    get.codepage = 1200;
    SendMessageW(Editor, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                 reinterpret_cast<LPARAM>(text.data()));
    // Ends the string even if the message filled the buffer to its last element.
    text.back() = 0;
    return MOXFromWide(text.data());
}

// The test for a CR looks at the input, not at the output, so a, LF, LF, b becomes a, CR LF, CR
// LF, b, while pairs already complete pass unchanged.
void TMOXPadForm::SetText(const tZELString& text)
{
    std::u16string out;
    const zel_char* p = text.c_str();
    for (zel_int i = 0; i < text.GetLen(); ++i) {
        if (p[i] == u'\n' && (i == 0 || p[i - 1] != u'\r')) out += u'\r';
        out += p[i];
    }
    SetWindowTextW(Editor, reinterpret_cast<const wchar_t*>(out.c_str()));
    // New text moves the caret without a key or a click, so the panel is refreshed directly.
    UpdateCaretStatus();
}

void TMOXPadForm::GoToLine(zel_int line)
{
    DWORD caret = 0;
    SendMessageW(Editor, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
    const LRESULT caretLine = SendMessageW(Editor, EM_LINEFROMCHAR, caret, 0);
    SendMessageW(Editor, EM_LINESCROLL, 0, static_cast<LPARAM>(line - 1 - caretLine));
    const LRESULT count = SendMessageW(Editor, EM_GETLINECOUNT, 0, 0);
    const WPARAM index = static_cast<WPARAM>(
            std::max<zel_int>(0, std::min<zel_int>(line - 1, static_cast<zel_int>(count) - 1)));
    const LRESULT start = SendMessageW(Editor, EM_LINEINDEX, index, 0);
    SendMessageW(Editor, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(start));
    UpdateCaretStatus();
}

bool TMOXPadForm::GetReadOnly() const
{
    return ReadOnly;
}

// The form keeps the flag besides sending it, because CreateEditor must carry it over to a new
// window, and the menu and Paste ask for it.
void TMOXPadForm::SetReadOnly(bool readOnly)
{
    ReadOnly = readOnly;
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

// Acts on the button alone; the menu item and its shortcut are not touched.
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

// The brush must follow the colour, because WndProc hands it to the system for a plain edit; a
// rich edit gets the colour by message in ApplyColors. Without the delete each change would leak a
// brush.
void TMOXPadForm::SetEditColor(zel_uint32 color)
{
    EditColor = SwapRedBlue(color);
    if (Background) DeleteObject(Background);
    Background = CreateSolidBrush(EditColor);
    ApplyColors();
}

zel_uint32 TMOXPadForm::GetFontColor() const
{
    return SwapRedBlue(FontColor);
}

void TMOXPadForm::SetFontColor(zel_uint32 color)
{
    FontColor = SwapRedBlue(color);
    ApplyColors();
}

zel_int TMOXPadForm::GetFontHeight() const
{
    return std::abs(static_cast<zel_int>(Font.lfHeight));
}

// The sign given does not matter: 16 and -16 both store -16.
void TMOXPadForm::SetFontHeight(zel_int height)
{
    Font.lfHeight = -std::abs(static_cast<LONG>(height));
    ApplyFont();
}

zel_int TMOXPadForm::GetFontSize() const
{
    return std::abs(MulDiv(Font.lfHeight, 72, ScreenDpi()));
}

// MulDiv rounds to the nearest whole number. At 96 dpi, 10 points are 13.33 and store -13, which
// GetFontSize turns into 9.75 and reports as 10 again.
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
    // The face field holds 31 characters and the terminator; a longer name is cut to fit.
    lstrcpynW(Font.lfFaceName, MOXWide(face), LF_FACESIZE);
    ApplyFont();
}

bool TMOXPadForm::GetFontStyle(zel_int flag) const
{
    switch (flag) {
    case kItalic: return Font.lfItalic != 0;
    case kUnderline: return Font.lfUnderline != 0;
    case kStrikeOut: return Font.lfStrikeOut != 0;
    // Bold is a threshold on the weight, so weights above FW_BOLD count too, although SetStyleFlag
    // itself stores just FW_BOLD or FW_NORMAL.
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
    // An unchanged value must not reach CreateEditor, since the undo history, selection and scroll
    // position go with the old window.
    if (wrap == WordWrap) return;
    WordWrap = wrap;
    CreateEditor();
}

void TMOXPadForm::SetScrollBarsVisible(zel_int bars)
{
    // Just the two low bits count, so 7 acts as 3 and 4 as 0.
    bars &= 3;
    if (bars == ScrollBars) return;
    ScrollBars = bars;
    CreateEditor();
}

// The bar's row stays in place for the button, and OnResize positions the panels whether they show
// or not, so the editor keeps its height.
void TMOXPadForm::SetStatusBarVisible(bool visible)
{
    StatusBarVisible = visible;
    ShowWindow(CaretPanel, visible ? SW_SHOW : SW_HIDE);
    ShowWindow(StatusPanel, visible ? SW_SHOW : SW_HIDE);
    Relayout();
}

void TMOXPadForm::SetBorderStyle(zel_int style)
{
    // An unknown style leaves the form as it is and keeps the table index in range.
    if (style < 0 || style > 5) return;
    BorderStyle = style;
    const tBorder& border = kBorders[style];
    // The table's value replaces the whole style word. The visible bit is carried over, or the
    // style of a shown form would say it is hidden.
    const LONG_PTR visible = GetWindowLongPtrW(GetHandle(), GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrW(GetHandle(), GWL_STYLE, static_cast<LONG_PTR>(border.Style) | visible);
    SetWindowLongPtrW(GetHandle(), GWL_EXSTYLE, static_cast<LONG_PTR>(border.ExStyle));
    // Windows keeps the old frame until SWP_FRAMECHANGED makes it work out the new one. The client
    // area can change size with the frame, hence the Relayout after it.
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Relayout();
}

// The steps depend on their order: text and state are read before the old window goes, modes and
// limits are set while the new one is empty, and the text returns after font and colours. On the
// constructor's call Editor is null and nothing is carried over.
void TMOXPadForm::CreateEditor()
{
    tZELString text;
    bool readOnly = false;
    if (Editor) {
        // RichEditor still describes the old window here, and GetText chooses its route by it. The
        // flag changes only once the new window is made.
        text = GetText();
        readOnly = GetReadOnly();
        DestroyWindow(Editor);
    }
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN;
    // A plain edit without this style wraps its lines. A rich edit is also told through
    // EM_SETTARGETDEVICE below.
    if (!WordWrap) style |= ES_AUTOHSCROLL;
    if (ScrollBars & 1) style |= WS_HSCROLL;
    if (ScrollBars & 2) style |= WS_VSCROLL;
    const wchar_t* richClass = RichEditClass();
    // If the rich class exists but the window cannot be made, the plain edit steps in too, so
    // RichEditor tells what was really created.
    Editor = richClass ? AddControl(richClass, tZELString(), style, kEditor, 0, 0, 0, 0) : nullptr;
    RichEditor = Editor != nullptr;
    if (!RichEditor) Editor = AddControl(L"EDIT", tZELString(), style, kEditor, 0, 0, 0, 0);
    // The editor's keys reach the menu's shortcuts first; every key and
    // click may move the caret.
    SetWindowLongPtrW(Editor, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // EditorProc finds the pad through the user data, so that pointer is stored before the
    // procedure is exchanged. The former procedure is kept because EditorProc passes messages on
    // to it.
    EditorDefault = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(Editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
    if (RichEditor) {
        // Plain text with undo; the mode is set while the editor is empty.
        SendMessageW(Editor, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO, 0);
        // The rich edit's message takes the limit as its last argument, the plain edit's below as
        // its first.
        SendMessageW(Editor, EM_EXLIMITTEXT, 0, kMaxTextLength);
        // A rich edit sends these notifications only on request. EN_CHANGE then arrives in
        // OnCommand and EN_SELCHANGE as WM_NOTIFY in WndProc.
        SendMessageW(Editor, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
        // Lines wrap at the window's edge, or never.
        SendMessageW(Editor, EM_SETTARGETDEVICE, 0, WordWrap ? 0 : 1);
    } else {
        SendMessageW(Editor, EM_SETLIMITTEXT, kMaxTextLength, 0);
    }
    // There is no font yet on the constructor's first call; ApplyFont sends it later.
    if (EditorFont) SendMessageW(Editor, WM_SETFONT, reinterpret_cast<WPARAM>(EditorFont), TRUE);
    ApplyColors();
    // GetText delivered CR LF line ends, so the text goes back without the conversion in SetText.
    SetWindowTextW(Editor, MOXWide(text));
    // A new control starts out writable, so the kept state has to be sent again.
    SetReadOnly(readOnly);
    Relayout();
}

// The editor gets the new font before the old one is deleted, since a control must not be left
// holding a deleted handle.
void TMOXPadForm::ApplyFont()
{
    HFONT font = CreateFontIndirectW(&Font);
    SendMessageW(Editor, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (EditorFont) DeleteObject(EditorFont);
    EditorFont = font;
    ApplyColors();
}

// A rich edit stores its colours and has to be told them. A plain edit asks at each paint and is
// answered in WndProc, so for it the repaint at the end is enough.
void TMOXPadForm::ApplyColors()
{
    if (!Editor) return;
    if (RichEditor) {
        SendMessageW(Editor, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(EditColor));
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        // Only fields named in the mask are applied, so face and size stay as WM_SETFONT left
        // them.
        format.dwMask = CFM_COLOR;
        format.crTextColor = FontColor;
        // SCF_ALL recolours the text already there; SCF_DEFAULT below sets the format for text
        // still to come.
        SendMessageW(Editor, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
        SendMessageW(Editor, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    }
    InvalidateRect(Editor, nullptr, TRUE);
}

// Runs the resize code with the present client size, for changes that bring no resize of their
// own.
void TMOXPadForm::Relayout()
{
    RECT client;
    GetClientRect(GetHandle(), &client);
    OnResize(client.right, client.bottom);
}

tZELString TMOXPadForm::DescribeSelection() const
{
    DWORD start = 0;
    SendMessageW(Editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    const LRESULT line = SendMessageW(Editor, EM_LINEFROMCHAR, start, 0);
    const LRESULT lineStart = SendMessageW(Editor, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    // EM_LINELENGTH wants the index of a character in the line, not a line number, hence the step
    // through EM_LINEINDEX.
    const LRESULT length = SendMessageW(Editor, EM_LINELENGTH, static_cast<WPARAM>(lineStart), 0);
    // The line as the editor holds it, without its end.
    std::vector<wchar_t> buffer(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 4);
    *reinterpret_cast<WORD*>(buffer.data()) = static_cast<WORD>(
            std::min<size_t>(buffer.size() - 1, std::numeric_limits<WORD>::max()));
    // EM_GETLINE reads the capacity from the first WORD of the buffer and writes no terminator. An
    // empty line still gets 4 elements and a capacity of 3, so that WORD always has room.
    LRESULT copied = SendMessageW(Editor, EM_GETLINE, static_cast<WPARAM>(line),
                                  reinterpret_cast<LPARAM>(buffer.data()));
    // Keeps the index valid for the terminator written below, whatever the control returns.
    copied = std::clamp<LRESULT>(copied, 0, static_cast<LRESULT>(buffer.size()) - 1);
    while (copied > 0 && (buffer[copied - 1] == L'\r' || buffer[copied - 1] == L'\n'))
        --copied;
    buffer[static_cast<size_t>(copied)] = 0;
    return u"line " + tZELString(static_cast<zel_int>(line) + 1) + u" : " +
           MOXFromWide(buffer.data());
}

tZELString TMOXPadForm::GetCaretStatus() const
{
    return WindowText(CaretPanel);
}

void TMOXPadForm::CreateMenu()
{
    Menu = std::make_unique<TMOXPopupMenu>();
    Menu->Images = &MOXSmallIconImages();
    Menu->AddItems(kMenuItems);
    // Each name must stand in kMenuItems, as the item found is used at once. The handlers hold
    // this pad's pointer, which is sound because the pad owns the menu.
    const auto on = [this](const zel_char* name, std::function<void()> handler) {
        Menu->Find(name)->OnClick = std::move(handler);
    };
    on(u"CutMenuItem", [this] { SendMessageW(Editor, WM_CUT, 0, 0); });
    on(u"CopyMenuItem", [this] { SendMessageW(Editor, WM_COPY, 0, 0); });
    on(u"PasteMenuItem", [this] { Paste(); });
    on(u"UndoMenuItem", [this] { SendMessageW(Editor, EM_UNDO, 0, 0); });
    on(u"ExecuteMenuItem", [this] { Execute(); });
    on(u"SaveMenuItem", [this] { SaveMenuItemClick(); });
    Menu->OnPopup = [this] { MemoPopupMenuPopup(); };
    MOXBindControllerMenuItems(*this, *Menu);
    SetPopupMenu(Menu.get());
}

// Runs as the menu opens, so marks and enabled states come from the editor, the clipboard and the
// main form as they are at that moment.
void TMOXPadForm::MemoPopupMenuPopup()
{
    // Both ends are fetched through pointers, because the message's return value has just 16 bits
    // for each and fails on long texts.
    DWORD start = 0, end = 0;
    SendMessageW(Editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    const bool selected = end > start;
    Menu->Find(u"CutMenuItem")->Enabled = selected && !GetReadOnly();
    Menu->Find(u"CopyMenuItem")->Enabled = selected;
    Menu->Find(u"PasteMenuItem")->Enabled = !GetReadOnly() && MOXClipboardHasFormat(cbfText);
    Menu->Find(u"UndoMenuItem")->Enabled = SendMessageW(Editor, EM_CANUNDO, 0, 0) != 0;
    Menu->Find(u"ShowOnTopMenuItem")->Checked = MOXGetFormStayOnTop(*this);
    // Without a main form the three window marks are off.
    Menu->Find(u"ShowControllerMenuItem")->Checked = MOXMainForm && MOXMainForm->GetVisible();
    Menu->Find(u"ShowWatchMenuItem")->Checked = MOXMainForm && MOXMainForm->GetWatchVisible();
    Menu->Find(u"ShowConsoleMenuItem")->Checked = MOXMainForm && MOXMainForm->GetConsoleVisible();
}

// Puts the clipboard's text in place of the selection as one step that can be undone. The
// read-only flag is tested here because EM_REPLACESEL changes even a read-only plain edit.
void TMOXPadForm::Paste()
{
    tZELString text;
    if (GetReadOnly() || !MOXClipboardGetText(text)) return;
    SendMessageW(Editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(MOXWide(text)));
}

void TMOXPadForm::SaveMenuItemClick()
{
    TMOXSaveDialog dialog;
    dialog.DefaultExt = u"zel";
    dialog.Filter = u"ZEL2 スクリプト(*.zel)|*.zel|すべてのファイル (*.*)|*.*";
    dialog.FileName = FileName;
    dialog.Options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
    if (!dialog.Execute(GetHandle())) return;
    // Kept before the write, so the dialog offers this name next time even if saving fails.
    // Cancelling leaves the old name.
    FileName = dialog.FileName;
    // Plain narrow text in the system's code page, as the editor's lines.
    const tZELString text = GetText();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.IsEmpty() ? u"" : text.c_str());
    // The first call measures, the second converts. The length is given, so no terminator is
    // counted or written. An empty text yields 0 and a file of no bytes; characters the code page
    // lacks turn into its default character.
    const int length =
            WideCharToMultiByte(CP_ACP, 0, wide, text.GetLen(), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, text.GetLen(), narrow.data(), length, nullptr, nullptr);
    // A last line without an end gets one: a alone is written as a, CR LF, while text ending in LF
    // stays as it is.
    if (!narrow.empty() && narrow.back() != '\n') narrow += "\r\n";
    // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others from opening it until
    // the handle is closed.
    HANDLE file = CreateFileW(MOXWide(FileName), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // The chain stops at the first failure, and a short write counts as one. The handle is closed
    // either way before the message is shown.
    const bool ok =
            file != INVALID_HANDLE_VALUE &&
            WriteFile(file, narrow.data(), static_cast<DWORD>(narrow.size()), &written, nullptr) &&
            written == narrow.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok) MOXGetApplication().ShowException(u"ファイル " + FileName + u" を保存できません");
}

void TMOXPadForm::SaveProfile()
{
    // Other pads never write the section, so they cannot replace the main editor's text.
    if (!MainEditor) return;
    MOXWriteFormPlace(*this, kSection, true, [this] {
        std::vector<tZELString> lines;
        const tZELString text = GetText();
        const zel_char* p = text.IsEmpty() ? u"" : text.c_str();
        const zel_int n = text.GetLen();
        zel_int start = 0;
        // Goes one step past the end to pick up a last line without LF. The text a, CR LF, b gives
        // a and b; a, CR LF gives just a, since an empty rest at the end is dropped. Empty lines
        // in between are kept.
        for (zel_int i = 0; i <= n; ++i) {
            if (i < n && p[i] != u'\n') continue;
            zel_int end = i;
            // The comparison with start keeps an empty line from looking at the character before
            // it.
            if (end > start && p[end - 1] == u'\r') --end;
            if (i < n || end > start) lines.emplace_back(p + start, end - start);
            start = i + 1;
        }
        MOXGetProfileHolder().WriteStrings(kSection, "content", lines);
    });
}

void TMOXPadForm::FormClose(tMOXCloseAction& action)
{
    action = FreeOnClose ? tMOXCloseAction::Free : tMOXCloseAction::Hide;
    if (MainEditor) {
        SaveProfile();
        // Comes after SaveProfile so that the file is brought up to date with the text just handed
        // over.
        MOXUpdateProfileFile();
    }
    if (MainEditor && MOXMainForm) MOXMainForm->NotifyScriptEditorHidden();
}

void TMOXPadForm::OnCommand(int id, int code, HWND)
{
    if (id == kExec && code == BN_CLICKED) Execute();
    // Paste, undo and cut can move the caret without a key or mouse message in the editor, so
    // changes of the text refresh the panel as well.
    if (id == kEditor && (code == EN_CHANGE || code == EN_UPDATE)) UpdateCaretStatus();
}

void TMOXPadForm::OnResize(int width, int height)
{
    if (!ExecButton) return; // still being made
    // With a client height of 400 the editor gets 376 and the row starts there; below 24 the
    // editor's height is held at 0. The status panel begins at 56 + 96 = 152.
    const int bar = height - kBarHeight;
    MoveWindow(Editor, 0, 0, width, std::max(0, bar), TRUE);
    MoveWindow(ExecButton, 0, bar, kExecWidth, kBarHeight, TRUE);
    MoveWindow(CaretPanel, kExecWidth, bar, kCaretPanelWidth, kBarHeight, TRUE);
    MoveWindow(StatusPanel, kExecWidth + kCaretPanelWidth, bar,
               std::max(0, width - kExecWidth - kCaretPanelWidth), kBarHeight, TRUE);
}

// Stands before the control's own procedure. Shortcuts are taken out first and never reach the
// control; the caret panel is refreshed afterwards, once the control has moved its selection.
LRESULT CALLBACK TMOXPadForm::EditorProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* pad = reinterpret_cast<TMOXPadForm*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!pad) return DefWindowProcW(wnd, msg, wp, lp);
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        MSG message{wnd, msg, wp, lp, 0, {}};
        if (pad->Menu && pad->Menu->IsShortCut(MOXShortCutOfMessage(message))) return 0;
    }
    // Tabs are typed into the text.
    if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DLGC_WANTTAB;
    const LRESULT result = CallWindowProcW(pad->EditorDefault, wnd, msg, wp, lp);
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    // Dragging with the button held extends the selection, so movement counts too.
    case WM_MOUSEMOVE: pad->UpdateCaretStatus(); break;
    default: break;
    }
    return result;
}

LRESULT TMOXPadForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NOTIFY) {
        // Each notification structure begins with an NMHDR, which makes the cast valid before the
        // code is known.
        const auto& header = *reinterpret_cast<const NMHDR*>(lp);
        if (header.hwndFrom == Editor && header.code == EN_SELCHANGE) UpdateCaretStatus();
    }
    // A read-only editor asks for the colours of a static control.
    if ((msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) &&
        reinterpret_cast<HWND>(lp) == Editor) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, FontColor);
        SetBkColor(dc, EditColor);
        // The system paints the editor's ground with this brush and does not take it over, so the
        // form must keep it alive.
        return reinterpret_cast<LRESULT>(Background);
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

void TMOXPadForm::Execute()
{
    // Errors of the pad are always shown, never offered to the script's
    // exception handler. Foreign exceptions become engine errors first.
    try {
        try {
            // Runs the text as it stands in the editor, saved or not, with the pad's caption as
            // the second argument.
            MOXExecuteScript(GetText(), GetCaption(), 0);
        } catch (...) {
            MOXConvertToEngineError();
        }
    } catch (ZEL::eZELScriptError& e) {
        MOXDumpHardwareException();
        // The entry has to be in the trace before the error is displayed.
        e.AppendTrace(u"Script Editor");
        MOXShowScriptErrorWithSource(e);
    } catch (const ZEL::eZEL& e) {
        MOXDumpHardwareException();
        MOXShowExceptionMessage(e);
    } catch (const ZEL::eZELSilent&) {
        // Nothing may leave through the window procedure: a silent exception
        // ends the run quietly, anything else is reported as the
        // application reports its failures.
        MOXDumpHardwareException();
    } catch (...) {
        MOXDumpHardwareException();
        MOXGetApplication().ShowException(u"スクリプトエディタで不明な例外が発生しました");
    }
}

// Asks the editor anew on each call and keeps no state, so extra calls cost time but do no harm.
// With word wrap on, the control counts displayed lines, so a long line counts as several.
void TMOXPadForm::UpdateCaretStatus()
{
    DWORD start = 0, end = 0;
    SendMessageW(Editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    // Line and column from 1 of a position.
    const auto place = [this](DWORD position, zel_int& line, zel_int& column) {
        const LRESULT l = SendMessageW(Editor, EM_LINEFROMCHAR, position, 0);
        const LRESULT lineStart = SendMessageW(Editor, EM_LINEINDEX, static_cast<WPARAM>(l), 0);
        line = static_cast<zel_int>(l) + 1;
        // Position 25 in a line that starts at 20 is column 6. A tab counts as one column.
        column = static_cast<zel_int>(position - lineStart) + 1;
    };
    zel_int line = 0, column = 0;
    place(start, line, column);
    tZELString text;
    if (end <= start) {
        text = tZELString(line) + u" : " + tZELString(column);
    } else {
        zel_int endLine = 0, endColumn = 0;
        place(end, endLine, endColumn);
        text = tZELString(line) + u":" + tZELString(column) + u"-" + tZELString(endLine) + u":" +
               tZELString(endColumn);
    }
    SetWindowTextW(CaretPanel, MOXWide(text));
}

} // namespace MOX
