/*
 * Keeps the one script engine behind gEngine and brings scripts, expressions, storages and dumps
 * to it. Starting fills gEngine, applying the options first and registering the host classes near
 * the end; shutting down empties it; a restart runs the registered handlers and then does both
 * again. The flags gStarted and gShutDown make each half run once per cycle. Entries that run
 * script code fetch the engine through MOXRequireScriptEngine, which raises when there is none,
 * and keep a reference until the call is over.
 */
#include "core/base/MOXScriptManager.h"

#include "core/base/DebugIntf.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXClassFactories.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXStartup.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXTextStream.h"
#include "core/base/StoragesIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELMessageMapper.h"
#include "script/runtime/ZELObjectHashMap.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScopeGuard.h"
#include "script/runtime/ZELTextStream.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace MOX {

using namespace ZEL;

namespace {

// The unit and the lines that MOXInternalError has always named.
constexpr const zel_char* kScriptManagerUnit = u"core/base/ScriptMgnIntf";
constexpr zel_int kExecuteScriptLine = 250;
constexpr zel_int kExecuteNamedScriptLine = 258;
constexpr zel_int kExecuteExpressionLine = 284;
constexpr zel_int kExecuteNamedExpressionLine = 290;
constexpr zel_int kExecuteStorageLine = 297;
// MOXExecuteStorage checks for the engine twice. A number of its own for the second check tells an
// engine lost during the read from one that was missing at the start.
constexpr zel_int kRunStorageLine = 314;
constexpr zel_int kDumpLine = 342;

// Owns the reference that comes with new; MOXShutdownScriptEngine adopts and releases it. Null
// before the first start and after a shut-down, so callers must test it or go through
// MOXRequireScriptEngine.
tZEL* gEngine = nullptr;
bool gStarted = false;
bool gShutDown = false;

// A handler and its row's index, or kBareRestartHandler after every row.
struct tBeforeRestartEntry
{
    std::size_t Rank;
    tMOXBeforeRestartHandler Handler;
};
// The largest possible index, so every handler with a row sorts before the bare ones.
constexpr std::size_t kBareRestartHandler = static_cast<std::size_t>(-1);

// Made on first use: modules register their handlers from static
// initialisers. Kept in the order they run.
std::vector<tBeforeRestartEntry>& BeforeRestartHandlers()
{
    static std::vector<tBeforeRestartEntry> handlers;
    return handlers;
}

// Compares the function alone and ignores the rank, so a handler registered under a row cannot be
// added again as a bare one, nor the other way round.
bool HasBeforeRestartHandler(tMOXBeforeRestartHandler handler)
{
    const std::vector<tBeforeRestartEntry>& registered = BeforeRestartHandlers();
    return std::any_of(registered.begin(), registered.end(),
                       [handler](const tBeforeRestartEntry& e) { return e.Handler == handler; });
}

// One reference on the engine for the length of a call that runs scripts,
// which may shut the engine down or restart it.
[[nodiscard]] tZELRef<tZEL> HoldEngine(tZEL& engine)
{
    // The added reference lasts as long as the returned object. Callers must keep it in a named
    // variable, as a dropped result would end the hold at once.
    return tZELRef<tZEL>::Retain(&engine);
}

// ----- class registration

const tMOXHostClass kHostClasses[] = {
        {u"Debug", MOXCreateNativeClass_Debug, nullptr},
        {u"Layer", MOXCreateNativeClass_Layer, nullptr},
        {u"CDDASoundBuffer", MOXCreateNativeClass_CDDASoundBuffer, nullptr},
        {u"MIDISoundBuffer", MOXCreateNativeClass_MIDISoundBuffer, nullptr},
        {u"Timer", MOXCreateNativeClass_Timer, nullptr},
        {u"AsyncTrigger", MOXCreateNativeClass_AsyncTrigger, nullptr},
        {u"System", MOXCreateNativeClassSystem, nullptr},
        {u"Storages", MOXCreateStoragesClass, nullptr},
        {u"Plugins", MOXCreateNativeClass_Plugins, nullptr},
        {u"MenuItem", MOXCreateNativeClass_MenuItem, nullptr},
        {u"VideoOverlay", MOXCreateNativeClass_VideoOverlay, nullptr},
        {u"Pad", MOXCreateNativeClass_Pad, nullptr},
        {u"Clipboard", MOXCreateNativeClass_Clipboard, nullptr},
        {u"Scripts", MOXCreateNativeClass_Scripts, nullptr},
        {u"NOVParser", MOXCreateNativeClass_NOVParser, nullptr},
        {u"WaveSoundBuffer", MOXCreateNativeClass_WaveSoundBuffer, nullptr},
        {u"PhaseVocoder", MOXCreateNativeClass_PhaseVocoder, u"WaveSoundBuffer"},
        {u"Window", MOXCreateNativeClass_Window, nullptr},
        {u"PassThroughDrawDevice", MOXCreateNativeClass_PassThroughDrawDevice, u"Window"},
};

// Global members are created and set even where a property object holds the
// name; members of a class object are also static.
constexpr zel_uint32 kGlobalClassFlags = ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY;
// Used for entries with an Owner, whose target is the owner's class object and not the global one.
constexpr zel_uint32 kStaticClassFlags = kGlobalClassFlags | ZEL_F_STATIC;

void RegisterHostClasses(tZEL& engine)
{
    // Borrowed without a reference, so it must not be released here.
    iZELDispatch2* global = engine.GetGlobalNoAddRef();
    constexpr size_t kCount = std::size(kHostClasses);
    // The class objects made so far; the members hold them.
    iZELDispatch2* made[kCount] = {};
    // The owner is looked up by text among the entries already made: PhaseVocoder at index 16
    // finds WaveSoundBuffer at 15 and becomes its member. An owner placed later in the table would
    // not be found, and the class would land on the global object.
    for (size_t i = 0; i < kCount; ++i) {
        const tMOXHostClass& entry = kHostClasses[i];
        iZELDispatch2* target = global;
        if (entry.Owner) {
            for (size_t k = 0; k < i; ++k)
                if (std::u16string_view(kHostClasses[k].Name) == entry.Owner) target = made[k];
        }
        // Adopt takes over the maker's reference and gives it up at the end of the pass, when
        // SetMember has already stored the object.
        const tZELRef<iZELDispatch2> cls = tZELRef<iZELDispatch2>::Adopt(entry.Create());
        const tZELVariant value(cls.Get(), nullptr);
        made[i] = cls.Get();
        const zel_uint32 flags = entry.Owner ? kStaticClassFlags : kGlobalClassFlags;
        // A failing result code becomes an error that carries the class name. It ends the loop, so
        // the classes after it stay unregistered.
        ZELThrowFromResultCode(target->SetMember(flags, entry.Name, nullptr, &value, target),
                               entry.Name);
    }
}

bool ReadProgramOption(const zel_char* name, tZELString& value)
{
    return MOXGetCommandLine(name, &value);
}

} // namespace

