/*
 * Answers the host's requests by passing them to the main form, the event pump or the application.
 * The main form and the pump are looked up through their global pointers at each call, so requests
 * that come before they exist or after they are gone do nothing or answer a default. Message boxes
 * take the application's window as owner, and a script error opens a pad that nobody keeps.
 */
#include "forms/win32/MOXFormsHostUI.h"

#include "core/base/MOXHostUI.h"
#include "core/base/win32/MOXModal.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXEventPumpHost.h"
#include "forms/win32/MOXFormsSystemHooks.h"
#include "forms/win32/MOXMainForm.h"
#include "forms/win32/MOXPadForm.h"

namespace MOX {

using ZEL::tZELString;

namespace {

// Posts instead of sending, so the caller doesn't wait for the main form to handle the message.
void WakeController()
{
    if (MOXMainForm) PostMessageW(MOXMainForm->GetHandle(), MOXWakeUpMessage, 0, 0);
}

class tMOXFormsHostUI final : public iMOXHostUI
{
public:
    void SetEventsDisabled(bool disabled) override
    {
        // The meaning turns round here: disabled events are an event button that is not down.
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

    // Opens a read-only pad on the failed script. No pointer to it is kept, so it has to free
    // itself on closing. The text goes in before GoToLine, which needs the lines to be there, and
    // the test note comes last because it describes the selection that GoToLine leaves.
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

    void PostInvokeEventsMessage() override
    {
        if (MOXEventPumpHost) MOXEventPumpHost->PostInvokeEventsMessage();
    }
    void NotifyEventDelivered() override
    {
        if (MOXEventPumpHost) MOXEventPumpHost->NotifyEventDelivered();
    }
    void BeginContinuousEvent() override
    {
        if (MOXEventPumpHost) MOXEventPumpHost->BeginContinuousEvent();
    }
    void EndContinuousEvent() override
    {
        if (MOXEventPumpHost) MOXEventPumpHost->EndContinuousEvent();
    }
    void ProcessMessages() override
    {
        if (MOXEventPumpHost) MOXEventPumpHost->ProcessMessages();
    }

    bool GetApplicationTitle(tZELString& title) override
    {
        title = MOXGetApplication().GetTitle();
        return true;
    }
    bool SetApplicationTitle(const tZELString& title) override
    {
        MOXGetApplication().SetTitle(title);
        return true;
    }
    bool GetApplicationActive() override
    {
        // Without a main form the application counts as active, and below as not minimized,
        // whereas the controller's own questions answer false then.
        return !MOXMainForm || MOXMainForm->GetApplicationActive();
    }
    bool GetApplicationNotMinimized() override
    {
        return !MOXMainForm || MOXMainForm->GetApplicationNotMinimized();
    }
    bool GetApplicationStayOnTop() override
    {
        return MOXMainForm && MOXMainForm->GetApplicationStayOnTop();
    }
    void SetApplicationStayOnTop(bool onTop) override
    {
        if (MOXMainForm) MOXMainForm->SetApplicationStayOnTop(onTop);
    }

    iMOXPadWindow* CreatePadWindow() override { return MOXCreatePadFormWindow(); }

    // A message loop that waits for input goes on only when a message arrives; the posts on both
    // sides of Terminate give it one.
    void TerminateApplication() override
    {
        WakeController();
        MOXGetApplication().Terminate();
        WakeController();
    }

    void* GetApplicationWindowHandle() override { return OwnerWindow(); }
    void HandleApplicationMessage() override
    {
        // Asked first because this can be called when there is no application, and then there is
        // nothing to handle.
        if (MOXApplicationExists()) MOXGetApplication().HandleMessage();
    }

private:
    static HWND OwnerWindow()
    {
        // A null owner is valid for a message box, which then simply has no owner window.
        return MOXApplicationExists() ? MOXGetApplication().GetHandle() : nullptr;
    }
};

} // namespace

// The object is made at the first call and lives until the program ends, so the pointer put into
// the override record stays valid.
iMOXHostUI& MOXGetFormsHostUI()
{
    static tMOXFormsHostUI ui;
    return ui;
}

void MOXInstallFormsHostUI()
{
    (void)MOXExchangeOverrides(tMOXHostUIOverrides{&MOXGetFormsHostUI()});
}

} // namespace MOX
