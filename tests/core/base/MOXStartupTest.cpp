// Start-up and shut-down without a screen: the entry's order with each step
// failing in each way, the option tables of system initialisation and the
// memory step.

#include "core/base/MOXStartup.h"
#include "core/base/MOXAppErrors.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXOptions.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// ----- the entry

enum class tFailure
{
    Abort,       // the application's silent abort
    AppError,    // an application exception
    ScriptError, // eZELScriptError
    EngineError, // eZELError
    Other,       // anything else
};

[[noreturn]] void Raise(tFailure failure)
{
    switch (failure) {
    case tFailure::Abort: throw eMOXAppAbort(u"Aborted");
    case tFailure::AppError: throw eMOXAppException(u"app failure");
    case tFailure::ScriptError: throw eZELScriptError(u"script failure", nullptr, 0);
    case tFailure::EngineError: throw eZELError(u"engine failure");
    case tFailure::Other: throw std::runtime_error("other failure");
    }
    // Reached only by a value outside the enumeration. A [[noreturn]] function that returned would
    // be undefined behaviour, so the fall-through throws as well.
    throw 0;
}

// Steps that record their names; one of them may fail, and the modes
// answer as the row asks.
struct tEntryRecorder
{
    std::vector<std::string> Trace;
    std::string FailAt;
    tFailure Failure = tFailure::Other;
    std::string EndsAt; // a step that answers "the run ends now"
    bool ProjectFound = true;

    // Records before it throws, so a failing step is still in the trace and whatever the entry
    // does about the failure comes right after it. EachStepFailingEachWay cuts the trace at that
    // point.
    void Step(const std::string& name)
    {
        Trace.push_back(name);
        if (name == FailAt) Raise(Failure);
    }
    bool Mode(const std::string& name)
    {
        Step(name);
        return name == EndsAt;
    }

    // Builds the set of steps the entry calls. The callables hold this recorder's address, not a
    // copy, so the recorder has to outlive the run, and fields such as FailAt may still be set
    // after this call.
    tMOXEntrySteps Steps()
    {
        tMOXEntrySteps s;
        const auto step = [this](const char* name) { return [this, name] { Step(name); }; };
        const auto mode = [this](const char* name) { return [this, name] { return Mode(name); }; };
        s.ReceiveObjectMapLog = mode("receive");
        s.StartScriptEngine = step("engine");
        s.LogProgramStarted = step("started");
        s.EarlyInit = step("early");
        s.InitApplication = step("app");
        s.HandleOneShotModes = mode("oneshot");
        s.SystemInit = step("sysinit");
        s.HandleAbout = mode("about");
        s.SetApplicationTitle = step("title");
        s.CreateController = step("controller");
        s.LoadPlugins = step("plugins");
        s.ProjectFound = [this] { return ProjectFound; };
        s.RunStartupScript = step("startup");
        s.RunMessageLoop = step("loop");
        // The steps from here on append to the trace directly and cannot fail through FailAt;
        // ErrorsOfTheEndAreDropped puts throwing ones in place of two of them.
        s.SystemUninit = [this] { Trace.push_back("uninit"); };
        s.ShutdownScriptEngine = [this] { Trace.push_back("shutdown"); };
        s.DestroyApplication = [this] { Trace.push_back("destroy"); };
        s.OnError = [this] { Trace.push_back("onerror"); };
        s.ShowException = [this](const tZELString& message) {
            Trace.push_back(std::string("show: ").append(U8(message)));
        };
        return s;
    }
};

// Puts ", " between items and nothing at either end: {"loop", "uninit"} becomes "loop, uninit".
// The separator's two characters are counted in EachStepFailingEachWay.
std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out.append(out.empty() ? "" : ", ").append(item);
    return out;
}

class tEntry : public ::testing::Test
{
protected:
    // The flag belongs to the program, not to a run. NothingShownOnceUninitialisationHasBegun
    // raises it, and a later test would then find its errors hidden if it stayed up.
    void TearDown() override { MOXSetSystemUninitDone(false); }
};

TEST_F(tEntry, StepsRunInOrderAndEveryWayOutEndsWithCodeZero)
{
    tEntryRecorder r;
    EXPECT_EQ(MOXRunProgramEntry(r.Steps()), 0);
    EXPECT_EQ(Join(r.Trace),
              "receive, engine, started, early, app, oneshot, sysinit, about, title, "
              "controller, plugins, startup, loop, uninit, shutdown, destroy");

    tEntryRecorder noProject;
    noProject.ProjectFound = false;
    EXPECT_EQ(MOXRunProgramEntry(noProject.Steps()), 0);
    EXPECT_EQ(Join(noProject.Trace), "receive, engine, started, early, app, oneshot, sysinit, "
                                     "about, title, controller, plugins, loop, uninit, shutdown, "
                                     "destroy");
}

