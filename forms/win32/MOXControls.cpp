/*
 * Wraps the Win32 controls, menus and common dialogs of the forms in classes that speak tZELString
 * and std::function. A constructor creates its window as a child of the given parent, and the form
 * sizes and places it later. Events arrive by two paths: a replaced or own window procedure finds
 * its object through GWLP_USERDATA, while the list and tree views are handed their parent's
 * notifications through Notify. A pop-up menu is a tree of plain items from which a real menu is
 * built anew for each showing. The icon pictures are drawn at run time into an image list that the
 * tool bar and the menus share.
 */
#include "forms/win32/MOXControls.h"

#include "core/base/win32/MOXModal.h"
#include "forms/win32/MOXApplication.h"

#include <commdlg.h>
#include <richedit.h>

#include <algorithm>
#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

// The lambda initialises a function-local static, so registration runs on the first call and later
// calls pass straight through. The list view, tree view, status bar and tool tip classes used
// below belong to this set.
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
    // A stock object belongs to the system, so the controls can share it and nobody has to delete
    // it.
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// A child control in the controls' font, of no size until its form lays it
// out (a drop-down's height is that of its list); id 0 for none.
HWND CreateControl(DWORD exStyle, const wchar_t* className, DWORD style, HWND parent, int id,
                   int height = 0)
{
    // For a child window the menu parameter carries the control id; the cast through INT_PTR
    // widens it to pointer size first.
    HWND handle = CreateWindowExW(exStyle, className, L"", style, 0, 0, 0, height, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  MOXGetApplication().GetInstance(), nullptr);
    // A new control draws in the old system font until it is sent another.
    if (handle) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), TRUE);
    return handle;
}

// A control's repainting stops while its updates nest (count of them), and
// resumes with the whole control drawn again when the last ends.
void BeginControlUpdate(HWND handle, int& count)
{
    // Nested calls are only counted: two begins bring the count to 2, the first end to 1 without
    // effect, and the second to 0, where drawing resumes.
    if (count++ == 0) SendMessageW(handle, WM_SETREDRAW, FALSE, 0);
}

void EndControlUpdate(HWND handle, int& count)
{
    // An end without a begin is ignored; letting the count drop to -1 would make the next begin
    // see a value other than 0 and leave drawing on.
    if (count > 0 && --count == 0) {
        SendMessageW(handle, WM_SETREDRAW, TRUE, 0);
        // Changes made while redrawing was off marked nothing for painting, so the whole control
        // is invalidated here.
        InvalidateRect(handle, nullptr, TRUE);
    }
}

// The pictures: a coloured disc with a sign, enough to tell them apart.
struct tPicture
{
    COLORREF Colour;
    const wchar_t* Sign;
};
// The order must be that of tMOXIcon: the enum's value is used as the index of the picture in the
// image list. A new icon goes to the same place in both.
constexpr tPicture kPictures[] = {
        {RGB(40, 90, 200), L"E"},    // script editor
        {RGB(30, 140, 60), L"W"},    // watch
        {RGB(70, 70, 70), L">"},     // console
        {RGB(230, 140, 0), L"!"},    // event
        {RGB(200, 40, 40), L"X"},    // exit
        {RGB(120, 60, 170), L"T"},   // on top
        {RGB(0, 130, 140), L"C"},    // copy
        {RGB(0, 150, 0), L"\x25B6"}, // execute
        {RGB(40, 120, 200), L"U"},   // update
        {RGB(200, 120, 0), L"A"},    // automatic update
        {RGB(90, 90, 200), L"+"},    // new expression
        {RGB(180, 30, 30), L"-"},    // delete
        {RGB(50, 50, 130), L"Z"},    // controller
        {RGB(150, 80, 40), L"/"},    // cut
        {RGB(160, 120, 30), L"P"},   // paste
        {RGB(100, 100, 100), L"<"},  // undo
        {RGB(30, 80, 160), L"S"},    // save
};
// Compares the number of entries only; two swapped rows would still compile and show the wrong
// pictures.
static_assert(std::size(kPictures) == static_cast<size_t>(tMOXIcon::Count));

// No disc or sign may use this colour, since its pixels turn transparent both in the image list
// and in the menu bitmaps.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);

// Paints the square in the mask colour, then the disc, then the white sign in its middle. The
// caller owns the bitmap returned and must delete it.
HBITMAP DrawPicture(HDC screen, int size, const tPicture& picture)
{
    HDC dc = CreateCompatibleDC(screen);
    // Made for the screen, not for dc: a fresh memory DC holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH mask = CreateSolidBrush(kMaskColour);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    HBRUSH disc = CreateSolidBrush(picture.Colour);
    HGDIOBJ oldBrush = SelectObject(dc, disc);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // With the null pen the figure ends one pixel short at the right and the bottom; the extra 1
    // makes the disc fill the square.
    Ellipse(dc, 0, 0, size + 1, size + 1);
    // The pen and brush go back before the disc brush is deleted, because GDI objects must not be
    // deleted while selected into a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(disc);
    // A negative height asks for the character height without internal leading, here three
    // quarters of the picture: 12 pixels for size 16. Antialiasing is off because edge pixels
    // blended with the mask colour would no longer equal it and would stay as a fringe.
    HFONT font = CreateFontW(-(size * 3 / 4), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, picture.Sign, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    // The bitmap has to be out of the DC before the image list can take it.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    return bitmap;
}

constexpr wchar_t kToolBarClass[] = L"TMOXToolBar";
// The width of a button; the height is separate, below.
constexpr int kButtonSize = 23;
constexpr int kButtonHeight = 22;
constexpr int kSeparatorWidth = 8;
// Button ids are this plus the button's index, which is how WindowProc gets from a command back to
// its button.
constexpr int kFirstButtonId = 1000;

} // namespace

