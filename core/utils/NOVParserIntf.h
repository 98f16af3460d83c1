// The native side of the NOVParser class: the reader of scenario files in the
// tag language NOV.
//
// GetNextTag reads the current scenario (MOXScenarioCache.h) from the current
// position up to the next item the game script must handle and hands it out
// in one dictionary that is reused for every item: a tag written in the
// scenario ("tagname" and its attributes, names in lower case), one text
// character ("ch" with "text"), a line end ("r" with "eol") or an interrupt.
// On its way it skips comments, passes labels ("onLabel" on the owner),
// hands inline-script blocks to the owner ("onScript"), evaluates attribute
// expressions ("&") and macro arguments ("%"), records macro bodies and
// expands macro calls by splicing the body into the current line.
//
// Scenario syntax, by a line's first character when the reader arrives at
// its start: ";" comment, "*" label, "[iscript]" / "@iscript" up to
// "[endscript]" / "@endscript" a script block, "@" a command line that is one
// tag without brackets, anything else text. In text "[" opens a tag up to
// "]", "[[" is one "[", TABs are skipped, a "\" ending the line or a final
// "[p]" suppresses the line end.
//
// The fourteen special tags (if, else, elsif, ignore, endif, endignore, emb,
// macro, endmacro, macropop, erasemacro, jump, call, return) are carried out
// through the action table of the hooks below; a special tag without an
// action passes as an ordinary tag.
//
// Conditional blocks: IfLevel counts the open if / ignore blocks; while
// ExcludeLevel is not -1 (the IfLevel at which a false branch began)
// nothing is handed out and only the conditional tags are followed. Each
// open block keeps the ExcludeLevel it began under and whether one of its
// branches was taken.
//
// Calls: a frame remembers the caller's place as the nearest label above the
// calling line, the distance from it and the calling line's text, so that a
// return still finds its place after the scenario was read again and sees
// when the file has changed. A call also starts a new level of the
// macro-argument stack: MacroArgStackBase is the depth below which a jump
// does not drop arguments.
//
// The saved state (Store, Restore) is a dictionary a game keeps with its
// save data; restoring resumes at the start of the saved label.
//
// GUI thread only.

#pragma once

#include "core/utils/MOXScenarioCache.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELVariant.h"

#include <vector>

