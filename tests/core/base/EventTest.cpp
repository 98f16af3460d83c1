// The event system through native recorders: delivery rounds as scenario
// tables, the posting flags, matching and cancelling, input events, window
// updates, the hook registries and the error guard.
//
// A scenario is a list of actions done before the first round, the actions
// each delivery does in turn, and the trace of what was delivered, round by
// round ("|" between rounds). Actions:
//   n:a x:a l:a u:a  post event "a": normal, exclusive, low priority, or of
//                    an unknown priority (0x60)
//   k:a              post the input event "a"
//   w:1 rw:1         window 1 asks for a redraw / is removed from the list
//   hook:h script:s  register the native continuous hook h / the script
//                    handler s (a recorder called without a name)
//   compact:h        register (-compact:h remove) the compact hook h
//   due              the next round runs its continuous phase
//   round            run a nested round
//   breathe          MOXBreathe, whose message processing runs a round
//   fail             raise an engine error
//   seq              trace the sequence counter ("seq3")
// Trace entries: event and input names, "draw1" for window 1, hook and
// handler names.

#include "core/base/EventIntf.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXScriptManager.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// Splits at runs of white space, so an empty text gives no words and a blank after a separator
// does no harm.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The recorders report to the scenario and the scenario creates them, so their reporting methods
// are defined only after tScenario is complete.
class tScenario;

// A script-side object: its methods record their names, a call without a
// name records its own name (a continuous handler), and it can be made
// invalid.
class tRecorder final : public tZELDispatch
{
public:
    tRecorder(tScenario& scenario, std::string name) : Scenario(scenario), Name(std::move(name)) {}

    zel_int CallMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant*, zel_int n,
                       tZELVariant** params, iZELDispatch2*) override;
    zel_int IsValid(zel_uint32, const zel_char* name, zel_uint32*, iZELDispatch2*) override
    {
        // Valid speaks for the object itself, asked about with a null name. A question about a
        // single member is answered as not found.
        if (name) return ZEL_R_MEMBER_NOT_FOUND;
        return Valid ? ZEL_R_TRUE : ZEL_R_FALSE;
    }

    // CallMember does not look at this flag. An empty Calls after it was cleared therefore shows
    // that the event system asked IsValid and held the call back.
    bool Valid = true;
    // Each call: the method's name and its arguments' texts.
    std::vector<std::string> Calls;

private:
    // A plain reference: a call that arrives after the scenario is gone would write into a dead
    // trace. The scenario's destructor takes care of that order.
    tScenario& Scenario;
    std::string Name;
};

class tWindow final : public iMOXWindowUpdate
{
public:
    tWindow(tScenario& scenario, int id) : Scenario(scenario), Id(id) {}
    void UpdateContent() override;

private:
    tScenario& Scenario;
    int Id;
};

class tInputEvent final : public tMOXBaseInputEvent
{
public:
    tInputEvent(tScenario& scenario, std::string name, const void* source, zel_uint32 tag);
    ~tInputEvent() override;
    void Deliver() override;

private:
    tScenario& Scenario;
    std::string Name;
};

// One class serves both registries, so a name stands for the same object whether it was registered
// with "hook" or "compact", and the scenario can remove it from both without knowing which was
// used.
class tHook final : public iMOXContinuousEventCallback, public iMOXCompactEventCallback
{
public:
    tHook(tScenario& scenario, std::string name) : Scenario(scenario), Name(std::move(name)) {}
    void OnContinuousCallback(zel_uint64 tick) override;
    void OnCompact(zel_int level) override;

    zel_uint64 LastTick = 0;
    zel_int LastLevel = 0;

private:
    tScenario& Scenario;
    std::string Name;
};

// The recorders, windows and hooks of one scenario, and its trace.
class tScenario
{
public:
    // The scenario is not fully built here, which is fine because the recorder's constructor only
    // stores the reference.
    tScenario() : Target(new tRecorder(*this, "target")) {}
    ~tScenario()
    {
        // The registries were given raw pointers, so the hooks are taken out while the map still
        // owns them. Removing one from a registry it was never added to is part of this.
        for (auto& [name, hook] : Hooks) {
            MOXRemoveContinuousEventHook(hook.get());
            MOXRemoveCompactEventHook(hook.get());
        }
        // Runs while the scenario is still whole: deleting a queued input event counts down
        // InputEventsAlive in it. The recorders give up their references only afterwards.
        MOXClearEventsForRestart();
        for (auto& [name, recorder] : Recorders)
            recorder->Release();
        Target->Release();
    }
    tScenario(const tScenario&) = delete;
    tScenario& operator=(const tScenario&) = delete;

    void SetActions(const std::string& spec)
    {
        // "a: n:b x:c; draw1: w:1"
        std::istringstream in(spec);
        for (std::string part; std::getline(in, part, ';');) {
            // The key ends at a colon followed by a blank, which is what tells it from the colon
            // inside an action. "a: n:b x:c" gives the key "a" with the actions "n:b" and "x:c"; a
            // part without such a colon, as in an empty spec, is skipped.
            const size_t colon = part.find(": ");
            if (colon == std::string::npos) continue;
            const std::vector<std::string> key = Words(part.substr(0, colon));
            // Words strips the blank left after the semicolon. A key of several words is ignored,
            // and a key given twice keeps its last list.
            if (key.size() == 1) Actions[key[0]] = Words(part.substr(colon + 2));
        }
    }

