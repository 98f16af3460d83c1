// The parser's state as save data (Store, Restore) and copied between
// parsers (Assign).
//
// The save dictionary's keys keep their mixed case ("ExcludeLevel" beside
// "curLine"); integer stacks are written as 8 lower-case hexadecimal digits
// per element, bool stacks as "1" and "0". A restored parser resumes at the
// start of its saved label, so "curLine", "curPos" and the line buffer are
// written but not read. Save data comes from files that may be edited or
// damaged: whatever no parser could have stored is refused with
// MOXNOVMalformedSaveData before it reaches the parser's state.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"

#include <limits>
#include <optional>
#include <string>

namespace MOX {

using namespace ZEL;

namespace {

[[noreturn]] void Malformed()
{
    MOXThrowExceptionMessage(MOXNOVMalformedSaveData);
}

void Set(iZELDispatch2* dict, const zel_char* key, const tZELVariant& value)
{
    const zel_int hr = dict->SetMember(ZEL_F_CREATE, key, nullptr, &value, dict);
    if (hr < 0) ZELThrowFromResultCode(hr, key);
}

void SetIndex(iZELDispatch2* array, zel_int index, const tZELVariant& value)
{
    const zel_int hr = array->SetMemberByIndex(ZEL_F_CREATE, index, &value, array);
    if (hr < 0) ZELThrowFromResultCode(hr);
}

tZELVariant Object(const tZELRef<iZELDispatch2>& object)
{
    return tZELVariant(object.Get(), object.Get());
}

// A member, void when absent.
tZELVariant Get(iZELDispatch2* dict, const zel_char* key)
{
    tZELVariant value;
    const zel_int hr = dict->GetMember(0, key, nullptr, &value, dict);
    // Not-found is the one failure let through, and it leaves the value void; other failures throw
    // with the key. A member that exists but holds void therefore reads the same as an absent one.
    if (hr < 0 && hr != ZEL_R_MEMBER_NOT_FOUND) ZELThrowFromResultCode(hr, key);
    return value;
}

tZELVariant GetIndex(iZELDispatch2* array, zel_int index)
{
    tZELVariant value;
    if (array->GetMemberByIndex(0, index, &value, array) < 0) value.Clear();
    return value;
}

// The object a member must hold: the conversion error for anything else, the
// null-access error for a null object.
iZELDispatch2* RequireObject(const tZELVariant& value)
{
    iZELDispatch2* object = value.AsObjectNoAddRef();
    if (!object) ZELThrowNullAccess();
    return object;
}

// An integer member that must lie in the range.
std::optional<zel_int64> GetInteger(iZELDispatch2* dict, const zel_char* key, zel_int64 lowest,
                                    zel_int64 highest)
{
    const tZELVariant value = Get(dict, key);
    if (value.Type() == vtVoid) return std::nullopt;
    const zel_int64 n = value.AsInteger();
    // The comparison runs in 64 bits, before callers narrow the number to zel_int: with a ceiling
    // of kIntMax, a value one above it is refused instead of wrapping to a negative one. An absent
    // member skips the check, and each caller picks its own default with value_or.
    if (n < lowest || n > highest) Malformed();
    return n;
}

constexpr zel_int64 kIntMax = std::numeric_limits<zel_int>::max();

tZELString StoreIntStack(const std::vector<zel_int>& stack)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    for (const zel_int value : stack) {
        // Going through unsigned makes the shifts well defined for negative levels. The highest
        // four bits come first, so the stack {-1, 2} becomes "ffffffff00000002", bottom element
        // first.
        const zel_uint32 v = static_cast<zel_uint32>(value);
        for (int shift = 28; shift >= 0; shift -= 4)
            text += kDigits[(v >> shift) & 0xF];
    }
    return tZELString(text.c_str(), static_cast<int>(text.size()));
}

tZELString StoreBoolStack(const std::vector<bool>& stack)
{
    std::u16string text;
    for (const bool value : stack)
        text += value ? u'1' : u'0';
    return tZELString(text.c_str(), static_cast<int>(text.size()));
}

// Groups of 8 digits; trailing characters are ignored, and a character that
// is no lower-case digit gives a wrong value rather than an error.
void RestoreIntStack(const tZELString& text, std::vector<zel_int>& stack)
{
    stack.clear();
    const zel_int groups = text.GetLen() / 8;
    const zel_char* s = text.c_str();
    for (zel_int g = 0; g < groups; ++g) {
        zel_uint32 v = 0;
        for (int i = 0; i < 8; ++i) {
            const zel_char c = s[g * 8 + i];
            // Codes below 58 count from '0' (48), the rest from ten below 'a' (97 - 10 = 87), so
            // 'f' (102) gives 15. The sum is unsigned, so "ffffffff" reaches 4294967295 and the
            // cast below turns it back into -1.
            v = v * 16 + static_cast<zel_uint32>(c < 58 ? c - 48 : c - 87);
        }
        stack.push_back(static_cast<zel_int>(v));
    }
}

void RestoreBoolStack(const tZELString& text, std::vector<bool>& stack)
{
    stack.clear();
    for (zel_int i = 0; i < text.GetLen(); ++i)
        stack.push_back(text.c_str()[i] == u'1');
}

// The conditional state any sequence of blocks can leave: as many saved
// levels as open blocks, and skipping (if at all) from an open level, so
// never from level 0, which no endif could end.
bool ConditionsHold(zel_int ifLevel, zel_int excludeLevel, size_t excludeStack, size_t ifStack)
{
    // With ifLevel 2, both stacks need two elements and excludeLevel may be -1, 1 or 2; 0 and 3
    // are refused. Endif pops both stacks and lowers the level together, and this agreement is
    // what lets it unwind the blocks one by one.
    return ifLevel >= 0 && (excludeLevel == -1 || (excludeLevel >= 1 && excludeLevel <= ifLevel)) &&
           excludeStack == static_cast<size_t>(ifLevel) && ifStack == static_cast<size_t>(ifLevel);
}

tZELRef<iZELDispatch2> StoreFrame(const tZELNI_NOVParser::tCallStackData& f)
{
    auto dict = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
    iZELDispatch2* d = dict.Get();
    Set(d, u"storage", f.Storage);
    Set(d, u"label", f.Label);
    Set(d, u"offset", zel_int64(f.Offset));
    Set(d, u"orgLineStr", f.OrgLineStr);
    Set(d, u"lineBuffer", f.LineBuffer);
    Set(d, u"pos", zel_int64(f.Pos));
    Set(d, u"lineBufferUsing", zel_int64(f.LineBufferUsing ? 1 : 0));
    Set(d, u"macroArgStackBase", zel_int64(f.MacroArgStackBase));
    Set(d, u"macroArgStackDepth", zel_int64(f.MacroArgStackDepth));
    Set(d, u"ExcludeLevelStack", StoreIntStack(f.ExcludeLevelStack));
    Set(d, u"ExcludeLevel", zel_int64(f.ExcludeLevel));
    Set(d, u"IfLevelExecutedStack", StoreBoolStack(f.IfLevelExecutedStack));
    Set(d, u"IfLevel", zel_int64(f.IfLevel));
    return dict;
}

// Builds the frame in a local value and returns it after its checks pass. The second argument is
// the number of macro argument dictionaries already restored, which bounds the frame's stack base
// and depth; that is why Restore reads the dictionaries before the call stack.
tZELNI_NOVParser::tCallStackData RestoreFrame(iZELDispatch2* d, size_t dictionaries)
{
    tZELNI_NOVParser::tCallStackData f;
    auto text = [d](const zel_char* key) {
        const tZELVariant v = Get(d, key);
        return v.Type() == vtVoid ? tZELString() : tZELString(v);
    };
    f.Storage = text(u"storage");
    f.Label = text(u"label");
    f.Offset = static_cast<zel_int>(GetInteger(d, u"offset", 0, kIntMax).value_or(0));
    f.OrgLineStr = text(u"orgLineStr");
    f.LineBuffer = text(u"lineBuffer");
    // Put back on its line at the return.
    f.Pos = static_cast<zel_int>(
            GetInteger(d, u"pos", std::numeric_limits<zel_int>::min(), kIntMax).value_or(0));
    f.LineBufferUsing = static_cast<bool>(Get(d, u"lineBufferUsing"));
    const zel_int64 count = static_cast<zel_int64>(dictionaries);
    const zel_int64 base = GetInteger(d, u"macroArgStackBase", 0, count).value_or(0);
    const zel_int64 depth = GetInteger(d, u"macroArgStackDepth", 0, count).value_or(0);
    // Both numbers can lie in range and still disagree: with 3 dictionaries, base 2 and depth 3
    // pass, while base 3 and depth 2 are refused.
    if (base > depth) Malformed();
    f.MacroArgStackBase = static_cast<zel_uint>(base);
    f.MacroArgStackDepth = static_cast<zel_uint>(depth);
    RestoreIntStack(text(u"ExcludeLevelStack"), f.ExcludeLevelStack);
    // An absent level becomes 0, which ConditionsHold refuses, since it accepts -1 or a level from
    // 1 up. A frame without this key is thus rejected, whereas one without "IfLevel" counts as
    // having no open block.
    f.ExcludeLevel = static_cast<zel_int>(GetInteger(d, u"ExcludeLevel", -1, kIntMax).value_or(0));
    RestoreBoolStack(text(u"IfLevelExecutedStack"), f.IfLevelExecutedStack);
    f.IfLevel = static_cast<zel_int>(GetInteger(d, u"IfLevel", 0, kIntMax).value_or(0));
    if (!ConditionsHold(f.IfLevel, f.ExcludeLevel, f.ExcludeLevelStack.size(),
                        f.IfLevelExecutedStack.size()))
        Malformed();
    return f;
}

} // namespace