// The modes leave at once: no uninitialisation, and the engine is not shut
// down (the run time ends the process).
TEST_F(tEntry, ModesLeaveWithoutUninitialisation)
{
    // Each trace stops at the mode's own name, and the comparison is of the whole trace, so an
    // "uninit", "shutdown" or "destroy" after it would fail the row.
    const std::pair<const char*, const char*> kRows[] = {
            {"receive", "receive"},
            {"oneshot", "receive, engine, started, early, app, oneshot"},
            {"about", "receive, engine, started, early, app, oneshot, sysinit, about"},
    };
    for (const auto& [mode, trace] : kRows) {
        SCOPED_TRACE(mode);
        tEntryRecorder r;
        r.EndsAt = mode;
        EXPECT_EQ(MOXRunProgramEntry(r.Steps()), 0);
        EXPECT_EQ(Join(r.Trace), trace);
    }
}

// Every guarded step failing in every way: what is shown, and that the
// system is uninitialised after the display (so threads and devices are
// released), the engine shut down once it was started, the application
// destroyed.
TEST_F(tEntry, EachStepFailingEachWay)
{
    // These must be the names given in tEntryRecorder::Steps(); a misspelt one would match no
    // step, and the run would go through without failing. ProjectFound is left out because it is a
    // plain answer, not a recorded step.
    const char* kSteps[] = {"receive", "engine",  "started", "early", "app",
                            "oneshot", "sysinit", "about",   "title", "controller",
                            "plugins", "startup", "loop"};
    struct tKind
    {
        tFailure Failure;
        const char* Display; // what follows the failing step
    };
    const tKind kKinds[] = {
            {tFailure::Abort, ""},
            {tFailure::AppError, "onerror, show: app failure, "},
            {tFailure::ScriptError, "onerror, show: script failure, "},
            {tFailure::EngineError, "onerror, show: engine failure, "},
            {tFailure::Other, "show: Unknown error!, "},
    };
    for (const char* step : kSteps) {
        for (const tKind& kind : kKinds) {
            SCOPED_TRACE(std::string(step).append(" / ").append(kind.Display));
            tEntryRecorder r;
            r.FailAt = step;
            r.Failure = kind.Failure;
            EXPECT_EQ(MOXRunProgramEntry(r.Steps()), 0);
            std::string trace = Join(r.Trace);
            // Skips the failing step's name and the separator after it. For "receive" with an
            // abort the trace is "receive, uninit, destroy": 0 + 7 + 2 gives 9, and the text from
            // there is "uninit, destroy". The first match is the step itself, since messages such
            // as "app failure" are recorded after it.
            const size_t cut = trace.find(step) + std::string(step).size() + 2;
            ASSERT_LE(cut, trace.size() + 2);
            // A failure inside "engine" counts as not started, so neither it nor "receive" is
            // followed by "shutdown"; a failure from "started" on is.
            const bool engineStarted =
                    std::string(step) != "receive" && std::string(step) != "engine";
            std::string expected = kind.Display;
            expected.append("uninit, ").append(engineStarted ? "shutdown, " : "").append("destroy");
            // When nothing follows the step, cut lies two past the end of the trace; the minimum
            // keeps substr from throwing and lets the comparison report the difference.
            EXPECT_EQ(trace.substr(std::min(cut, trace.size())), expected);
        }
    }
}

// Once the uninitialisation has begun an engine or application error is
// not shown (only the error hook runs); anything else still is.
TEST_F(tEntry, NothingShownOnceUninitialisationHasBegun)
{
    // Each fragment is contiguous, so "loop, onerror, uninit" also proves that no "show: ..." came
    // between the hook and the uninitialisation.
    const std::pair<tFailure, const char*> kRows[] = {
            {tFailure::AppError, "loop, onerror, uninit"},
            {tFailure::ScriptError, "loop, onerror, uninit"},
            {tFailure::EngineError, "loop, onerror, uninit"},
            {tFailure::Other, "loop, show: Unknown error!, uninit"},
    };
    for (const auto& [failure, expected] : kRows) {
        tEntryRecorder r;
        r.FailAt = "loop";
        r.Failure = failure;
        // Raised before the run to imitate a failure that arrives while the uninitialisation is
        // under way. It is set again for each row so that a row does not depend on what the run
        // before left.
        MOXSetSystemUninitDone(true);
        (void)MOXRunProgramEntry(r.Steps());
        const std::string trace = Join(r.Trace);
        EXPECT_NE(trace.find(expected), std::string::npos) << trace;
    }
}

