/*
 * Carries a parser through its life, loads scenarios, keeps the current line and the
 * macro-argument levels, and holds the hook record shared by all parsers. LoadScenario asks the
 * owner for the text through CallOwner, takes an item from the cache, and lets Rewind and
 * SetCurrentLine point the line fields into it. Those raw pointers are good only while Scenario
 * holds the item, so UnloadScenario clears them together. ResetConditions runs on every load,
 * rewind and unload. Invalidate drops the dictionaries, and CallOwner recognises a dead parser by
 * its missing TagDictionary.
 */
#include "core/utils/NOVParserIntf.h"

#include "core/base/MOXLog.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"

#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// The unit that MOXInternalError names, and the lines it has always named.
constexpr const zel_char* kNOVParserIntfUnit = u"core/utils/NOVParser";
constexpr zel_int kDictionaryClearLine = 74;
constexpr zel_int kDictionaryAssignLine = 75;
constexpr zel_int kMacroArgStackLine = 231;

void ExecuteExpression(const tZELString& expression, tZELVariant* result)
{
    MOXExecuteExpression(expression, result);
}

tMOXNOVHooks MakeDefaultHooks()
{
    // The action entries start as null and are then filled one by one, as an array cannot be
    // assigned whole. An entry that is null in the table stays null.
    tMOXNOVHooks hooks{ExecuteExpression, {}};
    for (size_t i = 0; i < kMOXNOVSpecialCount; ++i)
        hooks.Actions[i] = MOXNOVSpecialActions[i];
    return hooks;
}

tMOXNOVHooks& NOVHooks()
{
    // Built on first use and shared by every parser in the process.
    static tMOXNOVHooks hooks = MakeDefaultHooks();
    return hooks;
}

// An interned name, made once for the process.
const tZELString& Interned(const zel_char* text)
{
    // Never freed, so the reference stays good until the process ends. Each call allocates, which
    // is why callers keep the result in a static.
    return *new tZELString(ZELMapGlobalStringMap(tZELString(text)));
}

tZELRef<iZELDispatch2> FetchMethod(iZELDispatch2* cls, const zel_char* name, zel_int line)
{
    tZELVariant value;
    if (cls->GetMember(0, name, nullptr, &value, cls) < 0 || !value.AsObjectNoAddRef())
        MOXThrowExceptionMessage(MOXInternalError, kNOVParserIntfUnit, line);
    // The local variant gives up its hold on return, so the method needs a reference of its own.
    return tZELRef<iZELDispatch2>::Retain(value.AsObjectNoAddRef());
}

} // namespace

const tMOXNOVHooks& MOXGetNOVHooks()
{
    return NOVHooks();
}

tMOXNOVHooks MOXExchangeOverrides(tMOXNOVHooks hooks)
{
    // The old record comes back by value, so a caller can restore it by passing it in again. The
    // change reaches existing parsers too.
    return std::exchange(NOVHooks(), hooks);
}

void MOXGetOverrides(tMOXNOVHooks& record)
{
    record = NOVHooks();
}

// ----- life

tZELNI_NOVParser::tZELNI_NOVParser()
{
    iZELDispatch2* cls = nullptr;
    TagDictionary = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject(&cls));
    const auto classRef = tZELRef<iZELDispatch2>::Adopt(cls);
    // Taken from the class and later called with a dictionary as target, so a tag attribute or
    // macro named "clear" or "assign" cannot hide the method.
    DictionaryClearMethod = FetchMethod(classRef.Get(), u"clear", kDictionaryClearLine);
    DictionaryAssignMethod = FetchMethod(classRef.Get(), u"assign", kDictionaryAssignLine);
    Macros = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
}

tZELNI_NOVParser::~tZELNI_NOVParser() = default;

zel_int tZELNI_NOVParser::Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    const zel_int hr = tZELNativeInstance::Construct(numparams, params, objthis);
    if (hr < 0) return hr;
    // Set only after the base has succeeded. It is not counted, because the script object holds
    // this instance and a counted reference back would keep both alive.
    Owner = objthis;
    return ZEL_R_OK;
}

