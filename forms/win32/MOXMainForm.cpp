#include "forms/win32/MOXMainForm.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXPlaceholders.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXPadForm.h"

namespace MOX {

TMOXMainForm* MOXMainForm = nullptr;

namespace {

enum : int
{
    kShowScriptEditor = 100,
    kShowWatch,
    kShowConsole,
    kEvent,
    kExit,
};

// The tool bar's buttons, left to right; a gap stands for a separator.
struct tButton
{
    int Id;
    const zel_char* Caption;
    int Width;
    int GapAfter;
};
constexpr tButton kButtons[] = {
        {kShowScriptEditor, u"スクリプトエディタ", 124, 0},
        {kShowWatch, u"監視式", 64, 0},
        {kShowConsole, u"コンソール", 80, 8},
        {kEvent, u"イベント発生", 96, 8},
        {kExit, u"終了", 56, 0},
};
constexpr int kMargin = 4;
constexpr int kButtonHeight = 26;

} // namespace

TMOXMainForm::TMOXMainForm()
    : TMOXForm(u"Plaveno Control", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW, 0,
               kButtonHeight + 2 * kMargin)
{
    int x = kMargin;
    for (const tButton& b : kButtons) {
        DWORD style = WS_TABSTOP | BS_PUSHBUTTON;
        if (b.Id == kEvent) style = WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE;
        HWND button =
                AddControl(L"BUTTON", b.Caption, style, b.Id, x, kMargin, b.Width, kButtonHeight);
        // The watch and the console come with the developer tools.
        if (b.Id == kShowWatch || b.Id == kShowConsole) EnableWindow(button, FALSE);
        if (b.Id == kEvent) EventButton = button;
        x += b.Width + b.GapAfter;
    }
    SetClientSize(x + kMargin, kButtonHeight + 2 * kMargin);
    SetEventButtonDown(true);
    MOXMainForm = this;
}

TMOXMainForm::~TMOXMainForm()
{
    if (MOXMainForm == this) MOXMainForm = nullptr;
}

bool TMOXMainForm::GetEventButtonDown() const
{
    return SendMessageW(EventButton, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TMOXMainForm::SetEventButtonDown(bool down)
{
    SendMessageW(EventButton, BM_SETCHECK, down ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TMOXMainForm::FormClose(tMOXCloseAction& action)
{
    // While script windows exist the controller only hides: the game goes on.
    if (MOXGetWindowCount() > 0) {
        action = tMOXCloseAction::None;
        Hide();
    }
}

void TMOXMainForm::OnCommand(int id, int, HWND)
{
    switch (id) {
    case kShowScriptEditor: ShowScriptEditor(); break;
    case kEvent: MOXSetSystemEventDisabledState(!GetEventButtonDown()); break;
    case kExit: Close(); break;
    default: break;
    }
}

void TMOXMainForm::ShowScriptEditor()
{
    if (!ScriptEditor) ScriptEditor = new TMOXPadForm(true);
    ScriptEditor->Show();
}

} // namespace MOX