    void Do(const std::string& action)
    {
        // Only the first colon splits. Without one, as in "due", the kind is the whole action and
        // the argument is empty.
        const size_t colon = action.find(':');
        const std::string kind = action.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : action.substr(colon + 1);
        if (kind == "n" || kind == "x" || kind == "l" || kind == "u") {
            const zel_uint32 flags = kind == "x"   ? MOX_EVENT_EXCLUSIVE
                                     : kind == "l" ? MOX_EVENT_IDLE
                                     : kind == "u" ? zel_uint32{0x60}
                                                   : zel_uint32{MOX_EVENT_NORMAL};
            Post(arg, flags);
        } else if (kind == "now") {
            // Delivery happens inside this call, so the event's own actions are done before the
            // next action of the list that posted it.
            Post(arg, MOX_EVENT_IMMEDIATE);
        } else if (kind == "k") {
            // The event system takes over the new event and deletes it. Flags of 0 leave earlier
            // events in place even though the source and tag are the same for all events made
            // here.
            MOXPostInputEvent(new tInputEvent(*this, arg, this, 1), 0);
        } else if (kind == "w") {
            MOXPostWindowUpdate(Window(std::stoi(arg)));
        } else if (kind == "rw") {
            MOXRemoveWindowUpdate(Window(std::stoi(arg)));
        } else if (kind == "hook") {
            MOXAddContinuousEventHook(Hook(arg));
        } else if (kind == "compact") {
            MOXAddCompactEventHook(Hook(arg));
        } else if (kind == "-compact") {
            MOXRemoveCompactEventHook(Hook(arg));
        } else if (kind == "script") {
            MOXAddContinuousHandler(Recorder(arg), nullptr);
        } else if (kind == "due") {
            // The flag stays set until a round gets as far as the continuous phase. In the row
            // that ends "i | d j c e h draw1" the first round is cut short by d, and h comes in
            // the second.
            MOXContinuousEventDue = true;
        } else if (kind == "seq") {
            Trace.back().push_back("seq" + std::to_string(MOXGetEventSequenceCounter()));
        } else if (kind == "round") {
            // A nested round adds its deliveries to the entry of the round around it, so the trace
            // shows no bar for it.
            MOXDeliverEvents();
        } else if (kind == "breathe") {
            // MOXBreathe comes back to this callback through the screen and the pump route. It is
            // taken out again afterwards so that later message processing does not start a round.
            TestPump().OnProcessMessages = [] { MOXDeliverEvents(); };
            MOXBreathe();
            TestPump().OnProcessMessages = nullptr;
        } else if (kind == "fail") {
            // The error leaves through Happened, so actions listed after "fail" are not done; a
            // row that wants to post as well must list the post first.
            throw eZELError(u"fail");
        } else {
            ADD_FAILURE() << "unknown action " << action;
        }
    }

    void Post(const std::string& name, zel_uint32 flags)
    {
        // No source and tag 0: the counting calls in the tests must pass a null source to find
        // these events.
        MOXPostEvent(nullptr, Target, Z8(name), 0, flags, 0, nullptr);
    }

    // Records a delivery and does its actions; a scenario that runs away
    // stops acting.
    void Happened(const std::string& what)
    {
        Trace.back().push_back(what);
        // The delivery is recorded before the limit is tested, so from the 201st on the trace
        // still grows but nothing new is posted. The count covers the scenario's whole life, not
        // one round.
        if (++Deliveries > 200) return;
        auto found = Actions.find(what);
        if (found == Actions.end()) return;
        // An action can lead back into this method, through an immediate event or a nested round.
        // The list being walked stays valid because only SetActions changes the map.
        for (const std::string& action : found->second)
            Do(action);
    }

    // Runs the initial actions and then rounds until `rounds` are done;
    // answers the trace with trailing empty rounds cut.
    std::string Run(const std::string& initial, int rounds = 4, void (*step)() = MOXDeliverEvents)
    {
        // Gives the initial actions an entry to write to, since an immediate event or "seq" among
        // them records at once.
        Trace.assign(1, {});
        for (const std::string& action : Words(initial))
            Do(action);
        // Throws away what the initial actions recorded, so the result holds the rounds alone.
        Trace.assign(1, {});
        for (int i = 0; i < rounds; ++i) {
            step();
            // Opens the entry for the next round, so one empty entry is left over after the last.
            Trace.emplace_back();
        }
        // With the entries {a}, {b}, {}, {}, {} the result is "a | b". An empty round between
        // others is kept: {a}, {}, {b} gives "a | | b".
        while (!Trace.empty() && Trace.back().empty())
            Trace.pop_back();
        std::string text;
        for (size_t r = 0; r < Trace.size(); ++r) {
            if (r) text += " |";
            for (const std::string& w : Trace[r])
                text += (text.empty() ? "" : " ") + w;
        }
        return text;
    }

    tWindow* Window(int id)
    {
        // A window is made when first named and then stays at its address, so "w:2" and "rw:2"
        // speak of the same object and raw pointers to it last as long as the scenario.
        auto& w = Windows[id];
        if (!w) w = std::make_unique<tWindow>(*this, id);
        return w.get();
    }
    tHook* Hook(const std::string& name)
    {
        auto& h = Hooks[name];
        if (!h) h = std::make_unique<tHook>(*this, name);
        return h.get();
    }
    tRecorder* Recorder(const std::string& name)
    {
        auto& r = Recorders[name];
        // The map keeps the reference that comes with new, and the destructor releases it. The
        // same name gives the same object, which matching by source or target relies on.
        if (!r) r = new tRecorder(*this, name);
        return r;
    }

    tRecorder* Target;
    // Starts with one empty entry, because Happened writes to the last entry even when a test
    // delivers without calling Run.
    std::vector<std::vector<std::string>> Trace{1};
    // Counted up and down by the input events themselves, so a test sees when the event system has
    // deleted one.
    zel_int InputEventsAlive = 0;

private:
    std::map<std::string, std::vector<std::string>> Actions;
    std::map<int, std::unique_ptr<tWindow>> Windows;
    std::map<std::string, std::unique_ptr<tHook>> Hooks;
    std::map<std::string, tRecorder*> Recorders;
    int Deliveries = 0;
};