std::span<const tMOXHostClass> MOXGetHostClasses()
{
    return kHostClasses;
}

// ----- engine options

void MOXApplyEngineOptions(const tMOXOptionReader& read)
{
    // True only when the option is present and its text is exactly the wanted one; an absent
    // option and any other value both give false.
    const auto is = [&read](tMOXOption option, const zel_char* wanted) {
        tZELString value;
        return read(MOXOptionName(option), value) && value == wanted;
    };
    const bool globalEval = is(tMOXOption::EvalContext, u"global");
    ZELEngineConfig.GlobalEvalContext = globalEval;
    ZELEngineConfig.WarnEvalOutsideGlobal = globalEval;
    ZELEngineConfig.CompatUnaryAsterisk = is(tMOXOption::UnaryAster, u"compat");
    const bool debug = is(tMOXOption::Debug, u"yes");
    ZELEngineConfig.Debug = debug;
    if (debug) MOXAddImportantLog(tZELString(MOXWarnDebugOptionEnabled));
    ZELEngineConfig.WarnDeletingObject = debug;
}

// ----- life cycle

const tZELString& MOXGetStartupScriptName()
{
    // Never destroyed: the string pool may be gone before static destructors.
    static const tZELString* name = new tZELString(u"startup.zel");
    return *name;
}

