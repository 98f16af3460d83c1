// The NOVParser script class: a script makes a parser, loads a scenario and
// calls getNextTag in its main loop. The parser raises its events on the
// script object itself, so a script class derived from NOVParser receives
// them as its own methods.

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXMemberTable.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELError.h"

namespace MOX {

using namespace ZEL;

namespace {

using tParserNI = tZELNI_NOVParser;

// Stays -1 until the first class object is built. From then on it is the one key by which the
// handlers below find the native parser inside a script object.
zel_int32 gClassID = -1;

// Runs func on the parser held by o. The functions passed in return nothing, so the result code
// comes from MOXWithInstance alone; failures inside them have to be raised as exceptions.
template <typename Func>
zel_int With(iZELDispatch2* o, Func func)
{
    return MOXWithInstance<tParserNI>(o, gClassID, func);
}

// Too few arguments: the instance is still looked for first.
zel_int WithCount(iZELDispatch2* o)
{
    return ZELWithNativeInstance<tParserNI>(o, gClassID,
                                            [](tParserNI*) { return ZEL_R_BAD_PARAM_COUNT; });
}

// A getter's work, done only when a result is asked for; the instance is
// looked for either way.
template <typename Func>
zel_int Read(tZELVariant* r, iZELDispatch2* o, Func func)
{
    return With(o, [&](tParserNI* ni) {
        if (r) func(ni, *r);
    });
}

zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    // The empty body still goes through the instance lookup. Letting go of the scenario and
    // dictionaries is the work of the parser's Invalidate.
    return With(o, [](tParserNI*) {});
}

zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELConstructNativeInstance(gClassID, n, p, o);
}

zel_int LoadScenario(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    // Must come before p[0] is read, since with n = 0 there is no such element. Arguments beyond
    // the first are ignored.
    if (n < 1) return WithCount(o);
    return With(o, [p](tParserNI* ni) { ni->LoadScenario(tZELString(*p[0])); });
}

zel_int GoToLabel(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    if (n < 1) return WithCount(o);
    return With(o, [p](tParserNI* ni) { ni->GoToLabel(tZELString(*p[0])); });
}

zel_int CallLabel(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    if (n < 1) return WithCount(o);
    return With(o, [p](tParserNI* ni) { ni->CallLabel(tZELString(*p[0])); });
}

zel_int GetNextTag(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [r](tParserNI* ni) {
        // Read is not used here because reading has a side effect: the parser must move on to the
        // next item even when the script drops the result.
        iZELDispatch2* tag = ni->GetNextTag();
        if (!r) return;
        // A null tag becomes a cleared variant, by which the script's main loop can tell that
        // nothing is left. The dictionary otherwise handed out is the same one each time, so a
        // script that wants to keep an item must copy it before the next call.
        if (tag)
            *r = tZELVariant(tag, tag);
        else
            r->Clear();
    });
}

zel_int Assign(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    if (n < 1) return WithCount(o);
    return With(o, [p](tParserNI* ni) {
        iZELDispatch2* source = p[0]->AsObjectNoAddRef();
        tParserNI* from = nullptr;
        // The order of the three tests matters: a null object must not reach the lookup, and from
        // may be used only after the lookup has succeeded and filled it. Another kind of object,
        // or null, raises the error before anything in this parser changes.
        if (!source || ZELGetNativeInstance(source, gClassID, from) < 0 || !from)
            MOXThrowExceptionMessage(MOXNOVSpecifyNOVParser);
        ni->Assign(*from);
    });
}

zel_int Clear(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tParserNI* ni) { ni->Clear(); });
}

zel_int Store(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [r](tParserNI* ni) {
        // The local reference owns the new dictionary until the lambda ends, so a call whose
        // result is dropped does not leak it.
        const tZELRef<iZELDispatch2> saved = ni->Store();
        if (r) *r = tZELVariant(saved.Get(), saved.Get());
    });
}

zel_int Restore(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    if (n < 1) return WithCount(o);
    return With(o, [p](tParserNI* ni) {
        // A null dictionary has nothing to read.
        iZELDispatch2* saved = p[0]->AsObjectNoAddRef();
        if (!saved) ZELThrowNullAccess();
        ni->Restore(saved);
    });
}

zel_int ClearCallStack(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tParserNI* ni) { ni->ClearCallStack(); });
}

zel_int PopMacroArgs(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    // Raises a syntax error when no macro arguments are on the stack.
    return With(o, [](tParserNI* ni) { ni->PopMacroArgs(); });
}

zel_int Interrupt(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    // Only sets the flag; nothing is stopped or unwound here, and the flag stays set in this
    // binding until resetInterrupt clears it.
    return With(o, [](tParserNI* ni) { ni->Interrupted = true; });
}

zel_int ResetInterrupt(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tParserNI* ni) { ni->Interrupted = false; });
}

zel_int GetCurLine(tZELVariant* r, iZELDispatch2* o)
{
    // Counts from 0, as Rewind sets it, whereas the log line for an error counts from 1.
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) { out = zel_int64(ni->CurLine); });
}

zel_int GetCurPos(tZELVariant* r, iZELDispatch2* o)
{
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) { out = zel_int64(ni->CurPos); });
}

zel_int GetCurLineStr(tZELVariant* r, iZELDispatch2* o)
{
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) {
        // The pointer is null once the position is past the last line or no scenario is held; the
        // script then gets an empty string. Otherwise the length bounds the text.
        out = ni->CurLineStr ? tZELString(ni->CurLineStr, ni->CurLineLength) : tZELString();
    });
}

