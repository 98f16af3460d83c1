/*
 * Takes the program from its entry to its end and holds the process-wide flags and settings used
 * on the way. MOXRunProgramEntry calls the given steps in a fixed order, sorts whatever they raise
 * into a message or a quiet end, and then runs the closing steps. MOXSystemUninit does the
 * tear-down once, however often it is called. The memory step must come before readers of the
 * stored memory size, which lowers cache and hash limits on small machines; the option step turns
 * command-line values into subsystem settings.
 */
#include "core/base/MOXStartup.h"

#include "core/base/MOXAppErrors.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXScriptManager.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELEngineConfig.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace MOX {

using ZEL::tZELString;

namespace {

bool gProjectFound = false;
bool gExitRequested = false;
// Read by the program's start and end, kept across engine restarts.
bool gExitOnWindowClose = true;
bool gExitOnNoWindowStartup = true;
bool gUninitStarted = false;
tMOXStartupOverrides gStartupOverrides;
// Zero until the memory step has run, and afterwards also for machines treated as low on memory.
zel_uint32 gTotalPhysicalMemory = 0;

void CallHook(void (*hook)())
{
    if (hook) hook();
}

// Runs a step whose errors must not stop what follows.
template <typename Step>
void Guarded(const Step& step)
{
    try {
        step();
    } catch (...) {
        // Dropped: the shut-down goes on.
    }
}

} // namespace

// ----- the entry

int MOXRunProgramEntry(const tMOXEntrySteps& steps)
{
    // Tells a failure inside StartScriptEngine from a later one: the engine's shut-down step runs
    // only after a start that completed.
    bool engineStarted = false;
    try {
        // Comes before the engine is started, so a run that ends here has no engine to shut down.
        if (steps.ReceiveObjectMapLog()) return 0;
        steps.StartScriptEngine();
        engineStarted = true;
        steps.LogProgramStarted();
        steps.EarlyInit();
        steps.InitApplication();
        if (steps.HandleOneShotModes()) return 0;
        steps.SystemInit();
        if (steps.HandleAbout()) return 0;
        steps.SetApplicationTitle();
        steps.CreateController();
        steps.LoadPlugins();
        if (steps.ProjectFound()) steps.RunStartupScript();
        steps.RunMessageLoop();
        // Guarded inside the try block: an error from here would otherwise reach the handler
        // below, which runs the same step a second time.
        Guarded(steps.SystemUninit);
    } catch (...) {
        try {
            // Raises the caught error again so that the handlers below can sort it by type.
            throw;
        } catch (const eMOXAppAbort&) {
            // The run ends without a word (nothing to run, or cancelled).
        } catch (const eMOXAppException& e) {
            steps.OnError();
            // OnError has run in any case; only the message is held back once the tear-down has
            // begun, as MOXSystemUninit sets this state at its start.
            if (!MOXGetSystemUninitDone()) steps.ShowException(e.GetMessage());
        } catch (const ZEL::eZEL& e) {
            // Script errors and every other engine error alike.
            steps.OnError();
            if (!MOXGetSystemUninitDone()) steps.ShowException(e.GetMessage());
        } catch (...) {
            steps.ShowException(u"Unknown error!");
        }
        // Not left to the process's end: worker threads would run on into
        // static destruction, and the display mode and sound devices would
        // stay as the run left them.
        Guarded(steps.SystemUninit);
    }
    if (engineStarted) Guarded(steps.ShutdownScriptEngine);
    Guarded(steps.DestroyApplication);
    // Every path returns 0, one that ended in an error included, so the exit code does not tell
    // them apart.
    return 0;
}

// ----- state

bool MOXIsNTPlatform = false;

bool MOXGetProjectFound()
{
    return gProjectFound;
}

void MOXSetProjectFound(bool found)
{
    gProjectFound = found;
}

bool MOXGetExitRequested()
{
    return gExitRequested;
}

bool MOXGetExitOnWindowClose()
{
    return gExitOnWindowClose;
}

void MOXSetExitOnWindowClose(bool exit)
{
    gExitOnWindowClose = exit;
}

bool MOXGetExitOnNoWindowStartup()
{
    return gExitOnNoWindowStartup;
}

void MOXSetExitOnNoWindowStartup(bool exit)
{
    gExitOnNoWindowStartup = exit;
}

// ----- shut-down