// ----- image lists

TMOXImageList::TMOXImageList(int size) : Size(size)
{
    EnsureCommonControls();
    // Room for one picture per tMOXIcon value. ILC_MASK gives each a mask, which
    // ImageList_AddMasked derives from the mask colour.
    Handle = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, int(tMOXIcon::Count), 0);
    HDC screen = GetDC(nullptr);
    for (const tPicture& picture : kPictures) {
        HBITMAP bitmap = DrawPicture(screen, size, picture);
        ImageList_AddMasked(Handle, bitmap, kMaskColour);
        // The list has copied the picture, so the bitmap is released at once.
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

// Each call makes a new icon, which the caller must destroy; the tool bar does so for its buttons
// in its destructor.
HICON TMOXImageList::CreateIcon(int index) const
{
    return ImageList_GetIcon(Handle, index, ILD_NORMAL);
}

// ----- tool bar

TMOXToolBar::TMOXToolBar(HWND parent, const TMOXImageList& images) : Images(images)
{
    // The tool tip window below needs its class registered.
    EnsureCommonControls();
    HINSTANCE instance = MOXGetApplication().GetInstance();
    // The window class is registered once per process, however many tool bars are made.
    static const bool registered = [instance] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour serves as a class brush when its index plus 1 is given in place of a
        // handle.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kToolBarClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    // The bar starts with no width and grows with each button or separator.
    Handle = CreateWindowExW(0, kToolBarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             0, kButtonHeight, parent, nullptr, instance, nullptr);
    // Messages sent during creation come before this, find a null pointer in WindowProc and get
    // the default handling.
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle,
                              nullptr, instance, nullptr);
}