void MOXStartScriptEngine()
{
    if (gStarted) return;
    // Set before anything can raise. After a start that failed midway, a second call returns at
    // once; only MOXRestartScriptEngine clears the flag.
    gStarted = true;

    // The switches must be in place before the engine is made and the constants script runs, so
    // that both work under the chosen options.
    MOXApplyEngineOptions(ReadProgramOption);
    gEngine = new tZEL;
    MOXInstallRandomBitsHook();
    // Before the console is attached: what the constants script writes to
    // the console reaches nobody.
    gEngine->ExecuteScript(tZELString(MOXConstantsScript), nullptr, nullptr, nullptr, 0);
    gEngine->SetConsoleOutput(MOXGetConsoleOutput());
    ZELTextReadStreamHook = MOXCreateTextStreamForRead;
    ZELTextWriteStreamHook = MOXCreateTextStreamForWrite;
    RegisterHostClasses(*gEngine);
    // Outlives a restart, so the second start does not add the hook again. One registration serves
    // every engine because the callback looks at gEngine when it is called.
    static bool hookRegistered = false;
    if (!hookRegistered) {
        hookRegistered = true;
        MOXAddCompactEventHook(&MOXGetZELGCCallback());
    }
}

void MOXShutdownScriptEngine()
{
    if (gShutDown) return;
    // Set before the work begins: a call that comes back here from code run by the shut-down
    // returns at once.
    gShutDown = true;
    tZEL* engine = gEngine;
    if (!engine) return;
    // gEngine still points to the engine during this call, so code that runs in it can reach the
    // engine.
    engine->Shutdown();
    // Forgotten before the manager's reference goes: the release may run
    // code that asks for the engine.
    const tZELRef<tZEL> made = tZELRef<tZEL>::Adopt(std::exchange(gEngine, nullptr));
}

void MOXAddBeforeRestartHandler(tMOXBeforeRestartRow row, tMOXBeforeRestartHandler handler)
{
    // The first registration wins: a null handler, a row already taken or a handler already in the
    // list leaves everything as it was.
    if (!handler || MOXIsBeforeRestartRowRegistered(row) || HasBeforeRestartHandler(handler))
        return;
    std::vector<tBeforeRestartEntry>& registered = BeforeRestartHandlers();
    const std::size_t rank = MOXRowIndex(row);
    // Finds the first entry of a higher rank and inserts before it. With ranks 0, 3 and a bare
    // handler in the list, row 2 goes in front of 3, giving 0, 2, 3, bare. Without a higher rank
    // the place is the end.
    const auto place = std::find_if(registered.begin(), registered.end(),
                                    [rank](const tBeforeRestartEntry& e) { return e.Rank > rank; });
    registered.insert(place, {rank, handler});
}

void MOXAddBeforeRestartHandler(tMOXBeforeRestartHandler handler)
{
    if (handler && !HasBeforeRestartHandler(handler))
        BeforeRestartHandlers().push_back({kBareRestartHandler, handler});
}

void MOXRemoveBeforeRestartHandler(tMOXBeforeRestartHandler handler)
{
    // Also frees the handler's row for a new registration. A handler that is not in the list
    // changes nothing.
    std::erase_if(BeforeRestartHandlers(),
                  [handler](const tBeforeRestartEntry& e) { return e.Handler == handler; });
}

bool MOXIsBeforeRestartRowRegistered(tMOXBeforeRestartRow row)
{
    const std::vector<tBeforeRestartEntry>& registered = BeforeRestartHandlers();
    const std::size_t rank = MOXRowIndex(row);
    return std::any_of(registered.begin(), registered.end(),
                       [rank](const tBeforeRestartEntry& e) { return e.Rank == rank; });
}