void tZELNI_NOVParser::Invalidate()
{
    tZELNativeInstance::Invalidate();
    Owner = nullptr;
    UnloadScenario();
    // Must follow UnloadScenario, whose ResetConditions sets the depth back to MacroArgStackBase;
    // in the other order a depth above 0 could remain with no dictionaries behind it.
    ClearMacroArgs();
    AttributeValue.Clear();
    Macros.Reset();
    TagDictionary.Reset();
    DictionaryAssignMethod.Reset();
    DictionaryClearMethod.Reset();
}

// ----- services

zel_int tZELNI_NOVParser::CallOwner(const tZELString& name, tZELVariant* result, zel_int numparams,
                                    tZELVariant** params)
{
    if (!Owner) return -1;
    const zel_int hr =
            Owner->CallMember(0, name.c_str(), name.GetHint(), result, numparams, params, Owner);
    // A handler that invalidated its parser leaves nothing to read on with.
    if (!TagDictionary) ZELThrowFromResultCode(ZEL_R_INVALID_OBJECT);
    return hr;
}

void tZELNI_NOVParser::Evaluate(const tZELString& expression, tZELVariant* result)
{
    // The record is looked up at each evaluation, so an exchanged hook takes effect at once.
    NOVHooks().Evaluate(expression, result);
}

void tZELNI_NOVParser::CallDictionaryMethod(iZELDispatch2* method, iZELDispatch2* target,
                                            iZELDispatch2* source)
{
    tZELVariant arg(source, source);
    tZELVariant* args[] = {&arg};
    // The method is itself the function object, hence no member name, and target serves as its
    // "this". A null source means a call without arguments, as clear needs; otherwise the source
    // is the single argument, as assign needs.
    const zel_int hr = method->CallMember(0, nullptr, nullptr, nullptr, source ? 1 : 0,
                                          source ? args : nullptr, target);
    if (hr < 0) ZELThrowFromResultCode(hr);
}

// ----- loading and position

void tZELNI_NOVParser::ResetConditions()
{
    RecordingMacro = false;
    ExcludeLevel = -1;
    ExcludeLevelStack.clear();
    IfLevelExecutedStack.clear();
    IfLevel = 0;
    // Drops only the levels pushed since the last call. With a base of 2 and a depth of 5 the
    // depth becomes 2, and the dictionaries above it stay in MacroArgs for later pushes.
    MacroArgStackDepth = MacroArgStackBase;
}

void tZELNI_NOVParser::SetCurrentLine(zel_int line)
{
    MacroCallsInLine = 0;
    // A line equal to LineCount is allowed and means the end: the text pointer becomes null. Only
    // the upper bound is tested, so line must not be negative.
    if (Lines && line < LineCount) {
        CurLineStr = Lines[line].Start;
        CurLineLength = Lines[line].Length;
    } else {
        CurLineStr = nullptr;
        CurLineLength = 0;
    }
}

void tZELNI_NOVParser::Rewind()
{
    CurLine = 0;
    CurPos = 0;
    SetCurrentLine(0);
    // Drops a line rewritten by insertions, so reading starts again from the scenario's own text.
    LineBufferUsing = false;
    ResetConditions();
}

void tZELNI_NOVParser::UnloadScenario()
{
    Scenario.Reset();
    Lines = nullptr;
    LineCount = 0;
    CurLineStr = nullptr;
    CurLineLength = 0;
    StorageName.Clear();
    StorageShortName.Clear();
    ResetConditions();
}

