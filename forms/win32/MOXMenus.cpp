// The pop-up menus: items with shortcuts, pictures, submenus and radio
// groups, built into a menu handle for showing, and the shortcuts of key
// messages.

#include "forms/win32/MOXControls.h"

#include "core/base/win32/MOXWideText.h"
#include "forms/win32/MOXControlSupport.h"

namespace MOX {

using ZEL::tZELString;

// ----- pop-up menu

TMOXMenuItem& TMOXPopupMenu::Add(const tZELString& name, const tZELString& caption,
                                 std::function<void()> onClick)
{
    auto item = std::make_unique<TMOXMenuItem>();
    item->Name = name;
    item->Caption = caption;
    item->OnClick = std::move(onClick);
    Items.push_back(std::move(item));
    // The item has its own allocation, so the reference survives later growth of Items.
    return *Items.back();
}

TMOXMenuItem& TMOXPopupMenu::AddItem(const tMOXMenuItemSpec& spec)
{
    // The item starts without a click handler; one can be attached later by name, as
    // MOXBindControllerMenuItems does.
    TMOXMenuItem& item = Add(spec.Name, spec.Caption);
    item.Hint = spec.Hint;
    item.ShortCut = spec.ShortCut;
    item.Visible = spec.Visible;
    item.ImageIndex = spec.Image;
    return item;
}

TMOXMenuItem& TMOXMenuItem::Add(const tZELString& name, const tZELString& caption,
                                std::function<void()> onClick)
{
    // An item with children opens a submenu and gets no command in BuildMenu, so choosing it there
    // does not run its own OnClick.
    auto item = std::make_unique<TMOXMenuItem>();
    item->Name = name;
    item->Caption = caption;
    item->OnClick = std::move(onClick);
    Items.push_back(std::move(item));
    return *Items.back();
}

namespace {

// Searches depth first: an item, then its children, then its next sibling. If a name occurs twice,
// the first in that order wins.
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
    // The negative height makes the rows run from the top down.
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
    HBRUSH mask = CreateSolidBrush(kMOXIconMaskColour);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    ImageList_Draw(images.GetHandle(), index, dc, 0, 0, ILD_TRANSPARENT);
    // GDI may batch its drawing; the flush makes sure the pixels are in memory before they are
    // read through bits.
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);
    auto* pixel = static_cast<DWORD*>(bits);
    // A COLORREF keeps red in the low byte, a 32-bit bitmap pixel keeps blue there, so the bytes
    // are swapped: RGB(1, 2, 3) is 0x030201 as a COLORREF and 0x010203 here.
    const DWORD maskPixel = (DWORD(GetRValue(kMOXIconMaskColour)) << 16) |
                            (DWORD(GetGValue(kMOXIconMaskColour)) << 8) |
                            GetBValue(kMOXIconMaskColour);
    for (int i = 0; i < size * size; ++i) {
        // The high byte is cut off because GDI drawing does not set it dependably.
        const DWORD colour = pixel[i] & 0xFFFFFF;
        // Alpha is either 0 or 255, so the colours count as premultiplied without any
        // multiplication.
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
        // A hidden item with children drops its whole submenu.
        if (!item.Visible) continue;
        if (item.IsSeparator()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        tZELString text = item.Caption;
        // The tab puts the shortcut's text in the menu's right-hand column.
        if (item.ShortCut) text += u"\t" + MOXShortCutToText(item.ShortCut);
        UINT flags = MF_STRING;
        if (item.Checked) flags |= MF_CHECKED;
        if (!item.Enabled) flags |= MF_GRAYED;
        if (!item.Items.empty()) {
            // Submenus add to the same built object, so commands stay unique across levels: for A,
            // B with children C and D, then E, the numbers are A 1, C 2, D 3, E 4.
            HMENU sub = BuildMenu(item.Items, images, built);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), MOXWide(text));
        } else {
            // Added before the append, so the list's new size is the command. Numbering from 1
            // leaves 0 free for "nothing chosen".
            built.Commands.push_back(&item);
            AppendMenuW(menu, flags, built.Commands.size(), MOXWide(text));
        }
        // Addressed by position, since an item with a submenu has no command; the item just
        // appended is the last.
        const UINT position = static_cast<UINT>(GetMenuItemCount(menu) - 1);
        // A range of this one item turns its check mark into a radio bullet without clearing other
        // items.
        if (item.RadioItem && item.Checked && item.Items.empty())
            CheckMenuRadioItem(menu, position, position, position, MF_BYPOSITION);
        if (images && item.ImageIndex != tMOXIcon::None) {
            if (HBITMAP bitmap = MenuBitmap(*images, item.ImageIndex)) {
                // Recorded for TMOXBuiltMenu to delete, as destroying a menu does not free its
                // items' bitmaps.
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

void TMOXPopupMenu::CopyShortCuts(TMOXPopupMenu& from, std::initializer_list<const zel_char*> names)
{
    for (const zel_char* name : names) {
        TMOXMenuItem* source = from.Find(name);
        TMOXMenuItem* target = Find(name);
        // Copies a shortcut of 0 as well, which clears the target's.
        if (source && target) target->ShortCut = source->ShortCut;
    }
}

TMOXBuiltMenu::~TMOXBuiltMenu()
{
    // The menu goes first because its items still use the bitmaps. DestroyMenu takes attached
    // submenus with it.
    if (Handle) DestroyMenu(Handle);
    for (HBITMAP bitmap : Bitmaps)
        DeleteObject(bitmap);
}

std::unique_ptr<TMOXBuiltMenu> TMOXPopupMenu::Build() const
{
    auto built = std::make_unique<TMOXBuiltMenu>();
    // Commands points into Items, so no item may be removed while the built menu is in use.
    built->Handle = BuildMenu(Items, Images, *built);
    return built;
}

void TMOXPopupMenu::Popup(HWND owner, int x, int y)
{
    if (OnPopup) OnPopup();
    const std::unique_ptr<TMOXBuiltMenu> menu = Build();
    // Without a foreground owner the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    const int chosen =
            TrackPopupMenu(menu->Handle, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
    // 0 means the menu was dismissed or could not be shown.
    if (chosen <= 0 || static_cast<size_t>(chosen) > menu->Commands.size()) return;
    // A copy, so that a handler which replaces or removes its own item does not destroy the
    // function while it runs.
    const std::function<void()> onClick = menu->Commands[chosen - 1]->OnClick;
    if (onClick) onClick();
}

bool TMOXPopupMenu::IsShortCut(tMOXShortCut shortCut)
{
    // Items without a shortcut hold 0, so a message that yields 0 would otherwise match the first
    // of them.
    if (!shortCut) return false;
    for (auto& item : Items) {
        // Looks at this level only, not into submenus. A disabled item is passed over, and a later
        // one with the same shortcut may still match.
        if (item->ShortCut != shortCut || !item->Enabled) continue;
        const std::function<void()> onClick = item->OnClick;
        if (onClick) onClick();
        // A match counts as handled even when the item has no handler.
        return true;
    }
    return false;
}

tMOXShortCut MOXShortCutOfMessage(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return 0;
    const auto key = static_cast<zel_uint16>(msg.wParam & 0xFF);
    // A modifier pressed alone is no shortcut; it only adds its flag to another key.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return 0;
    tMOXShortCut shortCut = key;
    if (GetKeyState(VK_SHIFT) < 0) shortCut |= MOXShortCutShift;
    if (GetKeyState(VK_CONTROL) < 0) shortCut |= MOXShortCutCtrl;
    // Bit 29 of lParam is set when Alt was held as the key went down. F5 with Ctrl gives VK_F5 |
    // MOXShortCutCtrl, the form in which items store theirs.
    if (GetKeyState(VK_MENU) < 0 || (msg.lParam & (1 << 29))) shortCut |= MOXShortCutAlt;
    return shortCut;
}

} // namespace MOX