tZELRef<iZELDispatch2> tZELNI_NOVParser::Store()
{
    auto result = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
    iZELDispatch2* d = result.Get();
    // Each dictionary is copied into a new one through the assign method, so a macro the parser
    // defines or erases afterwards does not show up in save data already taken.
    auto copy = [this](iZELDispatch2* source) {
        auto dict = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
        CallDictionaryMethod(DictionaryAssignMethod.Get(), dict.Get(), source);
        return dict;
    };

    Set(d, u"macros", Object(copy(Macros.Get())));
    const auto args = tZELRef<iZELDispatch2>::Adopt(ZELCreateArrayObject());
    // Entries at or above MacroArgStackDepth are left out. When the list is at least that long,
    // the saved array has as many elements as the saved depth, and Restore demands that equality.
    for (zel_uint i = 0; i < MacroArgStackDepth && i < MacroArgs.size(); ++i)
        SetIndex(args.Get(), static_cast<zel_int>(i), Object(copy(MacroArgs[i].Get())));
    Set(d, u"macroArgs", Object(args));
    const auto frames = tZELRef<iZELDispatch2>::Adopt(ZELCreateArrayObject());
    for (size_t i = 0; i < CallStack.size(); ++i)
        SetIndex(frames.Get(), static_cast<zel_int>(i), Object(StoreFrame(CallStack[i])));
    Set(d, u"callStack", Object(frames));
    Set(d, u"storageName", StorageName);
    Set(d, u"storageShortName", StorageShortName);
    Set(d, u"curLine", zel_int64(CurLine));
    Set(d, u"curPos", zel_int64(CurPos));
    Set(d, u"lineBuffer", LineBuffer);
    Set(d, u"lineBufferUsing", zel_int64(LineBufferUsing ? 1 : 0));
    Set(d, u"curLabel", CurLabel);
    Set(d, u"ExcludeLevel", zel_int64(ExcludeLevel));
    Set(d, u"IfLevel", zel_int64(IfLevel));
    Set(d, u"ExcludeLevelStack", StoreIntStack(ExcludeLevelStack));
    Set(d, u"IfLevelExecutedStack", StoreBoolStack(IfLevelExecutedStack));
    Set(d, u"macroArgStackBase", zel_int64(MacroArgStackBase));
    Set(d, u"macroArgStackDepth", zel_int64(MacroArgStackDepth));
    return result;
}