zel_int tRecorder::CallMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant*,
                              zel_int n, tZELVariant** params, iZELDispatch2*)
{
    // A null name means the object itself was called, as a continuous handler is; an empty name is
    // a name and is recorded as such.
    std::string call = name ? U8(tZELString(name)) : Name;
    for (zel_int i = 0; i < n; ++i)
        call += " " + U8(tZELString(*params[i]));
    // Calls keeps the arguments, as in "a 1", while the trace gets the bare name, which is also
    // the key of the actions. It is written first because those actions may throw.
    Calls.push_back(call);
    Scenario.Happened(name ? U8(tZELString(name)) : Name);
    return ZEL_R_OK;
}

void tWindow::UpdateContent()
{
    Scenario.Happened("draw" + std::to_string(Id));
}

tInputEvent::tInputEvent(tScenario& scenario, std::string name, const void* source, zel_uint32 tag)
    : tMOXBaseInputEvent(source, tag), Scenario(scenario), Name(std::move(name))
{
    ++Scenario.InputEventsAlive;
}

tInputEvent::~tInputEvent()
{
    --Scenario.InputEventsAlive;
}

void tInputEvent::Deliver()
{
    Scenario.Happened(Name);
}

void tHook::OnContinuousCallback(zel_uint64 tick)
{
    LastTick = tick;
    Scenario.Happened(Name);
}

void tHook::OnCompact(zel_int level)
{
    LastLevel = level;
    Scenario.Happened(Name);
}

class tEvents : public tScriptHostTest
{};

// ----- rounds

struct tRoundRow
{
    const char* What;
    const char* Initial;
    const char* Actions;
    const char* Trace;
};

// The trace "a b | d c" shows how to read a row: a and b are exclusive and run in the first step,
// where a posts d. As d was posted during the round it waits, and an exclusive event waiting ends
// the round before the normal event c. The second round then takes d first and c after it. The
// second row gives the whole order: exclusive, input, normal, low priority, window.
const tRoundRow kRounds[] = {
        {"an event posted during a round waits for the next", "n:a", "a: n:b", "a | b"},
        {"priorities in their order", "l:e n:a x:b k:i w:1", "", "b i a e draw1"},
        {"input posted by an exclusive event comes in the same round", "x:a n:b", "a: k:i",
         "a i b"},
        {"input posted by input comes in the same round", "k:i n:b", "i: k:j", "i j b"},
        {"an exclusive event posted by one ends the round after that step", "x:a x:b n:c", "a: x:d",
         "a b | d c"},
        {"an exclusive event posted by input stops everything after it",
         "k:i k:j n:c l:e w:1 hook:h due", "i: x:d", "i | d j c e h draw1"},
        {"an exclusive event posted during the normal step", "n:a n:b l:e", "a: x:d", "a b | d e"},
        {"an exclusive event posted during the low-priority step stops only the continuous "
         "handlers",
         "l:e l:f w:1 hook:h hook:g due", "e: x:d", "e f h draw1 | d"},
        {"the continuous phase only when due", "hook:h script:s", "", ""},
        {"native hooks before script handlers", "script:s hook:h due", "", "h s"},
        {"breathing skips the first phase and script handlers", "n:a n:b l:e w:1 hook:h script:s",
         "a: due breathe", "a e h draw1 b"},
        {"breathing with an exclusive event waiting delivers nothing", "n:a", "a: x:c l:e breathe",
         "a | c e"},
        {"a first phase left by an error: the rest waits, the limit is kept", "n:a n:b l:e",
         "a: n:c fail", "a | b e | c"},
        // After a nested round has emptied the queue, an event that posts
        // itself again must still wait for the next round.
        {"a nested round does not reset the outer sequence", "n:a n:b", "a: round n:c; c: n:c",
         "a b | c | c | c"},
        {"only an outermost round sets the counter back", "n:a n:b", "a: round seq; b: seq",
         "a b seq2 seq2"},
        {"a round that leaves events queued keeps counting", "n:a", "a: n:b seq; b: seq",
         "a seq1 | b seq2"},
        {"an unknown priority is delivered as normal", "u:a l:e", "", "a e"},
        {"an immediate event is delivered inside its poster", "n:a", "a: now:b", "a b"},
        {"a window asked for twice before a pass is drawn once", "w:1 w:1", "", "draw1"},
        {"a window asking during its redraw is drawn twice, not three times", "w:1", "draw1: w:1",
         "draw1 draw1"},
        {"a window removed during the pass is not drawn", "w:1 w:2", "draw1: rw:2", "draw1"},
        {"a failing redraw keeps the windows not yet drawn", "w:1 w:2 w:3", "draw2: fail",
         "draw1 draw2 | draw3"},
};

TEST_F(tEvents, RoundScenarios)
{
    for (const tRoundRow& row : kRounds) {
        SCOPED_TRACE(row.What);
        tScenario scenario;
        scenario.SetActions(row.Actions);
        // Four rounds are run, and this is what ends the row whose event c posts itself again: one
        // c comes in each round after the first, giving "a b | c | c | c".
        EXPECT_EQ(scenario.Run(row.Initial), row.Trace);
        // Gives the next row a pump in its starting state. The row's queues and hooks go a moment
        // later, when the scenario is destroyed.
        ResetTestPump();
    }
}

