// The event pump's portable side over a recording controller: one wake-up
// per round, the event switch's immediate round and its depth, breathing's
// nesting, the choice between spinning and pacing, and the watch timer's
// tick arithmetic across the 32-bit wrap.

#include "core/base/MOXEventPump.h"
#include "core/base/EventIntf.h"
#include "tests/core/MOXScriptHostTest.h"

#include <gtest/gtest.h>

#include <string>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

class tEventPump : public tScriptHostTest
{};

TEST_F(tEventPump, ManyPostsBeforeARoundWakeTheLoopOnce)
{
    Exec(u"global.t = new AsyncTrigger(function(ev) {}, \"\"); t.cached = false;"
         u"for (var i = 0; i < 50; ++i) t.trigger();");
    EXPECT_EQ(TestPump().Posts, 1);
    EXPECT_TRUE(MOXGetInvokeEventsPending());
    MOXDeliverEvents();
    EXPECT_EQ(TestPump().RoundsBegun, 1);
    EXPECT_FALSE(MOXGetInvokeEventsPending());
    // Once a round has begun the next post wakes the loop again.
    Exec(u"t.trigger(); t.trigger();");
    EXPECT_EQ(TestPump().Posts, 2);
    Exec(u"invalidate global.t;");
}

TEST_F(tEventPump, SwitchingOnRunsARoundOnlyOnAChange)
{
    Exec(u"global.log = [];"
         u"global.t = new AsyncTrigger(function(ev) { log.add(\"t\"); }, \"\");"
         u"t.trigger();");
    // Already on: no round.
    MOXSetSystemEventDisabledState(false);
    EXPECT_EQ(TestPump().RoundsBegun, 0);
    MOXSetSystemEventDisabledState(true);
    MOXSetSystemEventDisabledState(false);
    EXPECT_EQ(TestPump().RoundsBegun, 1);
    EXPECT_EQ(GlobalString(u"log.join(\",\")"), "t");
    Exec(u"invalidate global.t;");
}

TEST_F(tEventPump, SwitchingOnInsideHandlersNestsOnlySoDeep)
{
    // Every handler re-triggers, then switches delivery off and on, which
    // delivers the new trigger inside it: without a limit this recursion
    // would go 500 deep.
    Exec(u"global.n = 0; global.depth = 0; global.deepest = 0;"
         u"global.t = new AsyncTrigger(function(ev) {"
         u"  if (++depth > deepest) deepest = depth;"
         u"  if (++n < 500) { t.trigger(); System.eventDisabled = true;"
         u"    System.eventDisabled = false; }"
         u"  --depth; }, \"\"); t.cached = false; t.trigger();");
    for (int round = 0; round < 500 && GlobalInt(u"n") < 500; ++round)
        MOXDeliverEvents();
    EXPECT_EQ(GlobalInt(u"n"), 500);
    EXPECT_LE(GlobalInt(u"deepest"), MOXMaxEventSwitchRoundDepth + 1);
    EXPECT_GE(GlobalInt(u"deepest"), 2);
    Exec(u"invalidate global.t;");
}

TEST_F(tEventPump, BreathingCountsItsNesting)
{
    std::string seen;
    TestPump().OnProcessMessages = [&] {
        TestPump().OnProcessMessages = [&] { seen += MOXGetBreathing() ? "in " : "out "; };
        MOXBreathe();
        // The inner breathing ended; the outer one still runs.
        seen += MOXGetBreathing() ? "outer " : "lost ";
    };
    MOXBreathe();
    EXPECT_EQ(seen, "in outer ");
    EXPECT_FALSE(MOXGetBreathing());

    // An exception leaves the state cleared.
    TestPump().OnProcessMessages = [] { throw 1; };
    EXPECT_THROW(MOXBreathe(), int);
    EXPECT_FALSE(MOXGetBreathing());
}

struct tPacingRow
{
    const char16_t* ContFreq; // null: not set
    bool Spins;               // the idle loop spins (else a thread paces)
};