// The order of the steps matters: dictionaries come before the call stack, whose frames are
// checked against their number; the scenario is loaded before the jump to one of its labels; and
// the conditional state comes last, over what the jump reset. A null dictionary raises the
// null-access error.
void tZELNI_NOVParser::Restore(iZELDispatch2* d)
{
    if (!d) ZELThrowNullAccess();
    auto present = [](const tZELVariant& v) { return v.Type() != vtVoid; };

    if (const tZELVariant macros = Get(d, u"macros"); present(macros)) {
        tZELVariant arg(macros);
        tZELVariant* args[] = {&arg};
        const zel_int hr = DictionaryAssignMethod->CallMember(0, nullptr, nullptr, nullptr, 1, args,
                                                              Macros.Get());
        if (hr < 0) ZELThrowFromResultCode(hr);
    }

    MacroArgStackDepth = 0;
    if (const tZELVariant value = Get(d, u"macroArgs"); present(value)) {
        iZELDispatch2* array = RequireObject(value);
        const zel_int64 count = Get(array, u"count").AsInteger();
        ClearMacroArgs();
        // Checked against the dictionaries read below.
        const tZELVariant depth = Get(d, u"macroArgStackDepth");
        const zel_int64 wanted = present(depth) ? depth.AsInteger() : 0;
        // An absent depth counts as 0. This test lets a depth below the count through, and the
        // comparison after the loop catches it: 2 dictionaries with depth 1 pass here and are
        // refused there.
        if (wanted < 0 || wanted > count || wanted > kMOXNOVMaxMacroArgDepth) Malformed();
        MacroArgStackDepth = static_cast<zel_uint>(wanted);
        for (zel_int64 i = 0; i < count; ++i) {
            iZELDispatch2* source = RequireObject(GetIndex(array, static_cast<zel_int>(i)));
            auto dict = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
            CallDictionaryMethod(DictionaryAssignMethod.Get(), dict.Get(), source);
            MacroArgs.push_back(std::move(dict));
        }
    }
    if (MacroArgs.size() != MacroArgStackDepth) Malformed();
    // The base starts at the top of the stack, the default for save data without
    // "macroArgStackBase"; a saved base replaces it in the last step.
    MacroArgStackBase = static_cast<zel_uint>(MacroArgs.size());

    if (const tZELVariant value = Get(d, u"callStack"); present(value)) {
        iZELDispatch2* array = RequireObject(value);
        const zel_int64 count = Get(array, u"count").AsInteger();
        // Frames gather in a local vector and replace CallStack once the last one has been
        // accepted, so a malformed frame leaves the old call stack in place. Without the key the
        // stack is not touched.
        std::vector<tCallStackData> frames;
        for (zel_int64 i = 0; i < count; ++i)
            frames.push_back(RestoreFrame(RequireObject(GetIndex(array, static_cast<zel_int>(i))),
                                          MacroArgs.size()));
        CallStack = std::move(frames);
    }

    auto text = [&](const zel_char* key, tZELString& field) {
        if (const tZELVariant v = Get(d, key); present(v)) field = tZELString(v);
    };
    text(u"storageName", StorageName);
    text(u"storageShortName", StorageShortName);
    text(u"curLabel", CurLabel);

    // Local copies hold the name and the label steady, whatever the unload and the load do to the
    // fields they came from.
    const tZELString name = StorageName;
    const tZELString label = CurLabel;
    UnloadScenario();
    LoadScenario(name);
    GoToLabel(label);

    // After the jump, which resets them; taken only when they hold together.
    const tZELVariant excludeText = Get(d, u"ExcludeLevelStack");
    const tZELVariant executedText = Get(d, u"IfLevelExecutedStack");
    // The work is done on copies that start from the parser's values after the jump, so a missing
    // key keeps its value. The four conditional values are then judged as a set: an "IfLevel" of 1
    // beside two empty stacks is refused before a field is assigned.
    std::vector<zel_int> excludeStack = ExcludeLevelStack;
    std::vector<bool> executedStack = IfLevelExecutedStack;
    if (present(excludeText)) RestoreIntStack(tZELString(excludeText), excludeStack);
    if (present(executedText)) RestoreBoolStack(tZELString(executedText), executedStack);
    const zel_int64 excludeLevel =
            GetInteger(d, u"ExcludeLevel", -1, kIntMax).value_or(ExcludeLevel);
    const zel_int64 ifLevel = GetInteger(d, u"IfLevel", 0, kIntMax).value_or(IfLevel);
    const zel_int64 base =
            GetInteger(d, u"macroArgStackBase", 0, MacroArgStackDepth).value_or(MacroArgStackBase);
    if (!ConditionsHold(static_cast<zel_int>(ifLevel), static_cast<zel_int>(excludeLevel),
                        excludeStack.size(), executedStack.size()))
        Malformed();
    ExcludeLevel = static_cast<zel_int>(excludeLevel);
    IfLevel = static_cast<zel_int>(ifLevel);
    ExcludeLevelStack = std::move(excludeStack);
    IfLevelExecutedStack = std::move(executedStack);
    MacroArgStackBase = static_cast<zel_uint>(base);
}

