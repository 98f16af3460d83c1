// The base of every form: a top-level window owned by the application
// window, made hidden when the form is made, with its controls as child
// windows. A form closes in three ways (FormClose decides): it stays, it
// hides, or it frees itself once the message that closed it is handled;
// closing the application's main form ends the message loop. ShowModal runs
// the form through the modal seam, so a headless test run never waits on it.

#pragma once

#include "forms/MOXShortCut.h"
#include "script/runtime/ZELString.h"

#include <windows.h>

namespace MOX {

class TMOXPopupMenu;

// The class library's notices to a form that the mouse entered or left a
// control of it (LParam: the control's window).
inline constexpr UINT MOXCMMouseEnter = 0xB013;
inline constexpr UINT MOXCMMouseLeave = 0xB014;

enum class tMOXCloseAction
{
    None, // the form stays
    Hide,
    Free,
};

class TMOXForm
{
public:
    TMOXForm(const ZEL::tZELString& caption, DWORD style, DWORD exStyle, int clientWidth,
             int clientHeight);
    virtual ~TMOXForm();
    TMOXForm(const TMOXForm&) = delete;
    TMOXForm& operator=(const TMOXForm&) = delete;

    HWND GetHandle() const { return Handle; }
    ZEL::tZELString GetCaption() const;
    void SetCaption(const ZEL::tZELString& caption);

    void Show();
    void Hide();
    // Places the form in the middle of the screen.
    void CenterOnScreen();
    bool GetVisible() const;
    void SetVisible(bool visible);
    // Asks the form to close: FormClose decides what happens.
    void Close();

    // Shows the form modally until a button sets the modal result or it is
    // closed (IDCANCEL); a test run answers IDOK or IDCANCEL at once.
    int ShowModal();
    [[nodiscard]] int GetModalResult() const { return ModalResult; }
    void SetModalResult(int result) { ModalResult = result; }

    // Sizes the window so that its client area has this size.
    void SetClientSize(int width, int height);
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    int GetClientWidth() const;
    int GetClientHeight() const;
    // The outer place and size, within the size constraints.
    RECT GetBoundsRect() const;
    void SetBounds(int left, int top, int width, int height);

    // Limits of the outer size that the user and SetBounds keep to; 0 is no
    // limit.
    struct TMOXSizeConstraints
    {
        int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    };
    const TMOXSizeConstraints& GetConstraints() const { return Constraints; }
    // Applies the new limits to the present size at once.
    void SetConstraints(const TMOXSizeConstraints& constraints);

    // The class library's border styles: 0 bsNone, 1 bsSingle, 2 bsSizeable,
    // 3 bsDialog, 4 bsToolWindow, 5 bsSizeToolWin; other values are ignored.
    // The outer bounds stay.
    int GetBorderStyle() const { return BorderStyle; }
    void SetBorderStyle(int style);
    // The maximise button (kept apart from the border style).
    void SetMaximizeBox(bool shown);
    // Above every window that does not stay on top itself.
    bool GetStayOnTop() const { return StayOnTop; }
    void SetStayOnTop(bool stayOnTop);
    // The least client width at which the caption shows whole beside the
    // close button (a narrow tool bar would cut it off).
    int GetCaptionClientWidth() const;

    // The menu the form's context click shows (not owned).
    void SetPopupMenu(TMOXPopupMenu* menu) { PopupMenu = menu; }
    TMOXPopupMenu* GetPopupMenu() const { return PopupMenu; }
    // Runs the handler of a menu item with this shortcut; the message loop
    // offers every key to the main form first, so its shortcuts act from
    // every window.
    virtual bool IsShortCut(tMOXShortCut shortCut);

protected:
    // Whether the form may close: asked first whenever it is to close; the
    // default allows.
    virtual bool FormCloseQuery() { return true; }
    // What closing does; the default hides the form (frees the main form,
    // which ends the message loop).
    virtual void FormClose(tMOXCloseAction& action);
    // A control's notification (WM_COMMAND).
    virtual void OnCommand(int id, int code, HWND control);
    virtual void OnResize(int clientWidth, int clientHeight);
    // The form's other messages; the default handles them as Windows does.
    virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    // The class library's modal loop, shared by every modal showing: every
    // other window of the thread is disabled, the form is shown, and the
    // application handles messages (its idle callback between them) until
    // the modal result is set and the form agrees to close (FormCloseQuery;
    // a refusal clears the result and the loop goes on), or the application
    // ends (IDCANCEL). Then the windows are enabled again and the form
    // hidden, also when an exception passes. With dialogKeys, Tab, Enter and
    // Esc work the form's controls. Answers the modal result.
    int RunModalLoop(bool dialogKeys);
    // What a test run logs for a modal showing of this form.
    virtual ZEL::tZELString DescribeForTest() const { return {}; }

    // A child control of a system class (L"BUTTON", L"EDIT", L"STATIC").
    HWND AddControl(const wchar_t* className, const ZEL::tZELString& text, DWORD style, int id,
                    int x, int y, int width, int height);
    // The dialog font every control uses.
    static HFONT GetUIFont();

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

    void ApplyStyles();
    void CloseModal();

    HWND Handle = nullptr;
    TMOXPopupMenu* PopupMenu = nullptr;
    TMOXSizeConstraints Constraints;
    int BorderStyle = 2;
    bool MaximizeBox = true;
    bool StayOnTop = false;

protected:
    int ModalResult = 0;

private:
    bool InModalLoop = false;
};

// In a test run (MOX_TEST_MODAL set) a form that a person would have to look
// at logs what it shows as one line "(form) <caption> : <text>".
void MOXNoteFormForTest(const ZEL::tZELString& caption, const ZEL::tZELString& text);

} // namespace MOX