TEST_F(tEvents, TheSequenceCounterGoesBackAfterARoundThatEmptiesTheQueue)
{
    tScenario scenario;
    scenario.SetActions("a: seq");
    EXPECT_EQ(scenario.Run("n:a"), "a seq1");
    // The counter read 1 while the event was being delivered, so 0 here is a reset and not a
    // counter that never moved.
    EXPECT_EQ(MOXGetEventSequenceCounter(), 0u);
}

TEST_F(tEvents, AnErrorNobodyTakesIsShownAndSwitchesDeliveryOff)
{
    tScenario scenario;
    scenario.SetActions("a: fail");
    scenario.Post("a", 0);
    // A second event, so that something is still waiting when the error interrupts the round.
    scenario.Post("b", 0);
    // Read after both posts, which ask for rounds of their own; the difference below is then the
    // round's request alone.
    const zel_int posts = TestPump().Posts;
    MOXDeliverEvents();
    EXPECT_TRUE(MOXGetSystemEventDisabledState());
    // Fatal, because front and back may not be called on an empty list.
    ASSERT_FALSE(Screen.Calls.empty());
    EXPECT_EQ(Screen.Calls.front(), "events off");
    EXPECT_TRUE(Screen.Calls.back().starts_with("dialog: ") &&
                Screen.Calls.back().ends_with("\nfail"));
    // The round was interrupted and asked for the next one at once.
    EXPECT_EQ(TestPump().Posts - posts, 1);
}

// ----- posting flags

struct tPostRow
{
    const char* State; // "", "off", "breathing", "interrupted"
    zel_uint32 Flags;
    const char* Outcome; // "queued", "now", "dropped"
};

// The state matters as much as the flags. 0x10 is queued in the plain state and dropped in the
// three others, while 0x02 is still delivered at once after an interrupted round but dropped when
// delivery is off or the pump is breathing.
const tPostRow kPosts[] = {
        {"", 0x00, "queued"},
        {"", 0x01, "queued"},
        {"", 0x02, "now"},
        {"", 0x03, "queued"},
        {"", 0x0F, "queued"},
        {"", 0x10, "queued"},
        {"", 0x12, "now"},
        {"", 0x60, "queued"},
        {"", 0x102, "now"}, // bits above 7 are ignored
        {"off", 0x00, "queued"},
        {"off", 0x01, "queued"},
        {"off", 0x02, "dropped"},
        {"off", 0x10, "dropped"},
        {"off", 0x12, "dropped"},
        {"breathing", 0x00, "queued"},
        {"breathing", 0x02, "dropped"},
        {"breathing", 0x10, "dropped"},
        {"interrupted", 0x00, "queued"},
        {"interrupted", 0x02, "now"},
        {"interrupted", 0x10, "dropped"},
        {"interrupted", 0x12, "dropped"},
};

TEST_F(tEvents, PostingFlags)
{
    // An error that the handler takes leaves delivery on and the round
    // interrupted.
    Exec(u"System.exceptionHandler = function(e) { return true; };");
    for (const tPostRow& row : kPosts) {
        SCOPED_TRACE(std::string(row.State) + " flags " + std::to_string(row.Flags));
        tScenario scenario;
        const std::string state = row.State;
        if (state == "interrupted") {
            scenario.SetActions("f: fail");
            scenario.Post("f", 0);
            MOXDeliverEvents();
            // If the handler had not taken the error, delivery would be off and the row would test
            // the wrong state.
            ASSERT_FALSE(MOXGetSystemEventDisabledState());
        }
        if (state == "off") MOXSetSystemEventDisabledState(true);

        const zel_int posts = TestPump().Posts;
        // In the interrupted state the trace already holds "f", which would pass for a delivery of
        // "a".
        scenario.Trace.assign(1, {});
        if (state == "breathing") {
            TestPump().OnProcessMessages = [&] { scenario.Post("a", row.Flags); };
            MOXBreathe();
            // The callback refers to this pass's scenario and row, so it must not stay behind.
            TestPump().OnProcessMessages = nullptr;
        } else {
            scenario.Post("a", row.Flags);
        }
        // An immediate event has been delivered by the time the post returns, so a trace entry
        // means "now". Neither traced nor queued means it was dropped.
        const bool delivered = !scenario.Trace[0].empty();
        const zel_int queued = MOXCountEventsInQueue(nullptr, scenario.Target, Z8("a"), 0);
        const std::string outcome = delivered ? "now" : queued == 1 ? "queued" : "dropped";
        EXPECT_EQ(outcome, row.Outcome);
        // Queueing asks for a round; an immediate event does not.
        EXPECT_EQ(TestPump().Posts - posts, queued);

        // A queued event comes in the next round that runs its first phase.
        ResetTestPump();
        scenario.Trace.assign(1, {});
        // The pump was reset just before, so the rows that switched delivery off get their queued
        // event too. Both rounds write to the same trace entry, which would show an event
        // delivered twice.
        MOXDeliverEvents();
        MOXDeliverEvents();
        EXPECT_EQ(scenario.Trace[0].size(), static_cast<size_t>(queued));
    }
}

