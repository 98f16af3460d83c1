#include "forms/win32/MOXFormsHostUI.h"

#include "core/base/MOXHostUI.h"
#include "core/base/win32/MOXModal.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"
#include "forms/win32/MOXPadForm.h"

namespace MOX {

using ZEL::tZELString;

namespace {

void WakeController()
{
    if (MOXMainForm) PostMessageW(MOXMainForm->GetHandle(), MOXWakeUpMessage, 0, 0);
}

class tMOXFormsHostUI final : public iMOXHostUI
{
public:
    void SetEventsDisabled(bool disabled) override
    {
        if (MOXMainForm) MOXMainForm->SetEventButtonDown(!disabled);
    }

    bool ControllerExists() override { return MOXMainForm != nullptr; }
    bool GetControllerVisible() override { return MOXMainForm && MOXMainForm->GetVisible(); }
    void SetControllerVisible(bool visible) override
    {
        if (MOXMainForm) MOXMainForm->SetVisible(visible);
    }

    bool GetConsoleVisible() override { return MOXMainForm && MOXMainForm->GetConsoleVisible(); }
    void SetConsoleVisible(bool visible) override
    {
        if (MOXMainForm) MOXMainForm->SetConsoleVisible(visible);
    }

    void ShowErrorDialog(const tZELString& text) override
    {
        MOXMessageBox(OwnerWindow(), text, u"エラー", MB_OK | MB_ICONERROR);
    }

    void ShowErrorMessageBox(const tZELString& text) override
    {
        MOXMessageBox(OwnerWindow(), text, MOXGetApplication().GetTitle(), MB_OK | MB_ICONSTOP);
    }

    void OpenErrorPad(const tZELString& script, zel_int line, const tZELString& status,
                      const tZELString& caption) override
    {
        auto* pad = new TMOXPadForm(false);
        pad->SetFreeOnClose(true);
        pad->SetExecButtonEnabled(false);
        pad->SetText(script);
        pad->SetReadOnly(true);
        pad->SetStatusText(status);
        pad->SetCaption(caption);
        pad->Show();
        pad->GoToLine(line);
        MOXNoteFormForTest(caption, pad->DescribeSelection());
    }

    bool GetApplicationActive() override
    {
        return !MOXMainForm || MOXMainForm->GetApplicationActive();
    }
    bool GetApplicationNotMinimized() override
    {
        return !MOXMainForm || MOXMainForm->GetApplicationNotMinimized();
    }
    void TerminateApplication() override
    {
        WakeController();
        MOXGetApplication().Terminate();
        WakeController();
    }

private:
    static HWND OwnerWindow()
    {
        return MOXApplicationExists() ? MOXGetApplication().GetHandle() : nullptr;
    }
};

} // namespace

void MOXInstallFormsHostUI()
{
    static tMOXFormsHostUI ui;
    MOXSetHostUI(&ui);
}

} // namespace MOX
