// The forms' bars: the flat tool bar of icon buttons with hints, and the
// status bar of panels.

#include "forms/win32/MOXControls.h"

#include "core/base/win32/MOXWideText.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXControlSupport.h"

#include <algorithm>
#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr wchar_t kToolBarClass[] = L"TMOXToolBar";
constexpr int kButtonSize = 23;
constexpr int kButtonHeight = 22;
constexpr int kSeparatorWidth = 8;
// A button's control id is this plus its index in Buttons, so WindowProc gets the index back by
// subtraction: the third button has id 1002, and 1002 - 1000 = 2.
constexpr int kFirstButtonId = 1000;

} // namespace

// ----- tool bar

TMOXToolBar::TMOXToolBar(HWND parent, const TMOXImageList& images) : Images(images)
{
    MOXEnsureCommonControls();
    HINSTANCE instance = MOXGetApplication().GetInstance();
    // A window class can be registered only once per process, so the static makes the first tool
    // bar do it and later ones reuse the class.
    static const bool registered = [instance] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kToolBarClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    Handle = CreateWindowExW(0, kToolBarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             0, kButtonHeight, parent, nullptr, instance, nullptr);
    // Messages sent during CreateWindowExW arrive before this is set; WindowProc then finds null
    // and leaves them to DefWindowProcW.
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle,
                              nullptr, instance, nullptr);
}

TMOXToolBar::~TMOXToolBar()
{
    // The icons made in AddButton belong to the bar, since a button does not free the image it was
    // given by BM_SETIMAGE. The button windows need no loop of their own: they are children of
    // Handle and go with it.
    for (tButton& b : Buttons)
        if (b.Icon) DestroyIcon(b.Icon);
    if (ToolTip) DestroyWindow(ToolTip);
    if (Handle) {
        // Unhooks the object first, so that messages sent while the window is being destroyed no
        // longer reach it through WindowProc.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
}

// The new button goes at the current right end of the bar. The index returned is its place in
// Buttons, which GetDown, SetDown and Click take; it keeps its meaning because AddButton only
// appends.
int TMOXToolBar::AddButton(const tZELString& caption, const tZELString& hint, tMOXIcon image,
                           tMOXToolButtonStyle style, std::function<void()> onClick)
{
    const int index = static_cast<int>(Buttons.size());
    // The check button stays raised, so that its down state shows.
    DWORD buttonStyle = BS_ICON | WS_TABSTOP;
    buttonStyle |= style == tMOXToolButtonStyle::Check ? BS_AUTOCHECKBOX | BS_PUSHLIKE
                                                       : BS_PUSHBUTTON | BS_FLAT;
    HWND button =
            CreateWindowExW(0, L"BUTTON", MOXWide(caption), WS_CHILD | WS_VISIBLE | buttonStyle,
                            Width, 0, kButtonSize, kButtonHeight, Handle,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButtonId + index)),
                            MOXGetApplication().GetInstance(), nullptr);
    HICON icon = Images.CreateIcon(static_cast<int>(image));
    SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    // TTF_IDISHWND says that uId holds the button's window, and TTF_SUBCLASS lets the tooltip
    // watch that window's mouse messages itself, so WindowProc has nothing to relay.
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Handle;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    std::wstring hintText(MOXWide(hint));
    tool.lpszText = hintText.data();
    SendMessageW(ToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    Buttons.push_back({caption, hint, style, std::move(onClick), button, icon, false});
    Width += kButtonSize;
    SetWindowPos(Handle, nullptr, 0, 0, Width, kButtonHeight, SWP_NOMOVE | SWP_NOZORDER);
    return index;
}

void TMOXToolBar::AddSeparator()
{
    // A separator is only a gap: it has no window, no entry in Buttons and no index. Button,
    // separator, button takes 23 + 8 + 23 = 54 pixels, yet the two buttons have neighbouring
    // indexes.
    Width += kSeparatorWidth;
    SetWindowPos(Handle, nullptr, 0, 0, Width, kButtonHeight, SWP_NOMOVE | SWP_NOZORDER);
}

bool TMOXToolBar::GetDown(int index) const
{
    const tButton& b = Buttons.at(index);
    if (b.Style == tMOXToolButtonStyle::Check)
        return SendMessageW(b.Handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // A push button has no check state to ask for, so the answer is what SetDown last stored; a
    // click alone does not change it.
    return b.Down;
}

void TMOXToolBar::SetDown(int index, bool down)
{
    tButton& b = Buttons.at(index);
    if (b.Style == tMOXToolButtonStyle::Check) {
        SendMessageW(b.Handle, BM_SETCHECK, down ? BST_CHECKED : BST_UNCHECKED, 0);
        return;
    }
    // A plain button shows it pressed in.
    b.Down = down;
    // BM_SETSTATE changes only the look and sends no BN_CLICKED, so the button's handler does not
    // run.
    SendMessageW(b.Handle, BM_SETSTATE, down, 0);
}

HWND TMOXToolBar::GetButtonHandle(int index) const
{
    return Buttons.at(index).Handle;
}

const tZELString& TMOXToolBar::GetCaption(int index) const
{
    return Buttons.at(index).Caption;
}

const tZELString& TMOXToolBar::GetHint(int index) const
{
    return Buttons.at(index).Hint;
}

void TMOXToolBar::Click(int index)
{
    // The system's click: a check button toggles, then the parent hears.
    SendMessageW(Buttons.at(index).Handle, BM_CLICK, 0, 0);
}

int TMOXToolBar::GetHeight() const
{
    return kButtonHeight;
}

LRESULT CALLBACK TMOXToolBar::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* bar = reinterpret_cast<TMOXToolBar*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (bar && msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        const int index = LOWORD(wp) - kFirstButtonId;
        if (index >= 0 && index < static_cast<int>(bar->Buttons.size())) {
            // A copy: the handler may change the tool bar.
            const std::function<void()> onClick = bar->Buttons[index].OnClick;
            if (onClick) onClick();
        }
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

// ----- status bar

TMOXStatusBar::TMOXStatusBar(HWND parent, std::initializer_list<int> panelWidths)
{
    MOXEnsureCommonControls();
    // The CCS styles stop the status bar from placing and sizing itself along the parent's bottom
    // edge, so its owner has to move it.
    Handle = MOXCreateControl(
            0, STATUSCLASSNAMEW,
            WS_CHILD | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, parent, 0);
    // SB_SETPARTS wants right edges, not widths, and -1 for a part that reaches the bar's end.
    // Widths 50, 80, 30 add up to 50, 130, 160 and are sent as 50, 130, -1, so the last width has
    // no effect.
    std::vector<int> rights;
    int right = 0;
    for (int width : panelWidths)
        rights.push_back(right += width);
    if (!rights.empty()) rights.back() = -1;
    SendMessageW(Handle, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
    Texts.resize(std::max<size_t>(rights.size(), 1));
}

TMOXStatusBar::~TMOXStatusBar()
{
    if (Handle) DestroyWindow(Handle);
}

void TMOXStatusBar::SetText(int panel, const tZELString& text)
{
    if (panel < 0 || static_cast<size_t>(panel) >= Texts.size()) return;
    Texts[panel] = text;
    SendMessageW(Handle, SB_SETTEXTW, static_cast<WPARAM>(panel) | SBT_NOBORDERS,
                 reinterpret_cast<LPARAM>(MOXWide(text)));
}

tZELString TMOXStatusBar::GetText(int panel) const
{
    if (panel < 0 || static_cast<size_t>(panel) >= Texts.size()) return {};
    return Texts[panel];
}

} // namespace MOX
