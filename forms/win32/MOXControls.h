// The controls the forms are built from, in the manner of the class
// library's: image lists with the tool and menu icons, a flat tool bar of
// icon buttons with hints, a pop-up menu whose items carry shortcuts (with
// submenus and radio groups), a status bar of panels, a drop-down combo box,
// a report list view whose captions are edited in place, a read-only tree view, the save and font
// dialogs and a read-only rich-edit memo. Each control calls its
// handlers (std::function, like the class library's events) itself, so a
// form only wires them.
//
// Everything here runs on the GUI thread.

#pragma once

#include "forms/MOXShortCut.h"
#include "script/runtime/ZELString.h"

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace MOX {

// ----- image lists

// The pictures of the tool and menu icons, by index.
enum class tMOXIcon : int
{
    None = -1, // no picture
    ScriptEditor,
    Watch,
    Console,
    Event,
    Exit,
    OnTop,
    Copy,
    Execute,
    Update,
    AutoUpdate,
    NewExpression,
    Delete,
    Controller,
    Cut,
    Paste,
    Undo,
    Save,
    Count,
};

class TMOXImageList
{
public:
    // An image list of the tool icons drawn at this size (pixels).
    explicit TMOXImageList(int size);
    ~TMOXImageList();
    TMOXImageList(const TMOXImageList&) = delete;
    TMOXImageList& operator=(const TMOXImageList&) = delete;

    HIMAGELIST GetHandle() const { return Handle; }
    int GetSize() const { return Size; }
    int GetCount() const;
    // A new icon of an image; the caller destroys it.
    [[nodiscard]] HICON CreateIcon(int index) const;

private:
    HIMAGELIST Handle = nullptr;
    int Size;
};

// ----- tool bar

enum class tMOXToolButtonStyle
{
    Button,
    Check, // stays down until clicked again
};

class TMOXToolBar
{
public:
    TMOXToolBar(HWND parent, const TMOXImageList& images);
    ~TMOXToolBar();
    TMOXToolBar(const TMOXToolBar&) = delete;
    TMOXToolBar& operator=(const TMOXToolBar&) = delete;

    // A button after the others; answers its index.
    int AddButton(const ZEL::tZELString& caption, const ZEL::tZELString& hint, tMOXIcon image,
                  tMOXToolButtonStyle style, std::function<void()> onClick);
    void AddSeparator();

    [[nodiscard]] bool GetDown(int index) const;
    void SetDown(int index, bool down);
    [[nodiscard]] HWND GetButtonHandle(int index) const;
    [[nodiscard]] const ZEL::tZELString& GetCaption(int index) const;
    [[nodiscard]] const ZEL::tZELString& GetHint(int index) const;
    // Clicks the button as the user would (a check button toggles first).
    void Click(int index);

    HWND GetHandle() const { return Handle; }
    int GetWidth() const { return Width; }
    int GetHeight() const;

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

    struct tButton
    {
        ZEL::tZELString Caption;
        ZEL::tZELString Hint;
        tMOXToolButtonStyle Style;
        std::function<void()> OnClick;
        HWND Handle;
        HICON Icon;
        bool Down; // a plain button's pressed state
    };
    const TMOXImageList& Images;
    HWND Handle = nullptr;
    HWND ToolTip = nullptr;
    std::vector<tButton> Buttons;
    int Width = 0;
};

// ----- pop-up menu

struct TMOXMenuItem
{
    ZEL::tZELString Name;
    ZEL::tZELString Caption; // "-": a separator
    ZEL::tZELString Hint;
    tMOXShortCut ShortCut = 0;
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    // Shows a round check mark: one of a group of choices.
    bool RadioItem = false;
    // The picture beside the caption, from the menu's image list.
    tMOXIcon ImageIndex = tMOXIcon::None;
    // What the item stands for (an interval, say).
    zel_int Tag = 0;
    std::function<void()> OnClick;
    // A submenu: the item opens these instead of being chosen.
    std::vector<std::unique_ptr<TMOXMenuItem>> Items;

    [[nodiscard]] bool IsSeparator() const { return Caption == u"-"; }
    // An item of the submenu.
    TMOXMenuItem& Add(const ZEL::tZELString& name, const ZEL::tZELString& caption,
                      std::function<void()> onClick = {});
};

// A menu handle built for showing; it owns the handle and the pictures of
// its items and destroys them with itself.
class TMOXBuiltMenu
{
public:
    TMOXBuiltMenu() = default;
    ~TMOXBuiltMenu();
    TMOXBuiltMenu(const TMOXBuiltMenu&) = delete;
    TMOXBuiltMenu& operator=(const TMOXBuiltMenu&) = delete;

    HMENU Handle = nullptr;
    // The chosen items by command (command 1 is the first).
    std::vector<TMOXMenuItem*> Commands;
    std::vector<HBITMAP> Bitmaps;
};

// One item of a menu written as a table: its name, caption, hint, default
// shortcut, whether it is shown, and its picture.
struct tMOXMenuItemSpec
{
    const zel_char* Name;
    const zel_char* Caption;
    const zel_char* Hint;
    tMOXShortCut ShortCut;
    bool Visible;
    tMOXIcon Image = tMOXIcon::None;
};

class TMOXPopupMenu
{
public:
    // The pictures of the items' ImageIndex; none without a list.
    const TMOXImageList* Images = nullptr;

    TMOXMenuItem& Add(const ZEL::tZELString& name, const ZEL::tZELString& caption,
                      std::function<void()> onClick = {});
    // Appends the table's items in its order (their handlers come later).
    template <std::size_t N>
    void AddItems(const tMOXMenuItemSpec (&items)[N])
    {
        for (const tMOXMenuItemSpec& m : items)
            AddItem(m);
    }
    TMOXMenuItem& AddItem(const tMOXMenuItemSpec& spec);
    // The item of that name, or null; submenus are searched too.
    [[nodiscard]] TMOXMenuItem* Find(const ZEL::tZELString& name);
    // Copies the shortcuts of the items of these names from another menu.
    void CopyShortCuts(TMOXPopupMenu& from, std::initializer_list<const zel_char*> names);
    const std::vector<std::unique_ptr<TMOXMenuItem>>& GetItems() const { return Items; }

    // The visible items as a menu handle, each item with its picture.
    [[nodiscard]] std::unique_ptr<TMOXBuiltMenu> Build() const;

    // Runs OnPopup, shows the visible items at the screen point and runs the
    // chosen item's handler.
    void Popup(HWND owner, int x, int y);
    std::function<void()> OnPopup;

    // When an enabled item has this shortcut (visible or not), runs its
    // handler and answers true.
    bool IsShortCut(tMOXShortCut shortCut);

private:
    std::vector<std::unique_ptr<TMOXMenuItem>> Items;
};

// The shortcut of a key message (WM_KEYDOWN, WM_SYSKEYDOWN) with the
// modifier keys down now; 0 for other messages and for the modifier keys
// themselves.
[[nodiscard]] tMOXShortCut MOXShortCutOfMessage(const MSG& msg);

// ----- status bar

// A row of panels (each a fixed width, the last to the end), placed by its
// form.
class TMOXStatusBar
{
public:
    TMOXStatusBar(HWND parent, std::initializer_list<int> panelWidths);
    ~TMOXStatusBar();
    TMOXStatusBar(const TMOXStatusBar&) = delete;
    TMOXStatusBar& operator=(const TMOXStatusBar&) = delete;

    HWND GetHandle() const { return Handle; }
    void SetText(int panel, const ZEL::tZELString& text);
    [[nodiscard]] ZEL::tZELString GetText(int panel) const;

private:
    HWND Handle = nullptr;
    std::vector<ZEL::tZELString> Texts;
};

// ----- combo box

// A drop-down combo box: an edit box with a list of items. The handlers see
// the keys and the wheel of its edit box first; answering true consumes them.
class TMOXComboBox
{
public:
    TMOXComboBox(HWND parent, int id);
    ~TMOXComboBox();
    TMOXComboBox(const TMOXComboBox&) = delete;
    TMOXComboBox& operator=(const TMOXComboBox&) = delete;

    HWND GetHandle() const { return Handle; }
    HWND GetEditHandle() const { return Edit; }
    [[nodiscard]] ZEL::tZELString GetText() const;
    void SetText(const ZEL::tZELString& text);
    [[nodiscard]] std::vector<ZEL::tZELString> GetItems() const;
    void SetItems(const std::vector<ZEL::tZELString>& items);
    // Makes the item current: the edit box shows it.
    void SetItemIndex(int index);
    // Whether text is selected in the edit box.
    [[nodiscard]] bool HasSelection() const;
    // The caret after the last character, nothing selected.
    void MoveCaretToEnd();
    void SetFont(HFONT font);

    std::function<bool(WPARAM key)> OnKeyDown;
    std::function<bool(WPARAM character)> OnKeyPress;
    std::function<bool(int wheelDelta)> OnMouseWheel;

private:
    static LRESULT CALLBACK EditProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

    HWND Handle = nullptr;
    HWND Edit = nullptr;
    WNDPROC EditDefault = nullptr;
};

// ----- report list view

// Rows of a caption and one result column; several may be selected; the
// caption is edited in place. The handlers run on the list's notifications.
class TMOXListView
{
public:
    TMOXListView(HWND parent, int id);
    ~TMOXListView();
    TMOXListView(const TMOXListView&) = delete;
    TMOXListView& operator=(const TMOXListView&) = delete;

    HWND GetHandle() const { return Handle; }
    void AddColumn(const ZEL::tZELString& caption, int width);
    [[nodiscard]] int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    [[nodiscard]] int GetCount() const;
    int AddItem(const ZEL::tZELString& caption);
    void DeleteItem(int index);
    [[nodiscard]] ZEL::tZELString GetCaption(int index) const;
    void SetCaption(int index, const ZEL::tZELString& caption);
    [[nodiscard]] ZEL::tZELString GetSubItem(int index) const;
    void SetSubItem(int index, const ZEL::tZELString& text);
    [[nodiscard]] bool GetSelected(int index) const;
    void SetSelected(int index, bool selected);
    // The first selected item, or -1.
    [[nodiscard]] int GetSelectedIndex() const;
    // The item at a client point, or -1.
    [[nodiscard]] int ItemAt(POINT client) const;
    // Begins editing the caption in place; the edit box, or null.
    HWND EditCaption(int index);
    [[nodiscard]] bool IsEditing() const;
    // Repainting stops while updates nest, and resumes when the last ends.
    void BeginUpdate();
    void EndUpdate();

    // The parent passes its WM_NOTIFY here; answers the notification's
    // result.
    LRESULT Notify(const NMHDR& header);
    // Editing ended: the item, the new caption (null when cancelled).
    std::function<void(int index, const ZEL::tZELString* caption)> OnEdited;
    std::function<void()> OnDoubleClick;
    std::function<void(WPARAM key)> OnKeyDown;
    // The pointer moved over the list (client coordinates).
    std::function<void(int x, int y)> OnMouseMove;

private:
    static LRESULT CALLBACK ListProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK EditProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

    HWND Handle = nullptr;
    WNDPROC ListDefault = nullptr;
    int UpdateCount = 0;
    // The edit box of the caption being edited. Some systems end an edit
    // whose text was cleared as if it had been cancelled; the box tells the
    // two apart: Escape cancels, Enter or leaving keeps the (empty) text.
    WNDPROC EditDefault = nullptr;
    bool EditCancelled = false;
    bool EditEmptied = false;
};

// ----- tree view

// A read-only tree of texts, each item carrying a value of its owner's; the
// whole row is selected and the selection shows without the focus.
class TMOXTreeView
{
public:
    TMOXTreeView(HWND parent, int id);
    ~TMOXTreeView();
    TMOXTreeView(const TMOXTreeView&) = delete;
    TMOXTreeView& operator=(const TMOXTreeView&) = delete;

    HWND GetHandle() const { return Handle; }
    // A new last child of parent (null: a new last top-level item).
    HTREEITEM Add(HTREEITEM parent, const ZEL::tZELString& text, LPARAM data);
    void Clear();
    [[nodiscard]] ZEL::tZELString GetText(HTREEITEM item) const;
    void SetText(HTREEITEM item, const ZEL::tZELString& text);
    [[nodiscard]] LPARAM GetData(HTREEITEM item) const;
    [[nodiscard]] HTREEITEM GetSelected() const;
    void Select(HTREEITEM item);
    // Every item, each before its children, in the tree's order.
    [[nodiscard]] std::vector<HTREEITEM> GetItems() const;
    void ExpandAll();
    void BeginUpdate();
    void EndUpdate();

    // The parent passes its WM_NOTIFY here; answers the notification's
    // result.
    LRESULT Notify(const NMHDR& header);
    // The selection changed (null: none).
    std::function<void(HTREEITEM item)> OnChange;

private:
    HWND Handle = nullptr;
    int UpdateCount = 0;
};

// ----- save dialog

struct TMOXSaveDialog
{
    ZEL::tZELString DefaultExt;
    // The class library's form: "description|patterns|description|patterns".
    ZEL::tZELString Filter;
    ZEL::tZELString Title;
    ZEL::tZELString FileName;
    // OFN_ flags.
    DWORD Options = 0;

    // Shows the dialog through the modal seam; true when a file was chosen
    // (FileName is then the chosen one). A test run answers with FileName as
    // it stands.
    bool Execute(HWND owner);
};

// ----- font dialog

struct TMOXFontDialog
{
    LOGFONTW Font{};
    // CF_ flags beside those the dialog always takes.
    DWORD Options = 0;

    // Shows the dialog through the modal seam with Font; true when the user
    // chose one (Font is then the chosen one). A test run answers with Font
    // as it stands.
    bool Execute(HWND owner);
};

// ----- rich-edit memo

class TMOXRichEditMemo
{
public:
    TMOXRichEditMemo(HWND parent, int id);
    HWND GetHandle() const { return Handle; }

    // Lines joined by CR LF; the caret goes to the start.
    void SetLines(const std::vector<ZEL::tZELString>& lines);
    [[nodiscard]] ZEL::tZELString GetText() const;
    [[nodiscard]] bool HasSelection() const;
    [[nodiscard]] ZEL::tZELString GetSelText() const;
    void SelectAll();

private:
    HWND Handle = nullptr;
};

} // namespace MOX
