// The timer thread on the real clock: the GUI thread's side is a loop that
// dispatches window messages (the thread's hand-overs) and runs delivery
// rounds, as the event pump does. Rates are checked with wide margins only.

#include "core/base/EventIntf.h"
#include "core/utils/TimerIntf.h"
#include "tests/core/utils/TimerTestFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

class tTimerThread : public tTimerTest
{
protected:
    // The GUI thread's loop for about `ms`: messages, and with `deliver` a
    // delivery round after each wake.
    static void Pump(DWORD ms, bool deliver = true)
    {
        const DWORD end = GetTickCount() + ms;
        for (;;) {
            const auto left = static_cast<LONG>(end - GetTickCount());
            if (left <= 0) break;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            if (deliver) MOXDeliverEvents();
        }
    }

    // Pumps until `done` holds, for at most ten seconds: a thread at normal
    // priority may wait long for its first turn while the machine is busy.
    template <class tDone>
    static void PumpUntil(tDone done, bool deliver = true)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            Pump(100, deliver);
    }

    // The running timer thread, opened to watch it.
    static HANDLE OpenTimerThread()
    {
        const zel_uint32 id = MOXGetTimerThreadId();
        if (!id) return nullptr;
        return OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id);
    }
};

TEST_F(tTimerThread, AboutSixtyTicksASecondAt16_67Ms)
{
    Exec(u"t.interval = 16.67; t.enabled = true;");
    Pump(1000);
    const zel_int64 fired = GlobalInt(u"fired");
    EXPECT_GE(fired, 40);
    EXPECT_LE(fired, 70);
}

TEST_F(tTimerThread, TheLastTimerEndsTheThreadAndTheNextStartsANewOne)
{
    HANDLE first = OpenTimerThread();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetThreadPriority(first), THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    Exec(u"invalidate global.t;");
    // Ended and waited for before the invalidation returned.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(MOXGetTimerThreadId(), 0u);
    CloseHandle(first);

    NewTimer();
    Exec(u"t.interval = 5; t.enabled = true;");
    HANDLE second = OpenTimerThread();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(second);
    PumpUntil([this] { return GlobalInt(u"fired") > 0; });
    EXPECT_GT(GlobalInt(u"fired"), 0);
}

TEST_F(tTimerThread, LaxTimerKeepsOneEventWaitingAtNormalPriority)
{
    // The thread takes the switch when it starts.
    Exec(u"invalidate global.t;");
    MOXLaxTimer = true;
    NewTimer();
    Exec(u"t.capacity = 0; t.interval = 1; t.enabled = true;");
    HANDLE thread = OpenTimerThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    CloseHandle(thread);
    // Hand-overs without rounds: the events wait, never more than one, once
    // the thread got its first turn (late on a loaded machine).
    const tZELVariant timer = Eval(u"global.t");
    iZELDispatch2* owner = timer.AsObjectNoAddRef();
    const auto waiting = [owner] {
        return MOXCountEventsInQueue(owner, owner, tZELString(u"onTimer"), 0);
    };
    PumpUntil([&] { return waiting() > 0; }, false);
    Pump(100, false);
    EXPECT_EQ(waiting(), 1);
    MOXDeliverEvents();
    EXPECT_EQ(GlobalInt(u"fired"), 1);
}

TEST_F(tTimerThread, ADisabledTimerStopsFiring)
{
    Exec(u"t.interval = 2; t.enabled = true;");
    Pump(100, false);
    Exec(u"t.enabled = false;");
    Pump(100);
    EXPECT_EQ(GlobalInt(u"fired"), 0);
}

} // namespace
