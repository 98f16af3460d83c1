/*
 * Shows the program's log in a window and runs script expressions typed below it, writing each
 * outcome back to the log. ConsoleLogHook receives the log lines: those of the GUI thread go
 * straight to the viewer, those of other threads wait in a mutex-guarded queue until a posted
 * message makes DrainLogQueue append them. Hiding the form removes the hook, and showing it
 * reloads the viewer from the log and sets the hook again. Placement, font and expression history
 * are read from the profile at construction and saved on close and on destruction.
 */
#include "forms/win32/MOXConsoleForm.h"

#include "core/base/MOXHardwareException.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXScriptManager.h"
#include "core/msg/MOXMessages.h"
#include "forms/MOXExprHistory.h"
#include "forms/MOXFontRecordText.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXDeveloperForms.h"
#include "forms/win32/MOXMainForm.h"
#include "script/runtime/ZELVariantDiagnostics.h"

#include <commdlg.h>

#include <cstring>
#include <deque>
#include <mutex>

namespace MOX {

using ZEL::tZELString;

TMOXConsoleForm* MOXConsoleForm = nullptr;

namespace {

constexpr char kSection[] = "console";
constexpr int kWidth = 515;
constexpr int kHeight = 389;
constexpr int kMinWidth = 70;
constexpr int kMinHeight = 100;
constexpr int kStatusWidth = 19;
constexpr int kStatusPanelWidth = 50;
constexpr int kExprBoxId = 100;
constexpr zel_int kReadableLimit = 512;
constexpr zel_int kWheelLines = 3;
// Posted to the console when another thread has queued log lines.
constexpr UINT kDrainLogMessage = WM_APP + 0x31;

// The lines other threads log while the console is shown. It outlives every
// console, so a thread inside the hook never meets a console being freed.
struct tLogQueue
{
    std::mutex Mutex;
    std::deque<tZELString> Lines;
    // Null means that no console will show the lines, so the hook drops those of other threads.
    HWND Target = nullptr;
    DWORD GUIThread = 0;
    // True while a drain message is on its way, so a burst of lines posts one message and not one
    // per line.
    bool Posted = false;
};

tLogQueue& LogQueue()
{
    static tLogQueue queue;
    return queue;
}

void ConsoleLogHook(const tZELString& line)
{
    MOXWriteHardwareExceptionLog();
    tLogQueue& queue = LogQueue();
    {
        // The lock ends with this block because DrainLogQueue takes the same mutex, which a thread
        // may not lock twice.
        std::lock_guard<std::mutex> lock(queue.Mutex);
        if (GetCurrentThreadId() != queue.GUIThread) {
            if (!queue.Target) return;
            queue.Lines.push_back(line);
            // A failed post leaves Posted false, so the next line tries again.
            if (!queue.Posted) queue.Posted = PostMessageW(queue.Target, kDrainLogMessage, 0, 0);
            return;
        }
    }
    // Earlier lines of other threads come first.
    if (!MOXConsoleForm) return;
    MOXConsoleForm->DrainLogQueue();
    MOXConsoleForm->AddLogLine(line);
}

// The context menu in its order; the handlers are wired in CreateMenu.
const tMOXMenuItemSpec kMenuItems[] = {
        {u"CopyMenuItem", u"コピー(&C)", u"コピー", 0, true, tMOXIcon::Copy},
        {u"SelectAllMenuItem", u"すべて選択(&A)", u"", 0, true},
        {u"N1", u"-", u"", 0, true},
        {u"ShowControllerMenuItem", u"コントローラ(&Z)", u"コントローラを表示", 8304, true,
         tMOXIcon::Controller},
        {u"ShowScriptEditorMenuItem", u"スクリプトエディタ(&E)", u"スクリプトエディタを表示", 8305,
         true, tMOXIcon::ScriptEditor},
        {u"ShowWatchMenuItem", u"監視式(&W)", u"監視式を表示", 8306, true, tMOXIcon::Watch},
        {u"ShowConsoleMenuItem", u"コンソール(&D)", u"", 8307, false},
        {u"N3", u"-", u"", 0, true},
        {u"ShowOnTopMenuItem", u"常に手前に表示(&F)", u"", 0, true, tMOXIcon::OnTop},
        {u"N2", u"-", u"", 0, true},
        {u"SelectFontMenuItem", u"フォント(&N) ...", u"", 0, true},
        {u"AutoShowOnErrorMenuItem", u"エラー時に自動的に表示する(&V)", u"", 0, true},
        {u"ShowAboutMenuItem", u"about ...", u"", 16507, false},
        {u"CopyImportantLogMenuItem", u"copy important log", u"", 16506, false},
};

HFONT CreatePanelFont()
{
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpyW(lf.lfFaceName, L"ＭＳ 明朝");
    return CreateFontIndirectW(&lf);
}

tZELString TextOfException(const ZEL::eZEL& e)
{
    return e.GetMessage();
}

} // namespace

// Order matters: the controls and the menu are made first, then the default font is set on the
// controls, and only then is the profile read, because ReadProfile fills the box, marks a menu
// item and may replace the font.
TMOXConsoleForm::TMOXConsoleForm()
    : TMOXForm(u"コンソール", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 400, 300)
{
    MOXConsoleForm = this;
    {
        tLogQueue& queue = LogQueue();
        std::lock_guard<std::mutex> lock(queue.Mutex);
        queue.GUIThread = GetCurrentThreadId();
        queue.Target = GetHandle();
    }
    // The viewer does not exist yet; until it does, AddLogLine passes over what is logged, and
    // OnShow later loads the text from the log.
    MOXSetOnLog(ConsoleLogHook);
    SetWindowPos(GetHandle(), nullptr, 0, 0, kWidth, kHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    Viewer = std::make_unique<TLogViewer>(GetHandle());
    ExprComboBox = std::make_unique<TMOXComboBox>(GetHandle(), kExprBoxId);
    ExprComboBox->OnKeyDown = [this](WPARAM key) { return ExprKeyDown(key); };
    ExprComboBox->OnKeyPress = [this](WPARAM c) {
        if (c != VK_RETURN) return false;
        ExecButtonClick();
        return true;
    };
    ExprComboBox->OnMouseWheel = [this](int delta) {
        Viewer->ScrollLines(delta < 0 ? kWheelLines : -kWheelLines);
        return true;
    };
    ToolBar = std::make_unique<TMOXToolBar>(GetHandle(), MOXVerySmallIconImages());
    ToolBar->AddButton(u"実行", u"実行", tMOXIcon::Execute, tMOXToolButtonStyle::Button,
                       [this] { ExecButtonClick(); });
    StatusBar = std::make_unique<TMOXStatusBar>(GetHandle(),
                                                std::initializer_list<int>{kStatusPanelWidth});
    CreateMenu();
    SetLogFont(CreatePanelFont());

    MOXGetProfileHolder();
    // Stays open for the console's whole life; the destructor ends it after its last SaveProfile.
    MOXBeginProfileUpdate();
    ReadProfile();
    RECT client;
    GetClientRect(GetHandle(), &client);
    // Resizes that came before the status bar existed were ignored, so the children get their
    // places here.
    OnResize(client.right, client.bottom);
}

TMOXConsoleForm::~TMOXConsoleForm()
{
    SaveProfile();
    MOXEndProfileUpdate();
    MOXSetOnLog({});
    {
        tLogQueue& queue = LogQueue();
        std::lock_guard<std::mutex> lock(queue.Mutex);
        queue.Target = nullptr;
        queue.Lines.clear();
        // A message still posted is lost with the window; left true, this would keep the hook from
        // posting for the next console.
        queue.Posted = false;
    }
    Viewer.reset();
    ExprComboBox.reset();
    if (MOXConsoleForm == this) MOXConsoleForm = nullptr;
    if (LogFont) DeleteObject(LogFont);
}

void TMOXConsoleForm::CreateMenu()
{
    Menu = std::make_unique<TMOXPopupMenu>();
    Menu->Images = &MOXSmallIconImages();
    Menu->AddItems(kMenuItems);
    const auto on = [this](const zel_char* name, std::function<void()> handler) {
        Menu->Find(name)->OnClick = std::move(handler);
    };
    on(u"CopyMenuItem", [this] { Viewer->CopySelection(); });
    on(u"SelectAllMenuItem", [this] { Viewer->SelectAll(); });
    on(u"SelectFontMenuItem", [this] { SelectFontMenuItemClick(); });
    on(u"AutoShowOnErrorMenuItem", [this] {
        TMOXMenuItem& item = *Menu->Find(u"AutoShowOnErrorMenuItem");
        item.Checked = !item.Checked;
        if (MOXMainForm) MOXMainForm->SetAutoShowConsoleOnError(item.Checked);
    });
    Menu->OnPopup = [this] { PopupMenuPopup(); };
    MOXBindControllerMenuItems(*this, *Menu);
    SetPopupMenu(Menu.get());
}

// Brings the marks up to date just before the menu opens, as the windows can be shown or hidden by
// other means. Without a main form, its items are unchecked.
void TMOXConsoleForm::PopupMenuPopup()
{
    Menu->Find(u"ShowOnTopMenuItem")->Checked = MOXGetFormStayOnTop(*this);
    Menu->Find(u"ShowControllerMenuItem")->Checked = MOXMainForm && MOXMainForm->GetVisible();
    Menu->Find(u"ShowScriptEditorMenuItem")->Checked =
            MOXMainForm && MOXMainForm->GetScriptEditorVisible();
    Menu->Find(u"ShowWatchMenuItem")->Checked = MOXMainForm && MOXMainForm->GetWatchVisible();
    Menu->Find(u"CopyMenuItem")->Enabled = Viewer->GetSelLength() > 0;
}

void TMOXConsoleForm::ReadProfile()
{
    tMOXProfileHolder& profile = MOXGetProfileHolder();
    MOXReadFormPlace(*this, kSection, true);
    const std::string font = profile.ReadString(kSection, "font", {});
    if (!font.empty()) {
        const tMOXFontRecord record = MOXDecodeFontRecord(font);
        LOGFONTA attributes{};
        // The profile keeps the font as the raw bytes of a LOGFONTA, so record and structure must
        // have the same size.
        static_assert(sizeof attributes == MOXFontRecordSize);
        std::memcpy(&attributes, record.data(), sizeof attributes);
        // A record the system cannot make a font of leaves the font as it is.
        if (HFONT made = CreateFontIndirectA(&attributes)) SetLogFont(made);
    }
    std::vector<tZELString> history;
    profile.ReadStrings(kSection, "exprhist", history);
    ExprComboBox->SetItems(history);
    // Selects the last entry, index 3 of 4, as ExecButtonClick does after entering an expression;
    // an empty history selects nothing.
    if (!history.empty()) ExprComboBox->SetItemIndex(static_cast<int>(history.size()) - 1);
    Menu->Find(u"AutoShowOnErrorMenuItem")->Checked =
            MOXMainForm && MOXMainForm->GetAutoShowConsoleOnError();
}

void TMOXConsoleForm::SaveProfile()
{
    tMOXProfileHolder& profile = MOXGetProfileHolder();
    MOXWriteFormPlace(*this, kSection, true, [&] {
        profile.WriteStrings(kSection, "exprhist", ExprComboBox->GetItems());
    });
    LOGFONTA attributes{};
    tMOXFontRecord record{};
    if (GetObjectA(LogFont, sizeof attributes, &attributes))
        std::memcpy(record.data(), &attributes, sizeof attributes);
    profile.WriteString(kSection, "font", MOXEncodeFontRecord(record));
}

// Takes over the font and deletes the one before, so the caller must not delete it. Null is
// ignored, which lets callers pass the result of a failed CreateFontIndirect straight in and keep
// the old font.
void TMOXConsoleForm::SetLogFont(HFONT font)
{
    if (!font) return;
    if (LogFont) DeleteObject(LogFont);
    LogFont = font;
    Viewer->SetFont(LogFont);
    ExprComboBox->SetFont(LogFont);
}

void TMOXConsoleForm::SelectFontMenuItemClick()
{
    TMOXFontDialog dialog;
    GetObjectW(LogFont, sizeof dialog.Font, &dialog.Font);
    dialog.Options = CF_SCRIPTSONLY | CF_FORCEFONTEXIST;
    if (!dialog.Execute(GetHandle())) return;
    SetLogFont(CreateFontIndirectW(&dialog.Font));
}

// ----- the log

void TMOXConsoleForm::AddLogLine(const tZELString& line)
{
    if (!Viewer) return;
    Viewer->AppendLines({ZEL::ZELView(line)}, LogTrimLimit, LogTrimKeep);
}

// Runs on the GUI thread, for the posted message or ahead of a line logged there. Swapping the
// lines out keeps the lock short, so logging threads do not wait for the window to be updated.
// Posted is cleared under the same lock: a line queued after the swap posts a new message and is
// not left behind.
void TMOXConsoleForm::DrainLogQueue()
{
    std::deque<tZELString> lines;
    {
        tLogQueue& queue = LogQueue();
        std::lock_guard<std::mutex> lock(queue.Mutex);
        lines.swap(queue.Lines);
        queue.Posted = false;
    }
    if (!Viewer) return;
    // One update of the window for all of them: each costs more than the line.
    std::vector<std::u16string_view> views;
    views.reserve(lines.size());
    for (const tZELString& line : lines)
        views.push_back(ZEL::ZELView(line));
    Viewer->AppendLines(views, LogTrimLimit, LogTrimKeep);
}

void TMOXConsoleForm::RefreshLog()
{
    const tZELString text = MOXGetLastLog(RefreshLineCount);
    Viewer->SetText(text.IsEmpty() ? std::u16string()
                                   : std::u16string(text.c_str(), text.GetLen()));
    Viewer->ScrollToBottom();
}

void TMOXConsoleForm::OnShow()
{
    if (MOXMainForm && MOXMainForm->GetSmallIconImageList()) {
        HICON icon = MOXMainForm->GetSmallIconImageList()->CreateIcon(int(tMOXIcon::Console));
        HICON old = reinterpret_cast<HICON>(
                SendMessageW(GetHandle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
        if (old) DestroyIcon(old);
    }
    // Lines queued while hidden are in the log already.
    {
        tLogQueue& queue = LogQueue();
        std::lock_guard<std::mutex> lock(queue.Mutex);
        queue.Lines.clear();
        queue.Target = GetHandle();
    }
    RefreshLog();
    MOXSetOnLog(ConsoleLogHook);
}

void TMOXConsoleForm::OnHide()
{
    MOXSetOnLog({});
    tLogQueue& queue = LogQueue();
    std::lock_guard<std::mutex> lock(queue.Mutex);
    // A thread may already be inside the hook when it is removed; finding no target, it drops its
    // line. Posted is left alone, as a message still on its way clears it in DrainLogQueue.
    queue.Target = nullptr;
    queue.Lines.clear();
}

// ----- the expression box

void TMOXConsoleForm::ExecButtonClick()
{
    const tZELString expression = ExprComboBox->GetText();
    if (expression.IsEmpty()) return;
    std::vector<tZELString> history = ExprComboBox->GetItems();
    // The expression enters the history before it runs, so one that fails can be recalled and
    // corrected too.
    MOXEnterExprHistory(history, expression);
    ExprComboBox->SetItems(history);
    ExprComboBox->SetItemIndex(static_cast<int>(history.size()) - 1);
    ExprComboBox->SetText(tZELString());
    const tZELString head = MOXConsoleResult.GetText() + expression;
    // Script errors become a log line, headed by the same text and expression as a result would
    // be; exceptions of other types pass through to the caller.
    try {
        ZEL::tZELVariant result;
        MOXExecuteExpression(expression, &result);
        MOXAddLog(head + u" = " + ZELVariantToReadableString(result, kReadableLimit));
    } catch (const ZEL::eZEL& e) {
        MOXAddLog(head + MOXExceptionHadBeenOccured.GetText() + TextOfException(e));
    }
}

// Answers true when the key has been dealt with here. A key is tried first as one of the console's
// own and then as a menu shortcut; Up and Down without Shift skip both and are left to the box.
bool TMOXConsoleForm::ExprKeyDown(WPARAM key)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    if ((key == VK_UP || key == VK_DOWN) && !shift) {
        // The box recalls the item itself; the caret goes to its end after.
        PostMessageW(GetHandle(), MoveCaretMessage, 0, 0);
        return false;
    }
    bool consumed = false;
    if ((key == VK_UP || key == VK_DOWN) && shift) {
        Viewer->ScrollLines(key == VK_UP ? -1 : 1);
        consumed = true;
    } else if ((key == 'C' || key == VK_INSERT) && ctrl) {
        if (!ExprComboBox->HasSelection() && Viewer->GetSelLength() > 0) {
            Viewer->CopySelection();
            consumed = true;
        }
    } else if (key == VK_F4 && shift && !ctrl && !alt) {
        if (MOXMainForm) MOXMainForm->ShowConsoleButtonClick();
        consumed = true;
    }
    // A consumed key gives 0, which ClickMenuShortCut turns down, so no key acts twice. Otherwise
    // the key code is joined with the modifiers: Ctrl+A gives 0x41 with MOXShortCutCtrl set.
    tMOXShortCut shortCut = consumed ? 0 : static_cast<tMOXShortCut>(key & 0xFF);
    if (shortCut) {
        if (shift) shortCut |= MOXShortCutShift;
        if (ctrl) shortCut |= MOXShortCutCtrl;
        if (alt) shortCut |= MOXShortCutAlt;
    }
    return ClickMenuShortCut(shortCut) || consumed;
}

// Looks only at the shortcut, not at Enabled or at the marks PopupMenuPopup sets; the first match
// wins, and counts as handled even when it has no handler.
bool TMOXConsoleForm::ClickMenuShortCut(tMOXShortCut shortCut)
{
    if (!shortCut) return false;
    for (const auto& item : Menu->GetItems()) {
        if (item->ShortCut != shortCut) continue;
        // Copied so that the handler can change the menu without destroying the function it runs
        // in.
        const std::function<void()> onClick = item->OnClick;
        if (onClick) onClick();
        return true;
    }
    return false;
}

// ----- the window

void TMOXConsoleForm::FormClose(tMOXCloseAction& action)
{
    // Closing only hides: the form, its history and its menu remain for the next showing. The
    // profile is saved here since the destructor may come much later.
    action = tMOXCloseAction::Hide;
    SaveProfile();
    MOXUpdateProfileFile();
    if (MOXMainForm) MOXMainForm->NotifyConsoleHidden();
}

void TMOXConsoleForm::OnResize(int width, int height)
{
    if (!StatusBar) return; // still being made
    RECT boxRect;
    GetWindowRect(ExprComboBox->GetHandle(), &boxRect);
    // The lower row is as high as the taller of box and tool bar: with 20 and 22 pixels in a
    // client 300 high, the log gets 300 - 22 = 278.
    const int boxHeight = std::max<int>(boxRect.bottom - boxRect.top, ToolBar->GetHeight());
    const int bottom = height - boxHeight;
    MoveWindow(Viewer->GetHandle(), 0, 0, width, std::max(0, bottom), TRUE);
    MoveWindow(ToolBar->GetHandle(), 0, bottom, ToolBar->GetWidth(), boxHeight, TRUE);
    const int boxWidth = std::max(0, width - ToolBar->GetWidth() - kStatusWidth);
    SetWindowPos(ExprComboBox->GetHandle(), nullptr, ToolBar->GetWidth(), bottom, boxWidth, 200,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(StatusBar->GetHandle(), width - kStatusWidth, bottom, kStatusWidth, boxHeight, TRUE);
}

LRESULT TMOXConsoleForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // Posted by ExprKeyDown, and so handled after the box has recalled the item.
    case MoveCaretMessage: ExprComboBox->MoveCaretToEnd(); return 0;
    case kDrainLogMessage: DrainLogQueue(); return 0;
    case WM_SHOWWINDOW:
        // Only the form's own showing and hiding, not its owner's.
        if (lp != 0) break;
        if (wp)
            OnShow();
        else
            OnHide();
        break;
    case WM_MOUSEWHEEL:
        Viewer->ScrollLines(GET_WHEEL_DELTA_WPARAM(wp) < 0 ? kWheelLines : -kWheelLines);
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize = {kMinWidth, kMinHeight};
        return 0;
    }
    // The form takes no typing itself, so focus given to it goes on to the expression box.
    case WM_SETFOCUS: SetFocus(ExprComboBox->GetHandle()); return 0;
    default: break;
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

} // namespace MOX
