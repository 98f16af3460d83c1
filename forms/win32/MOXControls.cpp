#include "forms/win32/MOXControls.h"

#include "core/base/win32/MOXModal.h"
#include "forms/win32/MOXApplication.h"

#include <commdlg.h>
#include <richedit.h>

#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

void EnsureCommonControls()
{
    static const bool done = [] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)done;
}

HFONT ControlFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The pictures: a coloured disc with a sign, enough to tell them apart.
struct tPicture
{
    COLORREF Colour;
    const wchar_t* Sign;
};
constexpr tPicture kPictures[] = {
        {RGB(40, 90, 200), L"E"},  // script editor
        {RGB(30, 140, 60), L"W"},  // watch
        {RGB(70, 70, 70), L">"},   // console
        {RGB(230, 140, 0), L"!"},  // event
        {RGB(200, 40, 40), L"X"},  // exit
        {RGB(120, 60, 170), L"T"}, // on top
        {RGB(0, 130, 140), L"C"},  // copy
};
static_assert(std::size(kPictures) == static_cast<size_t>(tMOXIcon::Count));

constexpr COLORREF kMaskColour = RGB(255, 0, 255);

HBITMAP DrawPicture(HDC screen, int size, const tPicture& picture)
{
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH mask = CreateSolidBrush(kMaskColour);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    HBRUSH disc = CreateSolidBrush(picture.Colour);
    HGDIOBJ oldBrush = SelectObject(dc, disc);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 0, 0, size + 1, size + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(disc);
    HFONT font = CreateFontW(-(size * 3 / 4), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, picture.Sign, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    return bitmap;
}

constexpr wchar_t kToolBarClass[] = L"TMOXToolBar";
constexpr int kButtonSize = 23;
constexpr int kButtonHeight = 22;
constexpr int kSeparatorWidth = 8;
constexpr int kFirstButtonId = 1000;

} // namespace

// ----- image lists

TMOXImageList::TMOXImageList(int size) : Size(size)
{
    EnsureCommonControls();
    Handle = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, int(tMOXIcon::Count), 0);
    HDC screen = GetDC(nullptr);
    for (const tPicture& picture : kPictures) {
        HBITMAP bitmap = DrawPicture(screen, size, picture);
        ImageList_AddMasked(Handle, bitmap, kMaskColour);
        DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
}

TMOXImageList::~TMOXImageList()
{
    if (Handle) ImageList_Destroy(Handle);
}

int TMOXImageList::GetCount() const
{
    return ImageList_GetImageCount(Handle);
}

HICON TMOXImageList::CreateIcon(int index) const
{
    return ImageList_GetIcon(Handle, index, ILD_NORMAL);
}

// ----- tool bar

TMOXToolBar::TMOXToolBar(HWND parent, const TMOXImageList& images) : Images(images)
{
    EnsureCommonControls();
    HINSTANCE instance = MOXGetApplication().GetInstance();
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
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle,
                              nullptr, instance, nullptr);
}

TMOXToolBar::~TMOXToolBar()
{
    for (tButton& b : Buttons)
        if (b.Icon) DestroyIcon(b.Icon);
    if (ToolTip) DestroyWindow(ToolTip);
    if (Handle) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
}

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
    Width += kSeparatorWidth;
    SetWindowPos(Handle, nullptr, 0, 0, Width, kButtonHeight, SWP_NOMOVE | SWP_NOZORDER);
}