void tZELNI_NOVParser::Assign(const tZELNI_NOVParser& s)
{
    // Assigning a parser to itself has to stop here, since ClearMacroArgs below would empty the
    // very list that the loop copies from.
    if (&s == this) return;
    CallDictionaryMethod(DictionaryAssignMethod.Get(), Macros.Get(), s.Macros.Get());
    ClearMacroArgs();
    for (zel_uint i = 0; i < s.MacroArgStackDepth && i < s.MacroArgs.size(); ++i) {
        auto dict = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
        CallDictionaryMethod(DictionaryAssignMethod.Get(), dict.Get(), s.MacroArgs[i].Get());
        MacroArgs.push_back(std::move(dict));
    }
    MacroArgStackDepth = s.MacroArgStackDepth;
    MacroArgStackBase = s.MacroArgStackBase;
    CallStack = s.CallStack;
    StorageName = s.StorageName;
    StorageShortName = s.StorageShortName;
    // Scenario, Lines and LineCount belong together: the lines are part of the scenario item,
    // which the reference keeps alive. When both parsers already hold the same item, nothing needs
    // to change.
    if (Scenario.Get() != s.Scenario.Get()) {
        Scenario = tZELRef<tMOXScenarioCacheItem>::Retain(s.Scenario.Get());
        Lines = s.Lines;
        LineCount = s.LineCount;
    }
    CurLine = s.CurLine;
    CurPos = s.CurPos;
    // CurLineStr has to point into this parser's LineBuffer, so the buffer is copied first.
    // InsertText compares the two pointers to decide whether it may grow the buffer in place.
    LineBuffer = s.LineBuffer;
    LineBufferUsing = s.LineBufferUsing;
    // The line buffer's text is shared; the scenario's lines are held.
    CurLineStr = LineBufferUsing ? LineBuffer.c_str() : s.CurLineStr;
    CurLineLength = s.CurLineLength;
    CurLabel = s.CurLabel;
    CurLabelPage = s.CurLabelPage;
    DebugLevel = s.DebugLevel;
    IgnoreCR = s.IgnoreCR;
    // A parser copied in the middle of a macro definition goes on recording: flag, name and the
    // body collected so far come along.
    RecordingMacro = s.RecordingMacro;
    RecordingMacroBody = s.RecordingMacroBody;
    RecordingMacroName = s.RecordingMacroName;
    ExcludeLevel = s.ExcludeLevel;
    IfLevel = s.IfLevel;
    ExcludeLevelStack = s.ExcludeLevelStack;
    IfLevelExecutedStack = s.IfLevelExecutedStack;
}

} // namespace MOX