TEST_F(tEvents, PostOnceReplacesMatchingEventsAndGoesToTheEnd)
{
    tScenario scenario;
    tRecorder* other = scenario.Recorder("other");
    const tZELString a = Z8("a");
    const tZELVariant one(static_cast<zel_int64>(1)), two(static_cast<zel_int64>(2));
    MOXPostEvent(nullptr, scenario.Target, a, 1, 0, 1, &one);
    MOXPostEvent(nullptr, scenario.Target, a, 2, 0, 1, &two);
    MOXPostEvent(nullptr, other, a, 1, 0, 0, nullptr);
    // Same target, name and tag as the first event, but with a source: it must survive both kinds
    // of replacing.
    MOXPostEvent(scenario.Target, scenario.Target, a, 1, 0, 0, nullptr);
    MOXPostEvent(nullptr, scenario.Target, Z8("b"), 0, 0, 0, nullptr);

    // A tag: only that tag's event of the same source, target and name.
    const tZELVariant three(static_cast<zel_int64>(3));
    MOXPostEvent(nullptr, scenario.Target, a, 2, MOX_EVENT_POST_ONCE, 1, &three);
    MOXDeliverEvents();
    // The new event took the place of "a 2" only, and came after b instead of at the old position.
    // The plain "a" is the one with a source.
    EXPECT_EQ(scenario.Target->Calls, (std::vector<std::string>{"a 1", "a", "b", "a 3"}));

    // Tag 0: every tag.
    scenario.Target->Calls.clear();
    MOXPostEvent(nullptr, scenario.Target, a, 1, 0, 1, &one);
    MOXPostEvent(nullptr, scenario.Target, a, 2, 0, 1, &two);
    MOXPostEvent(nullptr, scenario.Target, Z8("b"), 0, 0, 0, nullptr);
    MOXPostEvent(nullptr, scenario.Target, a, 0, MOX_EVENT_POST_ONCE, 1, &three);
    MOXDeliverEvents();
    EXPECT_EQ(scenario.Target->Calls, (std::vector<std::string>{"b", "a 3"}));
    // This one call dates from the first round: an event for another target is not replaced.
    EXPECT_EQ(other->Calls, (std::vector<std::string>{"a"}));
}

TEST_F(tEvents, InvalidTargetAndEmptyNameAreDeliveredQuietly)
{
    tScenario scenario;
    MOXPostEvent(nullptr, scenario.Target, tZELString(), 0, 0, 0, nullptr);
    MOXDeliverEvents();
    // The recorder was called with an empty name, not with none, which would have recorded
    // "target".
    EXPECT_EQ(scenario.Target->Calls, (std::vector<std::string>{""}));

    scenario.Target->Calls.clear();
    scenario.Post("a", 0);
    // Cleared after the post, so it is the check at delivery time that has to stop the call.
    scenario.Target->Valid = false;
    MOXDeliverEvents();
    scenario.Post("b", MOX_EVENT_IMMEDIATE);
    EXPECT_TRUE(scenario.Target->Calls.empty());
    // The event for the invalid target was used up by the round and does not wait for the object
    // to become valid again.
    EXPECT_EQ(MOXCountEventsInQueue(nullptr, scenario.Target, Z8("a"), 0), 0);
}

// ----- matching

struct tMatchRow
{
    const char* What;
    int Source; // 0 none, 1, 2
    int Target; // 1, 2
    const char* Name;
    zel_uint32 Tag;
    zel_int Count;
};

// The queue: every combination of source (none, 1, 2), target (1, 2),
// name ("a", "b", "") and tag (1, 2).
const tMatchRow kMatches[] = {
        {"exact", 1, 1, "a", 1, 1},
        {"tag 0 matches any tag", 1, 1, "a", 0, 2},
        {"no source is a source of its own", 0, 2, "b", 0, 2},
        {"the empty name matches only itself", 2, 1, "", 0, 2},
        {"an unknown tag", 1, 1, "a", 3, 0},
        {"an unknown name", 1, 1, "c", 0, 0},
};

TEST_F(tEvents, CountEqualsCancel)
{
    tScenario scenario;
    tRecorder* sources[] = {nullptr, scenario.Recorder("s1"), scenario.Recorder("s2")};
    tRecorder* targets[] = {scenario.Recorder("t1"), scenario.Recorder("t2")};
    const char* names[] = {"a", "b", ""};
    // Three sources, two targets, three names and two tags make 36 events, one for each
    // combination.
    constexpr zel_int kTotal = 3 * 2 * 3 * 2;
    for (const tMatchRow& row : kMatches) {
        SCOPED_TRACE(row.What);
        for (tRecorder* s : sources)
            for (tRecorder* t : targets)
                for (const char* n : names)
                    for (zel_uint32 tag : {1u, 2u})
                        MOXPostEvent(s, t, Z8(n), tag, 0, 0, nullptr);
        iZELDispatch2* s = sources[row.Source];
        // The table counts targets from 1, while source 0 is the null source and needs no shift.
        iZELDispatch2* t = targets[row.Target - 1];
        const tZELString name = Z8(row.Name);
        EXPECT_EQ(MOXCountEventsInQueue(s, t, name, row.Tag), row.Count);
        EXPECT_EQ(MOXAreEventsInQueue(s, t, name, row.Tag), row.Count > 0);
        EXPECT_EQ(MOXCancelEvents(s, t, name, row.Tag), row.Count);
        EXPECT_EQ(MOXCountEventsInQueue(s, t, name, row.Tag), 0);
        // Counting every combination with tag 0 meets each event once, since a missing source and
        // the empty name match only themselves. After the row "exact", 35 must be left.
        zel_int left = 0;
        for (tRecorder* s2 : sources)
            for (tRecorder* t2 : targets)
                for (const char* n : names)
                    left += MOXCountEventsInQueue(s2, t2, Z8(n), 0);
        EXPECT_EQ(left, kTotal - row.Count);
        MOXClearEventQueues();
    }

    // By tag whatever the name; by source whatever the rest.
    for (tRecorder* s : sources)
        for (tRecorder* t : targets)
            for (const char* n : names)
                MOXPostEvent(s, t, Z8(n), 1, 0, 0, nullptr);
    // The events all carry tag 1 here, so the call empties one pair of source and target across
    // its three names and leaves the same source's events for the other target.
    MOXCancelEventsByTag(sources[1], targets[0], 1);
    EXPECT_EQ(MOXCountEventsInQueue(sources[1], targets[0], Z8("a"), 0), 0);
    EXPECT_EQ(MOXCountEventsInQueue(sources[1], targets[1], Z8("a"), 0), 1);
    MOXCancelSourceEvents(sources[2]);
    for (tRecorder* t : targets)
        for (const char* n : names)
            EXPECT_EQ(MOXCountEventsInQueue(sources[2], t, Z8(n), 0), 0);
    EXPECT_EQ(MOXCountEventsInQueue(nullptr, targets[0], Z8("b"), 0), 1);
}