TMOXToolBar::~TMOXToolBar()
{
    // A button does not take ownership of the icon set by BM_SETIMAGE, so the icons are destroyed
    // here.
    for (tButton& b : Buttons)
        if (b.Icon) DestroyIcon(b.Icon);
    if (ToolTip) DestroyWindow(ToolTip);
    if (Handle) {
        // Cleared first, so that messages sent while the window is being destroyed no longer reach
        // this object. The buttons, being child windows, go with the bar.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
}

// Puts the button at the bar's current right end and returns its index, which the other methods
// take. After two buttons and no separator the next one sits at x = 46, has index 2 and id 1002.
// The parts that can be pressed, the hint and the handler are tied together by that index.
int TMOXToolBar::AddButton(const tZELString& caption, const tZELString& hint, tMOXIcon image,
                           tMOXToolButtonStyle style, std::function<void()> onClick)
{
    const int index = static_cast<int>(Buttons.size());
    // The check button stays raised, so that its down state shows.
    DWORD buttonStyle = BS_ICON | WS_TABSTOP;
    // BS_AUTOCHECKBOX lets the button toggle itself on a click, so its state lives in the control;
    // BS_PUSHLIKE gives it the look of a push button.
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
    // The tool is named by its window handle, and the tool tip watches that window's mouse
    // messages itself, so the bar need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Handle;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    // TOOLINFOW wants a writable pointer, hence a copy that lasts until the message below has
    // returned.
    std::wstring hintText(MOXWide(hint));
    tool.lpszText = hintText.data();
    SendMessageW(ToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The index taken at the top is this entry's place, so the id and the vector position agree.
    // Removing or reordering entries would break that.
    Buttons.push_back({caption, hint, style, std::move(onClick), button, icon, false});
    Width += kButtonSize;
    // SWP_NOMOVE keeps the place the form gave the bar; only its size follows the new width.
    SetWindowPos(Handle, nullptr, 0, 0, Width, kButtonHeight, SWP_NOMOVE | SWP_NOZORDER);
    return index;
}

void TMOXToolBar::AddSeparator()
{
    // A separator is just a gap of 8 pixels. It has no entry in Buttons, so it does not count in
    // the indexes.
    Width += kSeparatorWidth;
    SetWindowPos(Handle, nullptr, 0, 0, Width, kButtonHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// A check button is asked for its state, since the user toggles it there; for a plain button the
// value last given to SetDown counts. An index out of range throws, here and in the other methods
// that use at().
bool TMOXToolBar::GetDown(int index) const
{
    const tButton& b = Buttons.at(index);
    if (b.Style == tMOXToolButtonStyle::Check)
        return SendMessageW(b.Handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return b.Down;
}

// Changes the look without a click: neither message raises BN_CLICKED, so the button's handler
// does not run.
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

// Takes the same path as the mouse: the button sends its command to the bar, and WindowProc runs
// the handler before this returns.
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
    // Null before the constructor has stored the pointer and after the destructor has cleared it.
    auto* bar = reinterpret_cast<TMOXToolBar*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (bar && msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        // Id 1002 gives index 2; commands with ids outside the buttons' range are swallowed
        // without effect.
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
    // Each item has an allocation of its own, so the reference returned stays good when Items
    // grows and its pointers move.
    auto item = std::make_unique<TMOXMenuItem>();
    item->Name = name;
    item->Caption = caption;
    item->OnClick = std::move(onClick);
    Items.push_back(std::move(item));
    return *Items.back();
}

// Copies the descriptive part of the spec. It sets no handler, which can be assigned through the
// reference returned.
TMOXMenuItem& TMOXPopupMenu::AddItem(const tMOXMenuItemSpec& spec)
{
    TMOXMenuItem& item = Add(spec.Name, spec.Caption);
    item.Hint = spec.Hint;
    item.ShortCut = spec.ShortCut;
    item.Visible = spec.Visible;
    item.ImageIndex = spec.Image;
    return item;
}

// Adds a child, which turns this item into a sub-menu when the menu is built. Such an item gets no
// command, so Popup does not run its own OnClick.
TMOXMenuItem& TMOXMenuItem::Add(const tZELString& name, const tZELString& caption,
                                std::function<void()> onClick)
{
    auto item = std::make_unique<TMOXMenuItem>();
    item->Name = name;
    item->Caption = caption;
    item->OnClick = std::move(onClick);
    Items.push_back(std::move(item));
    return *Items.back();
}

namespace {

// Searches depth first: an item, then its children, then its next sibling. With duplicate names
// the first in that order wins; null when none matches.
TMOXMenuItem* FindIn(const std::vector<std::unique_ptr<TMOXMenuItem>>& items,
                     const tZELString& name)
{
    for (auto& item : items) {
        if (item->Name == name) return item.get();
        if (TMOXMenuItem* found = FindIn(item->Items, name)) return found;
    }
    return nullptr;
}

// A picture of the list as a 32-bit top-down bitmap with premultiplied
// alpha, which menus draw over their own background; null when the list has
// no such picture.
HBITMAP MenuBitmap(const TMOXImageList& images, tMOXIcon image)
{
    const int index = static_cast<int>(image);
    if (index < 0 || index >= images.GetCount()) return nullptr;
    const int size = images.GetSize();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // The negative height is what makes the bitmap top-down.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The mask colour stays where the picture is transparent.
    HBRUSH mask = CreateSolidBrush(kMaskColour);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    // Draws through the picture's mask, leaving the background untouched where the picture is
    // transparent.
    ImageList_Draw(images.GetHandle(), index, dc, 0, 0, ILD_TRANSPARENT);
    // GDI may still hold drawing in its batch; it must be finished before the pixels are read
    // through bits.
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);
    auto* pixel = static_cast<DWORD*>(bits);
    // A pixel in the bitmap reads as 0xRRGGBB, whereas COLORREF keeps red in its lowest byte, so
    // the mask colour is rearranged before comparing: here 0xFF00FF.
    const DWORD maskPixel = (DWORD(GetRValue(kMaskColour)) << 16) |
                            (DWORD(GetGValue(kMaskColour)) << 8) | GetBValue(kMaskColour);
    for (int i = 0; i < size * size; ++i) {
        // GDI drawing does not maintain the top byte, so it is dropped and set anew. A mask pixel
        // becomes 0, fully transparent; any other becomes opaque, as 0x2878C8 gives 0xFF2878C8.
        // With alpha only 0 or 255, the colours need no multiplying.
        const DWORD colour = pixel[i] & 0xFFFFFF;
        pixel[i] = colour == maskPixel ? 0 : (colour | 0xFF000000);
    }
    return bitmap;
}

// Builds the visible items into a menu; each chosen item gets the command
// of its place in the list of chosen ones (from 1).
HMENU BuildMenu(const std::vector<std::unique_ptr<TMOXMenuItem>>& items,
                const TMOXImageList* images, TMOXBuiltMenu& built)
{
    HMENU menu = CreatePopupMenu();
    for (const auto& entry : items) {
        TMOXMenuItem& item = *entry;
        // An invisible item is left out together with its children, so places in the menu can
        // differ from places in Items.
        if (!item.Visible) continue;
        if (item.IsSeparator()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        tZELString text = item.Caption;
        // The tab moves the shortcut's text into the menu's right-hand column. It is only shown
        // there; IsShortCut acts on the key.
        if (item.ShortCut) text += u"\t" + MOXShortCutToText(item.ShortCut);
        UINT flags = MF_STRING;
        if (item.Checked) flags |= MF_CHECKED;
        if (!item.Enabled) flags |= MF_GRAYED;
        if (!item.Items.empty()) {
            // The same built goes down the recursion, so commands are numbered through the whole
            // tree. Once attached, the sub-menu is destroyed with its parent menu.
            HMENU sub = BuildMenu(item.Items, images, built);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), MOXWide(text));
        } else {
            // Pushed before its size is read, so the first choosable item gets 1. Command 0 must
            // stay unused, as TrackPopupMenu returns 0 when nothing was chosen.
            built.Commands.push_back(&item);
            AppendMenuW(menu, flags, built.Commands.size(), MOXWide(text));
        }
        // The entry just appended is the last one; its position works for sub-menus too, which
        // have no command.
        const UINT position = static_cast<UINT>(GetMenuItemCount(menu) - 1);
        // The range is this one entry, so it gets the round mark without clearing the marks of its
        // neighbours.
        if (item.RadioItem && item.Checked && item.Items.empty())
            CheckMenuRadioItem(menu, position, position, position, MF_BYPOSITION);
        if (images && item.ImageIndex != tMOXIcon::None) {
            if (HBITMAP bitmap = MenuBitmap(*images, item.ImageIndex)) {
                // A menu does not own the bitmaps set on its items, so they are kept for
                // TMOXBuiltMenu to delete.
                built.Bitmaps.push_back(bitmap);
                MENUITEMINFOW info{};
                info.cbSize = sizeof info;
                info.fMask = MIIM_BITMAP;
                info.hbmpItem = bitmap;
                SetMenuItemInfoW(menu, position, TRUE, &info);
            }
        }
    }
    return menu;
}

} // namespace

TMOXMenuItem* TMOXPopupMenu::Find(const tZELString& name)
{
    return FindIn(Items, name);
}

// A name missing from either menu is passed over. A source item without a shortcut clears the
// target's.
void TMOXPopupMenu::CopyShortCuts(TMOXPopupMenu& from, std::initializer_list<const zel_char*> names)
{
    for (const zel_char* name : names) {
        TMOXMenuItem* source = from.Find(name);
        TMOXMenuItem* target = Find(name);
        if (source && target) target->ShortCut = source->ShortCut;
    }
}

TMOXBuiltMenu::~TMOXBuiltMenu()
{
    // The menu goes first, with its sub-menus, so that the bitmaps are no longer in use when they
    // are deleted.
    if (Handle) DestroyMenu(Handle);
    for (HBITMAP bitmap : Bitmaps)
        DeleteObject(bitmap);
}

// Commands in the result points into this menu's items, so the built menu must not be used after
// they are removed or destroyed.
std::unique_ptr<TMOXBuiltMenu> TMOXPopupMenu::Build() const
{
    auto built = std::make_unique<TMOXBuiltMenu>();
    built->Handle = BuildMenu(Items, Images, *built);
    return built;
}

void TMOXPopupMenu::Popup(HWND owner, int x, int y)
{
    // Runs before the build, so that the handler can still change which items are visible, enabled
    // or checked.
    if (OnPopup) OnPopup();
    const std::unique_ptr<TMOXBuiltMenu> menu = Build();
    // Unless its owner is the foreground window, a pop-up menu can stay open when the user clicks
    // elsewhere.
    SetForegroundWindow(owner);
    // TPM_RETURNCMD gives the command back as the result instead of sending the owner a
    // WM_COMMAND.
    const int chosen =
            TrackPopupMenu(menu->Handle, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
    if (chosen <= 0 || static_cast<size_t>(chosen) > menu->Commands.size()) return;
    // Commands count from 1, the vector from 0: command 3 is Commands[2]. The handler is copied,
    // so it may change or remove the item it belongs to.
    const std::function<void()> onClick = menu->Commands[chosen - 1]->OnClick;
    if (onClick) onClick();
}

// Looks at the top-level items only and runs the first enabled one with this shortcut. A disabled
// match is skipped and the search goes on; visibility plays no part. A match without a handler
// still returns true, so the key counts as used.
bool TMOXPopupMenu::IsShortCut(tMOXShortCut shortCut)
{
    // Zero means no shortcut; without this test it would match the first item that has none.
    if (!shortCut) return false;
    for (auto& item : Items) {
        if (item->ShortCut != shortCut || !item->Enabled) continue;
        const std::function<void()> onClick = item->OnClick;
        if (onClick) onClick();
        return true;
    }
    return false;
}

// Turns a key-down message into a key code with modifier flags, or 0 when it is no shortcut.
// Ctrl+Shift+S gives 0x53 with the Shift and Ctrl flags added.
tMOXShortCut MOXShortCutOfMessage(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return 0;
    const auto key = static_cast<zel_uint16>(msg.wParam & 0xFF);
    // A modifier pressed by itself makes no shortcut; it counts only along with another key.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return 0;
    tMOXShortCut shortCut = key;
    if (GetKeyState(VK_SHIFT) < 0) shortCut |= MOXShortCutShift;
    if (GetKeyState(VK_CONTROL) < 0) shortCut |= MOXShortCutCtrl;
    // GetKeyState is negative while a key is down. Bit 29 of lParam is the message's own record
    // that Alt was held.
    if (GetKeyState(VK_MENU) < 0 || (msg.lParam & (1 << 29))) shortCut |= MOXShortCutAlt;
    return shortCut;
}

// ----- status bar

TMOXStatusBar::TMOXStatusBar(HWND parent, std::initializer_list<int> panelWidths)
{
    EnsureCommonControls();
    // The CCS styles stop the status bar from sizing and placing itself along its parent's edge,
    // which is left to the form.
    Handle = CreateControl(0, STATUSCLASSNAMEW,
                           WS_CHILD | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER,
                           parent, 0);
    std::vector<int> rights;
    int right = 0;
    // SB_SETPARTS wants right edges, not widths: 100, 50, 80 become 100, 150, 230.
    for (int width : panelWidths)
        rights.push_back(right += width);
    // An edge of -1 stretches the last panel to the end of the bar, so the last width given has no
    // effect.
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
    // The text is kept here as well, and GetText answers from this copy without asking the
    // control. A panel out of range is ignored by SetText and reads as empty.
    Texts[panel] = text;
    // The panel number and the drawing style share this parameter, the number in its low byte.
    SendMessageW(Handle, SB_SETTEXTW, static_cast<WPARAM>(panel) | SBT_NOBORDERS,
                 reinterpret_cast<LPARAM>(MOXWide(text)));
}

tZELString TMOXStatusBar::GetText(int panel) const
{
    if (panel < 0 || static_cast<size_t>(panel) >= Texts.size()) return {};
    return Texts[panel];
}

// ----- combo box

TMOXComboBox::TMOXComboBox(HWND parent, int id)
{
    // The height of 200 includes the opened list; closed, the box is one line high.
    Handle = CreateControl(0, L"COMBOBOX",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN |
                                   CBS_AUTOHSCROLL,
                           parent, id, 200);
    // The keyboard focus lies in the edit inside the combo box, so key messages go there and not
    // to the box. Replacing the edit's procedure is how OnKeyDown and OnKeyPress hear them.
    Edit = GetWindow(Handle, GW_CHILD);
    if (Edit) {
        // The object's pointer is stored before the procedure is replaced, because EditProc looks
        // for it on every message.
        SetWindowLongPtrW(Edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        EditDefault = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    }
}

TMOXComboBox::~TMOXComboBox()
{
    if (Edit) {
        // The edit gets its own procedure back before the pointer is cleared, so the messages of
        // its destruction are handled as usual without this object.
        SetWindowLongPtrW(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditDefault));
        SetWindowLongPtrW(Edit, GWLP_USERDATA, 0);
    }
    if (Handle) DestroyWindow(Handle);
}

// A handler that returns true consumes the message, and the edit does not see it. Everything else
// goes on to the edit's former procedure.
LRESULT CALLBACK TMOXComboBox::EditProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* box = reinterpret_cast<TMOXComboBox*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!box) return DefWindowProcW(wnd, msg, wp, lp);
    const WNDPROC next = box->EditDefault;
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (box->OnKeyDown && box->OnKeyDown(wp)) return 0;
        break;
    case WM_CHAR:
        // A key press and its character are separate messages: consuming WM_KEYDOWN does not hold
        // back the WM_CHAR already posted for it.
        if (box->OnKeyPress && box->OnKeyPress(wp)) return 0;
        break;
    case WM_MOUSEWHEEL:
        if (box->OnMouseWheel && box->OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wp))) return 0;
        break;
    default: break;
    }
    return CallWindowProcW(next, wnd, msg, wp, lp);
}

