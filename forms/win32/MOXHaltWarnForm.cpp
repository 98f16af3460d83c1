/*
 * Shows a modeless warning that lets the user end the process or go on. At most one warning is
 * current: MOXShowHaltWarnForm makes it when there is none and otherwise shows the present one
 * again. Closing it gives up the global pointer at once, tells one closed handler and leaves the
 * freeing to the base form.
 */
#include "forms/win32/MOXHaltWarnForm.h"

#include "core/base/win32/MOXEmergencyExitThread.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFormsOverrides.h"

namespace MOX {

using ZEL::tZELString;

TMOXHaltWarnForm* MOXHaltWarnForm = nullptr;

namespace {

void (*gClosedHandler)() = nullptr;

enum : int
{
    kExit = 100,
    // IDCANCEL is also the command that Windows' dialog key handling sends for Esc.
    kContinue = IDCANCEL,
};

const zel_char* const kLabels[] = {
        u"このプログラムは、現在イベント配信が停止しているか、待機状態にあるため",
        u"応答しません。",
        u"プログラムを終了するには [強制終了] ボタンを、続行するには [続行] ボタン",
        u"を選択してください。",
};

constexpr int kClientWidth = 476;
constexpr int kClientHeight = 125;
constexpr int kIconBox = 49;

} // namespace

TMOXHaltWarnForm::TMOXHaltWarnForm()
    : TMOXForm(MOXGetApplication().GetTitle(), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
               WS_EX_DLGMODALFRAME, kClientWidth, kClientHeight)
{
    // SS_OWNERDRAW makes the control ask its parent to paint it, through the WM_DRAWITEM that
    // WndProc answers.
    IconPaintBox = AddControl(L"STATIC", tZELString(), SS_OWNERDRAW, 0, 8, 8, kIconBox, kIconBox);
    int y = 10;
    // The four lines start at y 10, 27, 44 and 61; the last ends at 77, above the buttons at 125 -
    // 34 = 91.
    for (const zel_char* label : kLabels) {
        AddControl(L"STATIC", label, SS_LEFT, 0, 64, y, kClientWidth - 72, 16);
        y += 17;
    }
    AddControl(L"BUTTON", u"強制終了(&E)", BS_PUSHBUTTON | WS_TABSTOP, kExit, kClientWidth - 192,
               kClientHeight - 34, 88, 26);
    AddControl(L"BUTTON", u"続行(&C)", BS_DEFPUSHBUTTON | WS_TABSTOP, kContinue, kClientWidth - 96,
               kClientHeight - 34, 88, 26);
    CenterOnScreen();
}

TMOXHaltWarnForm::~TMOXHaltWarnForm()
{
    // After a close the pointer is already null or names a newer warning, which must not be lost
    // when the old form is freed.
    if (MOXHaltWarnForm == this) MOXHaltWarnForm = nullptr;
}

void TMOXHaltWarnForm::ContinueButtonClick()
{
    Close();
}

void TMOXHaltWarnForm::ExitButtonClick()
{
    MOXTerminateProcessNow();
}

void TMOXHaltWarnForm::FormClose(tMOXCloseAction& action)
{
    action = tMOXCloseAction::Free;
    // The form lives on until the closing message is handled; with the pointer cleared now, a new
    // request in between makes a new form instead of showing the dying one.
    MOXHaltWarnForm = nullptr;
    // The request is forgotten: the warning returns only for a new one.
    tMOXFormsOverrides overrides;
    MOXGetOverrides(overrides);
    // An override replaces the host's handler; the two are not both called.
    if (void (*closed)() = overrides.HaltWarnClosed ? overrides.HaltWarnClosed : gClosedHandler)
        closed();
}

void TMOXHaltWarnForm::OnCommand(int id, int code, HWND)
{
    if (code != BN_CLICKED) return;
    if (id == kExit) ExitButtonClick();
    if (id == kContinue) ContinueButtonClick();
}

LRESULT TMOXHaltWarnForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (item->hwndItem == IconPaintBox) {
            IconPaintBoxPaint(item->hDC);
            return TRUE;
        }
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

void TMOXHaltWarnForm::IconPaintBoxPaint(HDC dc)
{
    // LoadIconW gives shared icons, which must not be destroyed. A 32-pixel icon drawn at 49 / 2 -
    // 16 = 8 sits in the middle of the box.
    HICON icon = LoadIconW(MOXGetApplication().GetInstance(), MAKEINTRESOURCEW(1));
    if (!icon) icon = LoadIconW(nullptr, IDI_WARNING);
    DrawIcon(dc, kIconBox / 2 - 16, kIconBox / 2 - 16, icon);
}

void MOXShowHaltWarnForm()
{
    if (!MOXHaltWarnForm) {
        MOXHaltWarnForm = new TMOXHaltWarnForm;
        tZELString text;
        for (const zel_char* label : kLabels)
            text += label;
        // Noted when the form is made, so showing the same warning again logs nothing more.
        MOXNoteFormForTest(MOXHaltWarnForm->GetCaption(), text);
    }
    MOXHaltWarnForm->Show();
}

// Deletes without going through FormClose, so the closed handler is not told.
void MOXDeleteHaltWarnForm()
{
    delete MOXHaltWarnForm;
    MOXHaltWarnForm = nullptr;
}

void MOXSetHaltWarnClosedHandler(void (*handler)())
{
    gClosedHandler = handler;
}

} // namespace MOX