// An object that tells when it is gone.
class tMortal final : public tZELDispatch
{
public:
    // The flag belongs to the test and must outlive the object, which sets it from its destructor.
    explicit tMortal(bool& gone) : Gone(gone) {}
    ~tMortal() override { Gone = true; }

private:
    bool& Gone;
};

TEST_F(tEvents, ClearedQueuesKeepNothingAlive)
{
    tScenario scenario;
    bool targetGone = false, sourceGone = false, argumentGone = false;
    auto* target = new tMortal(targetGone);
    auto* source = new tMortal(sourceGone);
    auto* argument = new tMortal(argumentGone);
    const tZELVariant arg(argument, argument);
    // From here the variant holds the argument; the test gives up its own reference.
    argument->Release();
    MOXPostEvent(source, target, Z8("a"), 0, 0, 1, &arg);
    MOXPostEvent(source, target, Z8("b"), 0, MOX_EVENT_IDLE, 1, &arg);
    MOXPostInputEvent(new tInputEvent(scenario, "k", nullptr, 1), 0);
    // With these two releases the queued events are what keeps the objects alive, so the flags
    // show when the queue lets go.
    target->Release();
    source->Release();
    EXPECT_FALSE(targetGone || sourceGone);
    EXPECT_EQ(scenario.InputEventsAlive, 1);

    MOXClearEventQueues();
    EXPECT_TRUE(targetGone);
    EXPECT_TRUE(sourceGone);
    EXPECT_EQ(scenario.InputEventsAlive, 0);
    EXPECT_FALSE(argumentGone); // the test's own value still holds it
}

TEST_F(tEvents, ARestartLeavesNothingOfTheOldEngineBehind)
{
    tScenario scenario;
    Exec(u"global.log = [];"
         u"class C { function onX() { log.add(1); } function tick(t) { log.add(2); } }"
         u"global.c = new C();"
         u"System.addContinuousHandler(c.tick);");
    // The variant keeps the object alive over the restart, so its address can still be used to
    // search the queue.
    const tZELVariant c = Eval(u"global.c");
    MOXPostEvent(nullptr, c.AsObjectNoAddRef(), Z8("onX"), 0, 0, 0, nullptr);
    MOXPostInputEvent(new tInputEvent(scenario, "k", nullptr, 1), 0);
    MOXPostWindowUpdate(scenario.Window(1));
    ASSERT_EQ(MOXCountEventsInQueue(nullptr, c.AsObjectNoAddRef(), Z8("onX"), 0), 1);

    MOXRestartScriptEngine();
    EXPECT_EQ(MOXCountEventsInQueue(nullptr, c.AsObjectNoAddRef(), Z8("onX"), 0), 0);
    EXPECT_EQ(scenario.InputEventsAlive, 0);
    scenario.Trace.assign(1, {});
    // Without this the round would skip the continuous phase, and an empty trace would say nothing
    // about the handler.
    MOXContinuousEventDue = true;
    MOXDeliverEvents();
    EXPECT_TRUE(scenario.Trace[0].empty());
    // The handler list was emptied: the phase ended continuous calling.
    EXPECT_FALSE(TestPump().ContinuousCalling);
}

// ----- input events

TEST_F(tEvents, SingleInputEventsReplaceOnlyTheSameSourceAndTag)
{
    tScenario scenario;
    // Their addresses serve as two distinct sources; the values are not used.
    int window1 = 0, window2 = 0;
    const zel_uint32 activate = MOXNewInputEventTag();
    const zel_uint32 resize = MOXNewInputEventTag();
    EXPECT_EQ(resize, activate + 1);
    auto post = [&](const char* name, const void* source, zel_uint32 tag) {
        MOXPostInputEvent(new tInputEvent(scenario, name, source, tag), MOX_INPUT_EVENT_SINGLE);
    };
    post("activate1", &window1, activate);
    post("activate2", &window2, activate);
    post("resize1", &window1, resize);
    post("deactivate1", &window1, activate);
    // "deactivate1" replaced "activate1", with which it shares source and tag, and went to the
    // end. The other two differ from it in the source or in the tag.
    EXPECT_EQ(scenario.InputEventsAlive, 3);
    EXPECT_EQ(scenario.Run(""), "activate2 resize1 deactivate1");

    post("a", &window1, activate);
    post("b", &window2, resize);
    post("c", &window1, resize);
    MOXCancelInputEventsByTag(&window1, resize);
    MOXPostInputEvent(new tInputEvent(scenario, "d", &window2, activate), 0);
    MOXCancelInputEvents(&window2);
    // "c" went by its source and tag, "b" and "d" with everything of the second window.
    EXPECT_EQ(scenario.Run(""), "a");
}

TEST_F(tEvents, DiscardableInputIsDeletedWhileDeliveryIsOff)
{
    tScenario scenario;
    MOXSetSystemEventDisabledState(true);
    MOXPostInputEvent(new tInputEvent(scenario, "move", nullptr, 1), MOX_INPUT_EVENT_DISCARDABLE);
    MOXPostInputEvent(new tInputEvent(scenario, "click", nullptr, 1), 0);
    // The discardable event was deleted by the post itself and the other one kept.
    EXPECT_EQ(scenario.InputEventsAlive, 1);
    // Switching delivery on runs a round at once.
    scenario.Trace.assign(1, {});
    MOXSetSystemEventDisabledState(false);
    EXPECT_EQ(scenario.Trace[0], (std::vector<std::string>{"click"}));
    EXPECT_EQ(Screen.Calls, (std::vector<std::string>{"events off", "events on"}));
}