void MOXRestartScriptEngine()
{
    // A handler may remove itself or another; each one registered at the
    // start runs once unless removed before its turn.
    const std::vector<tBeforeRestartEntry> handlers = BeforeRestartHandlers();
    // Walks the copy but asks the live list before each call. A handler added during the walk
    // waits for the next restart, and one that raises ends the restart with the old engine still
    // in place.
    for (const tBeforeRestartEntry& entry : handlers)
        if (HasBeforeRestartHandler(entry.Handler)) entry.Handler();
    MOXShutdownScriptEngine();
    // Both flags must be cleared before the start: with gStarted set it would return without
    // making an engine, and with gShutDown set the new engine could not be shut down later.
    gStarted = false;
    gShutDown = false;
    MOXStartScriptEngine();
}

tZEL* MOXGetScriptEngine()
{
    return gEngine;
}

tZEL& MOXRequireScriptEngine(const zel_char* unit, zel_int line)
{
    // The dereference below relies on this call not returning.
    if (!gEngine) MOXThrowExceptionMessage(MOXInternalError, unit, line);
    return *gEngine;
}

iZELDispatch2* MOXGetScriptDispatch()
{
    // GetGlobal adds a reference, which the caller has to release; RegisterHostClasses uses the
    // borrowing form instead.
    return gEngine ? gEngine->GetGlobal() : nullptr;
}

// ----- running scripts

void MOXExecuteScript(const tZELString& script, tZELVariant* result)
{
    tZEL& engine = MOXRequireScriptEngine(kScriptManagerUnit, kExecuteScriptLine);
    const tZELRef<tZEL> hold = HoldEngine(engine);
    engine.ExecuteScript(script, result, nullptr, nullptr, 0);
}

void MOXExecuteScript(const tZELString& script, const tZELString& name, zel_int lineOffset,
                      tZELVariant* result)
{
    tZEL& engine = MOXRequireScriptEngine(kScriptManagerUnit, kExecuteNamedScriptLine);
    const tZELRef<tZEL> hold = HoldEngine(engine);
    engine.ExecuteScript(script, result, nullptr, &name, lineOffset);
}

namespace {

void EvaluateDetached(tZEL& engine, const tZELString& expression, const tZELString* name,
                      zel_int lineOffset, tZELVariant* result)
{
    const tZELRef<tZEL> hold = HoldEngine(engine);
    // Saved and not assumed, so nested evaluations work: the inner one finds null here and puts
    // null back, and the outer one then restores the real console.
    iZELConsoleOutput* console = engine.GetConsoleOutput();
    engine.SetConsoleOutput(nullptr);
    // Declared after hold and therefore destroyed before it, so the engine still exists when the
    // console is put back, even if the expression shut it down.
    const tZELScopeGuard restore([&engine, console] { engine.SetConsoleOutput(console); });
    engine.ExecuteExpression(expression, result, nullptr, name, lineOffset);
}

} // namespace

void MOXExecuteExpression(const tZELString& expression, tZELVariant* result)
{
    EvaluateDetached(MOXRequireScriptEngine(kScriptManagerUnit, kExecuteExpressionLine), expression,
                     nullptr, 0, result);
}

void MOXExecuteExpression(const tZELString& expression, const tZELString& name, zel_int lineOffset,
                          tZELVariant* result)
{
    EvaluateDetached(MOXRequireScriptEngine(kScriptManagerUnit, kExecuteNamedExpressionLine),
                     expression, &name, lineOffset, result);
}

