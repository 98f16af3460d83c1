/*
 * Turns the WM_TIMER messages of a hidden window into calls of the handler. The system timer, id
 * 1, runs just while the object is enabled and its interval is not 0.
 */
#include "forms/win32/MOXFormTimer.h"

#include "core/utils/win32/MOXUtilityWindow.h"

namespace MOX {

TMOXTimer::TMOXTimer(UINT intervalMs, std::function<void()> onTimer)
    : Interval(intervalMs), OnTimer(std::move(onTimer))
{
    Window = MOXAllocateHWnd([this](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg != WM_TIMER) return DefWindowProcW(wnd, msg, wp, lp);
        // KillTimer leaves a WM_TIMER that is already queued, so a disabled timer has to drop it
        // here.
        if (Enabled && OnTimer) OnTimer();
        return LRESULT(0);
    });
    SetEnabled(true);
}

TMOXTimer::~TMOXTimer()
{
    SetEnabled(false);
    MOXDeallocateHWnd(Window);
}

void TMOXTimer::SetEnabled(bool enabled)
{
    // Enabled starts false, so the constructor's SetEnabled(true) gets past this test and starts
    // the timer.
    if (enabled == Enabled || !Window) return;
    Enabled = enabled;
    if (enabled && Interval != 0)
        SetTimer(Window, 1, Interval, nullptr);
    else
        KillTimer(Window, 1);
}

void TMOXTimer::SetInterval(UINT intervalMs)
{
    if (intervalMs == Interval) return;
    Interval = intervalMs;
    if (!Enabled || !Window) return;
    KillTimer(Window, 1);
    if (Interval != 0) SetTimer(Window, 1, Interval, nullptr);
}

} // namespace MOX
