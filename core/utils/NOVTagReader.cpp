// The tag reader of NOVParser: GetNextTag, the tags' syntax, the lines that
// are passed on the way, macro recording and the splicing of text into the
// current line.

#include "core/base/MOXLog.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELHashTable.h"

#include <algorithm>
#include <string_view>

namespace MOX {

using namespace ZEL;

namespace {

// The names the reader writes and calls, interned once for the process.
struct tTagNames
{
    tZELString TagName, Text, Eol, Ch, R, Interrupt, True, Cond, OnLabel, OnScript;
    // The one-character texts of the ASCII characters.
    tZELString Chars[128];
};

const tTagNames& TagNames()
{
    static const tTagNames* names = [] {
        auto intern = [](const zel_char* text) { return ZELMapGlobalStringMap(tZELString(text)); };
        auto* n = new tTagNames{intern(u"tagname"),
                                intern(u"text"),
                                intern(u"eol"),
                                intern(u"ch"),
                                intern(u"r"),
                                intern(u"interrupt"),
                                intern(u"true"),
                                intern(u"cond"),
                                intern(u"onLabel"),
                                intern(u"onScript"),
                                {}};
        for (zel_char c = 1; c < 128; ++c)
            n->Chars[c] = tZELString(c);
        return n;
    }();
    return *names;
}

// FindSpecial casts an index of this table to tMOXNOVSpecial, and Dispatch uses that value to pick
// from the action table. The three orders have to agree: index 2 must be "elsif" in this list, in
// the enumeration and among the actions.
const zel_char* const kSpecialNames[kMOXNOVSpecialCount] = {
        u"if",    u"else",     u"elsif",    u"ignore",     u"endif", u"endignore", u"emb",
        u"macro", u"endmacro", u"macropop", u"erasemacro", u"jump",  u"call",      u"return"};

tMOXNOVSpecial FindSpecial(const tZELString& name)
{
    using tTable = tZELHashTable<tZELString, tMOXNOVSpecial>;
    static const tTable* table = [] {
        auto* t = new tTable;
        for (size_t i = 0; i < kMOXNOVSpecialCount; ++i)
            t->Insert(tZELString(kSpecialNames[i]), static_cast<tMOXNOVSpecial>(i));
        return t;
    }();
    const tTable::tEntry* e = table->Lookup(name);
    return e ? e->GetValue() : tMOXNOVSpecial::None;
}

// These tags act even inside a skipped branch, because nesting has to be counted there. In "[if
// exp=0][if exp=1][endif]x[endif]" the inner pair raises IfLevel to 2 and lowers it to 1 again;
// without that, the inner endif would end the outer block and "x" would be returned.
bool IsConditional(tMOXNOVSpecial kind)
{
    switch (kind) {
    case tMOXNOVSpecial::If:
    case tMOXNOVSpecial::Else:
    case tMOXNOVSpecial::Elsif:
    case tMOXNOVSpecial::Ignore:
    case tMOXNOVSpecial::Endif:
    case tMOXNOVSpecial::Endignore: return true;
    default: return false;
    }
}

bool IsBlank(zel_char c)
{
    return c == u' ' || c == u'\t';
}

// A name of the scenario as the dictionaries keep it: ASCII letters lowered,
// interned. The same few names recur tag after tag (and macro bodies repeat
// theirs), so the last names met are kept by their text as written, which
// spares the interning's lock and hash for most tags.
tZELString LowerName(const zel_char* text, zel_int length)
{
    struct tEntry
    {
        std::u16string Written;
        tZELString Name;
    };
    static constexpr size_t kEntries = 64;
    static tEntry* const entries = new tEntry[kEntries];

    zel_uint32 hash = 2166136261u;
    for (zel_int i = 0; i < length; ++i)
        hash = (hash ^ text[i]) * 16777619u;
    // The hash picks one of 64 slots, and a new name simply takes over the slot. Since the full
    // written text is compared, two names that share a slot cost a repeated lookup but cannot be
    // mistaken for each other.
    tEntry& entry = entries[hash % kEntries];
    const std::u16string_view written(text, static_cast<size_t>(length));
    if (entry.Written == written && !entry.Name.IsEmpty()) return entry.Name;

    tZELString name(text, length);
    name.ToLowerCase();
    name = ZELMapGlobalStringMap(name);
    entry.Written.assign(written);
    entry.Name = name;
    return name;
}

bool IsScriptStart(std::u16string_view line)
{
    return line == u"[iscript]" || line == u"[iscript]\\" || line == u"@iscript";
}

bool IsScriptEnd(std::u16string_view line)
{
    return line == u"[endscript]" || line == u"[endscript]\\" || line == u"@endscript";
}

} // namespace

// ----- the dictionary

void tZELNI_NOVParser::ClearTag()
{
    // One dictionary object serves for tag after tag. A caller of GetNextTag that keeps the
    // returned pointer sees it cleared and filled again at the next call, so it has to copy what
    // it wants to keep.
    CallDictionaryMethod(DictionaryClearMethod.Get(), TagDictionary.Get(), nullptr);
}

void tZELNI_NOVParser::SetTagMember(const tZELString& name, const tZELVariant& value)
{
    iZELDispatch2* dict = TagDictionary.Get();
    const zel_int hr = dict->SetMember(ZEL_F_CREATE, name.c_str(), name.GetHint(), &value, dict);
    if (hr < 0) ZELThrowFromResultCode(hr, name.c_str());
}

tZELString tZELNI_NOVParser::GetTagAttribute(const tZELString& name)
{
    tZELVariant value;
    iZELDispatch2* dict = TagDictionary.Get();
    if (dict->GetMember(0, name.c_str(), name.GetHint(), &value, dict) < 0) return tZELString();
    return tZELString(value);
}

// ----- lines

void tZELNI_NOVParser::NextLine()
{
    // CurLineStr still points at the old line after this. Position 0 without a line buffer is the
    // state in which ReadNextItem calls SkipToTextLine, which loads the new line. The macro call
    // counter starts again here, so its limit holds for one scenario line with everything spliced
    // into it.
    ++CurLine;
    CurPos = 0;
    LineBufferUsing = false;
    MacroCallsInLine = 0;
}

// Passes comment, label and script lines from CurLine on, loads the first other line and answers
// false at the scenario's end. An empty line stops the loop too, so that it can yield its line-end
// tag. Labels are recorded and reported in a skipped branch as well, since ExcludeLevel is not
// consulted for them.
bool tZELNI_NOVParser::SkipToTextLine()
{
    const tTagNames& names = TagNames();
    if (!Scenario) return false;
    Scenario->BuildLabelTable();
    CurPos = 0;
    if (CurLine >= LineCount) return false;

    for (; CurLine < LineCount; ++CurLine) {
        const std::u16string_view line(Lines[CurLine].Start, Lines[CurLine].Length);
        if (!line.empty() && line[0] == u';') continue;
        if (!line.empty() && line[0] == u'*') {
            if (RecordingMacro) MOXThrowExceptionMessage(MOXLabelOrScriptInMacro);
            CurLabel = Scenario->GetLineLabel(CurLine);
            const size_t bar = line.find(u'|');
            tZELVariant page;
            if (bar != std::u16string_view::npos) {
                CurLabelPage = MOXString(line.substr(bar + 1));
                page = CurLabelPage;
            } else {
                CurLabelPage.Clear();
            }
            tZELVariant label(CurLabel);
            tZELVariant* args[] = {&label, &page};
            (void)CallOwner(names.OnLabel, nullptr, 2, args);
            continue;
        }
        if (IsScriptStart(line)) {
            if (RecordingMacro) MOXThrowExceptionMessage(MOXLabelOrScriptInMacro);
            PassScriptBlock();
            continue;
        }
        break;
    }
    if (CurLine >= LineCount) return false;
    SetCurrentLine(CurLine);
    LineBufferUsing = false;
    if (DebugLevel >= 2) MOXAddLog(StorageShortName + u" : " + tZELString(CurLineStr));
    return true;
}

void tZELNI_NOVParser::PassScriptBlock()
{
    const zel_int first = CurLine + 1;
    // In a skipped branch the block is still walked, as its end has to be found, but its text is
    // neither gathered nor passed to the owner.
    const bool collect = ExcludeLevel == -1;
    std::u16string script;
    for (zel_int i = first;; ++i) {
        if (i >= LineCount) MOXThrowExceptionMessage(MOXNOVInlineScriptNotEnd);
        const std::u16string_view line(Lines[i].Start, Lines[i].Length);
        if (IsScriptEnd(line)) {
            CurLine = i;
            break;
        }
        if (collect) {
            script += line;
            script += u"\r\n";
        }
    }
    if (!collect || !Owner) return;
    static const tZELString& onScript = TagNames().OnScript;
    tZELVariant text(MOXString(script));
    tZELVariant name(StorageShortName);
    tZELVariant line(static_cast<zel_int64>(first));
    tZELVariant* args[] = {&text, &name, &line};
    (void)CallOwner(onScript, nullptr, 3, args);
}

// ----- reading

iZELDispatch2* tZELNI_NOVParser::GetNextTag()
{
    // -1 means that no tag is being handled. ReadNextItem sets the place before it reads a tag and
    // resets it after Dispatch, so a value of 0 or more in the handler below means the error came
    // out of that tag.
    TagPlaceLine = -1;
    try {
        return ReadNextItem();
    } catch (const eZEL&) {
        // The messages of the scenario's errors name no line (and most no
        // file): the log says where the reader was, at the tag it handled
        // when there was one (a jump's own place, not its target's).
        if (DebugLevel > 0) {
            const bool inTag = TagPlaceLine >= 0;
            MOXAddLog(MOXFormatMessage(kMOXNOVErrorPlace,
                                       inTag ? TagPlaceStorage : StorageShortName,
                                       tZELString((inTag ? TagPlaceLine : CurLine) + 1)));
        }
        throw;
    }
}

iZELDispatch2* tZELNI_NOVParser::ReadNextItem()
{
    const tTagNames& names = TagNames();
    // Each restart adds one move, and exceeding the limit raises the syntax error, so labels that
    // jump to each other cannot hold the reader for ever. With a limit of 2, the third restart
    // within one call throws.
    zel_int moves = 0;
    for (;; ++moves) { // step 1, entered again after a jump, call or return
        if (moves > Limits.MovesPerTag) MOXThrowExceptionMessage(MOXNOVSyntaxError);
        if (!Scenario || CurLine >= LineCount) return nullptr;
        for (;;) {
            ClearTag();
            if (Interrupted) {
                SetTagMember(names.TagName, names.Interrupt);
                Interrupted = false;
                return TagDictionary.Get();
            }
            if (CurLine >= LineCount) return nullptr;
            // Position 0 of a scenario line means that the line may not be loaded yet. A line
            // buffer at position 0 holds spliced text still to be read, and loading the scenario
            // line would throw it away.
            if (!LineBufferUsing && CurPos == 0 && !SkipToTextLine()) return nullptr;

            const zel_char* line = CurLineStr;
            const zel_int length = CurLineLength;
            if (!IgnoreCR) {
                // Two line ends produce no tag. A final backslash joins the next line: in "abc\"
                // it is met at position 3 of 4. A final "[p]" has just been read when the position
                // equals the length, as 5 in "Hi[p]", and the three characters before it are
                // compared.
                const bool escaped = CurPos == length - 1 && line[CurPos] == u'\\';
                const bool page = CurPos == length && CurPos >= 3 && line[CurPos - 3] == u'[' &&
                                  line[CurPos - 2] == u'p' && line[CurPos - 1] == u']';
                if (escaped || page) {
                    NextLine();
                    continue;
                }
                if (CurPos >= length) {
                    SetTagMember(names.TagName, names.R);
                    SetTagMember(names.Eol, names.True);
                    if (RecordingMacro) RecordingMacroBody += u"[r eol=true]";
                    NextLine();
                    if (RecordingMacro || ExcludeLevel != -1) continue;
                    return TagDictionary.Get();
                }
            }

            // An "@" opens a command line at the very start of a scenario line and nowhere else;
            // in spliced text it is an ordinary character. A "[" followed by another is text, but
            // a lone one at the end of the line counts as a tag and fails in ReadTag.
            const bool commandLine =
                    !LineBufferUsing && CurPos == 0 && length > 0 && line[0] == u'@';
            const bool bracket = CurPos < length && line[CurPos] == u'[' &&
                                 !(CurPos + 1 < length && line[CurPos + 1] == u'[');
            if (commandLine || bracket) {
                tMOXNOVTag tag{CurPos, commandLine, tMOXNOVSpecial::None, true, {}};
                TagPlaceStorage = StorageShortName;
                TagPlaceLine = CurLine;
                ReadTag(tag);
                const tMOXNOVNext next = Dispatch(tag);
                TagPlaceLine = -1;
                if (next == tMOXNOVNext::Return) return TagDictionary.Get();
                if (next == tMOXNOVNext::Restart) break;
                continue;
            }

            if (CurPos >= length) { // only with IgnoreCR
                NextLine();
                continue;
            }
            const zel_char c = line[CurPos];
            if (c == u'\t') {
                ++CurPos;
                continue;
            }
            if (c == u'\n') {
                SetTagMember(names.TagName, names.R);
                if (RecordingMacro) RecordingMacroBody += u"[r]";
            } else {
                SetTagMember(names.TagName, names.Ch);
                SetTagMember(names.Text, c < 128 ? names.Chars[c] : tZELString(c));
                if (RecordingMacro) RecordingMacroBody += c == u'[' ? u"[[" : tZELString(c);
            }
            CurPos += c == u'[' ? 2 : 1;
            if (RecordingMacro || ExcludeLevel != -1) continue;
            return TagDictionary.Get();
        }
    }
}

// Expects CurPos on the "[" or "@". On return it rests on the closing "]" of a bracket tag or at
// the end of a command line, and RecordTag and AdvancePastTag count on that position.
void tZELNI_NOVParser::ReadTag(tMOXNOVTag& tag)
{
    const tTagNames& names = TagNames();
    const zel_char* const line = CurLineStr;
    const zel_int length = CurLineLength;
    const bool bracket = !tag.CommandLine;
    // The terminator: "]" of a bracket tag, the end of a command line.
    auto atTerminator = [&](zel_int pos) {
        return pos >= length || (bracket && line[pos] == u']');
    };
    auto skipBlanks = [&] {
        while (CurPos < length && IsBlank(line[CurPos]))
            ++CurPos;
    };

    ++CurPos;
    if (CurPos >= length) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    skipBlanks();
    if (CurPos >= length) MOXThrowExceptionMessage(MOXNOVSyntaxError);

    zel_int start = CurPos;
    while (!atTerminator(CurPos) && !IsBlank(line[CurPos]))
        ++CurPos;
    if (CurPos == start) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    tag.Name = LowerName(line + start, CurPos - start);
    const tZELString& tagName = tag.Name;
    SetTagMember(names.TagName, tagName);
    tag.Kind = FindSpecial(tagName);
    if (tag.Kind == tMOXNOVSpecial::Macro) RecordingMacroName.Clear();
    // While a macro is recorded, the values stay unevaluated because RecordTag keeps the tag's
    // source text for the later call. In a skipped branch elsif is the exception: its "exp"
    // decides whether the branch is taken, so Branch needs it in the dictionary.
    const bool evaluate =
            (!RecordingMacro && ExcludeLevel == -1) || tag.Kind == tMOXNOVSpecial::Elsif;

    std::u16string raw;
    for (;;) {
        skipBlanks();
        if (CurPos >= length) {
            if (bracket) MOXThrowExceptionMessage(MOXNOVSyntaxError);
            break;
        }
        if (bracket && line[CurPos] == u']') break;

        if (line[CurPos] == u'*') {
            if (!RecordingMacro) {
                if (iZELDispatch2* args = CurrentMacroArgs()) {
                    // A "*" copies the running macro's arguments into the tag. They include the
                    // "tagname" of the macro call itself, so this tag's name is written again
                    // afterwards. An attribute to the right of the star replaces a copied one of
                    // the same name.
                    CallDictionaryMethod(DictionaryAssignMethod.Get(), TagDictionary.Get(), args);
                    SetTagMember(names.TagName, tagName);
                }
            }
            ++CurPos;
            skipBlanks();
            continue;
        }

        start = CurPos;
        while (!atTerminator(CurPos) && !IsBlank(line[CurPos]) && line[CurPos] != u'=')
            ++CurPos;
        const tZELString attrName = LowerName(line + start, CurPos - start);
        skipBlanks();

        bool expression = false, macroArg = false;
        tZELString value;
        if (CurPos < length && line[CurPos] == u'=') {
            ++CurPos;
            if (CurPos >= length) MOXThrowExceptionMessage(MOXNOVSyntaxError);
            skipBlanks();
            if (CurPos >= length) MOXThrowExceptionMessage(MOXNOVSyntaxError);
            // The markers work before the quote or as the first character of the value: both
            // x=&f.n and x="&f.n" evaluate f.n.
            if (line[CurPos] == u'&') {
                expression = true;
                ++CurPos;
            } else if (line[CurPos] == u'%') {
                macroArg = true;
                ++CurPos;
            }
            zel_char quote = 0;
            if (CurPos < length && (line[CurPos] == u'"' || line[CurPos] == u'\'')) {
                quote = line[CurPos];
                ++CurPos;
            }
            raw.clear();
            bool graves = false;
            while (CurPos < length) {
                const zel_char c = line[CurPos];
                if (quote ? c == quote : atTerminator(CurPos) || IsBlank(c)) break;
                // The grave accent stays in raw beside the character it escapes, so that an
                // escaped "&" or "%" at the front is not taken for a marker. The accents come out
                // afterwards: "`&x" ends as the plain text "&x".
                if (c == u'`') {
                    graves = true;
                    if (CurPos + 1 >= length) MOXThrowExceptionMessage(MOXNOVSyntaxError);
                    raw += c;
                    ++CurPos;
                }
                raw += line[CurPos];
                ++CurPos;
            }
            // An unclosed quote of a command line ends with the line; the
            // position stays on its end.
            if (CurPos >= length && bracket) MOXThrowExceptionMessage(MOXNOVSyntaxError);
            if (quote && CurPos < length) ++CurPos;

            std::u16string_view text(raw);
            if (!text.empty() && !expression && text[0] == u'&') {
                expression = true;
                text.remove_prefix(1);
            }
            if (!text.empty() && !macroArg && text[0] == u'%') {
                macroArg = true;
                text.remove_prefix(1);
            }
            if (graves) {
                std::u16string plain;
                for (size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == u'`' && i + 1 < text.size()) ++i;
                    plain += text[i];
                }
                value = MOXString(plain);
            } else {
                value = MOXString(text);
            }
        } else {
            value = names.True;
        }

        if (!evaluate) continue;
        if (expression) {
            AttributeValue.Clear();
            Evaluate(value, &AttributeValue);
            if (AttributeValue.Type() != vtVoid) AttributeValue.ToString();
        } else if (macroArg) {
            iZELDispatch2* args = CurrentMacroArgs();
            // Without macro arguments the text after "%" is taken literally. With them,
            // "%face|normal" reads the argument "face" and falls back to "normal" when that
            // argument is missing or void; without a bar the value stays void.
            if (!args) {
                AttributeValue = value;
            } else {
                const std::u16string_view v = MOXView(value);
                const size_t bar = v.find(u'|');
                const tZELString member = MOXString(v.substr(0, bar));
                AttributeValue.Clear();
                const zel_int hr =
                        args->GetMember(0, member.c_str(), member.GetHint(), &AttributeValue, args);
                if (hr < 0 && hr != ZEL_R_MEMBER_NOT_FOUND) ZELThrowFromResultCode(hr);
                if (bar != std::u16string_view::npos && AttributeValue.Type() == vtVoid)
                    AttributeValue = MOXString(v.substr(bar + 1));
            }
        } else {
            AttributeValue = value;
        }
        // The "cond" attribute sets tag.Enabled and is not stored in the dictionary. Attributes
        // after it are still read, and a repeated attribute name keeps the last value.
        if (attrName == names.Cond) {
            tZELVariant truth;
            Evaluate(tZELString(AttributeValue), &truth);
            tag.Enabled = static_cast<bool>(truth);
        } else {
            SetTagMember(attrName, AttributeValue);
        }
    }
}