TEST_F(tEvents, EventObjectHasTypeAndTarget)
{
    tScenario scenario;
    tRecorder* objthis = scenario.Recorder("this");
    for (const zel_char* type :
         {static_cast<const zel_char*>(u"onFire"), static_cast<const zel_char*>(nullptr)}) {
        ZELTest::tObjectRef event(MOXCreateEventObject(type, scenario.Target, objthis).Leak());
        const tZELVariant t = ZELTest::GetValue(event, u"type");
        EXPECT_EQ(t.Type(), vtString);
        // A null type becomes an empty string, so scripts can read the member in either case.
        EXPECT_EQ(U8(tZELString(t)), type ? "onFire" : "");
        const tZELVariant target = ZELTest::GetValue(event, u"target");
        EXPECT_EQ(target.AsObjectNoAddRef(), scenario.Target);
        EXPECT_EQ(target.AsObjectThisNoAddRef(), objthis);
    }
    EXPECT_EQ(U8(MOXGetActionName()), "action");
}

// ----- registries

void CompactAtIdle()
{
    // Run takes a step without arguments, so the level is fixed here.
    MOXDeliverCompactEvent(MOX_COMPACT_IDLE);
}

TEST_F(tEvents, CompactHooksMayChangeTheListWhileCalled)
{
    // The bar separates two deliveries of the compact event. In the third row A adds D again in
    // the second delivery, hence the two D at its end; in the last, B removes both entries of A
    // before the second one is reached.
    const tRoundRow rows[] = {
            {"a hook removing itself is called once", "compact:A compact:B compact:C",
             "A: -compact:A", "A B C | B C"},
            {"a hook removing a later one prevents its call", "compact:A compact:B compact:C",
             "A: -compact:C", "A B | A B"},
            {"a hook appended by one runs in the same delivery", "compact:A compact:B",
             "A: compact:D", "A B D | A B D D"},
            {"a hook listed twice is called twice and removed at once",
             "compact:A compact:B compact:A", "B: -compact:A", "A B | B"},
    };
    for (const tRoundRow& row : rows) {
        SCOPED_TRACE(row.What);
        tScenario scenario;
        scenario.SetActions(row.Actions);
        EXPECT_EQ(scenario.Run(row.Initial, 2, CompactAtIdle), row.Trace);
    }
}

TEST_F(tEvents, AThrowingCompactHookIsShownAndTheOthersRun)
{
    Exec(u"System.exceptionHandler = function(e) { global.offered = 1; return true; };");
    // A known start value: it turns to 1 if the handler is ever called.
    Exec(u"global.offered = 0;");
    struct tThrowing final : iMOXCompactEventCallback
    {
        void OnCompact(zel_int) override
        {
            MOXExecuteScript(tZELString(u"throw new Exception(\"cache broke\");"));
        }
    } throwing;
    tScenario scenario;
    tHook* later = scenario.Hook("later");
    MOXAddCompactEventHook(&throwing);
    MOXAddCompactEventHook(later);
    // The hook that throws is first in the list, so the other one running shows that the delivery
    // went on.
    scenario.Trace.assign(1, {});
    MOXDeliverCompactEvent(15);
    // The list holds the address of a local object, which must be taken out before the test
    // returns.
    MOXRemoveCompactEventHook(&throwing);

    EXPECT_EQ(scenario.Trace[0], (std::vector<std::string>{"later"}));
    EXPECT_EQ(later->LastLevel, 15);
    EXPECT_EQ(GlobalInt(u"offered"), 0); // never offered to the handler
    EXPECT_TRUE(MOXGetSystemEventDisabledState());
    bool traced = false;
    for (const std::string& line : Log.Lines)
        if (line.starts_with("trace : ") && line.find("Compact Event") != std::string::npos)
            traced = true;
    EXPECT_TRUE(traced);
}

TEST_F(tEvents, ContinuousCallingEndsAtThePhaseAfterTheLastRemoval)
{
    tScenario scenario;
    tHook* hook = scenario.Hook("h");
    tRecorder* handler = scenario.Recorder("s");
    // The value needs more than 32 bits, so a tick cut short on its way to a hook or handler would
    // show. In decimal it is 4886718345.
    const tMOXOverrideScope clock(tMOXClockOverrides{[] { return zel_uint64{0x123456789}; }, {}});

    MOXAddContinuousEventHook(hook);
    MOXAddContinuousEventHook(hook);
    MOXAddContinuousHandler(handler, nullptr);
    MOXAddContinuousHandler(handler, nullptr);
    EXPECT_TRUE(TestPump().ContinuousCalling);
    // Four registrations but three begins, because adding the same handler pair again does
    // nothing.
    EXPECT_EQ(TestPump().ContinuousBegins, 3);

    scenario.Trace.assign(1, {});
    MOXDeliverContinuousEvent();
    // A hook listed twice is called twice; a handler pair is listed once.
    EXPECT_EQ(scenario.Trace[0], (std::vector<std::string>{"h", "h", "s"}));
    EXPECT_EQ(hook->LastTick, 0x123456789u);
    EXPECT_EQ(handler->Calls, (std::vector<std::string>{"s 4886718345"}));

    // One removal takes out both entries of the hook, as the empty trace below shows.
    MOXRemoveContinuousEventHook(hook);
    MOXRemoveContinuousHandler(handler, nullptr);
    // Removing the last entry does not stop continuous calling; the next phase finds nothing to
    // call and ends it.
    EXPECT_TRUE(TestPump().ContinuousCalling);
    scenario.Trace.assign(1, {});
    MOXDeliverContinuousEvent();
    EXPECT_TRUE(scenario.Trace[0].empty());
    EXPECT_FALSE(TestPump().ContinuousCalling);
    EXPECT_EQ(TestPump().ContinuousEnds, 1);
}

