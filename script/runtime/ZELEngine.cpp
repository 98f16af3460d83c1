/*
 * Sets up a script engine, runs script text and expressions for the host and takes the engine down
 * again in a fixed order. The constructor takes references on process-wide services, then creates
 * the script cache, the conditional-compilation values and a global object filled with the
 * built-in classes. ExecuteScript and ExecuteExpression hand their text to the cache under a
 * tCacheUse, whose count lets Shutdown arrive in the middle of a run. Console output also serves
 * as the sink for unhandled errors, and Dump reports on the registered script blocks through it.
 */
#include "script/runtime/ZELEngine.h"

#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELDebugger.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELEngineServices.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELObjectHashMap.h"
#include "script/runtime/ZELObjectTracking.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELScriptCache.h"
#include "script/runtime/ZELScriptTrace.h"
#include "script/runtime/ZELVersion.h"

#include <algorithm>
#include <new>
#include <string>

namespace ZEL {

namespace {

// The built-in classes in the order the global object receives them; the
// random generator becomes a member of the Math class object.
const tZELBuiltinClassIndex kGlobalClasses[] = {ZELBuiltinArray,     ZELBuiltinDictionary,
                                                ZELBuiltinDate,      ZELBuiltinMath,
                                                ZELBuiltinException, ZELBuiltinRegExp};

// Makes the class object of the factory a member of the object; the member
// then holds the only reference. Answers the class object (null when the
// factory is missing).
iZELDispatch2* AddBuiltinClass(iZELDispatch2* object, tZELBuiltinClassIndex index)
{
    const tZELBuiltinClassFactory factory = ZELGetBuiltinClassFactory(index);
    if (!factory) return nullptr;
    iZELDispatch2* cls = factory();
    if (!cls) return nullptr;
    // The variant holds the object from here on, so the creator's reference can go at once. If
    // SetMember then fails and the next line throws, the variant's destructor cleans up. The
    // pointer answered at the end is borrowed and is good only while the member exists.
    const tZELVariant value(cls, nullptr);
    cls->Release();
    const zel_char* name = ZELGetBuiltinClassName(index);
    ZELThrowFromResultCode(object->SetMember(ZEL_F_CREATE, name, nullptr, &value, object), name);
    return cls;
}

const char kBuildDate[] = __DATE__ " " __TIME__;

// Memory that ran out outside every run of script code (while compiling, in
// the cache, for the first frame), where no run turns it into a script
// error: the host gets the engine's error for it, as for every failure.
[[noreturn]] void ThrowOutOfMemory()
{
    ZELThrowError(ZELInsufficientMem);
}

} // namespace

// ----- construction and destruction ---------------------------------------------

tZEL::tZEL()
{
    // Process-wide services live as long as any engine.
    ZELVariantArrayStackAddRef();
    // Records that this engine owes one release of the array stack, which ReleaseFrameSupply pays
    // exactly once.
    HoldsFrameSupply = true;
    ZELReservedWordsAddRef();
    ZELGlobalStringMapAddRef();
    // The setting is read once here. HoldsDebugServices remembers the outcome, so the releases
    // match these calls even if the configuration changes later.
    if (ZELEngineConfig.Debug) {
        ZELObjectMapAddRef();
        ZELStackTracerAddRef();
        HoldsDebugServices = true;
    }
    ZELMemberHashBitsLimit = ZELEngineConfig.MemberHashBitsLimit;
    // Kept for two uses: SetConsoleOutput falls back to it when given null, and the destructor
    // puts it back.
    SavedUnhandledErrorOutput = ZELGetUnhandledErrorOutput();

    // The destructor does not run for an object whose constructor throws, so the handler below
    // must undo the work itself before it passes the exception on.
    try {
        ScriptCache = new tZELScriptCache(this);
        PPMap = new tZELPPMap;
        SetPPMapValue(u"version", static_cast<zel_int>(ZELVersionHex));

        Global = tZELRef<tZELCustomObject>::Adopt(new tZELCustomObject(7));
        if (ZELObjectMapEnabled())
            ZELObjectMapSetTypeName(static_cast<iZELDispatch2*>(Global.Get()),
                                    tZELString(u"the global object"));
        for (const tZELBuiltinClassIndex index : kGlobalClasses) {
            iZELDispatch2* cls = AddBuiltinClass(Global.Get(), index);
            if (index == ZELBuiltinMath && cls)
                (void)AddBuiltinClass(cls, ZELBuiltinRandomGenerator);
        }
    } catch (...) {
        Shutdown();
        ReleaseServices();
        throw;
    }
}

// After an earlier Shutdown the cache and the global object are already gone, and their steps here
// do nothing. The services are released after both, since objects that end here may still use
// them.
tZEL::~tZEL()
{
    ReleaseFrameSupply();
    delete ScriptCache;
    ScriptCache = nullptr;
    Global.Reset();
    ReleaseServices();
    // Put back last, so that errors from finalizers during the steps above still reach this
    // engine's console. The comparison leaves the output alone if someone else, such as a second
    // engine, has installed another one since.
    if (ZELGetUnhandledErrorOutput() == ConsoleOutput && ConsoleOutput)
        ZELSetUnhandledErrorOutput(SavedUnhandledErrorOutput);
}

void tZEL::ReleaseFrameSupply()
{
    // The destructor calls this directly and again through ReleaseServices; the flag turns the
    // second call into a no-op, so the shared count drops once.
    if (!HoldsFrameSupply) return;
    HoldsFrameSupply = false;
    ZELVariantArrayStackCompact();
    ZELVariantArrayStackRelease();
}

// Pays back the constructor's references. The reserved words and the string map have no flag of
// their own, so this must run only once per engine: from the destructor or from the constructor's
// handler, never both.
void tZEL::ReleaseServices()
{
    ReleaseFrameSupply();
    delete PPMap;
    PPMap = nullptr;
    ZELReservedWordsRelease();
    ZELGlobalStringMapRelease();
    if (HoldsDebugServices) {
        HoldsDebugServices = false;
        ZELStackTracerRelease();
        ZELObjectMapRelease();
    }
}

void tZEL::Release()
{
    if (--RefCount == 0) delete this;
}

void tZEL::Shutdown()
{
    ZELVariantArrayStackCompact();
    // The cache goes first: its blocks may hold the last references to
    // objects whose finalizers still find a complete global object.
    if (tZELScriptCache* cache = ScriptCache) {
        // Cleared before the deletion, so that a finalizer that asks for another script run finds
        // no cache and gets an immediate return.
        ScriptCache = nullptr;
        // With a run in progress, the cache's own code is still on the stack and deleting it would
        // pull it from under that run. It is parked instead, and the last tCacheUse deletes it.
        if (CacheUsers > 0) {
            RetiredScriptCache = cache;
        } else {
            delete cache;
        }
    }
    if (Global) {
        // Members are cleared while Global is still set, so finalizers can reach it through
        // GetGlobal. Dropping the reference alone would not be enough: a member that refers back
        // to the global object would keep it alive.
        Global->ClearMembers();
        Global.Reset();
    }
    ZELShutdownBuiltinClasses();
}

// The caller receives its own reference and must release it; after Shutdown the answer is null.
iZELDispatch2* tZEL::GetGlobal()
{
    if (Global) Global->AddRef();
    return Global.Get();
}

// ----- running scripts ------------------------------------------------------------

class tZEL::tCacheUse
{
public:
    // Copies the cache pointer at the start, so the run keeps its cache even after Shutdown has
    // cleared ScriptCache.
    explicit tCacheUse(tZEL* engine) : Engine(engine), Cache(engine->ScriptCache)
    {
        ++Engine->CacheUsers;
    }
    ~tCacheUse()
    {
        // Runs nest when a script starts another. With two users, a Shutdown in the inner run
        // parks the cache; the inner end lowers the count to 1 and deletes nothing, and the outer
        // end reaches 0 and deletes it.
        if (--Engine->CacheUsers == 0 && Engine->RetiredScriptCache) {
            tZELScriptCache* retired = Engine->RetiredScriptCache;
            Engine->RetiredScriptCache = nullptr;
            delete retired;
        }
    }
    tCacheUse(const tCacheUse&) = delete;
    tCacheUse& operator=(const tCacheUse&) = delete;