void tZELNI_NOVParser::LoadScenario(const tZELString& name)
{
    static const tZELString& onScenarioLoad = Interned(u"onScenarioLoad");
    static const tZELString& onScenarioLoaded = Interned(u"onScenarioLoaded");

    ResetConditions();
    // With no scenario held the name always loads, an empty one too (which
    // then fails as a storage that does not exist).
    if (Scenario && name == StorageName) {
        Rewind();
    } else {
        // Unloading comes before the owner is asked, so a load that fails leaves no scenario, not
        // the former one.
        UnloadScenario();
        tZELVariant result;
        tZELVariant arg(name);
        tZELVariant* args[] = {&arg};
        const zel_int hr = CallOwner(onScenarioLoad, &result, 1, args);
        // Only a successful call that answers a string supplies the text itself; a missing
        // handler, an error code or another type falls back to loading the name as a storage.
        tZELRef<tMOXScenarioCacheItem> item =
                hr == ZEL_R_OK && result.Type() == vtString
                        ? MOXGetScenarioCacheItem(tZELString(result), true)
                        : MOXGetScenarioCacheItem(name, false);
        Scenario = std::move(item);
        Lines = Scenario->GetLines();
        LineCount = Scenario->GetLineCount();
        Rewind();
        // Set only after the load has succeeded, so that a later call with the same name rewinds
        // only what is really held.
        StorageName = name;
        StorageShortName = MOXExtractStorageName(name);
        if (DebugLevel > 0) {
            MOXAddLog(tZELString(std::u16string(80, u'=').c_str()));
            MOXAddLog(tZELString(u"Scenario loaded : ") + name);
        }
    }
    // Raised after a mere rewind as well, with the parser already at the first line.
    tZELVariant arg(StorageName);
    tZELVariant* args[] = {&arg};
    (void)CallOwner(onScenarioLoaded, nullptr, 1, args);
}

zel_int tZELNI_NOVParser::FindLabelAbove(zel_int start, tZELString& label)
{
    label.Clear();
    if (!Scenario) return -1;
    Scenario->BuildLabelTable();
    // The start line itself is not examined, and a start past the end is clamped: with 4 lines and
    // a start of 10 the search begins at index 3. A start of 0 finds nothing.
    for (zel_int i = std::min(start, LineCount) - 1; i >= 0; --i) {
        if (Lines[i].Start[0] == u'*') {
            label = Scenario->GetLineLabel(i);
            return i;
        }
    }
    return -1;
}

// ----- macro arguments

void tZELNI_NOVParser::PushMacroArgs(iZELDispatch2* dictionary)
{
    if (MacroArgStackDepth >= Limits.MacroArgDepth) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    if (MacroArgStackDepth > MacroArgs.size())
        MOXThrowExceptionMessage(MOXInternalError, kNOVParserIntfUnit, kMacroArgStackLine);
    // A dictionary is made only when a depth is reached for the first time. With two made and a
    // depth of 2 a third is added; after a pop, the next push uses it again.
    if (MacroArgStackDepth == MacroArgs.size())
        MacroArgs.push_back(tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject()));
    iZELDispatch2* target = MacroArgs[MacroArgStackDepth].Get();
    ++MacroArgStackDepth;
    // The level gets its own copy of the entries, because the tag dictionary passed in by a macro
    // call is refilled for the next item.
    CallDictionaryMethod(DictionaryAssignMethod.Get(), target, dictionary);
}

void tZELNI_NOVParser::PopMacroArgs()
{
    if (MacroArgStackDepth == 0) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    // Only the depth goes down; the dictionary keeps its place for the next push.
    --MacroArgStackDepth;
}

void tZELNI_NOVParser::ClearMacroArgs()
{
    MacroArgs.clear();
    MacroArgStackDepth = 0;
}

iZELDispatch2* tZELNI_NOVParser::CurrentMacroArgs() const
{
    // The second test is needed because ResetConditions takes the depth from MacroArgStackBase
    // without looking at how many dictionaries exist.
    if (MacroArgStackDepth == 0 || MacroArgStackDepth > MacroArgs.size()) return nullptr;
    return MacroArgs[MacroArgStackDepth - 1].Get();
}

} // namespace MOX
