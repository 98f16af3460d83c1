// The watch window: a list of script expressions beside their current
// values. The author adds, edits in place and deletes expressions; the values
// are computed on demand or by the update timer at a chosen interval. An
// expression whose text is cleared goes from the list shortly after the edit.
// The window keeps its place, size, column widths, stay-on-top state,
// expressions and interval in the developer profile, section "watch"; the
// automatic update itself is not kept, so every watch window starts without
// it. Closing only hides the window.
//
// While a mouse button is held with the pointer over the list (the user
// picking or dragging), the timer's updates wait; the pointer's state comes
// through MOXGetPointerInput.

#pragma once

#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXForm.h"
#include "forms/win32/MOXFormTimer.h"

#include <memory>

namespace MOX {

class TMOXWatchForm : public TMOXForm
{
public:
    TMOXWatchForm();
    ~TMOXWatchForm() override;

    // Computes one item's result: with the given expression (the new caption
    // while an edit ends), or with the item's caption.
    void EvaluateItem(int index, const ZEL::tZELString* expression = nullptr);
    // Every item with its own caption, in list order.
    void UpdateAll();
    void SaveProfile();

    // The handlers of the tool bar, the menu and the list's keys.
    void NewExpression();
    void EditExpression();
    void DeleteSelected();
    // The check button and the menu item: the update timer runs while on.
    void SetAutoUpdate(bool on);
    [[nodiscard]] bool GetAutoUpdate() const;
    // One tick of the update timer: UpdateAll unless a mouse button is held
    // over the list.
    void UpdateTimerTimer();
    // Drops the items whose caption is empty (the elimination timer's tick).
    void EliminateTimerTimer();

    TMOXListView& GetListView() const { return *ListView; }
    TMOXToolBar& GetToolBar() const { return *ToolBar; }
    TMOXPopupMenu& GetMenu() const { return *Menu; }
    TMOXTimer& GetUpdateTimer() const { return *UpdateTimer; }
    TMOXTimer& GetEliminateTimer() const { return *EliminateTimer; }
    // The list's last pointer position (client coordinates).
    POINT GetLastMousePos() const { return {LastMouseX, LastMouseY}; }

    // The tool buttons, by index.
    enum tButton : int
    {
        UpdateButton,
        AutoUpdateButton,
        NewExprButton,
        DeleteButton,
    };

protected:
    void FormClose(tMOXCloseAction& action) override;
    void OnResize(int clientWidth, int clientHeight) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void CreateMenu();
    void CreateToolBar();
    void PopupMenuPopup();
    void ReadProfile();
    void ListKeyDown(WPARAM key);
    void ListDoubleClick();
    void ListEdited(int index, const ZEL::tZELString* caption);
    void SetUpdateInterval(zel_int interval);

    std::unique_ptr<TMOXListView> ListView;
    std::unique_ptr<TMOXToolBar> ToolBar;
    std::unique_ptr<TMOXStatusBar> StatusBar;
    std::unique_ptr<TMOXPopupMenu> Menu;
    std::unique_ptr<TMOXTimer> EliminateTimer;
    std::unique_ptr<TMOXTimer> UpdateTimer;
    // The list's font.
    HFONT ListFont = nullptr;
    int LastMouseX = 0;
    int LastMouseY = 0;
};

} // namespace MOX
