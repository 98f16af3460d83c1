// The pacing threads of continuous calling. Neither touches script state: a
// thread sets MOXContinuousEventDue and posts 0x8002 to its own utility
// window on the GUI thread, whose arrival wakes the message loop; the idle
// call's round then runs the continuous phase.

#include "core/base/MOXEventPumpThreads.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXStartup.h"
#include "core/base/win32/MOXDirectDraw.h"
#include "core/base/win32/MOXMultimedia.h"
#include "core/base/win32/MOXWindowsVersion.h"
#include "core/utils/TickCount.h"
#include "core/utils/TimerSchedule.h"
#include "core/utils/win32/MOXUtilityWindow.h"
#include "core/utils/win32/ThreadImpl.h"

#include <mmsystem.h>

#include <algorithm>
#include <mutex>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr UINT kPaceMessage = 0x8002;

// Signed difference of two timeGetTime values.
zel_int32 TimeDiff(DWORD a, DWORD b)
{
    // The unsigned subtraction wraps, so order survives the clock's overflow: a = 5 and b =
    // 0xFFFFFFFB give 10. It holds while the two times are less than 2^31 ms apart.
    return static_cast<zel_int32>(a - b);
}

// ----- the call-limit thread ("-contfreq")

class tMOXContinuousHandlerCallLimitThread : public tMOXThread
{
public:
    tMOXContinuousHandlerCallLimitThread() : tMOXThread(true)
    {
        // Made before Resume because Execute posts to it. The message needs no handling of its
        // own; its arrival is enough.
        UtilWindow = MOXAllocateHWnd([](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
            return DefWindowProcW(wnd, msg, wp, lp);
        });
        Resume();
    }
    ~tMOXContinuousHandlerCallLimitThread() override
    {
        // The thread must have ended before its window goes, as the loop posts to that window.
        TerminateAndWait(Wake);
        MOXDeallocateHWnd(UtilWindow);
    }

    void SetInterval(zel_uint64 interval)
    {
        // The GUI side changes the schedule while Execute steps it, so both take Lock.
        std::lock_guard<std::mutex> guard(Lock);
        Schedule.SetInterval(interval);
    }
    void SetEnabled(bool enabled)
    {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Schedule.SetEnabled(enabled, MOXGetTickCount() * MOXTimeUnitsPerMs);
        }
        // Cuts short a wait that was computed while pacing was off. It comes after Lock is
        // released, so the woken thread can take it at once. Disabling needs no wake-up, since the
        // next step sees the change.
        if (enabled) Wake.Set();
    }

protected:
    void Execute() override
    {
        while (!GetTerminated()) {
            const zel_uint64 now = MOXGetTickCount() * MOXTimeUnitsPerMs;
            tMOXPacingSchedule::tStep step;
            {
                std::lock_guard<std::mutex> guard(Lock);
                // The result is copied out so that posting and waiting happen without Lock; a wait
                // under it would block SetInterval and SetEnabled.
                step = Schedule.Step(now);
            }
            if (step.Due) {
                // Set before the post, so the loop finds the flag when the message wakes it.
                MOXContinuousEventDue = true;
                PostMessageW(UtilWindow, kPaceMessage, 0, 0);
            }
            (void)Wake.WaitFor(std::max<zel_uint32>(step.WaitMs, 1));
        }
    }

private:
    tMOXThreadEvent Wake;
    std::mutex Lock;
    tMOXPacingSchedule Schedule;
    HWND UtilWindow = nullptr;
};

// ----- the vertical-blank thread ("-waitvsync")

class tMOXVSyncTimingThread : public tMOXThread
{
public:
    tMOXVSyncTimingThread() : tMOXThread(true)
    {
        // The pace message runs OnFrame on the thread that created this window, not on the timing
        // thread.
        UtilWindow = MOXAllocateHWnd([this](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg != kPaceMessage) return DefWindowProcW(wnd, msg, wp, lp);
            OnFrame();
            return LRESULT(0);
        });
        // Done before Resume, on the constructing thread, which it can hold for about a quarter of
        // a second.
        MeasureVSyncInterval();
        Resume();
    }
    ~tMOXVSyncTimingThread() override
    {
        TerminateAndWait(Wake);
        MOXDeallocateHWnd(UtilWindow);
    }