namespace MOX {

class tZELNI_NOVParser;

enum class tMOXNOVSpecial : zel_int8
{
    None = -1,
    If,
    Else,
    Elsif,
    Ignore,
    Endif,
    Endignore,
    Emb,
    Macro,
    Endmacro,
    Macropop,
    Erasemacro,
    Jump,
    Call,
    Return,
    Count
};
inline constexpr size_t kMOXNOVSpecialCount = static_cast<size_t>(tMOXNOVSpecial::Count);

// A tag just read: where it starts in the current line ("[" or "@"), its
// kind, and whether its "cond" lets it act. After reading, the position is on
// its "]" (a bracket tag) or at the end of the line (a command line).
struct tMOXNOVTag
{
    zel_int Start;
    bool CommandLine;
    tMOXNOVSpecial Kind;
    bool Enabled;
    ZEL::tZELString Name; // lower case, interned
};

// Where the reader goes on after an action.
enum class tMOXNOVNext
{
    Return,   // hand out the tag dictionary
    Continue, // read on from the position
    Restart   // read on from the start (after a jump, call or return)
};

using tMOXNOVSpecialAction = tMOXNOVNext (*)(tZELNI_NOVParser& parser, const tMOXNOVTag& tag);
using tMOXNOVEvaluator = void (*)(const ZEL::tZELString& expression, ZEL::tZELVariant* result);

// Everything the reader reaches outside itself: the evaluator of attribute
// expressions and conditions (MOXExecuteExpression in the program) and the
// actions of the special tags (MOXNOVSpecialActions). Tests and fuzzers
// install a record of their own.
struct tMOXNOVHooks
{
    tMOXNOVEvaluator Evaluate;
    tMOXNOVSpecialAction Actions[kMOXNOVSpecialCount];
};

// The log line that follows an error of GetNextTag (while DebugLevel > 0):
// the scenario's short storage name and the line (from 1) where the reader
// was.
inline constexpr const zel_char* kMOXNOVErrorPlace =
        u"シナリオファイル %1 の %2 行目でエラーが発生しました";

// The actions of the program's special tags; an empty entry makes the tag
// ordinary.
extern const tMOXNOVSpecialAction MOXNOVSpecialActions[kMOXNOVSpecialCount];

// The record in force.
[[nodiscard]] const tMOXNOVHooks& MOXGetNOVHooks();
// Installs a record and answers the one it replaces (tMOXOverrideScope).
tMOXNOVHooks MOXExchangeOverrides(tMOXNOVHooks hooks);
// Sets record to the one in force.
void MOXGetOverrides(tMOXNOVHooks& record);

// Limits on what a scenario can make the reader build: live macro-argument
// levels (a macro that calls itself), and the characters of a line rewritten
// by insertions. Beyond any of these limits the reader raises
// MOXNOVSyntaxError.
inline constexpr zel_uint kMOXNOVMaxMacroArgDepth = 1000;
inline constexpr zel_int kMOXNOVMaxLineBuffer = 16 * 1024 * 1024;
// Likewise for navigation: call frames (a label that calls itself), and
// jumps, calls and returns within one GetNextTag that hands nothing out (a
// label that jumps to itself would hold the GUI thread for ever).
inline constexpr size_t kMOXNOVMaxCallDepth = 10000;
inline constexpr zel_int kMOXNOVMaxMovesPerTag = 100000;
// And macro calls within one line of the scenario: a macro that drops its
// arguments and calls itself again would otherwise rewrite an ever longer
// line until the line limit, moving what follows the call at each step.
inline constexpr zel_uint kMOXNOVMaxMacroCallsPerLine = kMOXNOVMaxMacroArgDepth;

// The limits a parser reads by. The program keeps these values; tests and
// fuzzers lower them so that a scenario reaches them in a few steps.
struct tMOXNOVLimits
{
    zel_uint MacroArgDepth = kMOXNOVMaxMacroArgDepth;
    zel_uint MacroCallsPerLine = kMOXNOVMaxMacroCallsPerLine;
    zel_int LineBuffer = kMOXNOVMaxLineBuffer;
    size_t CallDepth = kMOXNOVMaxCallDepth;
    zel_int MovesPerTag = kMOXNOVMaxMovesPerTag;
};

class tZELNI_NOVParser : public ZEL::tZELNativeInstance
{
public:
    // One call frame: the caller's place and state at the call.
    struct tCallStackData
    {
        ZEL::tZELString Storage;
        ZEL::tZELString Label;      // the nearest label above the calling line, or empty
        zel_int Offset = 0;         // calling line minus that label's line
        ZEL::tZELString OrgLineStr; // the calling line's text
        ZEL::tZELString LineBuffer;
        zel_int Pos = 0;
        bool LineBufferUsing = false;
        zel_uint MacroArgStackBase = 0;
        zel_uint MacroArgStackDepth = 0;
        std::vector<zel_int> ExcludeLevelStack;
        zel_int ExcludeLevel = -1;
        std::vector<bool> IfLevelExecutedStack;
        zel_int IfLevel = 0;
    };

    // Fetches the Dictionary methods and makes the tag and macro
    // dictionaries.
    tZELNI_NOVParser();
    ~tZELNI_NOVParser() override;

    // The owner (borrowed) is the script object that receives the events.
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    // Forgets the owner and lets go of the scenario and the dictionaries.
    void Invalidate() override;

    // The tag dictionary (borrowed), or null at the end of the scenario or
    // with none loaded.
    [[nodiscard]] ZEL::iZELDispatch2* GetNextTag();
    // Passes comments, labels and script blocks up to a text line; false at
    // the end of the scenario.
    [[nodiscard]] bool SkipToTextLine();

    // Loads a storage (or the text the owner's onScenarioLoad answers) and
    // goes to its first line; the same name again only rewinds.
    void LoadScenario(const ZEL::tZELString& name);
    void Rewind();
    void UnloadScenario();
    void ResetConditions();
    // The nearest label line above the start line: its index (-1 for none)
    // and its final name.
    zel_int FindLabelAbove(zel_int start, ZEL::tZELString& label);

    // Navigation. An empty label goes nowhere; a missing one raises
    // MOXNOVLabelNotFound. Every jump resets the conditional blocks.
    void GoToLabel(const ZEL::tZELString& label);
    void CallLabel(const ZEL::tZELString& label);
    void JumpTo(const ZEL::tZELString& storage, const ZEL::tZELString& label);
    void PushCallStack();
    // Returns to the top frame's place, or goes to the storage and label
    // when either is given. A failure leaves the parser and the frame as
    // they were.
    void PopCallStack(const ZEL::tZELString& storage, const ZEL::tZELString& label);
    void ClearCallStack();
    // Forgets every cached scenario, the scenario, macro arguments and
    // frames.
    void Clear();

    // The saved state: a new dictionary (one reference for the caller).
    [[nodiscard]] ZEL::tZELRef<ZEL::iZELDispatch2> Store();
    // Raises MOXNOVMalformedSaveData for a dictionary that no parser could
    // have stored.
    void Restore(ZEL::iZELDispatch2* dictionary);
    // Takes over the source's whole state; from itself nothing changes.
    void Assign(const tZELNI_NOVParser& source);