TEST_F(tEvents, AFailingScriptHandlerIsDropped)
{
    tScenario scenario;
    tRecorder* good = scenario.Recorder("good");
    tRecorder* bad = scenario.Recorder("bad");
    MOXAddContinuousHandler(bad, nullptr);
    MOXAddContinuousHandler(good, nullptr);
    // Made invalid, the handler answers its calls with a failure.
    struct tInvalid final : tZELDispatch
    {
        zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, zel_int,
                           tZELVariant**, iZELDispatch2*) override
        {
            ++Calls;
            return ZEL_R_INVALID_OBJECT;
        }
        int Calls = 0;
    };
    auto* invalid = new tInvalid;
    MOXAddContinuousHandler(invalid, nullptr);
    MOXDeliverContinuousEvent();
    // A second phase is needed to see the difference: the failing handler is no longer called, the
    // good one is.
    MOXDeliverContinuousEvent();
    EXPECT_EQ(invalid->Calls, 1);
    EXPECT_EQ(good->Calls.size(), 2u);
    invalid->Release();
}

TEST_F(tEvents, AContinuousPhaseDoesNotNest)
{
    tScenario scenario;
    scenario.SetActions("h: due round");
    MOXAddContinuousEventHook(scenario.Hook("h"));
    // The hook asks for another phase and runs a round inside its own. If phases nested, h would
    // be traced again within this single round.
    EXPECT_EQ(scenario.Run("due", 1), "h");
}

// ----- the error guard

// A window whose redraw runs a script that throws.
class tScriptWindow final : public iMOXWindowUpdate
{
public:
    void UpdateContent() override { MOXExecuteScript(tZELString(u"global.c.onX();")); }
};

TEST_F(tEvents, ScriptErrorsAreOfferedWithTheirPlace)
{
    Exec(u"System.exceptionHandler = function(e) { global.places.add(e.trace); return true; };"
         u"global.places = [];"
         u"class C { function onX() { var o = null; return o.x; } }"
         u"global.c = new C();");
    const tZELVariant c = Eval(u"global.c");
    iZELDispatch2* object = c.AsObjectNoAddRef();
    tScriptWindow window;
    struct tRow
    {
        const char* Place;
        std::function<void()> Cause;
    };
    const tRow rows[] = {
            {"immediate event",
             [&] { MOXPostEvent(nullptr, object, Z8("onX"), 0, MOX_EVENT_IMMEDIATE, 0, nullptr); }},
            {"event", [&] { MOXPostEvent(nullptr, object, Z8("onX"), 0, 0, 0, nullptr); }},
            {"idle event",
             [&] { MOXPostEvent(nullptr, object, Z8("onX"), 0, MOX_EVENT_IDLE, 0, nullptr); }},
            {"continuous event",
             [&] {
                 Exec(u"System.addContinuousHandler(global.c.onX);");
                 MOXContinuousEventDue = true;
             }},
            {"window update", [&] { MOXPostWindowUpdate(&window); }},
    };
    for (const tRow& row : rows) {
        SCOPED_TRACE(row.Place);
        Exec(u"global.places.clear();");
        row.Cause();
        MOXDeliverEvents();
        // The poster's own code went on; the handler took the error, so
        // delivery stays on.
        EXPECT_FALSE(MOXGetSystemEventDisabledState());
        // Fatal, since the next lines read the first entry. The immediate event fails inside its
        // cause and the other rows in the round, but each must be reported exactly once.
        ASSERT_EQ(GlobalInt(u"places.count"), 1);
        const std::string trace = GlobalString(u"places[0]");
        // The arrow is part of the comparison because "idle event" also ends in "event"; without
        // it the wrong place could pass for the plain one.
        EXPECT_TRUE(trace.ends_with(std::string(" <-- ") + row.Place)) << trace;
    }
    // The failing continuous handler was dropped.
    Exec(u"global.places.clear();");
    // The phase is made due again, so that no new entry means the handler is gone and not merely
    // that it was not called.
    MOXContinuousEventDue = true;
    MOXDeliverEvents();
    EXPECT_EQ(GlobalInt(u"places.count"), 0);
}

TEST_F(tEvents, ForeignExceptionsLeaveTheRoundAndNothingIsLeftOpen)
{
    tScenario scenario;
    struct tSilentWindow final : iMOXWindowUpdate
    {
        // Unlike the engine error of "fail", this type is not taken by the error guard and comes
        // out of MOXDeliverEvents.
        void UpdateContent() override { throw eZELSilent(); }
    } silent;
    MOXPostWindowUpdate(&silent);
    // Waits behind the throwing window, to be drawn by the next round if the pass was closed
    // properly.
    MOXPostWindowUpdate(scenario.Window(2));
    EXPECT_THROW(MOXDeliverEvents(), eZELSilent);
    // Neither the round depth nor the update pass stays marked: the next
    // round draws the window that waited and resets the counter.
    scenario.Trace.assign(1, {});
    MOXDeliverEvents();
    EXPECT_EQ(scenario.Trace[0], (std::vector<std::string>{"draw2"}));
    EXPECT_EQ(MOXGetEventSequenceCounter(), 0u);
}

} // namespace