tMOXNOVNext tZELNI_NOVParser::Dispatch(const tMOXNOVTag& tag)
{
    const tMOXNOVHooks& hooks = MOXGetNOVHooks();
    tMOXNOVSpecial kind = ProcessSpecialTags ? tag.Kind : tMOXNOVSpecial::None;
    tMOXNOVSpecialAction action = nullptr;
    if (kind != tMOXNOVSpecial::None) {
        action = hooks.Actions[static_cast<size_t>(kind)];
        if (!action) kind = tMOXNOVSpecial::None;
    }
    const bool live = tag.Enabled && ExcludeLevel == -1;

    if (live) {
        // This comes before the recording test; otherwise endmacro would be recorded like any
        // other tag and the recording would not end.
        if (kind == tMOXNOVSpecial::Endmacro) return action(*this, tag);
        if (RecordingMacro) {
            RecordTag(tag);
            AdvancePastTag(tag);
            return tMOXNOVNext::Continue;
        }
        if (kind == tMOXNOVSpecial::None) {
            const tZELString& name = tag.Name;
            tZELVariant body;
            iZELDispatch2* macros = Macros.Get();
            const zel_int hr = macros->GetMember(0, name.c_str(), name.GetHint(), &body, macros);
            if (hr >= 0 && body.Type() != vtVoid) {
                CallMacro(tag, tZELString(body));
                return tMOXNOVNext::Continue;
            }
        }
    }
    if (kind == tMOXNOVSpecial::None) {
        AdvancePastTag(tag);
        return live ? tMOXNOVNext::Return : tMOXNOVNext::Continue;
    }
    // A conditional tag acts even when its own "cond" is false, which keeps the blocks balanced
    // with their endif.
    if (live || IsConditional(kind)) return action(*this, tag);
    AdvancePastTag(tag);
    return tMOXNOVNext::Continue;
}

