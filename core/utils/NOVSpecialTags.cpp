// The parser's own tags: conditional blocks, emb, macro definitions and
// navigation. The reader calls the conditional actions also while it skips
// a false branch; the others only for a tag that takes effect.

#include "core/base/MOXLog.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"

#include <string>

namespace MOX {

using namespace ZEL;

namespace {

using tParser = tZELNI_NOVParser;
using tTag = tMOXNOVTag;

struct tNames
{
    tZELString Exp, Name, Storage, Target, OnJump, OnCall, OnReturn;
};

const tNames& Names()
{
    static const tNames* names = [] {
        auto intern = [](const zel_char* text) { return ZELMapGlobalStringMap(tZELString(text)); };
        return new tNames{intern(u"exp"),     intern(u"name"),   intern(u"storage"),
                          intern(u"target"),  intern(u"onJump"), intern(u"onCall"),
                          intern(u"onReturn")};
    }();
    return *names;
}

tMOXNOVNext Advance(tParser& p, const tTag& tag)
{
    p.AdvancePastTag(tag);
    return tMOXNOVNext::Continue;
}

// The truth of the tag's "exp", which must not be empty.
bool Condition(tParser& p)
{
    const tZELString exp = p.GetTagAttribute(Names().Exp);
    if (exp.IsEmpty()) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    tZELVariant value;
    p.Evaluate(exp, &value);
    return static_cast<bool>(value);
}

// ----- conditional blocks

tMOXNOVNext OpenBlock(tParser& p, const tTag& tag, bool takenWhen)
{
    ++p.IfLevel;
    p.IfLevelExecutedStack.push_back(false);
    p.ExcludeLevelStack.push_back(p.ExcludeLevel);
    // Inside a skipped branch the condition is not even evaluated.
    if (p.ExcludeLevel == -1) {
        if (Condition(p) == takenWhen)
            p.IfLevelExecutedStack.back() = true;
        else
            p.ExcludeLevel = p.IfLevel;
    }
    return Advance(p, tag);
}

tMOXNOVNext If(tParser& p, const tTag& tag)
{
    return OpenBlock(p, tag, true);
}

tMOXNOVNext Ignore(tParser& p, const tTag& tag)
{
    return OpenBlock(p, tag, false);
}

// The next branch of the open block; elsif with a condition.
tMOXNOVNext Branch(tParser& p, const tTag& tag, bool conditional)
{
    if (!p.IfLevelExecutedStack.empty()) {
        if (p.IfLevelExecutedStack.back()) {
            p.ExcludeLevel = p.IfLevel;
        } else if (p.IfLevel == p.ExcludeLevel && (!conditional || Condition(p))) {
            p.IfLevelExecutedStack.back() = true;
            p.ExcludeLevel = -1;
        }
    }
    return Advance(p, tag);
}

tMOXNOVNext Elsif(tParser& p, const tTag& tag)
{
    return Branch(p, tag, true);
}

tMOXNOVNext Else(tParser& p, const tTag& tag)
{
    return Branch(p, tag, false);
}

// Closes either kind of block; a stray one changes nothing.
tMOXNOVNext Endif(tParser& p, const tTag& tag)
{
    if (!p.ExcludeLevelStack.empty()) {
        p.ExcludeLevel = p.ExcludeLevelStack.back();
        p.ExcludeLevelStack.pop_back();
    }
    if (!p.IfLevelExecutedStack.empty()) p.IfLevelExecutedStack.pop_back();
    if (p.IfLevel > 0) --p.IfLevel;
    return Advance(p, tag);
}

// ----- text and macros

// The expression's value read as text: "[" doubled so that it stays text.
tMOXNOVNext Emb(tParser& p, const tTag& tag)
{
    if (!tag.CommandLine) ++p.CurPos;
    const tZELString exp = p.GetTagAttribute(Names().Exp);
    if (exp.IsEmpty()) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    tZELVariant value;
    p.Evaluate(exp, &value);
    std::u16string text;
    if (value.Type() != vtVoid) {
        const tZELString s(value);
        for (zel_int i = 0; i < s.GetLen(); ++i) {
            text += s.c_str()[i];
            if (s.c_str()[i] == u'[') text += u'[';
        }
    }
    p.InsertText(tag, tZELString(text.c_str(), static_cast<int>(text.size())));
    return tMOXNOVNext::Continue;
}

tMOXNOVNext Macro(tParser& p, const tTag& tag)
{
    tZELString name = p.GetTagAttribute(Names().Name);
    if (name.IsEmpty()) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    name.ToLowerCase();
    p.RecordingMacroName = name;
    p.RecordingMacro = true;
    p.RecordingMacroBody.Clear();
    return Advance(p, tag);
}

// The body ends by dropping the arguments its call pushed.
tMOXNOVNext Endmacro(tParser& p, const tTag& tag)
{
    if (!p.RecordingMacro) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    p.RecordingMacro = false;
    if (p.DebugLevel >= 2)
        MOXAddLog(u"macro : " + p.RecordingMacroName + u" : " + p.RecordingMacroBody);
    p.RecordingMacroBody += u"[macropop]";
    const tZELVariant body(p.RecordingMacroBody);
    iZELDispatch2* macros = p.Macros.Get();
    const zel_int hr =
            macros->SetMember(ZEL_F_CREATE, p.RecordingMacroName.c_str(), nullptr, &body, macros);
    if (hr < 0) ZELThrowFromResultCode(hr, p.RecordingMacroName.c_str());
    return Advance(p, tag);
}

tMOXNOVNext Macropop(tParser& p, const tTag& tag)
{
    p.PopMacroArgs();
    return Advance(p, tag);
}

// The name as written: only a lower-case one matches a defined macro.
tMOXNOVNext Erasemacro(tParser& p, const tTag& tag)
{
    const tZELString name = p.GetTagAttribute(Names().Name);
    iZELDispatch2* macros = p.Macros.Get();
    if (macros->DeleteMember(0, name.c_str(), nullptr, macros) < 0)
        MOXThrowExceptionMessage(MOXUnknownMacroName, name);
    return Advance(p, tag);
}

// ----- navigation

// The owner's veto: a method that answers a false value (void included)
// stops the tag; without the method the tag acts.
bool Allowed(tParser& p, const tZELString& event)
{
    iZELDispatch2* tagDict = p.TagDictionary.Get();
    tZELVariant arg(tagDict, tagDict);
    tZELVariant* args[] = {&arg};
    tZELVariant result;
    if (p.CallOwner(event, &result, 1, args) != ZEL_R_OK) return true;
    return static_cast<bool>(result);
}

tMOXNOVNext Jump(tParser& p, const tTag& tag)
{
    const tNames& names = Names();
    const tZELString storage = p.GetTagAttribute(names.Storage);
    const tZELString target = p.GetTagAttribute(names.Target);
    if (!Allowed(p, names.OnJump)) return Advance(p, tag);
    // Going nowhere would read the same tag again for ever.
    if (storage.IsEmpty() && target.IsEmpty()) return Advance(p, tag);
    p.JumpTo(storage, target);
    return tMOXNOVNext::Restart;
}

// The frame returns to just after the call tag.
tMOXNOVNext Call(tParser& p, const tTag& tag)
{
    const tNames& names = Names();
    const tZELString storage = p.GetTagAttribute(names.Storage);
    const tZELString target = p.GetTagAttribute(names.Target);
    if (!Allowed(p, names.OnCall)) return Advance(p, tag);
    p.AdvancePastTag(tag);
    p.PushCallStack();
    p.JumpTo(storage, target);
    return tMOXNOVNext::Restart;
}

tMOXNOVNext Return(tParser& p, const tTag& tag)
{
    const tNames& names = Names();
    const tZELString storage = p.GetTagAttribute(names.Storage);
    const tZELString target = p.GetTagAttribute(names.Target);
    if (!Allowed(p, names.OnReturn)) return Advance(p, tag);
    try {
        p.PopCallStack(storage, target);
    } catch (...) {
        // The frame is still there: reading on tries the return again, once
        // its scenario is readable.
        p.CurPos = tag.Start;
        throw;
    }
    return tMOXNOVNext::Restart;
}

} // namespace

// In the order of tMOXNOVSpecial.
const tMOXNOVSpecialAction MOXNOVSpecialActions[kMOXNOVSpecialCount] = {
        If,    Else,     Elsif,    Ignore,     Endif, Endif, Emb,
        Macro, Endmacro, Macropop, Erasemacro, Jump,  Call,  Return};

} // namespace MOX