tZELString TMOXComboBox::GetText() const
{
    const int length = GetWindowTextLengthW(Handle);
    // One more than the length, for the terminating zero; an empty box still gets a valid buffer.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(Handle, text.data(), length + 1);
    return MOXFromWide(text.data());
}

void TMOXComboBox::SetText(const tZELString& text)
{
    SetWindowTextW(Handle, MOXWide(text));
}

std::vector<tZELString> TMOXComboBox::GetItems() const
{
    std::vector<tZELString> items;
    const LRESULT count = SendMessageW(Handle, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(Handle, CB_GETLBTEXTLEN, i, 0);
        // An error from the length query is -1; it is raised to 0, so the item is read into a
        // zeroed one-character buffer size.
        std::vector<wchar_t> text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, 0);
        SendMessageW(Handle, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        items.push_back(MOXFromWide(text.data()));
    }
    return items;
}

void TMOXComboBox::SetItems(const std::vector<tZELString>& items)
{
    // Resetting clears the edit's text along with the list; a caller that wants to keep what was
    // typed has to save and set it again.
    SendMessageW(Handle, CB_RESETCONTENT, 0, 0);
    for (const tZELString& item : items)
        SendMessageW(Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MOXWide(item)));
}

// The item's text goes into the edit; -1 selects none and clears it. The box sends no selection
// notification for this.
void TMOXComboBox::SetItemIndex(int index)
{
    SendMessageW(Handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// A bare caret has equal start and end, which does not count as a selection.
bool TMOXComboBox::HasSelection() const
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return end > start;
}

void TMOXComboBox::MoveCaretToEnd()
{
    const int length = GetWindowTextLengthW(Handle);
    // Equal start and end set the caret without selecting anything.
    SendMessageW(Handle, CB_SETEDITSEL, 0, MAKELPARAM(length, length));
}

void TMOXComboBox::SetFont(HFONT font)
{
    // The control uses the font without owning it, so the caller must keep it alive as long as the
    // box shows it.
    SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// ----- report list view

TMOXListView::TMOXListView(HWND parent, int id)
{
    EnsureCommonControls();
    Handle = CreateControl(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_EDITLABELS |
                                   LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                           parent, id);
    ListView_SetExtendedListViewStyle(Handle, LVS_EX_FULLROWSELECT);
    if (Handle) {
        // Mouse moves go to the list's own procedure, so OnMouseMove needs that procedure
        // replaced. As in the combo box, the pointer is stored first.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ListDefault = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    }
}

TMOXListView::~TMOXListView()
{
    if (!Handle) return;
    // Undoes the constructor's steps before the window goes, so that no message of its destruction
    // comes back to this object.
    SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListDefault));
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    DestroyWindow(Handle);
}

LRESULT CALLBACK TMOXListView::ListProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* list = reinterpret_cast<TMOXListView*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!list) return DefWindowProcW(wnd, msg, wp, lp);
    // The coordinates are signed 16-bit values: while the mouse is captured they can be negative,
    // and 0xFFFB must read as -5. The handler only watches; the list gets the message in any case.
    if (msg == WM_MOUSEMOVE && list->OnMouseMove)
        list->OnMouseMove(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    return CallWindowProcW(list->ListDefault, wnd, msg, wp, lp);
}