void tZELNI_NOVParser::RecordTag(const tMOXNOVTag& tag)
{
    // "@foo a=1" is recorded as "[foo a=1]", since spliced text recognises bracket tags but no
    // command lines. For a bracket tag CurPos is still on the "]": with "x[r]" the start is 1, the
    // position 3, and 3 - 1 + 1 characters are copied.
    if (tag.CommandLine) {
        RecordingMacroBody += u"[";
        RecordingMacroBody += tZELString(CurLineStr + 1, CurLineLength - 1);
        RecordingMacroBody += u"]";
    } else {
        RecordingMacroBody += tZELString(CurLineStr + tag.Start, CurPos - tag.Start + 1);
    }
}

void tZELNI_NOVParser::AdvancePastTag(const tMOXNOVTag& tag)
{
    if (tag.CommandLine)
        NextLine();
    else
        ++CurPos;
}

// Replaces the tag with the text and sets CurPos back to its start, so the text is read as if it
// stood in the scenario. For a bracket tag the caller must already have stepped past the "]". With
// "ab[m]cd", start 2 and position 5, inserting "XYZ" gives 2 + 3 + 2 = 7 characters, "abXYZcd".
void tZELNI_NOVParser::InsertText(const tMOXNOVTag& tag, const tZELString& text)
{
    const zel_int head = tag.Start;
    const zel_int tailStart = tag.CommandLine ? CurLineLength : std::min(CurPos, CurLineLength);
    const zel_int tail = CurLineLength - tailStart;
    // The added backslash stops the end of a replaced command line from yielding a line-end tag.
    // With IgnoreCR no such tag arises, and the backslash would be read as text.
    const bool escape = tag.CommandLine && !IgnoreCR;
    const zel_int inserted = text.GetLen();
    const size_t length = static_cast<size_t>(head) + static_cast<size_t>(inserted) +
                          static_cast<size_t>(tail) + (escape ? 1 : 0);
    if (length > static_cast<size_t>(Limits.LineBuffer))
        MOXThrowExceptionMessage(MOXNOVSyntaxError);

    // A macro calling itself inserts at each level: the line buffer grows in
    // place, so that a level costs what it adds and what follows the tag,
    // never a copy of the whole line.
    const bool inPlace = LineBufferUsing && CurLineStr == LineBuffer.c_str() &&
                         length >= static_cast<size_t>(CurLineLength) && length > 0;
    zel_char* out;
    if (inPlace) {
        out = LineBuffer.AppendBuffer(static_cast<zel_uint>(length) -
                                      static_cast<zel_uint>(CurLineLength));
        // The tail moves right within one buffer, so it is copied from its end backwards in case
        // the ranges overlap. It has to move before the text goes in, which would otherwise
        // overwrite it.
        std::copy_backward(out + tailStart, out + tailStart + tail, out + head + inserted + tail);
        // The text changes under the object: a hash it kept would be stale.
        *LineBuffer.GetHint() = 0;
    } else {
        tZELString joined;
        out = length ? joined.AllocBuffer(static_cast<zel_uint>(length)) : nullptr;
        if (out) {
            std::copy(CurLineStr, CurLineStr + head, out);
            std::copy(CurLineStr + tailStart, CurLineStr + tailStart + tail, out + head + inserted);
        }
        LineBuffer = std::move(joined);
    }
    if (out) {
        std::copy(text.c_str(), text.c_str() + inserted, out + head);
        if (escape) out[length - 1] = u'\\';
    }
    CurLineStr = LineBuffer.c_str();
    CurLineLength = LineBuffer.GetLen();
    CurPos = tag.Start;
    LineBufferUsing = true;
}

void tZELNI_NOVParser::CallMacro(const tMOXNOVTag& tag, const tZELString& body)
{
    // The depth limit stops macros nested too deeply; the count per line stops those that pop
    // their arguments and call again without end.
    if (MacroArgStackDepth >= Limits.MacroArgDepth) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    if (++MacroCallsInLine > Limits.MacroCallsPerLine) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    if (!tag.CommandLine) ++CurPos;
    InsertText(tag, body);
    // The arguments are pushed after the insertion, so a line that grows too long throws without
    // leaving them on the stack. The "[macropop]" that Endmacro appended to the body removes them.
    PushMacroArgs(TagDictionary.Get());
}

} // namespace MOX