void MOXSystemUninit()
{
    if (gUninitStarted) return;
    // Set first, so a hook or exit handler that asks for the tear-down again returns at once.
    gUninitStarted = true;
    MOXSetSystemUninitDone(true);
    // A copy, so a hook that exchanges the overrides does not change which hooks this run calls.
    const tMOXUninitHooks hooks = gStartupOverrides.Uninit;
    CallHook(hooks.BeforeSystemUninit);
    CallHook(hooks.UninitPixelRoutines);
    // Guarded so that an error from the engine cannot keep the timer period from being restored or
    // the exit handlers from running. Those handlers come after the engine and must not count on
    // having one.
    Guarded(MOXShutdownScriptEngine);
    CallHook(hooks.RestoreTimerPeriod);
    MOXRunAtExitHandlers();
}

void MOXRequestProgramEnd()
{
    // Set before the call, so code reached through TerminateApplication already sees the request.
    gExitRequested = true;
    MOXGetHostUI().TerminateApplication();
}

void MOXEndProgramNow()
{
    MOXSystemUninit();
    // Ends the process from here without unwinding the stack: locals of the callers are not
    // destroyed, and the closing steps of MOXRunProgramEntry do not run.
    std::exit(0);
}

void MOXMainWindowClosed()
{
    iMOXHostUI& ui = MOXGetHostUI();
    if (ui.ControllerExists() && !ui.GetControllerVisible() && MOXGetExitOnWindowClose())
        MOXRequestProgramEnd();
}

// ----- the memory step

tMOXStartupOverrides MOXExchangeOverrides(tMOXStartupOverrides overrides)
{
    // Hands back the former overrides so that the caller can restore them later.
    return std::exchange(gStartupOverrides, overrides);
}

void MOXGetOverrides(tMOXStartupOverrides& record)
{
    record = gStartupOverrides;
}

void MOXCheckPhysicalMemory()
{
    constexpr zel_uint32 kMiB = 1048576;
    const tMOXMemoryStatusSource source = gStartupOverrides.MemoryStatus;
    const tMOXMemoryStatus status = source ? source() : tMOXMemoryStatus{};
    if (!status.Record.empty())
        MOXPushEnvironNoise(status.Record.data(), static_cast<zel_int>(status.Record.size()));
    // Capped and not just cast: 8 GiB becomes 4294967295, where a bare cast would give 0 and make
    // a large machine look like the smallest.
    zel_uint32 memory =
            static_cast<zel_uint32>(std::min<zel_uint64>(status.TotalPhysical, 0xFFFFFFFFu));
    // Logged as the whole figure in bytes: as a signed 32-bit number, 2 GiB
    // or more showed as negative and anything from 4 GiB on as -1.
    MOXAddImportantLog(u"(info) Total physical memory : " +
                       ZEL::ZELDecimal(static_cast<zel_int64>(
                               std::min<zel_uint64>(status.TotalPhysical, INT64_MAX))));

    if (MOXOptionIs(tMOXOption::MemUsage, u"low")) memory = 0;
    // 36 MiB or less counts as 0, the same as the low option, and so takes the strictest branch
    // below. The log line above already has the real figure.
    if (memory <= 36 * kMiB) memory = 0;
    gTotalPhysicalMemory = memory;

    tMOXSubsystemSettings& settings = MOXGetSubsystemSettings();
    const auto limitHashBits = [](zel_int bits) {
        // Taking the smaller value means a limit that is already stricter is never raised. Both
        // copies of the limit are kept in step.
        ZEL::ZELMemberHashBitsLimit = std::min(ZEL::ZELMemberHashBitsLimit, bits);
        ZEL::ZELEngineConfig.MemberHashBitsLimit =
                std::min(ZEL::ZELEngineConfig.MemberHashBitsLimit, bits);
    };
    // The bounds are exclusive: 40 MiB gives 0 hash bits and no segment cache, exactly 48 MiB
    // gives 4 bits, and 64 MiB or more changes nothing.
    if (memory < 48 * kMiB) {
        limitHashBits(0);
        settings.XP3SegmentCacheLimit = 0;
        settings.LayerFreeCacheAtOnce = true;
    } else if (memory < 64 * kMiB) {
        limitHashBits(4);
    }
}

zel_uint32 MOXGetTotalPhysicalMemory()
{
    return gTotalPhysicalMemory;
}

