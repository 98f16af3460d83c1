// The controller ("Plaveno Control"): the application's main form, a small
// tool window with the buttons of the developer tools, the event switch and
// the exit. It is shown at the start unless a project was found; scripts
// show it with Debug.controller.visible.
//
// It also hosts the GUI thread's event pump: the application's idle handler
// and the 50 ms watch timer run the delivery rounds, the event button is the
// event switch, the wake-up message 0x431 wakes the message loop, and
// continuous-calling mode keeps the idle handler spinning.

#pragma once

#include "core/base/EventPump.h"
#include "forms/win32/MOXForm.h"

#include <functional>
#include <memory>

namespace MOX {

class TMOXPadForm;
class TMOXTimer;

class TMOXMainForm : public TMOXForm, public iMOXEventPumpController
{
public:
    TMOXMainForm();
    ~TMOXMainForm() override;

    // The event switch: down while event delivery is on.
    bool GetEventButtonDown() const;
    void SetEventButtonDown(bool down);

    // ----- the event pump
    //
    // The private messages of the controller: 0x430 runs a delivery round
    // now, 0x431 only wakes the message loop, 0x432 keeps the window forms
    // above the others while a window is full screen.

    // The application's idle handler: a round (a continuous one when
    // continuous calling is on); done only outside continuous calling.
    void ApplicationIdle(bool& done);
    // The 50 ms watch timer's duties (the timer calls it).
    void SystemWatchTimerTimer();
    // A round when the event button is down; in continuous calling with a
    // continuous phase due.
    void DeliverEvents();
    void DeliverEventsOnRequest();
    void InvokeEvents() { PostInvokeEventsMessage(); }
    void PostInvokeEventsMessage() override;
    void BeginContinuousEvent() override;
    void EndContinuousEvent() override;
    bool GetContinuousEventCalling() const { return ContinuousEventCalling; }
    void NotifyEventDelivered() override;
    // A window queued a close request; the halt-warning form closed.
    void NotifyCloseClicked();
    void NotifyHaltWarnClosed();
    void ProcessMessages() override;
    // The application's handlers.
    void ApplicationActivate();
    void ApplicationDeactivate();
    void ApplicationMinimize();
    void ApplicationRestore();
    bool GetApplicationActive() const { return ApplicationActive; }
    bool GetApplicationNotMinimized() const { return ApplicationNotMinimized; }
    // The application window topmost (System.stayOnTop).
    void SetApplicationStayOnTop(bool stayOnTop);
    bool GetApplicationStayOnTop() const { return ApplicationStayOnTop; }
    // The system's millisecond tick that the timer and the idle handler
    // read; tests replace it (an empty function restores the system's).
    void SetSystemTickSource(std::function<zel_uint32()> source);

protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    zel_uint32 SystemTick() const;
    void RaiseFullScreenForms();
    void PlaceApplicationWindow();

    bool ContinuousEventCalling = false;
    bool ApplicationStayOnTop = false;
    bool ApplicationActive = true;
    bool ApplicationNotMinimized = true;
    tMOXWatchTicks Ticks;
    std::unique_ptr<TMOXTimer> SystemWatchTimer;
    std::function<zel_uint32()> SystemTickSource;
    // ----- end of the event pump

protected:
    void FormClose(tMOXCloseAction& action) override;
    void OnCommand(int id, int code, HWND control) override;

private:
    void ShowScriptEditor();

    HWND EventButton = nullptr;
    TMOXPadForm* ScriptEditor = nullptr;
};

// The controller while it exists, else null.
extern TMOXMainForm* MOXMainForm;

} // namespace MOX