    // The macro-argument stack.
    void PushMacroArgs(ZEL::iZELDispatch2* dictionary);
    void PopMacroArgs();
    void ClearMacroArgs();
    // The live top (borrowed), null at depth 0.
    [[nodiscard]] ZEL::iZELDispatch2* CurrentMacroArgs() const;

    // Moves past a tag just read: the next line after a command line, past
    // "]" for a bracket tag.
    void AdvancePastTag(const tMOXNOVTag& tag);
    // Rewrites the current line: the characters before the tag, the text,
    // then what follows the position (nothing after a command line, which
    // ends in "\" unless IgnoreCR); reading continues at the text.
    void InsertText(const tMOXNOVTag& tag, const ZEL::tZELString& text);
    // A macro call: the body inserted in place of the tag, the tag's
    // dictionary pushed as the macro arguments.
    void CallMacro(const tMOXNOVTag& tag, const ZEL::tZELString& body);
    // A string attribute of the tag just read ("" when absent).
    [[nodiscard]] ZEL::tZELString GetTagAttribute(const ZEL::tZELString& name);
    // Calls an owner's method by name (interned); a missing method is
    // ignored. Answers the call's result code (-1 without an owner); raises
    // the invalid-object error when the method invalidated the parser.
    zel_int CallOwner(const ZEL::tZELString& name, ZEL::tZELVariant* result, zel_int numparams,
                      ZEL::tZELVariant** params);
    // Evaluates through the hooks.
    void Evaluate(const ZEL::tZELString& expression, ZEL::tZELVariant* result);

    // ----- fields
    ZEL::iZELDispatch2* Owner = nullptr;
    ZEL::tZELRef<ZEL::iZELDispatch2> DictionaryClearMethod;
    ZEL::tZELRef<ZEL::iZELDispatch2> DictionaryAssignMethod;
    ZEL::tZELRef<ZEL::iZELDispatch2> TagDictionary;
    ZEL::tZELRef<ZEL::iZELDispatch2> Macros;
    std::vector<ZEL::tZELRef<ZEL::iZELDispatch2>> MacroArgs;
    zel_uint MacroArgStackDepth = 0;
    zel_uint MacroArgStackBase = 0;
    std::vector<tCallStackData> CallStack;
    ZEL::tZELRef<tMOXScenarioCacheItem> Scenario;
    const tMOXScenarioCacheItem::tLine* Lines = nullptr;
    zel_int LineCount = 0;
    ZEL::tZELString StorageName;
    ZEL::tZELString StorageShortName;
    zel_int CurLine = 0;
    zel_int CurPos = 0;
    const zel_char* CurLineStr = nullptr;
    zel_int CurLineLength = 0;
    ZEL::tZELString LineBuffer;
    bool LineBufferUsing = false;
    ZEL::tZELString CurLabel;
    ZEL::tZELString CurLabelPage;
    zel_int8 DebugLevel = 1;
    bool ProcessSpecialTags = true;
    bool IgnoreCR = false;
    bool RecordingMacro = false;
    ZEL::tZELString RecordingMacroBody;
    ZEL::tZELString RecordingMacroName;
    ZEL::tZELVariant AttributeValue;
    zel_int ExcludeLevel = -1;
    zel_int IfLevel = 0;
    std::vector<zel_int> ExcludeLevelStack;
    std::vector<bool> IfLevelExecutedStack;
    bool Interrupted = false;
    tMOXNOVLimits Limits;

private:
    // Macro calls since the reader came to the current line.
    zel_uint MacroCallsInLine = 0;
    // Where the tag being handled was read (line -1: none), for the log
    // line of an error.
    ZEL::tZELString TagPlaceStorage;
    zel_int TagPlaceLine = -1;

    // GetNextTag's reading, without the error's log line.
    [[nodiscard]] ZEL::iZELDispatch2* ReadNextItem();

    void NextLine();
    void SetCurrentLine(zel_int line);
    void ReturnTo(const tCallStackData& frame);
    void ClearTag();
    void SetTagMember(const ZEL::tZELString& name, const ZEL::tZELVariant& value);
    void ReadTag(tMOXNOVTag& tag);
    [[nodiscard]] tMOXNOVNext Dispatch(const tMOXNOVTag& tag);
    void CallDictionaryMethod(ZEL::iZELDispatch2* method, ZEL::iZELDispatch2* target,
                              ZEL::iZELDispatch2* source);
    void RecordTag(const tMOXNOVTag& tag);
    void PassScriptBlock();
};

} // namespace MOX
