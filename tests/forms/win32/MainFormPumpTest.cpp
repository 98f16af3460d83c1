// The controller as the GUI thread's event pump, on a real form under the
// script host: one wake-up message per round, compact events on deactivation
// and minimising, the thread's priority while continuous calling spins with
// "-lowpri", the vertical-blank thread's measurement with "-waitvsync", and
// the watch timer's compact and halt warning over a clock of the test's own.

#include "core/base/EventIntf.h"
#include "core/base/MOXEventPump.h"
#include "core/base/MOXEventPumpThreads.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXHaltWarnForm.h"
#include "forms/win32/MOXMainForm.h"
#include "tests/core/MOXScriptHostTest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

class tCompactLevels : public iMOXCompactEventCallback
{
public:
    tCompactLevels() { MOXAddCompactEventHook(this); }
    ~tCompactLevels() { MOXRemoveCompactEventHook(this); }
    void OnCompact(zel_int level) override { Levels.push_back(level); }
    std::vector<zel_int> Levels;
};

class tRounds : public iMOXContinuousEventCallback
{
public:
    void OnContinuousCallback(zel_uint64) override { ++Count; }
    int Count = 0;
};

class tMainFormPump : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        // Read once per run: every test of this program runs with it.
        SetOption(u"-lowpri", u"yes");
        MOXGetApplication().Initialize();
        Form = new TMOXMainForm;
        RouteTestPump(&MOXGetFormsHostUI());
        Form->SetSystemTickSource([this] { return Now; });
        Drain();
    }
    void TearDown() override
    {
        delete Form;
        Drain();
        tScriptHostTest::TearDown();
    }

    // Handles the queued messages; answers how many wake-ups (0x431) came
    // to the controller.
    int Drain()
    {
        int wakeUps = 0;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == Form->GetHandle() && msg.message == MOXWakeUpMessage) ++wakeUps;
            DispatchMessageW(&msg);
        }
        return wakeUps;
    }

    // The message loop for a while: messages, then the idle handler.
    void Loop(DWORD ms)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            Drain();
            bool done = true;
            Form->ApplicationIdle(done);
            if (done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }

    int ThreadPriority() { return GetThreadPriority(GetCurrentThread()); }

    TMOXMainForm* Form = nullptr;
    zel_uint32 Now = 1000;
};

TEST_F(tMainFormPump, ManyPostsBeforeARoundSendOneWakeUp)
{
    Exec(u"global.t = new AsyncTrigger(function(ev) {}, \"\"); t.cached = false;"
         u"for (var i = 0; i < 100; ++i) t.trigger();");
    EXPECT_EQ(Drain(), 1);
    MOXDeliverEvents();
    Exec(u"t.trigger(); t.trigger();");
    EXPECT_EQ(Drain(), 1);
    // 0x430 runs a round at once.
    Exec(u"global.log = []; global.u = new AsyncTrigger(function(ev) { log.add(1); }, \"\");"
         u"u.trigger();");
    SendMessageW(Form->GetHandle(), 0x430, 0, 0);
    EXPECT_EQ(GlobalInt(u"log.count"), 1);
    Exec(u"invalidate global.t; invalidate global.u;");
}

