// The controller's face: the tool bar with the developer tools, the event
// switch and the exit; the pop-up menu whose items carry the hot keys; the
// developer forms it opens; its keys of the developer tools' profile; and
// what closing it does. The event pump it hosts is MOXEventPumpHost.cpp.

#include "forms/win32/MOXMainForm.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/win32/MOXEmergencyExitThread.h"
#include "core/msg/MOXMessages.h"
#include "core/visual/BaseWindow.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXConsoleForm.h"
#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXDeveloperForms.h"
#include "forms/win32/MOXPadForm.h"
#include "forms/win32/MOXVersionForm.h"
#include "forms/win32/MOXWatchForm.h"

#include <commdlg.h>

#include <algorithm>
#include <utility>

namespace MOX {

using ZEL::tZELString;

// Builds the controller's window from two tables, one for tool buttons and one for menu items,
// whose entries point at this class's own handlers. The constructor publishes the global pointer
// and runs CreateUI; the destructor runs FormDestroy, clears the pointer and stops the event pump,
// and the profile update stays open between those two ends. Developer forms are made at first use
// and reused through ToggleDeveloperForm, which keeps each button in step with its form. The free
// functions lend icons, handlers and shortcuts to other forms and look the controller up at each
// call, so they also work without one.
TMOXMainForm* MOXMainForm = nullptr;

namespace {

constexpr int kMargin = 4;
// The frame starts with a height of 26 + 2 * 4 = 34; CreateToolBar later sets the client size from
// the finished bar.
constexpr int kButtonHeight = 26;

// The menu items: name, caption, default shortcut, whether shown, and the
// hot-key option that may replace the shortcut.
struct tMenuItemSpec
{
    // The key for Find. PopupMenuPopup and CreateControllerMenu use the result of Find without a
    // null test, so a name changed here must change there too.
    const zel_char* Name;
    const zel_char* Caption;
    const zel_char* Hint;
    // 0 means no shortcut. A value here also serves as the default when the hot-key option is
    // read.
    tMOXShortCut ShortCut;
    bool Visible;
    // Null when no option applies. An option named here takes effect only if kHotKeyOrder lists it
    // as well.
    const zel_char* HotKeyOption;
    // Null for the separators, which then get an empty click function.
    void (TMOXMainForm::*OnClick)();
};

// The order here is the order in the menu. Items with Visible false are left out of the shown menu
// but still answer their shortcuts, because TMOXPopupMenu::IsShortCut does not test Visible.
const tMenuItemSpec kMenuItems[] = {
        {u"ShowControllerMenuItem", u"コントローラ(&Z)", u"", 8304, false, u"-hkcontroller",
         &TMOXMainForm::ShowControllerMenuItemClick},
        {u"ShowScriptEditorMenuItem", u"スクリプトエディタ(&E)", u"スクリプトエディタを表示", 8305,
         true, u"-hkeditor", &TMOXMainForm::ShowScriptEditorButtonClick},
        {u"ShowWatchMenuItem", u"監視式(&W)", u"監視式を表示", 8306, true, u"-hkwatch",
         &TMOXMainForm::ShowWatchButtonClick},
        {u"ShowConsoleMenuItem", u"コンソール(&D)", u"コンソールを表示", 8307, true, u"-hkconsole",
         &TMOXMainForm::ShowConsoleButtonClick},
        {u"N4", u"-", u"", 0, true, nullptr, nullptr},
        {u"ShowOnTopMenuItem", u"常に手前に表示(&F)", u"常に手前に表示(&F)", 0, true, nullptr,
         &TMOXMainForm::ShowOnTopMenuItemClick},
        {u"N1", u"-", u"", 0, true, nullptr, nullptr},
        {u"EnableEventMenuItem", u"イベントの発生(&I)", u"イベントの発生", 0, true, nullptr,
         &TMOXMainForm::EnableEventMenuItemClick},
        {u"N3", u"-", u"", 0, true, nullptr, nullptr},
        {u"DumpMenuItem", u"ZEL ダンプ(&L)", u"ZEL のダンプ", 0, true, nullptr,
         &TMOXMainForm::DumpMenuItemClick},
        {u"CreateMessageMapFileMenuItem", u"メッセージマップファイルの作成(&M)",
         u"メッセージマップファイルを作成", 0, true, nullptr,
         &TMOXMainForm::CreateMessageMapFileMenuItemClick},
        {u"RestartScriptEngineMenuItem", u"スクリプトエンジンの再起動(&R)",
         u"スクリプトエンジンを再起動します", 0, true, nullptr,
         &TMOXMainForm::RestartScriptEngineMenuItemClick},
        {u"N2", u"-", u"", 0, true, nullptr, nullptr},
        {u"ExitMenuItem", u"終了(&X)", u"終了", 0, true, nullptr, &TMOXMainForm::ExitButtonClick},
        {u"ShowAboutMenuItem", u"about ...", u"", 16507, false, u"-hkabout",
         &TMOXMainForm::ShowAboutMenuItemClick},
        {u"CopyImportantLogMenuItem", u"copy important log", u"", 16506, false, u"-hkclipenvinfo",
         &TMOXMainForm::CopyImportantLogMenuItemClick},
};

// The hot-key options in the order they apply.
const zel_char* const kHotKeyOrder[] = {u"-hkcontroller", u"-hkeditor", u"-hkwatch",
                                        u"-hkconsole",    u"-hkabout",  u"-hkclipenvinfo"};

struct tToolButtonSpec
{
    const zel_char* Caption;
    const zel_char* Hint;
    tMOXIcon Icon;
    tMOXToolButtonStyle Style;
    bool SeparatorAfter;
    void (TMOXMainForm::*OnClick)();
};

// The order must match tToolButton in the class, whose values index the bar: the script editor is
// 0 and the event switch is 3. Separators are flags on a button here, not entries, so they do not
// shift that count.
const tToolButtonSpec kToolButtons[] = {
        {u"スクリプトエディタ", u"スクリプトエディタ を表示", tMOXIcon::ScriptEditor,
         tMOXToolButtonStyle::Button, false, &TMOXMainForm::ShowScriptEditorButtonClick},
        {u"監視式", u"監視式を表示", tMOXIcon::Watch, tMOXToolButtonStyle::Button, false,
         &TMOXMainForm::ShowWatchButtonClick},
        {u"コンソール", u"コンソールを表示", tMOXIcon::Console, tMOXToolButtonStyle::Button, true,
         &TMOXMainForm::ShowConsoleButtonClick},
        {u"イベント発生", u"イベント発生", tMOXIcon::Event, tMOXToolButtonStyle::Check, true,
         &TMOXMainForm::EventButtonClick},
        {u"終了", u"終了", tMOXIcon::Exit, tMOXToolButtonStyle::Button, false,
         &TMOXMainForm::ExitButtonClick},
};

BOOL CALLBACK DestroyChild(HWND wnd, LPARAM parent)
{
    // EnumChildWindows also reports grandchildren. Only direct children are destroyed here, since
    // destroying a window takes its own children with it.
    if (GetParent(wnd) == reinterpret_cast<HWND>(parent)) DestroyWindow(wnd);
    return TRUE;
}

// Counts the visible forms of the application (lParam: the count).
BOOL CALLBACK CountVisibleForm(HWND wnd, LPARAM data)
{
    // Forms are told from other windows of the thread by their owner, the application's window; a
    // message box owned by a form, for instance, is not counted.
    if (IsWindowVisible(wnd) && GetWindow(wnd, GW_OWNER) == MOXGetApplication().GetHandle())
        ++*reinterpret_cast<int*>(data);
    return TRUE;
}

} // namespace

// ----- life cycle

TMOXMainForm::TMOXMainForm()
    : TMOXEventPumpHost(u"Plaveno Control", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                        WS_EX_TOOLWINDOW, 0, kButtonHeight + 2 * kMargin)
{
    // Set before CreateUI, so code called during construction already finds the controller. Its
    // image lists and menu may still be null then, which is why the functions at the end test both
    // the pointer and the member.
    MOXMainForm = this;
    CreateUI();
}

TMOXMainForm::~TMOXMainForm()
{
    // Runs first because it stores the window's place, which needs the window to be still there.
    FormDestroy();
    if (MOXMainForm == this) MOXMainForm = nullptr;
    // The pump goes before the tool bar and the menu.
    StopHostingEvents();
}

bool TMOXMainForm::GetEventButtonDown() const
{
    // The button itself holds the state; no copy is kept that could drift from it.
    return SendMessageW(EventButton, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TMOXMainForm::SetEventButtonDown(bool down)
{
    // BM_SETCHECK sends no click notification, so EventButtonClick does not run and the system
    // event state stays as it is.
    SendMessageW(EventButton, BM_SETCHECK, down ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TMOXMainForm::FormClose(tMOXCloseAction& action)
{
    CloseController(action);
}

// ----- options

namespace {
// Empty until the first MOXDebugWindowsEnabled call, then the answer for all later ones.
tMOXDebugWindowsOption gDebugWindows;
} // namespace

bool MOXDebugWindowsEnabled()
{
    // Any outcome other than a match with "no" counts as enabled. The result is kept even when
    // false, since the test is on the optional having a value, not on the value.
    if (!gDebugWindows.Enabled) gDebugWindows.Enabled = !MOXOptionIs(tMOXOption::DebugWin, u"no");
    return *gDebugWindows.Enabled;
}

tMOXDebugWindowsOption MOXExchangeOverrides(tMOXDebugWindowsOption option)
{
    return std::exchange(gDebugWindows, std::move(option));
}

void MOXGetOverrides(tMOXDebugWindowsOption& record)
{
    record = gDebugWindows;
}

void MOXApplyHotKeyOption(TMOXMenuItem& item, const zel_char* optionName)
{
    // The current shortcut is passed as the default, so the item must already have its own from
    // the table when this runs.
    item.ShortCut = MOXGetHotKeyOption(item.ShortCut, optionName);
}

// ----- construction and destruction

void TMOXMainForm::CreateUI()
{
    if (UICreated) return;
    UICreated = true;
    // The system keeps a "disabled" flag while the button shows "enabled", hence the negation:
    // flag false gives a pressed button.
    const bool eventsOn = !MOXGetSystemEventDisabledState();
    // The tool bar replaces whatever controls the frame made.
    EnumChildWindows(GetHandle(), DestroyChild, reinterpret_cast<LPARAM>(GetHandle()));
    VerySmallIconImageList = std::make_unique<TMOXImageList>(12);
    // Must exist before CreateToolBar, which hands the list to the bar.
    SmallIconImageList = std::make_unique<TMOXImageList>(16);
    CreateToolBar();
    // Needs the EventButton handle that CreateToolBar has just stored.
    SetEventButtonDown(eventsOn);
    CreateControllerMenu();
    // Looks the items up by name, so the menu has to be complete.
    ApplyHotKeyOptions();
    MOXGetProfileHolder();
    // Stays open for the controller's whole life; MOXEndProfileUpdate in FormDestroy is its
    // counterpart.
    MOXBeginProfileUpdate();
    ReadProfile();
    // The log's error hook shows the console when asked to.
    MOXGetLog().SetErrorDisplay([] {
        // Goes through the global pointer instead of capturing this, so a call without a
        // controller does nothing.
        if (MOXMainForm) MOXMainForm->ShowConsoleOnError();
    });
    MOXEmergencyExitWakeWindow.store(MOXGetApplication().GetHandle());
    // Raised last, when everything above is in place; FormDestroy lowers it before it takes
    // anything down.
    MOXControllerExists.store(true);
}

void TMOXMainForm::CreateToolBar()
{
    ToolBar = std::make_unique<TMOXToolBar>(GetHandle(), *SmallIconImageList);
    for (const tToolButtonSpec& b : kToolButtons) {
        // A local copy of the member pointer, because a lambda cannot capture a field of b by
        // name.
        const auto onClick = b.OnClick;
        ToolBar->AddButton(b.Caption, b.Hint, b.Icon, b.Style,
                           [this, onClick] { (this->*onClick)(); });
        if (b.SeparatorAfter) ToolBar->AddSeparator();
    }
    EventButton = ToolBar->GetButtonHandle(EventButtonIndex);
    // The caption may need more room than the buttons: with a bar 150 wide and a caption needing
    // 180, the client area becomes 180 wide.
    SetClientSize(std::max(ToolBar->GetWidth(), GetCaptionClientWidth()), ToolBar->GetHeight());
}

void TMOXMainForm::CreateControllerMenu()
{
    ControllerMenu = std::make_unique<TMOXPopupMenu>();
    for (const tMenuItemSpec& m : kMenuItems) {
        std::function<void()> onClick;
        if (m.OnClick) {
            const auto handler = m.OnClick;
            onClick = [this, handler] { (this->*handler)(); };
        }
        // The reference stays valid while further items are added, because the menu holds each
        // item in its own allocation.
        TMOXMenuItem& item = ControllerMenu->Add(m.Name, m.Caption, std::move(onClick));
        item.Hint = m.Hint;
        item.ShortCut = m.ShortCut;
        item.Visible = m.Visible;
    }
    // Only a starting value; PopupMenuPopup sets the mark from the button each time the menu
    // opens.
    ControllerMenu->Find(u"EnableEventMenuItem")->Checked = true;
    ControllerMenu->OnPopup = [this] { PopupMenuPopup(); };
    // The form gets a plain pointer; ControllerMenu remains the owner.
    SetPopupMenu(ControllerMenu.get());
}

void TMOXMainForm::ApplyHotKeyOptions()
{
    // The outer loop runs over the options, so kHotKeyOrder decides which is read first, and so
    // which of several invalid ones raises. The strings are compared by value, as equal literals
    // need not share an address.
    for (const zel_char* option : kHotKeyOrder)
        for (const tMenuItemSpec& m : kMenuItems)
            if (m.HotKeyOption && tZELString(m.HotKeyOption) == tZELString(option))
                MOXApplyHotKeyOption(*ControllerMenu->Find(m.Name), option);
}

void TMOXMainForm::ReadProfile()
{
    MOXReadFormPlace(*this, "controller", false);
    // A missing key reads as 0, which leaves the console hidden on errors.
    AutoShowConsoleOnError =
            MOXGetProfileHolder().ReadInteger("console", "autoshowonerror", 0) != 0;
}

void TMOXMainForm::FormDestroy()
{
    // Does nothing if CreateUI never started or if this has already run, so the profile update is
    // ended once at most.
    if (!UICreated || UIDestroyed) return;
    UIDestroyed = true;
    MOXControllerExists.store(false);
    // An empty function removes the hook, so errors logged from here on no longer reach this form.
    MOXGetLog().SetErrorDisplay({});
    MOXGetProfileHolder();
    MOXWriteFormPlace(*this, "controller", false);
    MOXGetProfileHolder().WriteInteger("console", "autoshowonerror",
                                       AutoShowConsoleOnError ? 1 : 0);
    // Comes after both writes, so that they fall inside the update that CreateUI began.
    MOXEndProfileUpdate();
}

void TMOXMainForm::CloseController(tMOXCloseAction& action)
{
    if (MOXGetWindowCount() > 0) {
        // The game goes on: its main window decides through its close query.
        action = tMOXCloseAction::None;
        Hide();
        // The request is posted, so this returns before the window has decided. Without a main
        // window the controller is just hidden.
        if (tZELNI_BaseWindow* main = MOXGetMainWindow()) main->PostClose();
        return;
    }
    action = tMOXCloseAction::Free;
}

// ----- visibility of the forms

bool TMOXMainForm::MoreThanOneFormVisible() const
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountVisibleForm, reinterpret_cast<LPARAM>(&count));
    // The controller counts too when it is visible. With the controller and the console shown the
    // count is 2 and either may hide; with one form left it is 1 and that form has to stay.
    return count > 1;
}

void TMOXMainForm::ToggleDeveloperForm(TMOXForm* form, tToolButton button,
                                       const std::function<TMOXForm*()>& create)
{
    if (!form || !form->GetVisible()) {
        // form is a copy of the caller's pointer, so create must also store the new form in the
        // member; otherwise the next click would make a second one.
        if (!form) form = create();
        form->Show();
        SetForegroundWindow(form->GetHandle());
        ToolBar->SetDown(button, true);
        return;
    }
    // The last visible form stays.
    if (!MoreThanOneFormVisible()) return;
    form->Hide();
    ToolBar->SetDown(button, false);
}

void TMOXMainForm::ToggleControllerVisible()
{
    // Covers the shortcut and the menus of the other forms as well, since they all arrive here.
    if (!MOXDebugWindowsEnabled()) return;
    if (!GetVisible()) {
        Show();
        SetForegroundWindow(GetHandle());
        return;
    }
    if (MoreThanOneFormVisible()) Hide();
}

bool TMOXMainForm::GetConsoleVisible() const
{
    return ConsoleForm && ConsoleForm->GetVisible();
}

bool TMOXMainForm::GetScriptEditorVisible() const
{
    return ScriptEditor && ScriptEditor->GetVisible();
}

bool TMOXMainForm::GetWatchVisible() const
{
    return WatchForm && WatchForm->GetVisible();
}

void TMOXMainForm::SetConsoleVisible(bool visible)
{
    if (visible) {
        // Unlike the button's path, this neither brings the console to the foreground nor checks
        // whether another form remains visible when hiding.
        if (!ConsoleForm) ConsoleForm = new TMOXConsoleForm;
        ConsoleForm->Show();
        // The bar is tested because the console can be asked for before CreateToolBar has run.
        if (ToolBar) ToolBar->SetDown(ShowConsoleButton, true);
        return;
    }
    if (ConsoleForm) ConsoleForm->Hide();
    if (ToolBar) ToolBar->SetDown(ShowConsoleButton, false);
}

void TMOXMainForm::ShowConsoleOnError()
{
    if (AutoShowConsoleOnError) SetConsoleVisible(true);
}

void TMOXMainForm::NotifyConsoleHidden()
{
    // For a console hidden by another way than its button; this raises the button and leaves the
    // form alone.
    if (ToolBar) ToolBar->SetDown(ShowConsoleButton, false);
}

void TMOXMainForm::NotifyScriptEditorHidden()
{
    if (ToolBar) ToolBar->SetDown(ShowScriptEditorButton, false);
}

void TMOXMainForm::NotifyWatchHidden()
{
    if (ToolBar) ToolBar->SetDown(ShowWatchButton, false);
}

bool TMOXMainForm::GetStayOnTop() const
{
    return MOXGetFormStayOnTop(*this);
}

// ----- handlers

void TMOXMainForm::ShowScriptEditorButtonClick()
{
    if (!MOXDebugWindowsEnabled()) return;
    ToggleDeveloperForm(ScriptEditor, ShowScriptEditorButton, [this] {
        // Kept in the member, so later clicks show the same pad again; the caption is set only on
        // this first creation.
        ScriptEditor = new TMOXPadForm(true);
        ScriptEditor->SetCaption(MOXMainCDPName.GetText());
        return ScriptEditor;
    });
}

void TMOXMainForm::ShowWatchButtonClick()
{
    if (!MOXDebugWindowsEnabled()) return;
    ToggleDeveloperForm(WatchForm, ShowWatchButton,
                        [this] { return WatchForm = new TMOXWatchForm; });
}

void TMOXMainForm::ShowConsoleButtonClick()
{
    if (!MOXDebugWindowsEnabled()) return;
    ToggleDeveloperForm(ConsoleForm, ShowConsoleButton,
                        [this] { return ConsoleForm = new TMOXConsoleForm; });
}

void TMOXMainForm::ShowControllerMenuItemClick()
{
    ToggleControllerVisible();
}

void TMOXMainForm::ShowOnTopMenuItemClick()
{
    MOXSetFormStayOnTop(*this, !GetStayOnTop());
}

void TMOXMainForm::PopupMenuPopup()
{
    // The states also change through buttons, scripts and the forms themselves, so the marks are
    // taken afresh. TMOXPopupMenu::Popup calls this before it builds the menu, which is what makes
    // them show.
    ControllerMenu->Find(u"ShowOnTopMenuItem")->Checked = GetStayOnTop();
    ControllerMenu->Find(u"ShowScriptEditorMenuItem")->Checked = GetScriptEditorVisible();
    ControllerMenu->Find(u"ShowWatchMenuItem")->Checked = GetWatchVisible();
    ControllerMenu->Find(u"ShowConsoleMenuItem")->Checked = GetConsoleVisible();
    ControllerMenu->Find(u"EnableEventMenuItem")->Checked = GetEventButtonDown();
}

void TMOXMainForm::EnableEventMenuItemClick()
{
    // Choosing a menu item does not toggle the button first, so the button still shows the old
    // state: down (events on) passes true and disables delivery. EventButtonClick negates because
    // its button has already changed.
    MOXSetSystemEventDisabledState(GetEventButtonDown());
}

void TMOXMainForm::EventButtonClick()
{
    // The check button has already toggled.
    MOXSetSystemEventDisabledState(!GetEventButtonDown());
}

void TMOXMainForm::ExitButtonClick()
{
    MOXGetApplication().Terminate();
}

void TMOXMainForm::ShowAboutMenuItemClick()
{
    MOXShowVersionForm();
}

void TMOXMainForm::CopyImportantLogMenuItemClick()
{
    MOXCopyEnvironmentInfoToClipboard();
}

void TMOXMainForm::DumpMenuItemClick()
{
    MOXDumpScriptEngine();
}

void TMOXMainForm::CreateMessageMapFileMenuItemClick()
{
    TMOXSaveDialog dialog;
    dialog.DefaultExt = u"zel";
    dialog.Filter = u"zelスクリプト(*.zel)|*.zel|すべてのファイル(*.*)|*.*";
    dialog.Title = u"メッセージマップファイルの作成";
    // OFN_NOCHANGEDIR keeps the process's current directory, which browsing in the dialog could
    // otherwise move.
    dialog.Options = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                     OFN_NOREADONLYRETURN | OFN_ENABLESIZING;
    try {
        tZELString name = MOXGetAppPath() + u"msgmap.zel";
        MOXGetLocalName(name);
        dialog.FileName = name;
    } catch (...) {
        // If the application's path cannot be turned into a local name, the dialog still opens,
        // with the bare file name proposed.
        dialog.FileName = u"msgmap.zel";
    }
    // A cancelled dialog creates nothing.
    if (dialog.Execute(GetHandle())) MOXCreateMessageMapFile(dialog.FileName);
}

void TMOXMainForm::RestartScriptEngineMenuItemClick()
{
    // The restart drops, through its before-restart list, every queued
    // event, handler and update entry that refers to the old engine.
    MOXRestartScriptEngine();
}

const TMOXImageList& MOXSmallIconImages()
{
    // Made at the first call even if a controller exists, and kept until the program ends. The
    // controller's list, by contrast, goes with the controller, so a kept reference to it must not
    // outlive the form.
    static TMOXImageList fallback(16);
    if (MOXMainForm && MOXMainForm->GetSmallIconImageList())
        return *MOXMainForm->GetSmallIconImageList();
    return fallback;
}

void MOXBindControllerMenuItems(TMOXForm& form, TMOXPopupMenu& menu)
{
    const auto on = [&menu](const zel_char* name, std::function<void()> handler) {
        // A menu need not have all the items; names it lacks are passed over.
        if (TMOXMenuItem* item = menu.Find(name)) item->OnClick = std::move(handler);
    };
    on(u"ShowControllerMenuItem", [] {
        // The controller is looked up when the item is clicked, not when it is bound, so the menu
        // may outlive it.
        if (MOXMainForm) MOXMainForm->ToggleControllerVisible();
    });
    on(u"ShowScriptEditorMenuItem", [] {
        if (MOXMainForm) MOXMainForm->ShowScriptEditorButtonClick();
    });
    on(u"ShowWatchMenuItem", [] {
        if (MOXMainForm) MOXMainForm->ShowWatchButtonClick();
    });
    on(u"ShowConsoleMenuItem", [] {
        if (MOXMainForm) MOXMainForm->ShowConsoleButtonClick();
    });
    // Acts on the form that owns the menu, not on the controller. The form is held by reference
    // and must live as long as this handler can be called.
    on(u"ShowOnTopMenuItem", [&form] { MOXSetFormStayOnTop(form, !MOXGetFormStayOnTop(form)); });
    on(u"ShowAboutMenuItem", [] {
        if (MOXMainForm) MOXMainForm->ShowAboutMenuItemClick();
    });
    on(u"CopyImportantLogMenuItem", [] {
        if (MOXMainForm) MOXMainForm->CopyImportantLogMenuItemClick();
    });
    // The controller's items carry the shortcuts after the hot-key options were applied, so other
    // forms follow the command line too. Without a controller the menu keeps its own.
    if (MOXMainForm && MOXMainForm->GetControllerMenu())
        menu.CopyShortCuts(*MOXMainForm->GetControllerMenu(),
                           {u"ShowControllerMenuItem", u"ShowScriptEditorMenuItem",
                            u"ShowWatchMenuItem", u"ShowConsoleMenuItem", u"ShowAboutMenuItem",
                            u"CopyImportantLogMenuItem"});
}

const TMOXImageList& MOXVerySmallIconImages()
{
    static TMOXImageList fallback(12);
    if (MOXMainForm && MOXMainForm->GetVerySmallIconImageList())
        return *MOXMainForm->GetVerySmallIconImageList();
    return fallback;
}

} // namespace MOX