protected:
    void Execute() override
    {
        while (!GetTerminated()) {
            DWORD sleepTime, last;
            {
                std::lock_guard<std::mutex> guard(Lock);
                sleepTime = SleepTime;
                last = LastVBlankTime;
            }
            const DWORD now = MOXMM::timeGetTime();
            const DWORD elapsed = now - last;
            // Sleeps the rest of SleepTime counted from the last blank: 10 with 4 ms gone sleeps
            // 6, while 12 ms gone falls back to 5.
            Sleep(sleepTime > elapsed ? sleepTime - elapsed : 5);
            // Wake can't interrupt Sleep, so the end request is tested again before another
            // message goes out.
            if (GetTerminated()) break;
            PostMessageW(UtilWindow, kPaceMessage, 0, now);
            // At most one frame outstanding: the window procedure wakes us.
            (void)Wake.WaitFor(0x7FFFFFFF);
        }
    }

private:
    void MeasureVSyncInterval();
    void OnFrame();

    tMOXThreadEvent Wake;
    std::mutex Lock;
    // Milliseconds from a blank to the next wake-up. OnFrame tunes it frame by frame; Lock guards
    // it and LastVBlankTime against Execute.
    DWORD SleepTime = 1;
    DWORD VSyncInterval = 16;
    DWORD LastVBlankTime = 0;
    HWND UtilWindow = nullptr;
};

bool InBlank(IDirectDraw* dd)
{
    // A failed query counts as outside the blank.
    BOOL in = FALSE;
    return SUCCEEDED(dd->GetVerticalBlankStatus(&in)) && in;
}

bool Plausible(DWORD ms)
{
    // Accepts refresh rates from about 15 Hz (66 ms) to about 166 Hz (6 ms).
    return ms >= 6 && ms <= 66;
}

// Gives the rate in Hz, or 0 when unknown. A driver may report 1 for its default rate; that
// becomes 1000 ms in the caller and is rejected there as implausible.
DWORD RefreshRateFromSystem()
{
    if (MOXIsNTPlatform) {
        HDC dc = GetDC(nullptr);
        const int rate = GetDeviceCaps(dc, VREFRESH);
        ReleaseDC(nullptr, dc);
        return rate > 0 ? static_cast<DWORD>(rate) : 0;
    }
    OSVERSIONINFOA version;
    (void)MOXGetWindowsVersion(version);
    // Outside NT, only 4.x systems from 4.10 on are asked for a display frequency.
    if (version.dwMajorVersion != 4 || version.dwMinorVersion < 10) return 0;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_REGISTRY_SETTINGS, &mode)) return 0;
    return mode.dmDisplayFrequency;
}

// Takes the smallest gap seen between blank starts, then falls back to the system's refresh rate
// and at last to 16 ms.
void tMOXVSyncTimingThread::MeasureVSyncInterval()
{
    MOXEnsureDirectDrawObject();
    IDirectDraw* dd = MOXGetDirectDrawObjectNoAddRef();
    // Lies outside the plausible range, so a run without samples goes on to the fallback.
    DWORD best = 10000;
    if (dd) {
        dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
        // Every loop is bounded by the same 250 ms from the start.
        const DWORD start = MOXMM::timeGetTime();
        const auto inTime = [start] { return MOXMM::timeGetTime() - start < 250; };
        DWORD previous = 0;
        for (int pass = 0; inTime(); ++pass) {
            while (InBlank(dd) && inTime()) {
            }
            // Spins about 2 ms after the blank ends, so a flicker of the status at its edge isn't
            // taken for the next blank.
            const DWORD spin = MOXMM::timeGetTime();
            while (MOXMM::timeGetTime() - spin < 2) {
            }
            while (!InBlank(dd) && inTime()) {
            }
            const DWORD t = MOXMM::timeGetTime();
            // The first three passes only settle the rhythm; gaps count from the fourth on.
            if (pass >= 3) best = std::min(best, t - previous);
            previous = t;
        }
        MOXAddLog(u"Rough VSync interval measured by GetVerticalBlankStatus() : " +
                  tZELString(static_cast<zel_int>(best)));
    }
    if (!dd || !Plausible(best)) {
        const DWORD rate = RefreshRateFromSystem();
        // Whole milliseconds: 60 Hz gives 16. An unknown rate gives 0, which the next test
        // replaces by the default.
        best = rate ? 1000 / rate : 0;
        MOXAddLog(u"Rough VSync interval read from API : " +
                  tZELString(static_cast<zel_int>(best)));
    }
    if (!Plausible(best)) {
        MOXAddLog(u"Rough VSync interval still seems wrong, assuming default value (16)");
        best = 16;
    }
    VSyncInterval = best;
}

