// The script manager: the one owner of the host's script engine.
//
// Start-up creates the engine with the engine options of the command line,
// runs the global-constants script, attaches the console gateway and the
// text-stream hooks, and makes the host's classes members of the global
// object in a fixed order. The rest of the program and plug-ins run script
// texts, expressions and script storages through the entries here, and an
// error that escaped a host-initiated script call is offered to the script
// function System.exceptionHandler before it is shown. At the end the engine
// is shut down; the controller's menu can restart it, after every
// before-restart handler has let go of what refers to the old engine.
//
// Everything here runs on the GUI thread.

#pragma once

#include "core/base/MOXCompactHook.h"
#include "core/base/MOXErrorGuard.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStartupList.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"

#include <functional>
#include <span>

namespace MOX {

// The global-constants script, narrow text (MOXConstantsScript.zel, embedded
// at build time).
extern const char MOXConstantsScript[];

// The storage name of the startup script, "startup.zel".
const ZEL::tZELString& MOXGetStartupScriptName();

// ----- engine options

// Sets the engine switches (ZELEngineConfig) from "-evalcontext=global",
// "-unaryaster=compat" and "-debug=yes" (a bare option reads "yes"); any other
// value, or none, clears them. "-debug" writes MOXWarnDebugOptionEnabled to
// the important log between its two switches.
void MOXApplyEngineOptions(const tMOXOptionReader& read);

// ----- the host's classes

// A class that the script manager registers: its maker, and the class whose
// class object receives it as a static member (null: the global object).
struct tMOXHostClass
{
    const zel_char* Name;
    ZEL::tZELNativeClass* (*Create)();
    const zel_char* Owner;
};

// The host's classes in their order of registration. An owner comes earlier
// than the classes it receives; those are no global names.
std::span<const tMOXHostClass> MOXGetHostClasses();

// ----- life cycle

// Creates and prepares the engine; only the first call acts (until a
// restart). Errors go to the caller with the guard already set.
void MOXStartScriptEngine();
// Shuts the engine down and releases it; only the first call acts.
void MOXShutdownScriptEngine();
// Runs the before-restart handlers, shuts the engine down and starts a new
// one (engine options, constants and classes anew; the startup script is not
// run again).
void MOXRestartScriptEngine();

using tMOXBeforeRestartHandler = void (*)();
// Handlers that the event, timer and window modules register to drop what
// refers to the old engine (queued events, handlers, update lists) before a
// restart: the rows of MOXStartupList.h in their order, then handlers added
// without a row in the order of registration. A row or a handler registered
// twice runs once.
void MOXAddBeforeRestartHandler(tMOXBeforeRestartRow row, tMOXBeforeRestartHandler handler);
void MOXAddBeforeRestartHandler(tMOXBeforeRestartHandler handler);
void MOXRemoveBeforeRestartHandler(tMOXBeforeRestartHandler handler);
[[nodiscard]] bool MOXIsBeforeRestartRowRegistered(tMOXBeforeRestartRow row);

// The engine without a reference, or null, is MOXGetScriptEngine (declared
// with the error guard, MOXErrorGuard.h, which reaches the engine by it).
// The engine; raises MOXInternalError with the unit and line when there is none.
ZEL::tZEL& MOXRequireScriptEngine(const zel_char* unit, zel_int line);
// The global object with one reference added, or null without an engine.
[[nodiscard]] ZEL::iZELDispatch2* MOXGetScriptDispatch();

// ----- running scripts

// A script in the global context; no name, line offset 0.
void MOXExecuteScript(const ZEL::tZELString& script, ZEL::tZELVariant* result = nullptr);
void MOXExecuteScript(const ZEL::tZELString& script, const ZEL::tZELString& name,
                      zel_int lineOffset, ZEL::tZELVariant* result = nullptr);
// An expression in the global context with the engine's console detached, so
// nothing it prints (warnings included) reaches the log; the console comes
// back also when it raises.
void MOXExecuteExpression(const ZEL::tZELString& expression, ZEL::tZELVariant* result = nullptr);
void MOXExecuteExpression(const ZEL::tZELString& expression, const ZEL::tZELString& name,
                          zel_int lineOffset, ZEL::tZELVariant* result = nullptr);
// Reads a storage as text (placed-path search, the text reader with the mode
// string) and runs it, or evaluates it as an expression; the storage's last
// name component names it in errors. Raises MOXInternalError without an
// engine, MOXCannotFindStorage for a missing storage.
void MOXExecuteStorage(const ZEL::tZELString& name, ZEL::tZELVariant* result, bool isExpression,
                       const zel_char* modestr);

// Writes the message-map script of every registered message to the storage.
void MOXCreateMessageMapFile(const ZEL::tZELString& name);
// Writes the engine dump to the dump file (DebugIntf.h).
void MOXDumpScriptEngine();

// ----- the startup script

// Runs startup.zel with its log lines; an error is offered to the handler
// and shown when not handled; eZELSilent and non-engine exceptions go on to
// the caller.
void MOXRunStartupScript();
// The start-up step around it: object tracking in debug mode, then, when the
// script left no window, System.exitOnNoWindowStartup is set and the
// controller exists hidden, the application's end.
void MOXStartupScriptStep();

// ----- compaction

// The compact-event hook of the engine: compacts its memory at levels of 5
// and above while an engine exists. The first start registers it; it stays
// registered across restarts.
class tMOXZELGCCallback : public iMOXCompactEventCallback
{
public:
    void OnCompact(zel_int level) override { OnCompactEvent(level); }
    void OnCompactEvent(zel_int level);
};
tMOXZELGCCallback& MOXGetZELGCCallback();

} // namespace MOX