// The uninitialisation's own errors are dropped, and so are those of the
// engine's shut-down and the application's end.
TEST_F(tEntry, ErrorsOfTheEndAreDropped)
{
    tEntryRecorder r;
    tMOXEntrySteps steps = r.Steps();
    steps.SystemUninit = [&r] {
        r.Trace.push_back("uninit");
        throw eZELError(u"uninit failure");
    };
    // This one throws a standard exception and SystemUninit an engine error, so both kinds are
    // shown to be dropped, and "destroy" in the expected trace shows that the end goes on after
    // either.
    steps.ShutdownScriptEngine = [&r] {
        r.Trace.push_back("shutdown");
        throw std::runtime_error("shut-down failure");
    };
    EXPECT_EQ(MOXRunProgramEntry(steps), 0);
    EXPECT_EQ(Join(r.Trace).substr(Join(r.Trace).find("loop")), "loop, uninit, shutdown, destroy");
}

// ----- the option tables of system initialisation

struct tOptionsRow
{
    std::map<std::u16string, std::u16string> Options;
    zel_uint32 Memory;
    zel_uint32 CacheLimit;
    bool GlyphReduced;
    // 1 is the value without an option; "no", "simple", "int" and "bidi" give 0, 1, 2 and 3.
    zel_int Split;
    bool HoldAlpha;
    zel_int JPEG;
    zel_uint32 Timer;
    zel_int DrawThreads;
};

// The rows multiply in 32 bits: 4000 * MiB is 4194304000 and still fits, whereas 4096 * MiB would
// wrap round to 0.
constexpr zel_uint32 MiB = 1048576;

