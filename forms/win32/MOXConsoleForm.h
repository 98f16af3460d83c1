// The console: a live view of the log (TLogViewer) above a one-line
// expression box with a history. An expression typed there is evaluated by
// the script engine; its result, or its error, goes to the log and so comes
// back to the view. The window keeps its place, size, stay-on-top state, log
// font and history in the developer profile, section "console"; closing only
// hides it.
//
// While it is shown it receives every new log line through the log's hook;
// showing it again fills the view with the last 1,024 lines. Lines logged on
// other threads wait in a locked queue until a posted message brings them to
// the GUI thread, in order; only the GUI thread touches the view.

#pragma once

#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXForm.h"
#include "forms/win32/MOXLogViewer.h"

#include <memory>

namespace MOX {

class TMOXConsoleForm : public TMOXForm
{
public:
    TMOXConsoleForm();
    ~TMOXConsoleForm() override;

    // One log line into the view, then the text trimmed to its bounds.
    void AddLogLine(const ZEL::tZELString& line);
    // The last 1,024 lines of the log in the view, scrolled to the end.
    void RefreshLog();
    void SaveProfile();
    // Evaluates the expression box's text (Enter, the exec button).
    void ExecButtonClick();
    // Clicks the first item of the context menu with this shortcut.
    bool ClickMenuShortCut(tMOXShortCut shortCut);
    // Lines other threads logged, into the view (the posted message's work).
    void DrainLogQueue();

    TLogViewer* GetViewer() const { return Viewer.get(); }
    TMOXComboBox& GetExprComboBox() const { return *ExprComboBox; }
    TMOXPopupMenu& GetMenu() const { return *Menu; }
    TMOXToolBar& GetToolBar() const { return *ToolBar; }
    HFONT GetLogFont() const { return LogFont; }

    // The text limit at which the view drops its oldest lines, and what it
    // keeps then.
    static constexpr zel_int LogTrimLimit = 98394;
    static constexpr zel_int LogTrimKeep = 65536;
    static constexpr zel_uint RefreshLineCount = 1024;
    // The private message that puts the caret after the recalled expression.
    static constexpr UINT MoveCaretMessage = 0x431;

protected:
    void FormClose(tMOXCloseAction& action) override;
    void OnResize(int clientWidth, int clientHeight) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void CreateMenu();
    void PopupMenuPopup();
    void SelectFontMenuItemClick();
    void SetLogFont(HFONT font);
    void ReadProfile();
    bool ExprKeyDown(WPARAM key);
    void OnShow();
    void OnHide();

    std::unique_ptr<TLogViewer> Viewer;
    std::unique_ptr<TMOXComboBox> ExprComboBox;
    std::unique_ptr<TMOXToolBar> ToolBar;
    std::unique_ptr<TMOXStatusBar> StatusBar;
    std::unique_ptr<TMOXPopupMenu> Menu;
    // The log panel's font, which the view and the expression box take.
    HFONT LogFont = nullptr;
};

// The console while it exists.
extern TMOXConsoleForm* MOXConsoleForm;

} // namespace MOX