zel_int GetProcessSpecialTags(tZELVariant* r, iZELDispatch2* o)
{
    // The flag is handed out as an integer, 1 or 0.
    return Read(r, o,
                [](tParserNI* ni, tZELVariant& out) { out = zel_int64(ni->ProcessSpecialTags); });
}

zel_int SetProcessSpecialTags(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tParserNI* ni) { ni->ProcessSpecialTags = static_cast<bool>(*v); });
}

zel_int GetIgnoreCR(tZELVariant* r, iZELDispatch2* o)
{
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) { out = zel_int64(ni->IgnoreCR); });
}

zel_int SetIgnoreCR(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tParserNI* ni) { ni->IgnoreCR = static_cast<bool>(*v); });
}

zel_int GetDebugLevel(tZELVariant* r, iZELDispatch2* o)
{
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) { out = zel_int64(ni->DebugLevel); });
}

// The low 8 bits, signed: 255 reads back as -1.
zel_int SetDebugLevel(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tParserNI* ni) {
        // For example 256 becomes 0 and 300 becomes 44. Since the log lines are written only while
        // the level is above 0, values from 128 to 255 turn negative and switch them off.
        ni->DebugLevel = static_cast<zel_int8>(static_cast<zel_uint8>(v->AsInteger()));
    });
}

// The live dictionary: changes made through it are the parser's.
zel_int GetMacros(tZELVariant* r, iZELDispatch2* o)
{
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) {
        iZELDispatch2* macros = ni->Macros.Get();
        out = tZELVariant(macros, macros);
    });
}

zel_int GetMacroParams(tZELVariant* r, iZELDispatch2* o)
{
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) {
        // At depth 0 this is null, and the script receives an object variant holding null, not a
        // cleared variant as from getNextTag.
        iZELDispatch2* args = ni->CurrentMacroArgs();
        out = tZELVariant(args, args);
    });
}

zel_int GetCallStackDepth(tZELVariant* r, iZELDispatch2* o)
{
    // The number of calls that have not yet returned.
    return Read(r, o,
                [](tParserNI* ni, tZELVariant& out) { out = zel_int64(ni->CallStack.size()); });
}

zel_int GetCurStorage(tZELVariant* r, iZELDispatch2* o)
{
    // The name the scenario was asked for by, even when the owner's onScenarioLoad supplied the
    // text. It is empty after an unload.
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) { out = ni->StorageName; });
}

zel_int SetCurStorage(const tZELVariant* v, iZELDispatch2* o)
{
    // Assigning has the full effect of loadScenario, events included; assigning the name already
    // loaded goes back to the first line.
    return With(o, [v](tParserNI* ni) { ni->LoadScenario(tZELString(*v)); });
}

zel_int GetCurLabel(tZELVariant* r, iZELDispatch2* o)
{
    return Read(r, o, [](tParserNI* ni, tZELVariant& out) { out = ni->CurLabel; });
}

// Script names and their handlers. A property row with nullptr in the setter's place offers no way
// to write it. Handlers that need an argument check the count themselves, so a new row for such a
// function needs the same check in its body.
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", Finalize),
        MOXConstructor(u"NOVParser", Construct),
        MOXMethod(u"loadScenario", LoadScenario, 0, 1),
        MOXMethod(u"goToLabel", GoToLabel, 0, 1),
        MOXMethod(u"callLabel", CallLabel, 0, 1),
        MOXMethod(u"getNextTag", GetNextTag),
        MOXMethod(u"assign", Assign, 0, 1),
        MOXMethod(u"clear", Clear),
        MOXMethod(u"store", Store),
        MOXMethod(u"restore", Restore, 0, 1),
        MOXMethod(u"clearCallStack", ClearCallStack),
        MOXMethod(u"popMacroArgs", PopMacroArgs),
        MOXMethod(u"interrupt", Interrupt),
        MOXMethod(u"resetInterrupt", ResetInterrupt),
        MOXProperty(u"curLine", GetCurLine, nullptr),
        MOXProperty(u"curPos", GetCurPos, nullptr),
        MOXProperty(u"curLineStr", GetCurLineStr, nullptr),
        MOXProperty(u"processSpecialTags", GetProcessSpecialTags, SetProcessSpecialTags),
        MOXProperty(u"ignoreCR", GetIgnoreCR, SetIgnoreCR),
        MOXProperty(u"debugLevel", GetDebugLevel, SetDebugLevel),
        MOXProperty(u"macros", GetMacros, nullptr),
        MOXProperty(u"macroParams", GetMacroParams, nullptr),
        MOXProperty(u"callStackDepth", GetCallStackDepth, nullptr),
        MOXProperty(u"curStorage", GetCurStorage, SetCurStorage),
        MOXProperty(u"curLabel", GetCurLabel, nullptr),
};

// The class object that scripts see. It carries the member table and the class id, and makes one
// native parser for each script object.
class tZELNC_NOVParser final : public tZELNativeClass
{
public:
    tZELNC_NOVParser() : tZELNativeClass(u"NOVParser")
    {
        // Registers the id once per process. A second class object reuses it; a fresh id would
        // leave parsers made under the old one out of the handlers' reach.
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"NOVParser");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    // The new parser has no owner yet, so it can raise no events until its Construct has run.
    iZELNativeInstance* CreateNativeInstance() override { return new tParserNI; }
};

} // namespace

// Makes a new class object on each call and hands it to the caller; all of them share gClassID.
tZELNativeClass* MOXCreateNativeClass_NOVParser()
{
    return new tZELNC_NOVParser;
}

} // namespace MOX
