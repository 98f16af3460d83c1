// The Timer class as scripts use it, over an injected clock: the test runs
// the timer passes and the hand-overs to the GUI thread itself, and the
// delivery rounds. Where a timer thread exists (Windows) it reads the same
// injected clock, so its own passes count nothing the test's would not.

#include "core/base/EventIntf.h"
#include "core/base/MOXScriptManager.h"
#include "core/utils/TickCount.h"
#include "core/utils/TimerIntf.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/utils/TimerTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <sstream>
#include <string>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

std::atomic<zel_uint64> gNowMs{0};

class tTimers : public tTimerTest
{
protected:
    void BeforeFirstTimer() override
    {
        gNowMs = 100000;
        Clock.emplace(tMOXClockOverrides{[] { return gNowMs.load(); }, {}});
    }
    std::optional<tMOXOverrideScope<tMOXClockOverrides>> Clock;

    // The clock moves on; a pass of the thread and the hand-over follow.
    void Advance(zel_uint64 ms)
    {
        gNowMs += ms;
        tMOXTimerSet* set = MOXGetTimerSet();
        ASSERT_NE(set, nullptr);
        (void)set->RunPass(gNowMs * MOXTimeUnitsPerMs);
        set->HandOver();
    }

    zel_int Queued(zel_uint32 tag = 0)
    {
        const tZELVariant timer = Eval(u"global.t");
        iZELDispatch2* owner = timer.AsObjectNoAddRef();
        return MOXCountEventsInQueue(owner, owner, tZELString(u"onTimer"), tag);
    }

    // Runs steps on timer t, separated by blanks:
    //   i=N c=N   interval (ms, a script expression) / capacity
    //   e d       enable / disable
    //   +N        the clock moves N ms, then a pass and a hand-over
    //   ?         trace the number of queued "onTimer" events
    //   T         trace the tags queued, "t1" / "t3,5"
    //   D         a delivery round; trace "D" and how many arrived
    std::string Run(const std::string& steps)
    {
        std::istringstream in(steps);
        std::string trace;
        const auto add = [&trace](const std::string& s) {
            trace += (trace.empty() ? "" : " ") + s;
        };
        for (std::string step; in >> step;) {
            const std::u16string arg(step.begin() + std::min<size_t>(step.size(), 2), step.end());
            if (step.rfind("i=", 0) == 0) {
                Exec(u"t.interval = " + arg + u";");
            } else if (step.rfind("c=", 0) == 0) {
                Exec(u"t.capacity = " + arg + u";");
            } else if (step == "e" || step == "d") {
                Exec(step == "e" ? u"t.enabled = true;" : u"t.enabled = false;");
            } else if (step[0] == '+') {
                Advance(std::stoull(step.substr(1)));
            } else if (step == "?") {
                add(std::to_string(Queued()));
            } else if (step == "T") {
                std::string tags;
                for (zel_uint32 tag = 1; tag < 16; tag += 2)
                    if (Queued(tag)) tags += (tags.empty() ? "" : ",") + std::to_string(tag);
                add("t" + tags);
            } else if (step == "D") {
                const zel_int64 before = GlobalInt(u"fired");
                MOXDeliverEvents();
                add("D" + std::to_string(GlobalInt(u"fired") - before));
            } else {
                ADD_FAILURE() << "unknown step " << step;
            }
        }
        return trace;
    }
};

struct tTimerRow
{
    const char* What;
    const char* Steps;
    const char* Trace;
};