// ----- settings of other subsystems

tMOXSubsystemSettings& MOXGetSubsystemSettings()
{
    static tMOXSubsystemSettings settings;
    return settings;
}

zel_uint32 MOXGraphicCacheLimitForMemory(zel_uint32 memory)
{
    constexpr zel_uint32 kMiB = 1048576;
    struct tRow
    {
        zel_uint32 UpTo;  // bytes of memory
        zel_uint32 Limit; // MiB of cache
    };
    // Rows must stay in ascending order, since the first one that fits wins. The bounds are
    // inclusive: 64 MiB gives no cache, and 100 MiB falls in the 128 MiB row and gives 8 MiB.
    static constexpr tRow kTable[] = {
            {64 * kMiB, 0},   {96 * kMiB, 4},   {128 * kMiB, 8},
            {192 * kMiB, 12}, {256 * kMiB, 20}, {512 * kMiB, 40},
    };
    for (const tRow& row : kTable)
        if (memory <= row.UpTo) return row.Limit * kMiB;
    return 64 * kMiB;
}

zel_uint32 MOXApplyStartupOptions(const tMOXOptionReader& read, zel_uint32 memory,
                                  tMOXSubsystemSettings& settings)
{
    constexpr zel_int64 kMiB = 1048576;
    const auto option = [&read](tMOXOption o, tZELString& value) {
        return read(MOXOptionName(o), value);
    };
    // Shared by all the reads below; each one overwrites it, so it must be used before the next
    // option is read.
    tZELString value;

    settings.GraphicCacheRawRows = false;

    if (!option(tMOXOption::GCLim, value) || value == u"auto") {
        settings.GraphicCacheLimit = MOXGraphicCacheLimitForMemory(memory);
    } else {
        // Negative and too large counts ask for the cache's own maximum,
        // which the limit of all bits set stands for.
        const zel_int64 n = value.AsInteger();
        // The count is in MiB: 10 gives 10485760 and 4095 still fits in 32 bits, while 4096 would
        // be 4294967296 and becomes the maximum.
        settings.GraphicCacheLimit =
                n >= 0 && n * kMiB <= 0xFFFFFFFF ? static_cast<zel_uint32>(n * kMiB) : 0xFFFFFFFFu;
    }
    if (memory <= 64 * kMiB) settings.GlyphCacheReduced = true;

    struct tChoice
    {
        const zel_char* Value;
        zel_int Setting;
    };
    // An absent option or a value outside the table leaves the setting as it was, so the caller's
    // default stands.
    const auto choose = [&](tMOXOption o, std::initializer_list<tChoice> table, zel_int& setting) {
        if (!option(o, value)) return;
        for (const tChoice& c : table)
            if (value == c.Value) setting = c.Setting;
    };
    choose(tMOXOption::GSplit, {{u"no", 0}, {u"int", 2}, {u"yes", 1}, {u"simple", 1}, {u"bidi", 3}},
           settings.LayerSplitMode);
    // Unlike the table choices, a present option with any other value switches this off; only an
    // absent one keeps the default.
    if (option(tMOXOption::HoldAlpha, value))
        settings.LayerHoldAlphaDefault = value == u"yes" || value == u"true";
    choose(tMOXOption::JPEGDec, {{u"normal", 1}, {u"low", 0}, {u"high", 2}},
           settings.JPEGPrecision);

    // The period returned when the option is absent or unknown, the same as for "high".
    zel_int timerPeriod = 1;
    choose(tMOXOption::TimerPrec, {{u"high", 1}, {u"higher", 5}, {u"normal", 10}}, timerPeriod);

    // Reset to 1 on each call, so an earlier count does not survive; "auto" is stored as 0.
    settings.DrawThreadCount = 1;
    if (option(tMOXOption::DrawThread, value))
        settings.DrawThreadCount = value == u"auto" ? 0 : static_cast<zel_int>(value.AsInteger());
    return static_cast<zel_uint32>(timerPeriod);
}

zel_uint32 MOXClampTimerPeriod(zel_uint32 request, zel_uint32 least, zel_uint32 greatest)
{
    // The upper bound is applied last, so greatest wins should it be below least. A request of 1
    // with bounds 5 and 100 gives 5.
    return std::min(std::max(request, least), greatest);
}

} // namespace MOX