// Handles one frame on the GUI thread: finds the blank, shows the devices, tunes SleepTime and
// lets the timing thread go on.
void tMOXVSyncTimingThread::OnFrame()
{
    IDirectDraw* dd = MOXGetDirectDrawObjectNoAddRef();
    // Kept from entry, because it tells later whether the wake-up came early or late.
    const bool inBlank = dd && InBlank(dd);
    bool timedOut = false;
    if (!inBlank && dd) {
        // At most about 1 ms of waiting on the GUI thread.
        const DWORD deadline = MOXMM::timeGetTime() + 1;
        while (InBlank(dd) && TimeDiff(MOXMM::timeGetTime(), deadline) <= 0) {
        }
        while (!InBlank(dd) && TimeDiff(MOXMM::timeGetTime(), deadline) <= 0) {
        }
        timedOut = TimeDiff(MOXMM::timeGetTime(), deadline) > 0;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (!timedOut) {
            LastVBlankTime = MOXMM::timeGetTime();
        } else {
            // With no blank seen, the estimate moves on one interval: 100 becomes 116 at 16 ms.
            // With SleepTime 10 it stands only if the clock is already past 126; otherwise the
            // current time replaces it.
            LastVBlankTime += VSyncInterval;
            if (TimeDiff(MOXMM::timeGetTime(), LastVBlankTime + SleepTime) <= 0)
                LastVBlankTime = MOXMM::timeGetTime();
        }
    }
    // Called without Lock, so drawing doesn't hold it, and before the timing thread is released
    // for another frame.
    MOXShowAllDrawDevices();
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Woken inside the blank: wake earlier next time; else later, up
        // to one interval.
        if (inBlank) {
            // Stops shrinking at 8; a smaller value, such as the initial 1, can only grow.
            if (SleepTime > 8) --SleepTime;
        } else {
            // Capped at the interval: at 16 ms, 12 becomes 13 and 16 stays 16.
            SleepTime = std::min(SleepTime + 1, VSyncInterval);
        }
    }
    // Comes after both times are updated, as the thread reads them as soon as it wakes.
    Wake.Set();
    MOXContinuousEventDue = true;
}

// Owned here and null when no thread exists; the release functions delete them.
tMOXContinuousHandlerCallLimitThread* gCallLimitThread = nullptr;
tMOXVSyncTimingThread* gVSyncThread = nullptr;

// Registered during static initialization, whether or not a thread is ever made; releasing a null
// pointer does nothing.
[[maybe_unused]] const bool gRegistered = [] {
    MOXAddAtExitHandler(tMOXAtExitRow::CallLimitThread, MOXReleaseContinuousHandlerCallLimitThread);
    MOXAddAtExitHandler(tMOXAtExitRow::VSyncTimingThread, MOXReleaseVSyncTimingThread);
    return true;
}();

} // namespace

void MOXEnableCallLimitPacing(zel_uint64 interval)
{
    if (!gCallLimitThread) {
        // The thread reads the clock; its wraps are counted from here on.
        MOXEnsureTickCountWatch();
        gCallLimitThread = new tMOXContinuousHandlerCallLimitThread;
    }
    // The interval goes in before enabling, so the woken thread steps with the new value. Repeated
    // calls reuse the thread.
    gCallLimitThread->SetInterval(interval);
    gCallLimitThread->SetEnabled(true);
}

void MOXDisableCallLimitPacing()
{
    // The thread stays alive, so enabling again needs no new one.
    if (gCallLimitThread) gCallLimitThread->SetEnabled(false);
}

void MOXReleaseContinuousHandlerCallLimitThread()
{
    // The destructor waits for the thread to end, so this call can block briefly.
    delete gCallLimitThread;
    gCallLimitThread = nullptr;
}

void MOXCreateVSyncTimingThread()
{
    // The interval is measured at creation only; a later call keeps the existing thread and its
    // value.
    if (!gVSyncThread) gVSyncThread = new tMOXVSyncTimingThread;
}

void MOXReleaseVSyncTimingThread()
{
    delete gVSyncThread;
    gVSyncThread = nullptr;
}

} // namespace MOX