void MOXExecuteStorage(const tZELString& name, tZELVariant* result, bool isExpression,
                       const zel_char* modestr)
{
    (void)MOXRequireScriptEngine(kScriptManagerUnit, kExecuteStorageLine);
    // The placed path opens the storage, while only its last component goes to the engine as the
    // script's name.
    const tZELString placed = MOXSearchPlacedPath(name);
    const tZELString shortName = MOXExtractStorageName(placed);

    tZELString text;
    iZELTextReadStream* reader =
            MOXCreateTextStreamForRead(placed, tZELString(modestr ? modestr : u""));
    // The reader is ended by Destruct and not by a scope, so both the failing and the normal path
    // must call it exactly once.
    try {
        (void)reader->Read(text, 0);
    } catch (...) {
        reader->Destruct();
        throw;
    }
    reader->Destruct();

    // Reading may have run code that shut the engine down; running nothing
    // then would pass for success.
    tZEL& engine = MOXRequireScriptEngine(kScriptManagerUnit, kRunStorageLine);
    const tZELRef<tZEL> hold = HoldEngine(engine);
    if (isExpression)
        engine.ExecuteExpression(text, result, nullptr, &shortName, 0);
    else
        engine.ExecuteScript(text, result, nullptr, &shortName, 0);
}

void MOXCreateMessageMapFile(const tZELString& name)
{
    // The generated text goes between the braces, after r is declared, so it can reach
    // System.assignMessage through r.
    const tZELString text = tZELString(u"{\r\n\tvar r = System.assignMessage;\r\n") +
                            ZELMessageMapperCreateScript() + u"}";
    iZELTextWriteStream* writer = MOXCreateTextStreamForWrite(name, tZELString());
    try {
        writer->Write(text);
    } catch (...) {
        try {
            writer->Destruct();
        } catch (...) {
            // The write's own error is the one to report.
        }
        // The inner handler has ended by now, so this passes on the write's error even when
        // Destruct raised one too.
        throw;
    }
    // Not wrapped as above: after a good write, an error from ending the stream reaches the
    // caller.
    writer->Destruct();
}

void MOXDumpScriptEngine()
{
    tZEL& engine = MOXRequireScriptEngine(kScriptManagerUnit, kDumpLine);
    const tZELRef<tZEL> hold = HoldEngine(engine);
    MOXStartDumpToFile();
    // Dump writes to the engine's console, so the console is pointed at the dump output for the
    // length of the call. Both ways out put the normal console back before the dump file is ended,
    // so that no later output goes to a finished dump.
    engine.SetConsoleOutput(MOXGetDumpOutput());
    try {
        engine.Dump(80);
    } catch (...) {
        engine.SetConsoleOutput(MOXGetConsoleOutput());
        MOXEndDumpToFile();
        throw;
    }
    engine.SetConsoleOutput(MOXGetConsoleOutput());
    MOXEndDumpToFile();
}

// ----- the startup script

void MOXRunStartupScript()
{
    // The closing log line sits inside the guarded call after the script, so it appears only when
    // the script ended without an error.
    MOXRunGuarded(u"startup", [] {
        MOXAddLog(u"(info) Loading startup script : " + MOXGetStartupScriptName());
        MOXExecuteStorage(MOXGetStartupScriptName(), nullptr, false, nullptr);
        MOXAddLog(u"(info) Startup script ended.");
    });
}

void MOXStartupScriptStep()
{
    // Comes before the script so that the map is already held while the script creates its
    // objects.
    if (ZELEngineConfig.Debug) ZELObjectMapAddRef();
    MOXRunStartupScript();
    iMOXHostUI& ui = MOXGetHostUI();
    // The order matters: visibility is asked only once the controller is known to exist. A visible
    // controller or a single open window keeps the program running.
    if (MOXGetExitOnNoWindowStartup() && MOXGetWindowCount() == 0 && ui.ControllerExists() &&
        !ui.GetControllerVisible())
        ui.TerminateApplication();
}

// ----- compaction

void tMOXZELGCCallback::OnCompactEvent(zel_int level)
{
    // The engine test lets the hook stay registered while no engine exists. Level 4 does nothing,
    // level 5 compacts.
    if (gEngine && level >= 5) ZELCompactMemory();
}

tMOXZELGCCallback& MOXGetZELGCCallback()
{
    // One object for the whole run, so the address given to the compact hook stays valid across
    // restarts.
    static tMOXZELGCCallback callback;
    return callback;
}

} // namespace MOX