// Watches the caption's edit box to learn how the edit ends. It records Escape, and whether the
// box was empty on Enter or on losing the focus, and Notify later uses both to tell a cleared
// caption from a cancelled edit.
LRESULT CALLBACK TMOXListView::EditProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* list = reinterpret_cast<TMOXListView*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!list || !list->EditDefault) return DefWindowProcW(wnd, msg, wp, lp);
    const WNDPROC next = list->EditDefault;
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) list->EditCancelled = true;
        if (wp == VK_RETURN) list->EditEmptied = GetWindowTextLengthW(wnd) == 0;
        break;
    case WM_KILLFOCUS: list->EditEmptied = GetWindowTextLengthW(wnd) == 0; break;
    // The last message the box gets: it is detached here, while next still passes this message on
    // to the former procedure.
    case WM_NCDESTROY:
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return CallWindowProcW(next, wnd, msg, wp, lp);
}

void TMOXListView::AddColumn(const tZELString& caption, int width)
{
    std::wstring text(MOXWide(caption));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = text.data();
    // The present number of columns is the index after the last one, so the new column goes to the
    // right end.
    const int index = Header_GetItemCount(ListView_GetHeader(Handle));
    SendMessageW(Handle, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

int TMOXListView::GetColumnWidth(int column) const
{
    return ListView_GetColumnWidth(Handle, column);
}

void TMOXListView::SetColumnWidth(int column, int width)
{
    ListView_SetColumnWidth(Handle, column, width);
}

int TMOXListView::GetCount() const
{
    return ListView_GetItemCount(Handle);
}

int TMOXListView::AddItem(const tZELString& caption)
{
    std::wstring text(MOXWide(caption));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Inserts after the last item. The result is the new item's index, or -1 when the insertion
    // failed.
    item.iItem = GetCount();
    item.pszText = text.data();
    return static_cast<int>(
            SendMessageW(Handle, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void TMOXListView::DeleteItem(int index)
{
    ListView_DeleteItem(Handle, index);
}

namespace {

// Reads a cell of any length by growing the buffer until the text surely fits.
tZELString ListItemText(HWND list, int index, int subItem)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        LVITEMW item{};
        item.iSubItem = subItem;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT length =
                SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
        // A text that fills the buffer may have been cut. 1023 characters in a buffer of 1024 are
        // therefore read again with 4096.
        if (length < static_cast<LRESULT>(buffer.size()) - 1) return MOXFromWide(buffer.data());
        buffer.resize(buffer.size() * 4);
    }
}

void SetListItemText(HWND list, int index, int subItem, const tZELString& text)
{
    // LVITEMW takes a writable pointer, hence the copy.
    std::wstring copy(MOXWide(text));
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = copy.data();
    SendMessageW(list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

} // namespace

// Column 0 is the item's caption; column 1 is what the SubItem methods read and write.
tZELString TMOXListView::GetCaption(int index) const
{
    return ListItemText(Handle, index, 0);
}

void TMOXListView::SetCaption(int index, const tZELString& caption)
{
    SetListItemText(Handle, index, 0, caption);
}

tZELString TMOXListView::GetSubItem(int index) const
{
    return ListItemText(Handle, index, 1);
}

void TMOXListView::SetSubItem(int index, const tZELString& text)
{
    SetListItemText(Handle, index, 1, text);
}

bool TMOXListView::GetSelected(int index) const
{
    return ListView_GetItemState(Handle, index, LVIS_SELECTED) != 0;
}

void TMOXListView::SetSelected(int index, bool selected)
{
    // The last argument limits the change to the selected state, leaving the focus mark as it is.
    // Other items stay selected, for the list allows several.
    ListView_SetItemState(Handle, index, selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

// Searching from -1 starts before the first item, so this is the topmost selected one, or -1 when
// there is none.
int TMOXListView::GetSelectedIndex() const
{
    return ListView_GetNextItem(Handle, -1, LVNI_SELECTED);
}

int TMOXListView::ItemAt(POINT client) const
{
    LVHITTESTINFO hit{};
    hit.pt = client;
    // The sub-item test also finds an item under its second column, not just under its caption; -1
    // when the point hits none.
    return ListView_SubItemHitTest(Handle, &hit);
}

HWND TMOXListView::EditCaption(int index)
{
    // The list must have the focus before it accepts the request to edit a label.
    SetFocus(Handle);
    return reinterpret_cast<HWND>(SendMessageW(Handle, LVM_EDITLABELW, index, 0));
}

bool TMOXListView::IsEditing() const
{
    return ListView_GetEditControl(Handle) != nullptr;
}

void TMOXListView::BeginUpdate()
{
    BeginControlUpdate(Handle, UpdateCount);
}

void TMOXListView::EndUpdate()
{
    EndControlUpdate(Handle, UpdateCount);
}

// Takes a notification the list sent to its parent. The result is the list's answer, so the parent
// has to return it from its WM_NOTIFY.
LRESULT TMOXListView::Notify(const NMHDR& header)
{
    switch (header.code) {
    case LVN_BEGINLABELEDITW: {
        // The flags describe one edit, so they are reset before each.
        EditCancelled = EditEmptied = false;
        HWND edit = ListView_GetEditControl(Handle);
        // Each edit has a box of its own, all of one class.
        if (edit) {
            SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            EditDefault = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
        }
        // FALSE lets the edit go ahead.
        return FALSE;
    }
    case LVN_ENDLABELEDITW: {
        const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header);
        // Without a handler the list is told to accept the new text by itself.
        if (!OnEdited) return TRUE;
        // A missing text can mean a cancelled edit or a cleared caption. It counts as cleared only
        // when the box was empty at the end and Escape was not pressed; after Escape the cancelled
        // flag wins, even if the box was empty.
        const bool emptied = !info.item.pszText && EditEmptied && !EditCancelled;
        if (info.item.pszText || emptied) {
            const tZELString caption = emptied ? tZELString() : MOXFromWide(info.item.pszText);
            // The new caption is the item's before the handler looks.
            SetCaption(info.item.iItem, caption);
            // The pointer is to a local string and good only during the call; null tells the
            // handler that the edit was cancelled.
            OnEdited(info.item.iItem, &caption);
        } else {
            OnEdited(info.item.iItem, nullptr);
        }
        // FALSE keeps the list from setting the text itself, which would overwrite a caption the
        // handler has corrected.
        return FALSE;
    }
    case NM_DBLCLK:
        if (OnDoubleClick) OnDoubleClick();
        return 0;
    case LVN_KEYDOWN:
        if (OnKeyDown) OnKeyDown(reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey);
        return 0;
    default: return 0;
    }
}

// ----- tree view

TMOXTreeView::TMOXTreeView(HWND parent, int id)
{
    EnsureCommonControls();
    Handle = CreateControl(WS_EX_CLIENTEDGE, WC_TREEVIEWW,
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                   TVS_FULLROWSELECT | TVS_SHOWSELALWAYS,
                           parent, id);
}

TMOXTreeView::~TMOXTreeView()
{
    if (Handle) DestroyWindow(Handle);
}

// Appends below the given parent, or at the top level when it is null. The data is stored with the
// item and comes back from GetData.
HTREEITEM TMOXTreeView::Add(HTREEITEM parent, const tZELString& text, LPARAM data)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The control only reads the text here, so casting away const does no harm.
    insert.item.pszText = const_cast<wchar_t*>(MOXWide(text));
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(
            SendMessageW(Handle, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TMOXTreeView::Clear()
{
    // Deleting the root stands for deleting every item.
    SendMessageW(Handle, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

tZELString TMOXTreeView::GetText(HTREEITEM item) const
{
    // Zeroed, so a failed query reads as an empty text; at most 1023 characters are returned.
    wchar_t text[1024] = {};
    TVITEMW info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = static_cast<int>(std::size(text));
    SendMessageW(Handle, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    return MOXFromWide(text);
}

void TMOXTreeView::SetText(HTREEITEM item, const tZELString& text)
{
    TVITEMW info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = const_cast<wchar_t*>(MOXWide(text));
    SendMessageW(Handle, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
}

LPARAM TMOXTreeView::GetData(HTREEITEM item) const
{
    TVITEMW info{};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    // An item that cannot be read gives 0, the same as one stored with data 0.
    if (!SendMessageW(Handle, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return 0;
    return info.lParam;
}

HTREEITEM TMOXTreeView::GetSelected() const
{
    return TreeView_GetSelection(Handle);
}

void TMOXTreeView::Select(HTREEITEM item)
{
    TreeView_SelectItem(Handle, item);
}

// Walks the tree without recursion, each item before its children, collapsed branches included.
// With A holding B and D, B holding C, and E after A, the result is A, B, C, D, E.
std::vector<HTREEITEM> TMOXTreeView::GetItems() const
{
    std::vector<HTREEITEM> items;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM item = TreeView_GetRoot(Handle); item;) {
        items.push_back(item);
        if (HTREEITEM child = TreeView_GetChild(Handle, item)) {
            // The parent waits here until its branch is done; its next sibling is looked up then.
            pending.push_back(item);
            item = child;
            continue;
        }
        HTREEITEM next = TreeView_GetNextSibling(Handle, item);
        // At the end of a branch this climbs until an ancestor has a next sibling: from C over B
        // to D in the example. When none is left, next stays null and the walk ends.
        while (!next && !pending.empty()) {
            next = TreeView_GetNextSibling(Handle, pending.back());
            pending.pop_back();
        }
        item = next;
    }
    return items;
}

void TMOXTreeView::ExpandAll()
{
    for (HTREEITEM item : GetItems())
        if (TreeView_GetChild(Handle, item)) TreeView_Expand(Handle, item, TVE_EXPAND);
}

void TMOXTreeView::BeginUpdate()
{
    BeginControlUpdate(Handle, UpdateCount);
}

void TMOXTreeView::EndUpdate()
{
    EndControlUpdate(Handle, UpdateCount);
}

// Hands the newly selected item to OnChange; it is null when nothing is selected any more. Select
// raises this notification too, not just the user.
LRESULT TMOXTreeView::Notify(const NMHDR& header)
{
    if (header.code == TVN_SELCHANGEDW && OnChange)
        OnChange(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem);
    return 0;
}

// ----- save dialog

bool TMOXSaveDialog::Execute(HWND owner)
{
    // Windows wants the filter's parts separated by zeros and the whole closed by two:
    // "Text|*.txt" becomes Text, 0, *.txt, 0, 0.
    std::u16string filter(Filter.c_str());
    for (char16_t& c : filter)
        if (c == u'|') c = 0;
    filter.push_back(0);
    filter.push_back(0);
    std::vector<wchar_t> name(MAX_PATH * 2, 0);
    const std::wstring initial(MOXWide(FileName));
    // Copies at most 519 of the 520 characters, so the zeroed buffer stays terminated. The dialog
    // starts with this name and writes its answer over it.
    initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
    const int answer = MOXRunModal(Title, FileName, IDOK, IDCANCEL, [&] {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = reinterpret_cast<const wchar_t*>(filter.c_str());
        ofn.lpstrFile = name.data();
        ofn.nMaxFile = static_cast<DWORD>(name.size());
        // Null makes the dialog show its standard title; a null extension below means none is
        // appended.
        ofn.lpstrTitle = Title.IsEmpty() ? nullptr : MOXWide(Title);
        ofn.lpstrDefExt = DefaultExt.IsEmpty() ? nullptr : MOXWide(DefaultExt);
        ofn.Flags = Options | OFN_EXPLORER;
        return GetSaveFileNameW(&ofn) ? IDOK : IDCANCEL;
    });
    // On cancel FileName keeps its former value.
    if (answer != IDOK) return false;
    FileName = MOXFromWide(name.data());
    return true;
}

// ----- font dialog

bool TMOXFontDialog::Execute(HWND owner)
{
    // The dialog works on a copy, so Font changes only when the user confirms.
    LOGFONTW chosen = Font;
    const int answer = MOXRunModal(u"フォント", MOXFromWide(Font.lfFaceName), IDOK, IDCANCEL, [&] {
        CHOOSEFONTW cf{};
        cf.lStructSize = sizeof cf;
        cf.hwndOwner = owner;
        cf.lpLogFont = &chosen;
        // CF_INITTOLOGFONTSTRUCT opens the dialog with the present font selected.
        cf.Flags = Options | CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
        return ChooseFontW(&cf) ? IDOK : IDCANCEL;
    });
    if (answer != IDOK) return false;
    Font = chosen;
    return true;
}

// ----- rich-edit memo

TMOXRichEditMemo::TMOXRichEditMemo(HWND parent, int id)
{
    // The newest rich edit the system has, else the plain edit control.
    const wchar_t* className = L"EDIT";
    // Loading the library registers its window class, so it is not freed again while the class is
    // needed.
    if (LoadLibraryW(L"msftedit.dll"))
        className = L"RICHEDIT50W";
    else if (LoadLibraryW(L"riched20.dll"))
        className = L"RichEdit20W";
    // ES_NOHIDESEL keeps the selection visible while another control has the focus.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                        ES_AUTOVSCROLL | ES_NOHIDESEL;
    Handle = CreateControl(WS_EX_CLIENTEDGE, className, style, parent, id);
    // If the rich edit window cannot be created, the plain edit takes its place with the same
    // style.
    if (!Handle) Handle = CreateControl(WS_EX_CLIENTEDGE, L"EDIT", style, parent, id);
    // Plain text on the button face, up to 1000000 characters.
    SendMessageW(Handle, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    SendMessageW(Handle, EM_EXLIMITTEXT, 0, 1000000);
}

void TMOXRichEditMemo::SetLines(const std::vector<tZELString>& lines)
{
    tZELString text;
    for (size_t i = 0; i < lines.size(); i++) {
        // Breaks go between lines, not after the last: two lines a and b give "a\r\nb". An empty
        // list clears the memo.
        if (i) text += u"\r\n";
        text += lines[i];
    }
    SetWindowTextW(Handle, MOXWide(text));
    // Puts the caret at the start and scrolls there, so that the new text shows from its top.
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
    // The plain edit does not know this message and answers 0, which leads on to the cut below.
    if (SendMessageW(Handle, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data())) > 0)
        return MOXFromWide(buffer.data());
    const std::u16string text(GetText().c_str());
    // Both ends are held within the text, since substr throws when its start lies beyond the end.
    // A selection from 2 to 5 takes three characters from position 2.
    const size_t from = std::min<size_t>(start, text.size());
    const size_t to = std::min<size_t>(end, text.size());
    return tZELString(text.substr(from, to - from).c_str());
}

void TMOXRichEditMemo::SelectAll()
{
    // A start of 0 with an end of -1 means the whole text.
    SendMessageW(Handle, EM_SETSEL, 0, -1);
}

} // namespace MOX