TEST_F(tEventPump, ContFreqChoosesBetweenSpinningAndPacing)
{
    // Rates of 0 or less spin; larger ones are clamped, never a zero
    // interval.
    const tPacingRow rows[] = {
            {nullptr, true}, {u"60", false},        {u"0", true},
            {u"-5", true},   {u"100000000", false}, {u"", true},
    };
    int index = 0;
    for (const tPacingRow& row : rows) {
        SCOPED_TRACE(index++);
        if (row.ContFreq) SetOption(u"-contfreq", row.ContFreq);
        const zel_int begins = TestPump().ContinuousBegins;
        MOXBeginContinuousEvent();
        EXPECT_EQ(TestPump().ContinuousBegins - begins, row.Spins ? 1 : 0);
        MOXEndContinuousEvent();
        EXPECT_FALSE(TestPump().ContinuousCalling);
    }
}

TEST_F(tEventPump, WaitVSyncOverridesContFreq)
{
    SetOption(u"-contfreq", u"0");
    SetOption(u"-waitvsync", u"yes");
    MOXBeginContinuousEvent();
    EXPECT_TRUE(MOXGetWaitVSync());
    EXPECT_EQ(TestPump().ContinuousBegins, 0);
    SetOption(u"-waitvsync", u"no");
    EXPECT_FALSE(MOXGetWaitVSync());
    MOXEnsureVSyncTimingThread();
}

struct tWatchRow
{
    const char* What;
    zel_uint32 Last; // the compact, rehash and noise ticks
    zel_uint32 CloseRequest;
    zel_uint32 Now;
    bool Continuous;
    const char* Due; // "c" compact, "r" rehash, "h" halt warning
};

const tWatchRow kWatch[] = {
        {"nothing yet", 1000, 0, 2000, false, ""},
        {"rehash after more than 1500 ms", 1000, 0, 2501, false, "r"},
        {"exactly 1500 ms is not more", 1000, 0, 2500, false, ""},
        {"compact after more than 4000 ms", 1000, 0, 5001, false, "cr"},
        {"exactly 4000 ms is not more", 1000, 0, 5000, false, "r"},
        {"none of both in continuous calling", 1000, 0, 9000, true, ""},
        {"across the wrap", 0xFFFFF000u, 0, 0x800, false, "cr"},
        {"just before the wrap, nothing", 0xFFFFF000u, 0, 0xFFFFF100u, false, ""},
        {"halt warning after more than 3100 ms", 1000, 1000, 4101, false, "rh"},
        {"exactly 3100 ms is not more", 1000, 1000, 4100, false, "r"},
        {"halt warning also in continuous calling", 1000, 1000, 4101, true, "h"},
        {"halt warning across the wrap", 0xFFFFF000u, 0xFFFFF000u, 0x100, true, "h"},
};

TEST(tWatchTicks, StepTable)
{
    for (const tWatchRow& row : kWatch) {
        SCOPED_TRACE(row.What);
        tMOXWatchTicks ticks;
        ticks.LastCompactTick = ticks.LastRehashTick = ticks.NoiseStampTick = row.Last;
        ticks.CloseRequestTick = row.CloseRequest;
        const tMOXWatchTicks::tDue due = ticks.Step(row.Now, row.Continuous);
        std::string got;
        if (due.Compact) got += "c";
        if (due.Rehash) got += "r";
        if (due.HaltWarning) got += "h";
        EXPECT_EQ(got, row.Due);
        // What fired starts counting again from now.
        if (due.Compact) {
            EXPECT_EQ(ticks.LastCompactTick, row.Now);
        }
        if (due.Rehash) {
            EXPECT_EQ(ticks.LastRehashTick, row.Now);
        }
    }
}

TEST(tWatchTicks, NoiseStampRenewsAfterMoreThan4100MsAlsoAcrossTheWrap)
{
    tMOXWatchTicks ticks;
    ticks.NoiseStampTick = 0xFFFFFF00u;
    (void)ticks.Step(0xFFFFFF00u + 4100, false);
    EXPECT_EQ(ticks.NoiseStampTick, 0xFFFFFF00u);
    (void)ticks.Step(0xFFFFFF00u + 4101, false);
    EXPECT_EQ(ticks.NoiseStampTick, 0xFFFFFF00u + 4101);
}

TEST(tWatchTicks, ACloseRequestAtTickZeroStillCounts)
{
    tMOXWatchTicks ticks;
    ticks.NoteCloseRequest(0);
    EXPECT_NE(ticks.CloseRequestTick, 0u);
    EXPECT_TRUE(ticks.Step(3200, false).HaltWarning);
    ticks.ClearCloseRequest();
    EXPECT_FALSE(ticks.Step(9000, false).HaltWarning);
}

} // namespace