// At the lowest memory step, 64 MiB gives a limit of 0 and reduced glyphs, and one byte more gives
// 4 MiB and full ones. "-gclim" 4096 would be 4294967296 bytes, one more than 32 bits hold, hence
// 0xFFFFFFFF and not a wrapped 0. "Auto" is not the keyword, which is matched by case, and comes
// out as a limit of 0.
const tOptionsRow kOptionRows[] = {
        // The memory table for "-gclim" absent or "auto".
        {{}, 0, 0, true, 1, false, 1, 1, 1},
        {{}, 64 * MiB, 0, true, 1, false, 1, 1, 1},
        {{}, 64 * MiB + 1, 4 * MiB, false, 1, false, 1, 1, 1},
        {{}, 96 * MiB, 4 * MiB, false, 1, false, 1, 1, 1},
        {{}, 128 * MiB, 8 * MiB, false, 1, false, 1, 1, 1},
        {{}, 192 * MiB, 12 * MiB, false, 1, false, 1, 1, 1},
        {{}, 256 * MiB, 20 * MiB, false, 1, false, 1, 1, 1},
        {{}, 512 * MiB, 40 * MiB, false, 1, false, 1, 1, 1},
        {{{u"-gclim", u"auto"}}, 512 * MiB + 1, 64 * MiB, false, 1, false, 1, 1, 1},
        {{}, 0xFFFFFFFF, 64 * MiB, false, 1, false, 1, 1, 1},
        // "-gclim" as a number of MiB, whatever the memory; the cache's own
        // maximum for what no 32-bit limit can hold.
        {{{u"-gclim", u"8"}}, 0, 8 * MiB, true, 1, false, 1, 1, 1},
        {{{u"-gclim", u"0"}}, 4000 * MiB, 0, false, 1, false, 1, 1, 1},
        {{{u"-gclim", u"0x10"}}, 4000 * MiB, 16 * MiB, false, 1, false, 1, 1, 1},
        {{{u"-gclim", u"Auto"}}, 4000 * MiB, 0, false, 1, false, 1, 1, 1},
        {{{u"-gclim", u"4096"}}, 4000 * MiB, 0xFFFFFFFF, false, 1, false, 1, 1, 1},
        {{{u"-gclim", u"-1"}}, 4000 * MiB, 0xFFFFFFFF, false, 1, false, 1, 1, 1},
        // "-gsplit", "-holdalpha", "-jpegdec": values outside the tables
        // leave the setting.
        {{{u"-gsplit", u"no"}}, 4000 * MiB, 64 * MiB, false, 0, false, 1, 1, 1},
        {{{u"-gsplit", u"int"}}, 4000 * MiB, 64 * MiB, false, 2, false, 1, 1, 1},
        {{{u"-gsplit", u"simple"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 1},
        {{{u"-gsplit", u"bidi"}}, 4000 * MiB, 64 * MiB, false, 3, false, 1, 1, 1},
        {{{u"-gsplit", u"bogus"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 1},
        {{{u"-holdalpha", u"yes"}}, 4000 * MiB, 64 * MiB, false, 1, true, 1, 1, 1},
        {{{u"-holdalpha", u"true"}}, 4000 * MiB, 64 * MiB, false, 1, true, 1, 1, 1},
        {{{u"-holdalpha", u"TRUE"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 1},
        {{{u"-jpegdec", u"low"}}, 4000 * MiB, 64 * MiB, false, 1, false, 0, 1, 1},
        {{{u"-jpegdec", u"high"}}, 4000 * MiB, 64 * MiB, false, 1, false, 2, 1, 1},
        {{{u"-jpegdec", u"best"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 1},
        // "-timerprec": "high" is 1 ms, "higher" 5 ms.
        {{{u"-timerprec", u"high"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 1},
        {{{u"-timerprec", u"higher"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 5, 1},
        {{{u"-timerprec", u"normal"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 10, 1},
        {{{u"-timerprec", u"low"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 1},
        // "-drawthread": "auto" is one per processor.
        {{{u"-drawthread", u"auto"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 0},
        {{{u"-drawthread", u"4"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 4},
        {{{u"-drawthread", u"many"}}, 4000 * MiB, 64 * MiB, false, 1, false, 1, 1, 0},
};

TEST(tStartupOptions, Table)
{
    for (const tOptionsRow& row : kOptionRows) {
        std::string name = std::to_string(row.Memory);
        for (const auto& [option, value] : row.Options)
            name.append(" ").append(U8(Z(option))).append("=").append(U8(Z(value)));
        SCOPED_TRACE(name);
        tMOXSubsystemSettings settings;
        // Set against the expected result, so the check for false below proves that the call wrote
        // the field and did not just leave a default.
        settings.GraphicCacheRawRows = true;
        // The timer period is the return value, not a field of the settings. An option missing
        // from the row leaves value untouched and answers false, which is how the defaults are
        // reached.
        const zel_uint32 timer = MOXApplyStartupOptions(
                [&row](const zel_char* option, tZELString& value) {
                    const auto found = row.Options.find(option);
                    if (found == row.Options.end()) return false;
                    value = Z(found->second);
                    return true;
                },
                row.Memory, settings);
        EXPECT_FALSE(settings.GraphicCacheRawRows);
        EXPECT_EQ(settings.GraphicCacheLimit, row.CacheLimit);
        EXPECT_EQ(settings.GlyphCacheReduced, row.GlyphReduced);
        EXPECT_EQ(settings.LayerSplitMode, row.Split);
        EXPECT_EQ(settings.LayerHoldAlphaDefault, row.HoldAlpha);
        EXPECT_EQ(settings.JPEGPrecision, row.JPEG);
        EXPECT_EQ(timer, row.Timer);
        EXPECT_EQ(settings.DrawThreadCount, row.DrawThreads);
    }
}

TEST(tStartupOptions, TimerPeriodWithinWhatTheTimerOffers)
{
    // The arguments are the wanted period, then the timer's smallest and largest: 1 rises to a
    // minimum of 2, 10 falls to a maximum of 5.
    EXPECT_EQ(MOXClampTimerPeriod(1, 1, 1000000), 1u);
    EXPECT_EQ(MOXClampTimerPeriod(1, 2, 1000000), 2u);
    EXPECT_EQ(MOXClampTimerPeriod(10, 1, 5), 5u);
}

// ----- the memory step

zel_uint64 gMemory = 0;

// Reads gMemory at each call, so a test changes the machine's size by assigning it, without
// installing the override again.
tMOXMemoryStatus InjectedMemory()
{
    tMOXMemoryStatus status;
    status.Record.assign(32, 0x5A);
    status.TotalPhysical = gMemory;
    return status;
}

class tMemoryStep : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        Memory.emplace(tMOXStartupOverrides{InjectedMemory});
        // The settings and both hash limits are program-wide and the tests write them; they are
        // saved here and put back in TearDown() so that other tests are not left with a small
        // machine's limits.
        Saved = MOXGetSubsystemSettings();
        SavedBits = ZELMemberHashBitsLimit;
        SavedConfigBits = ZELEngineConfig.MemberHashBitsLimit;
    }
    void TearDown() override
    {
        Memory.reset();
        MOXGetSubsystemSettings() = Saved;
        ZELMemberHashBitsLimit = SavedBits;
        ZELEngineConfig.MemberHashBitsLimit = SavedConfigBits;
        tScriptHostTest::TearDown();
    }
    // The memory step only lowers the hash limit, so each row has to start from 32. Without this
    // the row of 50331647 would leave 0, and the next, which expects 4, would still see 0.
    void Reset()
    {
        MOXGetSubsystemSettings() = tMOXSubsystemSettings{};
        ZELMemberHashBitsLimit = 32;
        ZELEngineConfig.MemberHashBitsLimit = 32;
    }

private:
    std::optional<tMOXOverrideScope<tMOXStartupOverrides>> Memory;
    tMOXSubsystemSettings Saved;
    zel_int SavedBits = 32;
    zel_int SavedConfigBits = 32;
};

TEST_F(tMemoryStep, Table)
{
    struct tRow
    {
        zel_uint64 Memory;
        const char16_t* MemUsage; // null: absent
        const char* Logged;
        zel_uint32 Figure;
        zel_int HashBits;
        bool SmallMachine; // segment cache off, layers free their images
    };
    // The hash limit is 0 below 50331648 (48 MiB), 4 from there to one byte under 67108864 (64
    // MiB), and 32 from that on; the small-machine settings go with the first band. In the last
    // row but one a wrapped 4334967296 would be 40000000, the same as the first row, and would
    // wrongly count as small.
    const tRow kRows[] = {
            {40000000, nullptr, "40000000", 40000000, 0, true},
            {37748736, nullptr, "37748736", 0, 0, true},
            {37748737, nullptr, "37748737", 37748737, 0, true},
            {50331647, nullptr, "50331647", 50331647, 0, true},
            {50331648, nullptr, "50331648", 50331648, 4, false},
            {67108863, nullptr, "67108863", 67108863, 4, false},
            {67108864, nullptr, "67108864", 67108864, 32, false},
            {1073741824, u"low", "1073741824", 0, 0, true},
            {1073741824, u"Low", "1073741824", 1073741824, 32, false},
            // Logged whole, in bytes; more than 4 GiB saturates the figure
            // instead of wrapping round to a small machine.
            {3221225472u, nullptr, "3221225472", 3221225472u, 32, false},
            {0x100000000ull + 40000000, nullptr, "4334967296", 0xFFFFFFFF, 32, false},
            {25ull << 30, nullptr, "26843545600", 0xFFFFFFFF, 32, false},
    };
    for (const tRow& row : kRows) {
        SCOPED_TRACE(row.Logged);
        Reset();
        SetOption(u"-memusage", row.MemUsage ? row.MemUsage : u"");
        gMemory = row.Memory;
        // Two neighbouring rows log the same 1073741824, so without this the second could pass on
        // the first one's line.
        Log.Lines.clear();
        MOXCheckPhysicalMemory();
        EXPECT_TRUE(Log.Has(std::string("(info) Total physical memory : ") + row.Logged));
        EXPECT_EQ(MOXGetTotalPhysicalMemory(), row.Figure);
        EXPECT_EQ(ZELMemberHashBitsLimit, row.HashBits);
        EXPECT_EQ(ZELEngineConfig.MemberHashBitsLimit, row.HashBits);
        const tMOXSubsystemSettings& s = MOXGetSubsystemSettings();
        EXPECT_EQ(s.XP3SegmentCacheLimit, row.SmallMachine ? 0u : 1048576u);
        EXPECT_EQ(s.LayerFreeCacheAtOnce, row.SmallMachine);
    }
}

// Limits only ever go down.
TEST_F(tMemoryStep, LimitsAreNotRaised)
{
    Reset();
    ZELMemberHashBitsLimit = 2;
    // 60 MiB lies in the band that sets 4 when starting from 32, so staying at 2 shows that the
    // smaller value is kept.
    gMemory = 60 * 1048576;
    MOXCheckPhysicalMemory();
    EXPECT_EQ(ZELMemberHashBitsLimit, 2);
}

} // namespace

namespace {

// ----- ending the program

class tProgramEnd : public tScriptHostTest
{};

// The main window's end ends the program only while the controller exists
// hidden: a visible controller keeps the developer's session.
TEST_F(tProgramEnd, MainWindowClosed)
{
    MOXMainWindowClosed();
    EXPECT_TRUE(Screen.Calls.empty());

    Screen.HasController = true;
    Screen.ControllerVisible = true;
    MOXMainWindowClosed();
    EXPECT_TRUE(Screen.Calls.empty());

    Screen.ControllerVisible = false;
    MOXMainWindowClosed();
    // Calls is not cleared along the way, so a single "terminate" also shows that the earlier
    // closings added none.
    EXPECT_EQ(Screen.Calls, std::vector<std::string>{"terminate"});
    EXPECT_TRUE(MOXGetExitRequested());
}

} // namespace
