/*
 * Keeps a list of script expressions with their results and re-evaluates them on request or by a
 * timer. Toolbar, context menu, keys and double clicks lead to the same few methods, and UpdateAll
 * and ListEdited both evaluate through EvaluateItem. The toolbar's check button holds the
 * automatic update state, which the menu reads when it opens. A second, short timer removes rows
 * whose expression was edited to nothing. Place, column widths, expressions and interval are read
 * from the profile once the controls exist and written back on closing and on destruction.
 */
#include "forms/win32/MOXWatchForm.h"

#include "core/base/MOXScriptManager.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXDeveloperForms.h"
#include "forms/win32/MOXMainForm.h"
#include "forms/win32/MOXPointerInput.h"
#include "script/runtime/ZELVariantDiagnostics.h"

#include <algorithm>
#include <limits>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr char kSection[] = "watch";
constexpr int kWidth = 299;
constexpr int kHeight = 223;
constexpr int kExprColumnWidth = 140;
constexpr int kResultColumnWidth = 400;
constexpr int kListId = 100;
// Milliseconds between the end of an edit and the removal of emptied rows, so that a row is not
// deleted from inside the list's own edit notification.
constexpr UINT kEliminateInterval = 100;
constexpr zel_int kDefaultInterval = 1000;
constexpr zel_int kReadableLimit = 512;
// A new row starts with this valid expression rather than empty, so the removal of empty rows
// leaves it alone if its edit is cancelled.
constexpr zel_char kNewItemCaption[] = u"void";
constexpr zel_char kErrorPrefix[] = u"(error) ";
constexpr zel_char kIntervalMenuItem[] = u"AutoUpdateIntervalMenuItem";

// The context menu in its order; the handlers are wired in CreateMenu.
const tMOXMenuItemSpec kMenuItems[] = {
        {u"NewExprMenuItem", u"新規の式(&N) ...", u"新規の式", VK_INSERT, true,
         tMOXIcon::NewExpression},
        {u"DeleteExprMenuItem", u"削除(&X)", u"削除", VK_DELETE, true, tMOXIcon::Delete},
        {u"EditExpressionMenuItem", u"式の編集(&E)", u"", 0, true},
        {u"N2", u"-", u"", 0, true},
        {u"UpdateMenuItem", u"更新(&U)", u"", VK_F5, true, tMOXIcon::Update},
        {u"AutoUpdateMenuItem", u"自動更新(&A)", u"", MOXShortCutCtrl | VK_F5, true,
         tMOXIcon::AutoUpdate},
        {kIntervalMenuItem, u"自動更新の間隔(&I)", u"自動更新の間隔", 0, true},
        {u"N1", u"-", u"", 0, true},
        {u"ShowControllerMenuItem", u"コントローラ(&Z)", u"コントローラを表示",
         MOXShortCutShift | VK_F1, true, tMOXIcon::Controller},
        {u"ShowScriptEditorMenuItem", u"スクリプトエディタ(&E)", u"スクリプトエディタを表示",
         MOXShortCutShift | VK_F2, true, tMOXIcon::ScriptEditor},
        {u"ShowWatchMenuItem", u"監視式(&W)", u"", MOXShortCutShift | VK_F3, false},
        {u"ShowConsoleMenuItem", u"コンソール(&D)", u"コンソールを表示", MOXShortCutShift | VK_F4,
         true, tMOXIcon::Console},
        {u"N3", u"-", u"", 0, true},
        {u"ShowOnTopMenuItem", u"常に手前に表示(&F)", u"", 0, true, tMOXIcon::OnTop},
        {u"ShowAboutMenuItem", u"about ...", u"", MOXShortCutCtrl | VK_F12, false},
        {u"CopyImportantLogMenuItem", u"copy important log", u"", MOXShortCutCtrl | VK_F11, false},
};

// One entry of the interval submenu; Interval is in milliseconds and ends up in the menu item's
// Tag, where SetUpdateInterval looks it up.
struct tIntervalSpec
{
    const zel_char* Name;
    const zel_char* Caption;
    zel_int Interval;
};

// The interval submenu; the first item (a timer that never ticks) is hidden.
const tIntervalSpec kIntervals[] = {
        {u"UIRealTimeMenuItem", u"リアルタイム(&R)", 0}, {u"UI0_2SecMenuItem", u"0.2秒(&A)", 200},
        {u"UI0_5SecMenuItem", u"0.5秒(&B)", 500},        {u"N071", u"0.7秒(&C)", 700},
        {u"UI1SecMenuItem", u"1秒(&1)", 1000},           {u"N221", u"2秒(&2)", 2000},
        {u"UI3SecMenuItem", u"3秒(&3)", 3000},           {u"UI5SecMenuItem", u"5秒(&5)", 5000},
        {u"UI9SecMenuItem", u"9秒(&9)", 9000},
};

