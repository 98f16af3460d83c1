// tZEL: the script engine as the host sees it. One reference-counted object
// owns the global object with the built-in classes, the list of live script
// blocks, the script cache, the conditional-compilation values and the console
// output. The host sets the engine configuration (ZELEngineConfig), creates
// one engine, gives it a console, runs script texts and expressions through
// it, shuts it down and releases it at exit.
//
// Life cycle:
//   new tZEL            reference 1; global object, cache and values ready
//   ExecuteScript ...   runs texts through the script cache
//   Shutdown            the cache and then the global object go; from here on
//                       scripts run nothing and GetGlobal answers null
//   Release             the last reference (the host's, or that of a script
//                       block that outlived the shut-down) deletes the engine
//
// Every script block holds a reference to its engine, so an engine lives as
// long as any code compiled by it.

#pragma once

#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELRef.h"

#include <vector>

namespace ZEL {

class tZELScriptBlock;
class tZELScriptCache;

// The conditional-compilation values by name (the directives "@set" and "@if"
// read and write them; the engine puts "version" there).
class tZELPPMap : public tZELHashTable<tZELString, zel_int, tZELHashFunc<tZELString>, 64>
{};

class tZEL
{
public:
    tZEL();
    tZEL(const tZEL&) = delete;
    tZEL& operator=(const tZEL&) = delete;

    void AddRef() { ++RefCount; }
    // The last reference deletes the engine.
    void Release();

    // Frees what scripts can still reach: the script cache first (its blocks
    // may be the last holders of script objects whose finalizers run), then
    // the members of the global object and the object itself. Once only.
    void Shutdown();
    bool IsShutDown() const { return !Global; }

    // The global object; null after Shutdown.
    iZELDispatch2* GetGlobal();
    tZELCustomObject* GetGlobalNoAddRef() const { return Global.Get(); }

    // Runs a script or an expression through the script cache after masking
    // the floating-point exceptions; nothing happens after Shutdown. A null
    // result: no result wanted. A null context: the global object is this.
    // A name (with the line offset) names the block in errors and dumps.
    void ExecuteScript(const tZELString& script, tZELVariant* result = nullptr,
                       iZELDispatch2* context = nullptr, const tZELString* name = nullptr,
                       zel_int lineOffset = 0);
    void ExecuteExpression(const tZELString& expression, tZELVariant* result = nullptr,
                           iZELDispatch2* context = nullptr, const tZELString* name = nullptr,
                           zel_int lineOffset = 0);

    // ----- conditional-compilation values
    void SetPPMapValue(const zel_char* name, zel_int value);
    // 0 for a name never set.
    zel_int GetPPMapValue(const zel_char* name);

    // ----- console
    // Also made the receiver of errors that no caller can receive (a
    // finalizer's exception on the last release) while the engine exists.
    void SetConsoleOutput(iZELConsoleOutput* output);
    iZELConsoleOutput* GetConsoleOutput() const { return ConsoleOutput; }
    // One line; nothing happens without a console.
    void WriteToConsole(const zel_char* text);
    void WriteWarningToConsole(const zel_char* text) { WriteToConsole(text); }
    // The text after (width - length) / 2 blanks, when that is positive.
    void WriteCenteredToConsole(const zel_char* text, zel_int width);
    // One line of the text repeated count times.
    void WriteSeparatorToConsole(const zel_char* text, zel_int count);
    // The engine dump: a header, the blocks with their numbers, then each
    // block's own dump.
    void Dump(zel_int width = 80);

    // ----- script blocks (called by the blocks themselves)
    void AddScriptBlock(tZELScriptBlock* block);
    // Removes the first matching entry.
    void RemoveScriptBlock(tZELScriptBlock* block);
    const std::vector<tZELScriptBlock*>& GetScriptBlocks() const { return ScriptBlocks; }

private:
    ~tZEL();
    // Drops what the constructor took on the process-wide services.
    void ReleaseServices();
    // Frees the unused register-frame blocks and drops the reference on the
    // supply; once.
    void ReleaseFrameSupply();

    // Holds the script cache for one call, so that a Shutdown during the call
    // deletes it only afterwards.
    class tCacheUse;

    zel_int RefCount = 1;
    tZELPPMap* PPMap = nullptr;
    std::vector<tZELScriptBlock*> ScriptBlocks;
    iZELConsoleOutput* ConsoleOutput = nullptr;
    iZELConsoleOutput* SavedUnhandledErrorOutput = nullptr;
    tZELRef<tZELCustomObject> Global;
    tZELScriptCache* ScriptCache = nullptr;
    // A cache taken away by Shutdown while a call was using it.
    tZELScriptCache* RetiredScriptCache = nullptr;
    zel_int CacheUsers = 0;
    // Whether construction took references on the debug services, so that
    // destruction drops exactly those.
    bool HoldsDebugServices = false;
    bool HoldsFrameSupply = false;
};

// Frees the unused blocks of the register-frame supply and compacts the string
// heap. The host calls it for compact events above level 4 and before it
// unloads a plug-in.
void ZELCompactMemory();

} // namespace ZEL