    tZELScriptCache* Get() const { return Cache; }

private:
    tZEL* Engine;
    tZELScriptCache* Cache;
};

void tZEL::ExecuteScript(const tZELString& script, tZELVariant* result, iZELDispatch2* context,
                         const tZELString* name, zel_int lineOffset)
{
    ZELMaskFPUExceptions();
    // After Shutdown the call returns without an error and leaves result untouched.
    if (!ScriptCache) return;
    // Declared outside the try, so the cache is still held while the handler runs. Exceptions
    // other than std::bad_alloc pass through unchanged, and the count is lowered on that way out
    // too.
    const tCacheUse cache(this);
    try {
        cache.Get()->ExecuteScript(script, result, context, name, lineOffset);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

void tZEL::ExecuteExpression(const tZELString& expression, tZELVariant* result,
                             iZELDispatch2* context, const tZELString* name, zel_int lineOffset)
{
    ZELMaskFPUExceptions();
    if (!ScriptCache) return;
    const tCacheUse cache(this);
    try {
        cache.Get()->ExecuteExpression(expression, result, context, name, lineOffset);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

// ----- conditional-compilation values ---------------------------------------------

void tZEL::SetPPMapValue(const zel_char* name, zel_int value)
{
    if (PPMap) PPMap->Insert(tZELString(name), value);
}

zel_int tZEL::GetPPMapValue(const zel_char* name)
{
    // A name that was never set reads as 0, the same as one set to 0.
    if (!PPMap) return 0;
    tZELPPMap::tEntry* entry = PPMap->Lookup(tZELString(name));
    return entry ? entry->GetValue() : 0;
}

// ----- console --------------------------------------------------------------------

void tZEL::SetConsoleOutput(iZELConsoleOutput* output)
{
    ConsoleOutput = output;
    ZELSetUnhandledErrorOutput(output ? output : SavedUnhandledErrorOutput);
}

void tZEL::WriteToConsole(const zel_char* text)
{
    if (ConsoleOutput) ConsoleOutput->WriteLine(text ? text : u"");
}

void tZEL::WriteCenteredToConsole(const zel_char* text, zel_int width)
{
    const zel_int length = static_cast<zel_int>(std::char_traits<zel_char>::length(text));
    // For a width of 80 and a text of 16 characters this gives 32 blanks. A text longer than the
    // width gives a negative number, which must be clamped to 0 before the cast to size_t would
    // turn it into a huge length.
    const zel_int blanks = (width - length) / 2;
    std::u16string line(static_cast<size_t>(std::max(blanks, 0)), u' ');
    line += text;
    WriteToConsole(line.c_str());
}

void tZEL::WriteSeparatorToConsole(const zel_char* text, zel_int count)
{
    std::u16string line;
    // The count is of repetitions, not columns: a text of two characters and a count of 3 make a
    // line of six. A count of 0 or less writes an empty line.
    for (zel_int i = 0; i < count; ++i)
        line += text;
    WriteToConsole(line.c_str());
}

void tZEL::Dump(zel_int width)
{
    WriteSeparatorToConsole(u"#", width);
    WriteCenteredToConsole(u"ZEL Context Dump", width);
    WriteSeparatorToConsole(u"#", width);

    tZELString line;
    line.Format(u"ZEL version %d.%d.%d (%hs)", ZELVersionMajor, ZELVersionMinor, ZELVersionRelease,
                kBuildDate);
    WriteToConsole(line.c_str());
    WriteToConsole(u"");

    if (ScriptBlocks.empty()) {
        WriteToConsole(u"");
        WriteToConsole(u"There are no script blocks in the system.");
        return;
    }

    // The blocks may change while their dumps run (a dump writes to a console
    // that may run code); the dump works on a list taken now, each block held.
    std::vector<tZELRef<tZELScriptBlock>> blocks;
    blocks.reserve(ScriptBlocks.size());
    for (tZELScriptBlock* block : ScriptBlocks)
        blocks.push_back(tZELRef<tZELScriptBlock>::Retain(block));

    // The address tells apart blocks that have the same name or none.
    auto title = [](tZELScriptBlock* block) {
        tZELString address;
        address.Format(u" 0x%p", static_cast<void*>(block));
        return (block->GetName() ? block->GetNameDescription()
                                 : tZELString(u"(no-named script block)")) +
               address;
    };

    auto writeNumber = [&](const zel_char* format, zel_int n) {
        line.Format(format, n);
        WriteToConsole(line.c_str());
    };
    writeNumber(u"Total %d script block(s)", static_cast<zel_int>(blocks.size()));
    WriteToConsole(u"");

    zel_int totalContexts = 0, totalCode = 0, totalData = 0;
    // The first pass writes the sizes and adds up the totals, so that the summary stands before
    // the long dumps of the second pass.
    for (const tZELRef<tZELScriptBlock>& held : blocks) {
        tZELScriptBlock* block = held.Get();
        const zel_int contexts = block->GetContextCount();
        const zel_int code = block->GetTotalCodeSize();
        const zel_int data = block->GetTotalDataCount();
        totalContexts += contexts;
        totalCode += code;
        totalData += data;
        WriteToConsole(title(block).c_str());
        writeNumber(u"\tCount of contexts      : %d", contexts);
        writeNumber(u"\tVM code area size      : %d words", code);
        writeNumber(u"\tVM constant data count : %d", data);
        WriteToConsole(u"");
    }
    writeNumber(u"Total count of contexts      : %d", totalContexts);
    writeNumber(u"Total VM code area size      : %d words", totalCode);
    writeNumber(u"Total VM constant data count : %d", totalData);
    WriteToConsole(u"");

    for (const tZELRef<tZELScriptBlock>& held : blocks) {
        tZELScriptBlock* block = held.Get();
        WriteSeparatorToConsole(u"-", width);
        WriteCenteredToConsole(title(block).c_str(), width);
        WriteSeparatorToConsole(u"-", width);
        block->Dump();
        WriteToConsole(u"");
        WriteToConsole(u"");
    }
}

// ----- script blocks --------------------------------------------------------------

void tZEL::AddScriptBlock(tZELScriptBlock* block)
{
    // No reference is taken here, so a block has to be removed before it is deleted; Dump takes
    // references of its own while it works.
    ScriptBlocks.push_back(block);
}

void tZEL::RemoveScriptBlock(tZELScriptBlock* block)
{
    const auto it = std::find(ScriptBlocks.begin(), ScriptBlocks.end(), block);
    // A block that is not in the list is ignored, and the others keep their order.
    if (it != ScriptBlocks.end()) ScriptBlocks.erase(it);
}

// ----- process-wide services ------------------------------------------------------

void ZELCompactMemory()
{
    ZELVariantArrayStackCompact();
    ZELCompactStringHeap();
}

tZELString ZELGetScriptTrace(zel_int limit)
{
    return ZELStackTracerGetTrace(limit);
}

void ZELNativeDebuggerBreak(tZEL* engine)
{
    // With a debugger attached the trap replaces the warning; without one, a null engine means
    // that nothing is written.
    if (ZELIsNativeDebuggerAttached()) {
        ZELTrapToNativeDebugger();
        return;
    }
    if (engine)
        engine->WriteWarningToConsole(
                u"debugger: no native debugger is attached; the script goes on");
}

} // namespace ZEL
