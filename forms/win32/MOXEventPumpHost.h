// The GUI thread's event pump as a form hosts it: the application's idle
// handler and the 50 ms watch timer run the delivery rounds, the wake-up
// message 0x431 wakes the message loop, continuous-calling mode keeps the
// idle handler spinning, and the application's activation, minimising and
// place on top are kept here. The host's screen (MOXFormsHostUI.cpp) hands
// the portable pump's requests to the form while it exists.
//
// The controller (MOXMainForm.h) is the one such form; it supplies the
// event switch that decides whether a round delivers anything.

#pragma once

#include "core/base/MOXEventPump.h"
#include "forms/win32/MOXForm.h"

#include <functional>
#include <memory>

namespace MOX {

class TMOXTimer;

class TMOXEventPumpHost : public TMOXForm
{
public:
    ~TMOXEventPumpHost() override;

    // The event switch: down while event delivery is on.
    [[nodiscard]] virtual bool GetEventButtonDown() const = 0;

    // The private messages of the host: 0x430 runs a delivery round now,
    // 0x431 only wakes the message loop, 0x432 keeps the window forms above
    // the others while a window is full screen.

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
    // What the portable pump asks of its controller (iMOXHostUI).
    void PostInvokeEventsMessage();
    void BeginContinuousEvent();
    void EndContinuousEvent();
    bool GetContinuousEventCalling() const { return ContinuousEventCalling; }
    void NotifyEventDelivered();
    // A window queued a close request; the halt-warning form closed.
    void NotifyCloseClicked();
    void NotifyHaltWarnClosed();
    void ProcessMessages();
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
    // Takes over the application's handlers and starts the watch timer; the
    // form hosts the pump from here on.
    TMOXEventPumpHost(const ZEL::tZELString& caption, DWORD style, DWORD exStyle, int clientWidth,
                      int clientHeight);
    // Lets go of the application's handlers, the timer and the pump. Runs
    // in the host's destructor, or earlier from a derived form's; a second
    // call does nothing.
    void StopHostingEvents();

    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    zel_uint32 SystemTick() const;
    void RaiseFullScreenForms();
    void PlaceApplicationWindow();
    void LogCPUClock();

    bool Hosting = true;
    bool ContinuousEventCalling = false;
    bool ApplicationStayOnTop = false;
    bool ApplicationActive = true;
    bool ApplicationNotMinimized = true;
    bool CPUClockRoughLogged = false;
    bool CPUClockPreciseLogged = false;
    tMOXWatchTicks Ticks;
    std::unique_ptr<TMOXTimer> SystemWatchTimer;
    std::function<zel_uint32()> SystemTickSource;
};

// The form that hosts the event pump while it exists, else null.
extern TMOXEventPumpHost* MOXEventPumpHost;

} // namespace MOX
