// The controls the forms are built from, in the manner of the class
// library's: image lists with the tool and menu icons, a flat tool bar of
// icon buttons with hints, a pop-up menu whose items carry shortcuts, the
// save dialog and a read-only rich-edit memo. Each control calls its
// handlers (std::function, like the class library's events) itself, so a
// form only wires them.
//
// Everything here runs on the GUI thread.

#pragma once

#include "forms/MOXShortCut.h"
#include "script/runtime/ZELString.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <vector>

namespace MOX {

// ----- image lists

// The pictures of the tool and menu icons, by index.
enum class tMOXIcon : int
{
    ScriptEditor,
    Watch,
    Console,
    Event,
    Exit,
    OnTop,
    Copy,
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
    std::function<void()> OnClick;

    [[nodiscard]] bool IsSeparator() const { return Caption == u"-"; }
};

class TMOXPopupMenu
{
public:
    TMOXMenuItem& Add(const ZEL::tZELString& name, const ZEL::tZELString& caption,
                      std::function<void()> onClick = {});
    // The item of that name, or null.
    [[nodiscard]] TMOXMenuItem* Find(const ZEL::tZELString& name);
    const std::vector<std::unique_ptr<TMOXMenuItem>>& GetItems() const { return Items; }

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