bool TMOXToolBar::GetDown(int index) const
{
    const tButton& b = Buttons.at(index);
    if (b.Style == tMOXToolButtonStyle::Check)
        return SendMessageW(b.Handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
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

// ----- pop-up menu

TMOXMenuItem& TMOXPopupMenu::Add(const tZELString& name, const tZELString& caption,
                                 std::function<void()> onClick)
{
    auto item = std::make_unique<TMOXMenuItem>();
    item->Name = name;
    item->Caption = caption;
    item->OnClick = std::move(onClick);
    Items.push_back(std::move(item));
    return *Items.back();
}

TMOXMenuItem* TMOXPopupMenu::Find(const tZELString& name)
{
    for (auto& item : Items)
        if (item->Name == name) return item.get();
    return nullptr;
}

void TMOXPopupMenu::Popup(HWND owner, int x, int y)
{
    if (OnPopup) OnPopup();
    HMENU menu = CreatePopupMenu();
    for (size_t i = 0; i < Items.size(); i++) {
        const TMOXMenuItem& item = *Items[i];
        if (!item.Visible) continue;
        if (item.IsSeparator()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        tZELString text = item.Caption;
        if (item.ShortCut) text += u"\t" + MOXShortCutToText(item.ShortCut);
        UINT flags = MF_STRING;
        if (item.Checked) flags |= MF_CHECKED;
        if (!item.Enabled) flags |= MF_GRAYED;
        AppendMenuW(menu, flags, i + 1, MOXWide(text));
    }
    SetForegroundWindow(owner);
    const int chosen =
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
    DestroyMenu(menu);
    if (chosen <= 0 || static_cast<size_t>(chosen) > Items.size()) return;
    const std::function<void()> onClick = Items[chosen - 1]->OnClick;
    if (onClick) onClick();
}

bool TMOXPopupMenu::IsShortCut(tMOXShortCut shortCut)
{
    if (!shortCut) return false;
    for (auto& item : Items) {
        if (item->ShortCut != shortCut || !item->Enabled) continue;
        const std::function<void()> onClick = item->OnClick;
        if (onClick) onClick();
        return true;
    }
    return false;
}

tMOXShortCut MOXShortCutOfMessage(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return 0;
    const auto key = static_cast<zel_uint16>(msg.wParam & 0xFF);
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return 0;
    tMOXShortCut shortCut = key;
    if (GetKeyState(VK_SHIFT) < 0) shortCut |= MOXShortCutShift;
    if (GetKeyState(VK_CONTROL) < 0) shortCut |= MOXShortCutCtrl;
    if (GetKeyState(VK_MENU) < 0 || (msg.lParam & (1 << 29))) shortCut |= MOXShortCutAlt;
    return shortCut;
}

// ----- save dialog

bool TMOXSaveDialog::Execute(HWND owner)
{
    std::u16string filter(Filter.c_str());
    for (char16_t& c : filter)
        if (c == u'|') c = 0;
    filter.push_back(0);
    filter.push_back(0);
    std::vector<wchar_t> name(MAX_PATH * 2, 0);
    const std::wstring initial(MOXWide(FileName));
    initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
    const int answer = MOXRunModal(Title, FileName, IDOK, IDCANCEL, [&] {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = reinterpret_cast<const wchar_t*>(filter.c_str());
        ofn.lpstrFile = name.data();
        ofn.nMaxFile = static_cast<DWORD>(name.size());
        ofn.lpstrTitle = Title.IsEmpty() ? nullptr : MOXWide(Title);
        ofn.lpstrDefExt = DefaultExt.IsEmpty() ? nullptr : MOXWide(DefaultExt);
        ofn.Flags = Options | OFN_EXPLORER;
        return GetSaveFileNameW(&ofn) ? IDOK : IDCANCEL;
    });
    if (answer != IDOK) return false;
    FileName = MOXFromWide(name.data());
    return true;
}

// ----- rich-edit memo

TMOXRichEditMemo::TMOXRichEditMemo(HWND parent, int id)
{
    // The newest rich edit the system has, else the plain edit control.
    const wchar_t* className = L"EDIT";
    if (LoadLibraryW(L"msftedit.dll"))
        className = L"RICHEDIT50W";
    else if (LoadLibraryW(L"riched20.dll"))
        className = L"RichEdit20W";
    Handle = CreateWindowExW(WS_EX_CLIENTEDGE, className, L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                     ES_AUTOVSCROLL | ES_NOHIDESEL,
                             0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             MOXGetApplication().GetInstance(), nullptr);
    if (!Handle)
        Handle = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                         ES_AUTOVSCROLL | ES_NOHIDESEL,
                                 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 MOXGetApplication().GetInstance(), nullptr);
    SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), TRUE);
    // Plain text on the button face, up to 1000000 characters.
    SendMessageW(Handle, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    SendMessageW(Handle, EM_EXLIMITTEXT, 0, 1000000);
}

void TMOXRichEditMemo::SetLines(const std::vector<tZELString>& lines)
{
    tZELString text;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) text += u"\r\n";
        text += lines[i];
    }
    SetWindowTextW(Handle, MOXWide(text));
    SendMessageW(Handle, EM_SETSEL, 0, 0);
    SendMessageW(Handle, EM_SCROLLCARET, 0, 0);
}

tZELString TMOXRichEditMemo::GetText() const
{
    const int length = GetWindowTextLengthW(Handle);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(Handle, text.data(), length + 1);
    return MOXFromWide(text.data());
}

bool TMOXRichEditMemo::HasSelection() const
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return end > start;
}

tZELString TMOXRichEditMemo::GetSelText() const
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    if (end <= start) return {};
    // The rich edit gives its selection itself (line breaks as CR); the
    // plain edit's is cut from its text.
    std::vector<wchar_t> buffer(static_cast<size_t>(end - start) + 1, 0);
    if (SendMessageW(Handle, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data())) > 0)
        return MOXFromWide(buffer.data());
    const std::u16string text(GetText().c_str());
    const size_t from = std::min<size_t>(start, text.size());
    const size_t to = std::min<size_t>(end, text.size());
    return tZELString(text.substr(from, to - from).c_str());
}

void TMOXRichEditMemo::SelectAll()
{
    SendMessageW(Handle, EM_SETSEL, 0, -1);
}

} // namespace MOX