const tTimerRow kTimerRows[] = {
        {"ticks due are posted at the hand-over", "i=10 e +35 ? D ?", "3 D3 0"},
        {"nothing is due at exactly the next tick", "i=10 e +10 ? +1 ?", "0 1"},
        {"interval 0 never fires", "i=0 e +1000 ? +100000 ?", "0 0"},
        {"NaN never fires", "i=NaN e +1000 ?", "0"},
        {"a disabled timer never fires", "i=10 +1000 ?", "0"},
        {"capacity 6: six wait, more are dropped", "i=10 e +100 ? +100 ? D +10 ? +1 ?",
         "6 6 D6 0 1"},
        {"capacity 0 allows far more", "c=0 i=1 e +40 ?", "40"},
        {"more than 40 due count one", "c=0 i=1 e +42 ? +2 ?", "1 3"},
        {"a negative capacity posts nothing", "c=-1 i=10 e +100 ?", "0"},
        {"disabling cancels the queued events", "i=10 e +35 ? d ? D +100 ?", "3 0 D0 0"},
        {"re-enabling restarts the period", "i=100 e +90 ? d e +90 ? +11 ?", "0 0 1"},
        {"enabling a running timer restarts the period", "i=100 e +90 e +90 ? +11 ?", "0 1"},
        {"a new interval cancels the queued events and restarts", "i=10 e +35 ? i=20 ? +19 ? +2 ?",
         "3 0 0 1"},
        {"the default interval fires once per pass", "e +3 ? +3 ? +3 ?", "1 2 3"},
        {"tags 1, 3, 5; a batch without room keeps the counter",
         "i=10 e +100 T +100 T D +11 T D +11 T", "t1 t1 D6 t3 D1 t5"},
};

TEST_F(tTimers, StepTable)
{
    for (const tTimerRow& row : kTimerRows) {
        SCOPED_TRACE(row.What);
        Exec(u"invalidate global.t;");
        NewTimer();
        EXPECT_EQ(Run(row.Steps), row.Trace);
    }
}

TEST_F(tTimers, LaxTimerKeepsOneEventWaiting)
{
    MOXLaxTimer = true;
    EXPECT_EQ(Run("c=0 i=10 e +100 ? +100 ? D +100 ?"), "1 1 D1 1");
}

TEST_F(tTimers, LaxTimerComesFromTheOptionWhenTheClassIsMade)
{
    SetOption(u"-laxtimer", u"no");
    MOXRestartScriptEngine();
    EXPECT_FALSE(MOXLaxTimer);
    SetOption(u"-laxtimer", u"yes");
    MOXRestartScriptEngine();
    EXPECT_TRUE(MOXLaxTimer);
    NewTimer();
}

TEST_F(tTimers, IntervalReadsBackInMilliseconds)
{
    // A new timer's interval is 1000 units, about 0.015 ms (not 1000 ms).
    EXPECT_EQ(Eval(u"t.interval").AsReal(), 0.0152587890625);
    const struct
    {
        const char16_t* Written;
        double Read;
    } cases[] = {
            {u"1", 1.0},
            {u"0.00001", 1.0 / 65536},
            {u"16.67", 1092485.0 / 65536},
            {u"NaN", 0},
            {u"-5", 0},
            {u"1e300", static_cast<double>(MOXMaxTimerInterval) / 65536},
    };
    for (const auto& c : cases) {
        Exec(std::u16string(u"t.interval = ") + c.Written + u";");
        EXPECT_EQ(Eval(u"t.interval").AsReal(), c.Read) << U8(tZELString(c.Written));
    }
}

TEST_F(tTimers, PropertiesKeepWhatWasWritten)
{
    EXPECT_EQ(Eval(u"t.capacity").AsInteger(), 6);
    EXPECT_EQ(Eval(u"t.mode").AsInteger(), 0);
    EXPECT_EQ(Eval(u"t.enabled").AsInteger(), 0);
    Exec(u"t.capacity = -3; t.mode = 0x1FE; t.enabled = 1;");
    EXPECT_EQ(Eval(u"t.capacity").AsInteger(), -3);
    EXPECT_EQ(Eval(u"t.mode").AsInteger(), -2); // kept in 8 bits
    EXPECT_EQ(Eval(u"t.enabled").AsInteger(), 1);
}

