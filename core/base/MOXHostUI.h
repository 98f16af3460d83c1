// What the host's portable services need from the screen, in one interface:
// the switch that turns event delivery off after an error, the controller
// and console windows' visibility, the two error boxes, the script editor
// opened at an error line, the controller's side of the event pump, the
// application's title, activity and place on top, pad windows for the Pad
// class, and the application's orderly end. The program installs the
// implementation that its forms provide; tests install a recording one.
// Until one is installed nothing is shown and nothing is visible (the log
// still gets every line), so portable code never depends on a screen being
// there.
//
// Every call comes on the GUI thread. The boxes and the editor are modal or
// owned by the application; a headless run answers them through the modal
// seam of the Windows forms, never here.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

class iMOXPadWindow;

class iMOXHostUI
{
public:
    // Event delivery switched off (true) or on; it stays off until the user
    // turns it on again at the controller.
    virtual void SetEventsDisabled(bool disabled) = 0;

    // The controller (main) form: whether it exists, and its visibility.
    // Setting the visibility of a controller that does not exist does nothing.
    virtual bool ControllerExists() = 0;
    virtual bool GetControllerVisible() = 0;
    virtual void SetControllerVisible(bool visible) = 0;
    // The console window, reached through the controller (made on first use).
    virtual bool GetConsoleVisible() = 0;
    virtual void SetConsoleVisible(bool visible) = 0;

    // An engine error: a message dialog of the error type with one OK button.
    virtual void ShowErrorDialog(const ZEL::tZELString& text) = 0;
    // A script error: the application's message box with its title as the
    // caption and the error icon.
    virtual void ShowErrorMessageBox(const ZEL::tZELString& text) = 0;
    // A new script editor that frees itself when closed: the whole script
    // text, read-only, the execute button off, scrolled to the 1-based line
    // and showing it selected, the status text and the caption.
    virtual void OpenErrorPad(const ZEL::tZELString& script, zel_int line,
                              const ZEL::tZELString& status, const ZEL::tZELString& caption) = 0;

    // ----- the controller's side of the event pump (MOXEventPump.h); each
    // does nothing while the controller does not host the pump.

    // Posts the wake-up message (0x431), which only wakes the message loop;
    // its idle call then runs a delivery round.
    virtual void PostInvokeEventsMessage() = 0;
    // The first phase of a round has begun: a close request is answered.
    virtual void NotifyEventDelivered() = 0;
    // Continuous-calling mode of the idle loop (the unpaced form); each is
    // a no-op in the state it leads to.
    virtual void BeginContinuousEvent() = 0;
    virtual void EndContinuousEvent() = 0;
    // The application's processing of every pending message, without idle
    // calls (what breathing runs).
    virtual void ProcessMessages() = 0;

    // ----- the application

    // The application's title; false when there is no application, and
    // System then keeps the title itself.
    virtual bool GetApplicationTitle(ZEL::tZELString& title) = 0;
    virtual bool SetApplicationTitle(const ZEL::tZELString& title) = 0;
    // The controller's activity flags: the application has the focus, and
    // it is not minimised (the wave buffers' focus muting follows them).
    // Without a controller both are true.
    virtual bool GetApplicationActive() = 0;
    virtual bool GetApplicationNotMinimized() = 0;
    // The application window topmost (System.stayOnTop), as the controller
    // keeps it: false without a controller, and setting it then does
    // nothing.
    virtual bool GetApplicationStayOnTop() = 0;
    virtual void SetApplicationStayOnTop(bool onTop) = 0;

    // A new plain pad window (not the controller's script editor), hidden,
    // for the caller to delete; null when the screen makes none.
    [[nodiscard]] virtual iMOXPadWindow* CreatePadWindow() = 0;

    // Ends the message loop as the application's terminate does.
    virtual void TerminateApplication() = 0;

    // The application's hidden window (a window handle), null without an
    // application; and one turn of its message loop: one pending message
    // handled, or the idle processing when none is pending. Plug-ins reach
    // both through the function exporter.
    virtual void* GetApplicationWindowHandle() { return nullptr; }
    virtual void HandleApplicationMessage() {}

protected:
    ~iMOXHostUI() = default;
};

// A screen that shows nothing and has nothing: the one in force until the
// program installs its own, and a base for tests that override a few calls.
class tMOXNoHostUI : public iMOXHostUI
{
public:
    void SetEventsDisabled(bool) override {}
    bool ControllerExists() override { return false; }
    bool GetControllerVisible() override { return false; }
    void SetControllerVisible(bool) override {}
    bool GetConsoleVisible() override { return false; }
    void SetConsoleVisible(bool) override {}
    void ShowErrorDialog(const ZEL::tZELString&) override {}
    void ShowErrorMessageBox(const ZEL::tZELString&) override {}
    void OpenErrorPad(const ZEL::tZELString&, zel_int, const ZEL::tZELString&,
                      const ZEL::tZELString&) override
    {}
    void PostInvokeEventsMessage() override {}
    void NotifyEventDelivered() override {}
    void BeginContinuousEvent() override {}
    void EndContinuousEvent() override {}
    void ProcessMessages() override {}
    bool GetApplicationTitle(ZEL::tZELString&) override { return false; }
    bool SetApplicationTitle(const ZEL::tZELString&) override { return false; }
    // Without a controller the application counts as in front.
    bool GetApplicationActive() override { return true; }
    bool GetApplicationNotMinimized() override { return true; }
    bool GetApplicationStayOnTop() override { return false; }
    void SetApplicationStayOnTop(bool) override {}
    iMOXPadWindow* CreatePadWindow() override { return nullptr; }
    void TerminateApplication() override {}
};

// The host's screen in one record. The program fills it with the forms' at
// start-up and empties it when the application goes; tests put in their own,
// installed and restored whole through tMOXOverrideScope.
struct tMOXHostUIOverrides
{
    // The screen (borrowed); without one nothing is shown (tMOXNoHostUI).
    iMOXHostUI* UI = nullptr;
};
// Installs a record and answers the one it replaces.
tMOXHostUIOverrides MOXExchangeOverrides(tMOXHostUIOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXHostUIOverrides& record);

// The screen in force.
iMOXHostUI& MOXGetHostUI();

// Set once the system's uninitialisation has begun: from then on errors are
// logged but no longer shown.
void MOXSetSystemUninitDone(bool done);
bool MOXGetSystemUninitDone();

} // namespace MOX
