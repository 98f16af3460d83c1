// The controller ("Plaveno Control"): the application's main form, a small
// tool window with the buttons of the developer tools, the event switch and
// the exit. It is shown at the start unless a project was found; scripts
// show it with Debug.controller.visible.
//
// It also hosts the GUI thread's event pump (MOXEventPumpHost.h), whose
// rounds deliver only while its event button is down.

#pragma once

#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXEventPumpHost.h"

#include <functional>
#include <memory>
#include <optional>

namespace MOX {

class TMOXConsoleForm;
class TMOXPadForm;
class TMOXWatchForm;

class TMOXMainForm final : public TMOXEventPumpHost
{
public:
    TMOXMainForm();
    ~TMOXMainForm() override;

    // The event switch: down while event delivery is on.
    [[nodiscard]] bool GetEventButtonDown() const override;
    void SetEventButtonDown(bool down);

    // The last step of construction: image lists, tool bar (EventButton
    // becomes its event switch), pop-up menu, hot-key options (an invalid one
    // raises MOXInvalidCommandLineParam), the place from the profile, the
    // controller-exists flag. Once; later calls do nothing.
    void CreateUI();
    // The first step of destruction: clears the controller-exists flag,
    // writes the controller's keys and ends its profile update. Once.
    void FormDestroy();
    // What closing the controller does: while script windows exist it only
    // hides and asks the main window to close; else it ends the program.
    void CloseController(tMOXCloseAction& action);

    void ToggleControllerVisible();
    [[nodiscard]] bool GetConsoleVisible() const;
    [[nodiscard]] bool GetScriptEditorVisible() const;
    [[nodiscard]] bool GetWatchVisible() const;
    // Not subject to MOXDebugWindowsEnabled (Console.visible).
    void SetConsoleVisible(bool visible);
    // The log's error hook: the console when AutoShowConsoleOnError.
    void ShowConsoleOnError();
    void NotifyConsoleHidden();
    void NotifyScriptEditorHidden();
    void NotifyWatchHidden();
    [[nodiscard]] bool MoreThanOneFormVisible() const;
    [[nodiscard]] bool GetStayOnTop() const;

    // The handlers of the tool bar and the menu; the developer forms' and
    // window forms' menus call some of them too.
    void ShowScriptEditorButtonClick();
    void ShowWatchButtonClick();
    void ShowConsoleButtonClick();
    void ShowControllerMenuItemClick();
    void ShowOnTopMenuItemClick();
    void PopupMenuPopup();
    void EnableEventMenuItemClick();
    void EventButtonClick();
    void ExitButtonClick();
    void ShowAboutMenuItemClick();
    void CopyImportantLogMenuItemClick();
    void DumpMenuItemClick();
    void CreateMessageMapFileMenuItemClick();
    void RestartScriptEngineMenuItemClick();

    // The icons the developer and version forms take for their menus.
    [[nodiscard]] TMOXImageList* GetSmallIconImageList() const { return SmallIconImageList.get(); }
    [[nodiscard]] TMOXImageList* GetVerySmallIconImageList() const
    {
        return VerySmallIconImageList.get();
    }
    // The console's "エラー時に自動的に表示する" choice, stored at the end.
    [[nodiscard]] bool GetAutoShowConsoleOnError() const { return AutoShowConsoleOnError; }
    void SetAutoShowConsoleOnError(bool show) { AutoShowConsoleOnError = show; }
    [[nodiscard]] TMOXToolBar* GetToolBar() const { return ToolBar.get(); }
    [[nodiscard]] TMOXPopupMenu* GetControllerMenu() const { return ControllerMenu.get(); }
    // The watch window once it was first shown, else null.
    [[nodiscard]] TMOXWatchForm* GetWatchForm() const { return WatchForm; }

private:
    enum tToolButton : int
    {
        ShowScriptEditorButton,
        ShowWatchButton,
        ShowConsoleButton,
        EventButtonIndex,
        ExitButton,
    };
    void FormClose(tMOXCloseAction& action) override;
    void CreateToolBar();
    void CreateControllerMenu();
    void ApplyHotKeyOptions();
    void ReadProfile();
    // Shows a hidden or missing developer form, or hides a visible one
    // unless it is the last visible form.
    void ToggleDeveloperForm(TMOXForm* form, tToolButton button,
                             const std::function<TMOXForm*()>& create);

    // The tool bar's event switch.
    HWND EventButton = nullptr;
    TMOXPadForm* ScriptEditor = nullptr;
    std::unique_ptr<TMOXImageList> VerySmallIconImageList;
    std::unique_ptr<TMOXImageList> SmallIconImageList;
    std::unique_ptr<TMOXToolBar> ToolBar;
    std::unique_ptr<TMOXPopupMenu> ControllerMenu;
    TMOXConsoleForm* ConsoleForm = nullptr;
    TMOXWatchForm* WatchForm = nullptr;
    bool AutoShowConsoleOnError = false;
    bool UICreated = false;
    bool UIDestroyed = false;
};

// The controller while it exists, else null.
extern TMOXMainForm* MOXMainForm;

// The controller's small (16 pixels) and very small (12 pixels) icon lists,
// or lists of the same pictures while there is no controller.
[[nodiscard]] const TMOXImageList& MOXSmallIconImages();
[[nodiscard]] const TMOXImageList& MOXVerySmallIconImages();

// Binds the items a developer form's menu shares with the controller (showing
// the controller, the pad, the watch, the console and the about box, copying
// the important log, keeping the form on top) and gives them the controller's
// shortcuts.
void MOXBindControllerMenuItems(TMOXForm& form, TMOXPopupMenu& menu);

// Whether the debugging windows (script pad, watch, console and the
// controller's own toggling) may be opened: "-debugwin" other than "no".
// Read once.
[[nodiscard]] bool MOXDebugWindowsEnabled();
// The option as read, or nothing before the first call. Installed whole
// (tMOXOverrideScope): a test that changes the command line installs an
// empty record, so that the next call reads it, and puts the old one back.
struct tMOXDebugWindowsOption
{
    std::optional<bool> Enabled;
};
tMOXDebugWindowsOption MOXExchangeOverrides(tMOXDebugWindowsOption option);
// Sets record to the one in force.
void MOXGetOverrides(tMOXDebugWindowsOption& record);
// A menu item's shortcut from a hot-key option, its own as the default.
void MOXApplyHotKeyOption(TMOXMenuItem& item, const zel_char* optionName);
// Copies the environment information (the important log, with the display
// driver's line) to the clipboard.
void MOXCopyEnvironmentInfoToClipboard();

} // namespace MOX