TEST_F(tTimers, ModesChooseThePriority)
{
    // An at-idle timer's event comes after a normal trigger queued later;
    // an exclusive one before a trigger queued earlier.
    Exec(u"global.log = [];"
         u"global.a = new AsyncTrigger(function(ev) { log.add(\"a\"); }, \"\");"
         u"t.interval = 10; t.enabled = true;"
         u"t = new Timer(function(ev) { log.add(ev.type); }, \"\");"
         u"t.interval = 10; t.enabled = true;");
    for (const char16_t* mode : {u"atmAtIdle", u"atmExclusive"}) {
        Exec(std::u16string(u"t.mode = ") + mode + u"; log.clear();");
        if (mode[3] == u'E') Exec(u"a.trigger();");
        Advance(11);
        if (mode[3] == u'A') Exec(u"a.trigger();");
        MOXDeliverEvents();
        EXPECT_EQ(GlobalString(u"log.join(\",\")"), mode[3] == u'A' ? "a,onTimer" : "onTimer,a");
    }
    Exec(u"invalidate global.a;");
}

TEST_F(tTimers, TheActionGetsAnEventObject)
{
    Exec(u"global.log = [];"
         u"class Owner { function action(ev) { log.add(ev.type); log.add(ev.target === global.t); }"
         u"  function tick(ev) { log.add(\"tick\"); } }"
         u"invalidate t; t = new Timer(new Owner());"
         u"global.u = new Timer(new Owner(), \"tick\");"
         u"t.interval = u.interval = 10; t.enabled = u.enabled = true;");
    Advance(11);
    MOXDeliverEvents();
    EXPECT_EQ(GlobalString(u"log.join(\" \")"), "onTimer 1 tick");
    Exec(u"invalidate global.u;");
}

TEST_F(tTimers, ConstructionErrorsAndForeignObjects)
{
    EXPECT_NE(ErrorOf(u"new Timer();"), "no error");
    EXPECT_NE(ErrorOf(u"new Timer(1);"), "no error");
    const tZELVariant cls = Eval(u"Timer");
    const tZELVariant other = Eval(u"%[]");
    tZELVariant r;
    EXPECT_EQ(cls.AsObjectNoAddRef()->CallMember(0, u"onTimer", nullptr, &r, 0, nullptr,
                                                 other.AsObjectNoAddRef()),
              ZEL_R_NATIVE_CLASS_CRASH);
    for (const zel_char* property : {u"interval", u"enabled", u"capacity", u"mode"}) {
        EXPECT_EQ(cls.AsObjectNoAddRef()->GetMember(0, property, nullptr, &r,
                                                    other.AsObjectNoAddRef()),
                  ZEL_R_NATIVE_CLASS_CRASH)
                << U8(tZELString(property));
    }
}

TEST_F(tTimers, TheLastTimerTakesTheSetAlongAndTheNextMakesANewOne)
{
    Exec(u"global.u = new Timer(function(ev) {}, \"\");");
    Exec(u"invalidate global.u;");
    EXPECT_NE(MOXGetTimerSet(), nullptr);
    Exec(u"invalidate global.t;");
    EXPECT_EQ(MOXGetTimerSet(), nullptr);
    EXPECT_EQ(MOXGetTimerThreadId(), 0u);
    NewTimer();
    ASSERT_NE(MOXGetTimerSet(), nullptr);
    EXPECT_EQ(Run("i=10 e +10 +1 D"), "D1");
}

// A queued event keeps its timer alive after the script let go of it; the
// timer goes, and with it the set, when its last event has been delivered.
TEST_F(tTimers, AQueuedEventKeepsItsTimerUntilDelivered)
{
    Exec(u"t.interval = 10; t.enabled = true;");
    Advance(11);
    ASSERT_EQ(Queued(), 1);
    Exec(u"t = void;");
    EXPECT_NE(MOXGetTimerSet(), nullptr);
    MOXDeliverEvents();
    EXPECT_EQ(GlobalInt(u"fired"), 1);
    EXPECT_EQ(MOXGetTimerSet(), nullptr);
    NewTimer();
}

TEST_F(tTimers, ARestartDisablesAndUnlistsEveryTimer)
{
    Exec(u"t.interval = 10; t.enabled = true;");
    ASSERT_NE(MOXGetTimerSet(), nullptr);
    MOXRestartScriptEngine();
    EXPECT_EQ(MOXGetTimerSet(), nullptr);
    EXPECT_EQ(MOXGetTimerThreadId(), 0u);
    NewTimer();
    EXPECT_EQ(Run("i=10 e +11 D"), "D1");
}

} // namespace