TEST_F(tMainFormPump, DeactivationCompactsAtLevel10AndMinimisingAt15)
{
    tCompactLevels compact;
    const HWND app = MOXGetApplication().GetHandle();
    SendMessageW(app, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(Form->GetApplicationActive());
    EXPECT_EQ(compact.Levels, (std::vector<zel_int>{10}));
    SendMessageW(app, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(Form->GetApplicationActive());

    SendMessageW(Form->GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(Form->GetApplicationNotMinimized());
    EXPECT_EQ(compact.Levels, (std::vector<zel_int>{10, 15}));
    // Minimised already: no second compact.
    SendMessageW(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(compact.Levels.size(), 2u);
    SendMessageW(Form->GetHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(Form->GetApplicationNotMinimized());
    EXPECT_EQ(compact.Levels.size(), 2u);
}

TEST_F(tMainFormPump, LowPriLowersTheThreadExactlyWhileContinuousCallingSpins)
{
    ASSERT_EQ(ThreadPriority(), THREAD_PRIORITY_NORMAL);
    tRounds rounds;
    MOXAddContinuousEventHook(&rounds);
    EXPECT_TRUE(Form->GetContinuousEventCalling());
    EXPECT_EQ(ThreadPriority(), THREAD_PRIORITY_LOWEST);
    bool done = true;
    Form->ApplicationIdle(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(rounds.Count, 1);

    // The last hook gone, the next continuous phase ends the mode.
    MOXRemoveContinuousEventHook(&rounds);
    Form->ApplicationIdle(done);
    EXPECT_FALSE(Form->GetContinuousEventCalling());
    EXPECT_EQ(ThreadPriority(), THREAD_PRIORITY_NORMAL);
    Form->ApplicationIdle(done);
    EXPECT_TRUE(done);

    // Paced by the call-limit thread, the loop does not spin and the
    // priority stays.
    SetOption(u"-contfreq", u"100");
    MOXAddContinuousEventHook(&rounds);
    EXPECT_FALSE(Form->GetContinuousEventCalling());
    EXPECT_EQ(ThreadPriority(), THREAD_PRIORITY_NORMAL);
    rounds.Count = 0;
    Loop(300);
    // About 30 rounds at 100 per second; generous bounds for a loaded host.
    EXPECT_GE(rounds.Count, 10);
    EXPECT_LE(rounds.Count, 40);
    MOXRemoveContinuousEventHook(&rounds);
    Loop(30);
    MOXReleaseContinuousHandlerCallLimitThread();
}

TEST_F(tMainFormPump, WaitVSyncMeasuresOnceAndPacesTheRounds)
{
    SetOption(u"-waitvsync", u"yes");
    tRounds rounds;
    MOXAddContinuousEventHook(&rounds);
    // Not the spinning loop: the vertical-blank thread paces.
    EXPECT_FALSE(Form->GetContinuousEventCalling());
    // One measurement; on a loaded host it may come out implausible, and the
    // system's refresh rate follows it.
    int measured = 0, fromApi = 0;
    for (const std::string& line : Log.Lines) {
        if (line.find("Rough VSync interval measured") != std::string::npos) ++measured;
        if (line.find("Rough VSync interval read from API") != std::string::npos) ++fromApi;
    }
    EXPECT_LE(measured, 1);
    EXPECT_LE(fromApi, 1);
    EXPECT_GE(measured + fromApi, 1);
    const size_t lines = Log.Lines.size();
    MOXAddContinuousEventHook(&rounds);
    EXPECT_EQ(Log.Lines.size(), lines);
    Loop(400);
    EXPECT_GE(rounds.Count, 4);
    MOXRemoveContinuousEventHook(&rounds);
    SetOption(u"-waitvsync", u"no");
    MOXEnsureVSyncTimingThread();
    Drain();
}

TEST_F(tMainFormPump, WatchTimerCompactsWhenIdleAndWarnsOfUnansweredCloses)
{
    tCompactLevels compact;
    const auto tickAt = [this](zel_uint32 now) {
        Now = now;
        Form->SystemWatchTimerTimer();
    };
    // The ticks count from 0.
    tickAt(4000);
    EXPECT_TRUE(compact.Levels.empty());
    tickAt(4001);
    EXPECT_EQ(compact.Levels, (std::vector<zel_int>{5}));
    tickAt(8001);
    EXPECT_EQ(compact.Levels.size(), 1u);
    // Not in continuous calling; the first tick after it compacts.
    tRounds rounds;
    MOXAddContinuousEventHook(&rounds);
    tickAt(20000);
    EXPECT_EQ(compact.Levels.size(), 1u);
    MOXRemoveContinuousEventHook(&rounds);
    tickAt(20050);
    EXPECT_FALSE(Form->GetContinuousEventCalling());
    tickAt(20100);
    EXPECT_EQ(compact.Levels.size(), 2u);

    // A close request that no round answers: events are off.
    Form->SetEventButtonDown(false);
    Now = 30000;
    Form->NotifyCloseClicked();
    tickAt(33100);
    EXPECT_EQ(MOXHaltWarnForm, nullptr);
    tickAt(33101);
    ASSERT_NE(MOXHaltWarnForm, nullptr);
    EXPECT_TRUE(MOXHaltWarnForm->GetVisible());
    // Still the one warning at the next tick.
    const TMOXHaltWarnForm* shown = MOXHaltWarnForm;
    tickAt(33150);
    EXPECT_EQ(MOXHaltWarnForm, shown);
    // The next round answers it.
    Form->SetEventButtonDown(true);
    tickAt(33200);
    EXPECT_EQ(MOXHaltWarnForm, nullptr);
    tickAt(40000);
    EXPECT_EQ(MOXHaltWarnForm, nullptr);
}

} // namespace
