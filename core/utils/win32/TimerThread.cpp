// The timer thread: one system thread for every Timer of the process. It
// sleeps until the nearest due tick (never less than 3 ms after a pass) and
// hands the counted ticks to the GUI thread with one private message to its
// utility window, posted again only once the GUI thread has handled the last
// one, so a slow GUI thread gets one message and larger counts.

#include "core/utils/TickCount.h"
#include "core/utils/TimerIntf.h"
#include "core/utils/win32/MOXUtilityWindow.h"
#include "core/utils/win32/ThreadImpl.h"

namespace MOX {

namespace {

constexpr UINT kHandOver = WM_USER + 1;

class tMOXTimerThread final : public tMOXThread, public iMOXTimerThread
{
public:
    explicit tMOXTimerThread(tMOXTimerSet& set) : tMOXThread(true), Set(set)
    {
        SetPriority(MOXLaxTimer ? tMOXThreadPriority::Normal : tMOXThreadPriority::Highest);
        Window = MOXAllocateHWnd([this](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg != kHandOver || GetTerminated()) return DefWindowProcW(wnd, msg, wp, lp);
            Set.HandOver();
            return 0;
        });
        Resume();
    }

    ~tMOXTimerThread() override
    {
        TerminateAndWait(Event);
        MOXDeallocateHWnd(Window);
    }

    void Wake() override { Event.Set(); }
    zel_uint32 GetThreadId() const override { return tMOXThread::GetThreadId(); }

protected:
    void Execute() override
    {
        while (!GetTerminated()) {
            const tMOXTimerSet::tPass pass = Set.RunPass(MOXGetTickCount() * MOXTimeUnitsPerMs);
            if (pass.Post) PostMessageW(Window, kHandOver, 0, 0);
            // No timer runs: sleep until one is enabled.
            (void)Event.WaitFor(pass.Wait ? MOXTimerSleepMs(*pass.Wait) : 0);
        }
    }

private:
    tMOXTimerSet& Set;
    tMOXThreadEvent Event;
    HWND Window = nullptr;
};

} // namespace

iMOXTimerThread* MOXCreateTimerThread(tMOXTimerSet& set)
{
    return new tMOXTimerThread(set);
}

} // namespace MOX
