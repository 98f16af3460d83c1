/*
 * Ties a form to the application so that script events are delivered while the message loop runs.
 * Rounds start in three places: the application's idle handler, the 50 ms watch timer and message
 * 0x430; a round delivers only if GetEventButtonDown says so. Continuous calling keeps the idle
 * handler from reporting that it is done, which makes the loop spin instead of wait. The
 * constructor hooks the application's handlers and StopHostingEvents unhooks them, so the hooks
 * must be cleared before the form is gone. Ticks carries the times of the watch duties between
 * timer calls.
 */
#include "forms/win32/MOXEventPumpHost.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXApplicationActivate.h"
#include "core/base/MOXEmergencyExit.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXStartup.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "core/visual/BaseWindow.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFontSelectForm.h"
#include "forms/win32/MOXFormTimer.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXHaltWarnForm.h"
#include "script/runtime/ZELDispatch.h"

#include <cstdio>

namespace MOX {

TMOXEventPumpHost* MOXEventPumpHost = nullptr;

namespace {

// The host's private messages.
constexpr UINT kDeliverEventsMessage = 0x430;
constexpr UINT kRaiseFullScreenFormsMessage = 0x432;
constexpr UINT kSystemWatchInterval = 50;

} // namespace

TMOXEventPumpHost::TMOXEventPumpHost(const ZEL::tZELString& caption, DWORD style, DWORD exStyle,
                                     int clientWidth, int clientHeight)
    : TMOXForm(caption, style, exStyle, clientWidth, clientHeight)
{
    TMOXApplication& app = MOXGetApplication();
    // These functions hold a bare pointer to the form. StopHostingEvents clears them, otherwise
    // the application would call into a destroyed form.
    app.OnIdle = [this](bool& done) { ApplicationIdle(done); };
    app.OnActivate = [this] { ApplicationActivate(); };
    app.OnDeactivate = [this] { ApplicationDeactivate(); };
    app.OnMinimize = [this] { ApplicationMinimize(); };
    app.OnRestore = [this] { ApplicationRestore(); };
    SystemWatchTimer =
            std::make_unique<TMOXTimer>(kSystemWatchInterval, [this] { SystemWatchTimerTimer(); });
    MOXEventPumpHost = this;
    // The handler looks the host up when it is called instead of keeping this, because it stays
    // installed after the host has stopped.
    MOXSetHaltWarnClosedHandler([] {
        if (MOXEventPumpHost) MOXEventPumpHost->NotifyHaltWarnClosed();
    });
}

TMOXEventPumpHost::~TMOXEventPumpHost()
{
    // By now the derived part is gone, and with it the GetEventButtonDown that a round asks. A
    // derived form stops hosting in its own destructor if a round could still come; this call then
    // returns at once.
    StopHostingEvents();
}

void TMOXEventPumpHost::StopHostingEvents()
{
    if (!Hosting) return;
    Hosting = false;
    // Cleared only when it still names this form, so that a host created later keeps its entry.
    if (MOXEventPumpHost == this) MOXEventPumpHost = nullptr;
    SystemWatchTimer.reset();
    if (MOXApplicationExists()) {
        TMOXApplication& app = MOXGetApplication();
        app.OnIdle = nullptr;
        app.OnActivate = app.OnDeactivate = app.OnMinimize = app.OnRestore = nullptr;
    }
    MOXDeleteHaltWarnForm();
    // Also gives the thread its normal priority back if continuous calling had lowered it.
    EndContinuousEvent();
}

zel_uint32 TMOXEventPumpHost::SystemTick() const
{
    // GetTickCount is a 32-bit millisecond count that starts again from 0 after about 49.7 days.
    return SystemTickSource ? SystemTickSource() : GetTickCount();
}

void TMOXEventPumpHost::SetSystemTickSource(std::function<zel_uint32()> source)
{
    SystemTickSource = std::move(source);
}

void TMOXEventPumpHost::ApplicationIdle(bool& done)
{
    DeliverEvents();
    // While continuous calling is on the loop calls again without waiting,
    // so every idle call is a round with a continuous phase due.
    done = !ContinuousEventCalling;
    // The sum may wrap; the watch timer feeds it to the entropy pool as noise.
    Ticks.IdleTickSum += SystemTick();
}

void TMOXEventPumpHost::DeliverEvents()
{
    // Marked before the switch is asked, so the continuous phase is due even when this round
    // delivers nothing.
    if (ContinuousEventCalling) MOXContinuousEventDue = true;
    if (GetEventButtonDown()) MOXDeliverEvents();
}

void TMOXEventPumpHost::DeliverEventsOnRequest()
{
    // Unlike DeliverEvents, a requested round does not mark a continuous phase as due.
    if (GetEventButtonDown()) MOXDeliverEvents();
}

void TMOXEventPumpHost::SystemWatchTimerTimer()
{
    if (MOXGetExitRequested()) {
        // Repeated on every tick while the request stands: a modal loop may
        // have swallowed the quit message.
        PostInvokeEventsMessage();
        MOXGetApplication().Terminate();
        PostInvokeEventsMessage();
    }
    // Read once, before events are delivered, so the noise and the step below work from the same
    // time however long the delivery takes.
    const zel_uint32 now = SystemTick();

    POINT cursor{};
    GetCursorPos(&cursor);
    const zel_uint32 noise[] = {now, Ticks.LastCompactTick, Ticks.NoiseStampTick,
                                Ticks.IdleTickSum};
    MOXPushEnvironNoise(noise, sizeof noise);
    const zel_int32 position[] = {cursor.x, cursor.y};
    MOXPushEnvironNoise(position, sizeof position);

    LogCPUClock();

    // The timer runs rounds as well, so delivery goes on when no idle call comes.
    DeliverEvents();

    // Every window: cursor hiding, the input re-check.
    for (zel_int i = 0; i < MOXGetWindowCount(); ++i)
        if (tZELNI_BaseWindow* window = MOXGetWindowAt(i)) window->Tick();

    const tMOXWatchTicks::tDue due = Ticks.Step(now, ContinuousEventCalling);
    if (due.Compact) MOXDeliverCompactEvent(MOX_COMPACT_IDLE);
    if (due.Rehash) ZEL::ZELDoRehash();
    if (due.HaltWarning) MOXShowHaltWarnForm();
}

void TMOXEventPumpHost::LogCPUClock()
{
    // The emergency-exit thread measures the clock: first roughly, later
    // precisely; each value is logged once.
    const zel_uint8 state = MOXCPUClockState.load(std::memory_order_acquire);
    // The state is loaded with acquire before the clock value is read. If the first look already
    // finds state 2, both lines are logged from the same value: 2999.6 gives "2999MHz" here, since
    // the cast drops the fraction, and "2999.6MHz" below.
    if (state >= 1 && !CPUClockRoughLogged) {
        CPUClockRoughLogged = true;
        char line[64];
        std::snprintf(line, sizeof line, "(info) CPU clock (roughly) : %dMHz",
                      static_cast<int>(MOXCPUClockMHz.load()));
        MOXAddImportantLog(ZEL::tZELString(line));
    }
    if (state >= 2 && !CPUClockPreciseLogged) {
        CPUClockPreciseLogged = true;
        char line[64];
        std::snprintf(line, sizeof line, "(info) CPU clock : %.1fMHz", MOXCPUClockMHz.load());
        MOXAddImportantLog(ZEL::tZELString(line));
    }
}

void TMOXEventPumpHost::PostInvokeEventsMessage()
{
    // WndProc has no case for this message. Its arrival ends the loop's wait, and the idle handler
    // then does the work.
    PostMessageW(GetHandle(), MOXWakeUpMessage, 0, 0);
}

void TMOXEventPumpHost::BeginContinuousEvent()
{
    if (ContinuousEventCalling) return;
    ContinuousEventCalling = true;
    // The flag is set first, because the idle handler that this wake-up leads to reads it to
    // decide whether to keep spinning.
    InvokeEvents();
    if (MOXGetLowPriorityOption()) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

void TMOXEventPumpHost::EndContinuousEvent()
{
    if (!ContinuousEventCalling) return;
    ContinuousEventCalling = false;
    if (MOXGetLowPriorityOption()) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

void TMOXEventPumpHost::NotifyEventDelivered()
{
    // A delivered event shows that the program still answers, so the noted close request is
    // dropped along with a warning already on screen.
    Ticks.ClearCloseRequest();
    MOXDeleteHaltWarnForm();
}

void TMOXEventPumpHost::NotifyCloseClicked()
{
    Ticks.NoteCloseRequest(SystemTick());
}

void TMOXEventPumpHost::NotifyHaltWarnClosed()
{
    Ticks.ClearCloseRequest();
}

void TMOXEventPumpHost::ProcessMessages()
{
    MOXGetApplication().ProcessMessages();
}

void TMOXEventPumpHost::ApplicationActivate()
{
    // Set before the calls below, so that code they reach reads the new state from
    // GetApplicationActive. The font dialog's turn comes after the full-screen restore, as it acts
    // only while a window is full screen.
    ApplicationActive = true;
    MOXRestoreFullScreenAtActivation();
    MOXRestoreWindowFormsAtActivation();
    MOXShowFontSelectFormAtActivation();
    MOXRefreshWaveSoundBufferVolumes();
    MOXPostApplicationActivateEvent();
}

void TMOXEventPumpHost::ApplicationDeactivate()
{
    ApplicationActive = false;
    // The forms are hidden before the full-screen window is minimised, since the font dialog's
    // hiding first checks that a window is full screen.
    MOXHideWindowFormsAtInactivation();
    MOXHideFontSelectFormAtInactivation();
    MOXMinimizeFullScreenAtInactivation();
    MOXDeliverCompactEvent(MOX_COMPACT_DEACTIVATE);
    // The system may have moved the application window in the z-order.
    PlaceApplicationWindow();
    MOXRefreshWaveSoundBufferVolumes();
    MOXPostApplicationDeactivateEvent();
}

void TMOXEventPumpHost::ApplicationMinimize()
{
    ApplicationNotMinimized = false;
    MOXDeliverCompactEvent(MOX_COMPACT_MINIMIZE);
    MOXRefreshWaveSoundBufferVolumes();
}

void TMOXEventPumpHost::ApplicationRestore()
{
    ApplicationNotMinimized = true;
    MOXRefreshWaveSoundBufferVolumes();
}

void TMOXEventPumpHost::SetApplicationStayOnTop(bool stayOnTop)
{
    ApplicationStayOnTop = stayOnTop;
    PlaceApplicationWindow();
}

void TMOXEventPumpHost::PlaceApplicationWindow()
{
    SetWindowPos(MOXGetApplication().GetHandle(),
                 ApplicationStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void TMOXEventPumpHost::RaiseFullScreenForms()
{
    if (!MOXIsAnyWindowFullScreen()) return;
    // The window forms join this batch once windows exist.
    HDWP batch = BeginDeferWindowPos(1);
    // Each deferral can return a different handle, or null on failure, so the result replaces the
    // batch and a null batch is not ended.
    batch = MOXDeferFontSelectFormPos(batch);
    if (batch) EndDeferWindowPos(batch);
}

LRESULT TMOXEventPumpHost::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case kDeliverEventsMessage: DeliverEventsOnRequest(); return 0;
    case kRaiseFullScreenFormsMessage: RaiseFullScreenForms(); return 0;
    // The system uses the low four bits of wp itself, so they are masked off before comparing:
    // 0xF122 becomes 0xF120, which is SC_RESTORE.
    case WM_SYSCOMMAND:
        // The main form's minimise and restore are the application's.
        if ((wp & 0xFFF0) == SC_MINIMIZE) {
            MOXGetApplication().Minimize();
            return 0;
        }
        // Only a minimised application is restored here; restoring a maximised form goes on to the
        // default handling.
        if ((wp & 0xFFF0) == SC_RESTORE && MOXGetApplication().IsMinimized()) {
            MOXGetApplication().Restore();
            return 0;
        }
        break;
    default: break;
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

} // namespace MOX