// The hourglass while the list is rebuilt, its repainting held meanwhile.
class tListWork
{
public:
    // The constructor and destructor pair the calls, so the list repaints and the cursor returns
    // even when an exception leaves the scope.
    explicit tListWork(TMOXListView& list)
        : List(list), OldCursor(SetCursor(LoadCursorW(nullptr, IDC_WAIT)))
    {
        List.BeginUpdate();
    }
    ~tListWork()
    {
        List.EndUpdate();
        SetCursor(OldCursor);
    }
    tListWork(const tListWork&) = delete;
    tListWork& operator=(const tListWork&) = delete;

private:
    TMOXListView& List;
    HCURSOR OldCursor;
};

} // namespace

TMOXWatchForm::TMOXWatchForm()
    : TMOXForm(u"監視式", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 280, 180)
{
    // The base class is given a first size; this sets the outer size, frame included, and leaves
    // position and stacking alone.
    SetWindowPos(GetHandle(), nullptr, 0, 0, kWidth, kHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ListView = std::make_unique<TMOXListView>(GetHandle(), kListId);
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpyW(font.lfFaceName, L"ＭＳ Ｐゴシック");
    ListFont = CreateFontIndirectW(&font);
    if (ListFont)
        SendMessageW(ListView->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(ListFont), TRUE);
    ListView->AddColumn(u"式", kExprColumnWidth);
    ListView->AddColumn(u"結果", kResultColumnWidth);
    ListView->OnEdited = [this](int index, const tZELString* caption) {
        ListEdited(index, caption);
    };
    ListView->OnDoubleClick = [this] { ListDoubleClick(); };
    ListView->OnKeyDown = [this](WPARAM key) { ListKeyDown(key); };
    // The double click callback carries no position, so the last one seen here tells
    // ListDoubleClick which row was hit.
    ListView->OnMouseMove = [this](int x, int y) {
        LastMouseX = x;
        LastMouseY = y;
    };
    CreateToolBar();
    // Made after the list and the toolbar: OnResize takes an existing status bar as the sign that
    // all three can be moved.
    StatusBar = std::make_unique<TMOXStatusBar>(GetHandle(), std::initializer_list<int>{});
    EliminateTimer =
            std::make_unique<TMOXTimer>(kEliminateInterval, [this] { EliminateTimerTimer(); });
    // Both timers start switched off; this one is started by ListEdited, the other by
    // SetAutoUpdate.
    EliminateTimer->SetEnabled(false);
    UpdateTimer = std::make_unique<TMOXTimer>(kDefaultInterval, [this] { UpdateTimerTimer(); });
    UpdateTimer->SetEnabled(false);
    CreateMenu();
    RECT client;
    GetClientRect(GetHandle(), &client);
    OnResize(client.right, client.bottom);

    MOXGetProfileHolder();
    MOXBeginProfileUpdate();
    // Comes last because it fills the list, sets column widths and checks an interval item, so
    // list, menu and update timer must exist. The update begun just above stays open until the
    // destructor ends it.
    ReadProfile();
}

TMOXWatchForm::~TMOXWatchForm()
{
    // Saving comes first, since it reads the list and the update timer. The timers go before the
    // list because their handlers use it, and the font goes after the list window that was drawing
    // with it.
    SaveProfile();
    MOXEndProfileUpdate();
    UpdateTimer.reset();
    EliminateTimer.reset();
    ListView.reset();
    if (ListFont) DeleteObject(ListFont);
}

void TMOXWatchForm::CreateToolBar()
{
    ToolBar = std::make_unique<TMOXToolBar>(GetHandle(), MOXVerySmallIconImages());
    // Shares UpdateAll with the menu's F5 item.
    ToolBar->AddButton(u"更新", u"更新", tMOXIcon::Update, tMOXToolButtonStyle::Button,
                       [this] { UpdateAll(); });
    // The check button has toggled when its handler runs.
    ToolBar->AddButton(u"自動更新", u"自動更新", tMOXIcon::AutoUpdate, tMOXToolButtonStyle::Check,
                       [this] { SetAutoUpdate(ToolBar->GetDown(AutoUpdateButton)); });
    // Separates the two update buttons from those that change the list.
    ToolBar->AddSeparator();
    ToolBar->AddButton(u"新規の式", u"新規の式", tMOXIcon::NewExpression,
                       tMOXToolButtonStyle::Button, [this] { NewExpression(); });
    ToolBar->AddButton(u"削除", u"削除", tMOXIcon::Delete, tMOXToolButtonStyle::Button,
                       [this] { DeleteSelected(); });
}

void TMOXWatchForm::CreateMenu()
{
    Menu = std::make_unique<TMOXPopupMenu>();
    Menu->Images = &MOXSmallIconImages();
    Menu->AddItems(kMenuItems);
    // Find is used without a null test here and below, so each name looked up must stay in
    // kMenuItems.
    TMOXMenuItem& intervals = *Menu->Find(kIntervalMenuItem);
    for (const tIntervalSpec& spec : kIntervals) {
        TMOXMenuItem& item = intervals.Add(spec.Name, spec.Caption);
        item.RadioItem = true;
        item.Tag = spec.Interval;
        item.Visible = spec.Interval != 0;
        item.Checked = spec.Interval == kDefaultInterval;
        // Capturing the item by reference works because the menu holds its items through smart
        // pointers, so adding more does not move them. The click checks this item alone and
        // changes the interval; whether the timer runs is left to SetAutoUpdate.
        item.OnClick = [this, &item] {
            for (const auto& other : Menu->Find(kIntervalMenuItem)->Items)
                other->Checked = other.get() == &item;
            UpdateTimer->SetInterval(static_cast<UINT>(item.Tag));
        };
    }
    const auto on = [this](const zel_char* name, std::function<void()> handler) {
        Menu->Find(name)->OnClick = std::move(handler);
    };
    on(u"NewExprMenuItem", [this] { NewExpression(); });
    on(u"DeleteExprMenuItem", [this] { DeleteSelected(); });
    on(u"EditExpressionMenuItem", [this] { EditExpression(); });
    on(u"UpdateMenuItem", [this] { UpdateAll(); });
    // The menu item keeps no state of its own: it inverts the toolbar button's, and PopupMenuPopup
    // copies that into the check mark.
    on(u"AutoUpdateMenuItem", [this] { SetAutoUpdate(!GetAutoUpdate()); });
    Menu->OnPopup = [this] { PopupMenuPopup(); };
    MOXBindControllerMenuItems(*this, *Menu);
    SetPopupMenu(Menu.get());
}

void TMOXWatchForm::PopupMenuPopup()
{
    // These states can change without this menu, so the marks are set afresh at each opening. With
    // no main form its three windows count as hidden.
    Menu->Find(u"ShowOnTopMenuItem")->Checked = MOXGetFormStayOnTop(*this);
    Menu->Find(u"ShowControllerMenuItem")->Checked = MOXMainForm && MOXMainForm->GetVisible();
    Menu->Find(u"ShowScriptEditorMenuItem")->Checked =
            MOXMainForm && MOXMainForm->GetScriptEditorVisible();
    Menu->Find(u"ShowConsoleMenuItem")->Checked = MOXMainForm && MOXMainForm->GetConsoleVisible();
    Menu->Find(u"AutoUpdateMenuItem")->Checked = GetAutoUpdate();
}

// ----- the profile

void TMOXWatchForm::ReadProfile()
{
    tMOXProfileHolder& profile = MOXGetProfileHolder();
    MOXReadFormPlace(*this, kSection, true);
    // -1 stands for a value the profile does not have; the width set in the constructor then
    // stays.
    const zel_int col0 = profile.ReadInteger(kSection, "col0width", -1);
    const zel_int col1 = profile.ReadInteger(kSection, "col1width", -1);
    if (col0 != -1) ListView->SetColumnWidth(0, static_cast<int>(col0));
    if (col1 != -1) ListView->SetColumnWidth(1, static_cast<int>(col1));
    std::vector<tZELString> expressions;
    profile.ReadStrings(kSection, "exprlist", expressions);
    // Rows are added here without being evaluated; their results come with the next update.
    for (const tZELString& expression : expressions)
        ListView->AddItem(expression);
    const zel_int interval = profile.ReadInteger(kSection, "interval", -1);
    if (interval != -1) SetUpdateInterval(interval);
}

void TMOXWatchForm::SetUpdateInterval(zel_int interval)
{
    // A value no item stands for still drives the timer; the menu then
    // keeps its check mark.
    for (const auto& item : Menu->Find(kIntervalMenuItem)->Items)
        if (item->Tag == interval) {
            // Clears the other marks as it sets this one, as radio items need. For 700 the 0.7
            // second item is checked; for 0 it is the hidden first item, so no visible one is.
            for (const auto& other : Menu->Find(kIntervalMenuItem)->Items)
                other->Checked = other == item;
        }
    // A negative interval never ticks, as 0 does.
    UpdateTimer->SetInterval(
            static_cast<UINT>(std::clamp<zel_int>(interval, 0, std::numeric_limits<INT>::max())));
}

void TMOXWatchForm::SaveProfile()
{
    tMOXProfileHolder& profile = MOXGetProfileHolder();
    MOXWriteFormPlace(*this, kSection, true, [&] {
        profile.WriteInteger(kSection, "col0width", ListView->GetColumnWidth(0));
        profile.WriteInteger(kSection, "col1width", ListView->GetColumnWidth(1));
    });
    std::vector<tZELString> expressions;
    // Only the expressions are saved; results are worked out anew.
    for (int i = 0; i < ListView->GetCount(); ++i)
        expressions.push_back(ListView->GetCaption(i));
    profile.WriteStrings(kSection, "exprlist", expressions);
    profile.WriteInteger(kSection, "interval", UpdateTimer->GetInterval());
}

// ----- evaluation

void TMOXWatchForm::EvaluateItem(int index, const tZELString* expression)
{
    // The index can be out of date, as an evaluated script may have changed the list.
    if (index < 0 || index >= ListView->GetCount()) return;
    // ListEdited passes the new text because the list may still hold the old caption while the
    // edit is ending; other callers leave it null and the row's caption is used.
    const tZELString text = expression ? *expression : ListView->GetCaption(index);
    tZELString result;
    // A script error becomes the row's result, as "(error) " and the message, so one bad
    // expression does not stop the rows after it. Exceptions of other types pass through.
    try {
        ZEL::tZELVariant value;
        MOXExecuteExpression(text, &value);
        result = ZELVariantToReadableString(value, kReadableLimit);
    } catch (const ZEL::eZEL& e) {
        result = kErrorPrefix + e.GetMessage();
    }
    ListView->SetSubItem(index, result);
}

// Evaluates top to bottom in one batch, with the list's repainting held until the last row is
// done.
void TMOXWatchForm::UpdateAll()
{
    tListWork work(*ListView);
    // The count is read each time: an expression's script may change the
    // list.
    for (int i = 0; i < ListView->GetCount(); ++i)
        EvaluateItem(i);
}

void TMOXWatchForm::UpdateTimerTimer()
{
    const tMOXPointerInput& input = MOXGetPointerInput();
    RECT rect;
    GetWindowRect(ListView->GetHandle(), &rect);
    // Both the window rectangle and the cursor position are in screen coordinates, so they compare
    // directly.
    const bool over = PtInRect(&rect, input.GetCursorPos()) != FALSE;
    const bool held = input.IsButtonDown(VK_LBUTTON) || input.IsButtonDown(VK_RBUTTON) ||
                      input.IsButtonDown(VK_MBUTTON);
    // Results are not rewritten under a mouse button held over the list, which would disturb a
    // press or a drag. The tick is simply dropped and a later one does the work.
    if (over && held) return;
    UpdateAll();
}

// The one place that switches automatic updates, so button and timer stay in step. The toolbar
// handler passes the state the button already has; the menu passes the opposite one.
void TMOXWatchForm::SetAutoUpdate(bool on)
{
    ToolBar->SetDown(AutoUpdateButton, on);
    UpdateTimer->SetEnabled(on);
}

bool TMOXWatchForm::GetAutoUpdate() const
{
    return ToolBar->GetDown(AutoUpdateButton);
}

// ----- editing

void TMOXWatchForm::NewExpression()
{
    const int index = ListView->AddItem(kNewItemCaption);
    // A negative index means no row was added, so there is nothing to edit.
    if (index >= 0) ListView->EditCaption(index);
}

// Reached from the menu and the Enter key. An edit in progress is left alone, an empty list gets a
// new row, and with no selected row nothing happens.
void TMOXWatchForm::EditExpression()
{
    if (ListView->IsEditing()) return;
    if (ListView->GetCount() == 0) {
        NewExpression();
        return;
    }
    const int index = ListView->GetSelectedIndex();
    if (index >= 0) ListView->EditCaption(index);
}

void TMOXWatchForm::ListEdited(int index, const tZELString* caption)
{
    // A cancelled edit keeps the caption it had.
    if (!caption) return;
    // Switching off and on restarts the delay, so the removal waits for the latest edit.
    EliminateTimer->SetEnabled(false);
    EliminateTimer->SetEnabled(true);
    // An emptied expression is not run; its row goes when the timer fires.
    if (!caption->IsEmpty()) EvaluateItem(index, caption);
}

void TMOXWatchForm::EliminateTimerTimer()
{
    // Makes the timer fire once per edit rather than every 100 ms.
    EliminateTimer->SetEnabled(false);
    tListWork work(*ListView);
    // Deleting from the end keeps the indices still to be visited valid: removing row 3 of 5 moves
    // row 4 down to 3, which has been checked already.
    for (int i = ListView->GetCount() - 1; i >= 0; --i)
        if (ListView->GetCaption(i).IsEmpty()) ListView->DeleteItem(i);
}

// Walks backwards for the same reason as the removal of empty rows, so a selection of several rows
// is deleted in one pass.
void TMOXWatchForm::DeleteSelected()
{
    tListWork work(*ListView);
    for (int i = ListView->GetCount() - 1; i >= 0; --i)
        if (ListView->GetSelected(i)) ListView->DeleteItem(i);
}

void TMOXWatchForm::ListDoubleClick()
{
    const int index = ListView->ItemAt({LastMouseX, LastMouseY});
    // A hit on a row edits it; a double click on empty space adds a new expression.
    if (index >= 0)
        ListView->EditCaption(index);
    else
        NewExpression();
}

void TMOXWatchForm::ListKeyDown(WPARAM key)
{
    // Enter belongs to no menu item, so it is handled before the shortcut search.
    if (key == VK_RETURN) {
        EditExpression();
        return;
    }
    // Builds the value the menu table uses: F5 with Ctrl held becomes MOXShortCutCtrl | VK_F5, the
    // automatic update item. A negative GetKeyState means the key is down.
    tMOXShortCut shortCut = static_cast<tMOXShortCut>(key & 0xFF);
    if (GetKeyState(VK_SHIFT) < 0) shortCut |= MOXShortCutShift;
    if (GetKeyState(VK_CONTROL) < 0) shortCut |= MOXShortCutCtrl;
    if (GetKeyState(VK_MENU) < 0) shortCut |= MOXShortCutAlt;
    Menu->IsShortCut(shortCut);
}

// ----- the window

void TMOXWatchForm::FormClose(tMOXCloseAction& action)
{
    // Closing only hides the form, so its rows and timers live on. The profile is saved now as
    // well, without waiting for the destructor, and the main form is told if there is one.
    action = tMOXCloseAction::Hide;
    SaveProfile();
    MOXUpdateProfileFile();
    if (MOXMainForm) MOXMainForm->NotifyWatchHidden();
}

void TMOXWatchForm::OnResize(int width, int height)
{
    if (!StatusBar) return; // still being made
    const int barHeight = ToolBar->GetHeight();
    // The list gets what the toolbar leaves: with a client height of 180 and a bar of 24 it is 156
    // high. In a window lower than the bar it gets 0, not a negative height.
    const int bottom = std::max(0, height - barHeight);
    MoveWindow(ListView->GetHandle(), 0, 0, width, bottom, TRUE);
    MoveWindow(ToolBar->GetHandle(), 0, bottom, ToolBar->GetWidth(), barHeight, TRUE);
    MoveWindow(StatusBar->GetHandle(), ToolBar->GetWidth(), bottom,
               std::max(0, width - ToolBar->GetWidth()), barHeight, TRUE);
}

LRESULT TMOXWatchForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lp);
        // The list's notifications arrive at its parent, so they are handed back to the list
        // object, which answers them and calls the handlers set in the constructor.
        if (header.hwndFrom == ListView->GetHandle()) return ListView->Notify(header);
        break;
    }
    case WM_SHOWWINDOW:
        // lp is 0 when the message comes from a ShowWindow call, not from a change in the owner
        // window's state.
        if (wp && lp == 0 && MOXMainForm && MOXMainForm->GetSmallIconImageList()) {
            HICON icon = MOXMainForm->GetSmallIconImageList()->CreateIcon(int(tMOXIcon::Watch));
            HICON old = reinterpret_cast<HICON>(SendMessageW(GetHandle(), WM_SETICON, ICON_SMALL,
                                                             reinterpret_cast<LPARAM>(icon)));
            // WM_SETICON returns the icon it replaces; each showing creates a new one, so the old
            // one would leak if not destroyed here.
            if (old) DestroyIcon(old);
        }
        break;
    // Passes the focus on, so that keys reach the list and through it ListKeyDown.
    case WM_SETFOCUS: SetFocus(ListView->GetHandle()); return 0;
    default: break;
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

} // namespace MOX
