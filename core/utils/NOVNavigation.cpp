// Where the parser goes besides reading on: labels, jumps, calls and returns
// through the call stack.

#include "core/base/MOXLog.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELGlobalStringMap.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace MOX {

using namespace ZEL;

namespace {

// Everything a return changes before it can fail, kept to be put back: the
// scenario (with its reference), the position, the conditional blocks and
// the macro-argument levels.
struct tPlace
{
    // The extra reference keeps the item's text buffer alive while a return loads another
    // scenario; Lines and CurLineStr may point into that buffer.
    explicit tPlace(const tZELNI_NOVParser& p)
        : Scenario(tZELRef<tMOXScenarioCacheItem>::Retain(p.Scenario.Get())), Lines(p.Lines),
          LineCount(p.LineCount), StorageName(p.StorageName), StorageShortName(p.StorageShortName),
          CurLine(p.CurLine), CurPos(p.CurPos), CurLineStr(p.CurLineStr),
          CurLineLength(p.CurLineLength), LineBuffer(p.LineBuffer),
          LineBufferUsing(p.LineBufferUsing), CurLabel(p.CurLabel), CurLabelPage(p.CurLabelPage),
          RecordingMacro(p.RecordingMacro), ExcludeLevel(p.ExcludeLevel), IfLevel(p.IfLevel),
          ExcludeLevelStack(p.ExcludeLevelStack), IfLevelExecutedStack(p.IfLevelExecutedStack),
          MacroArgStackBase(p.MacroArgStackBase), MacroArgStackDepth(p.MacroArgStackDepth)
    {}

    void PutBack(tZELNI_NOVParser& p) const
    {
        p.Scenario = tZELRef<tMOXScenarioCacheItem>::Retain(Scenario.Get());
        p.Lines = Lines;
        p.LineCount = LineCount;
        p.StorageName = StorageName;
        p.StorageShortName = StorageShortName;
        p.CurLine = CurLine;
        p.CurPos = CurPos;
        p.LineBuffer = LineBuffer;
        p.LineBufferUsing = LineBufferUsing;
        // LineBuffer has to be assigned before this. The saved pointer referred to the parser's
        // former buffer, so a line held there is pointed at anew, while a plain line still lies in
        // the retained scenario.
        p.CurLineStr = LineBufferUsing ? p.LineBuffer.c_str() : CurLineStr;
        p.CurLineLength = CurLineLength;
        p.CurLabel = CurLabel;
        p.CurLabelPage = CurLabelPage;
        p.RecordingMacro = RecordingMacro;
        p.ExcludeLevel = ExcludeLevel;
        p.IfLevel = IfLevel;
        p.ExcludeLevelStack = ExcludeLevelStack;
        p.IfLevelExecutedStack = IfLevelExecutedStack;
        p.MacroArgStackBase = MacroArgStackBase;
        p.MacroArgStackDepth = MacroArgStackDepth;
    }

    tZELRef<tMOXScenarioCacheItem> Scenario;
    const tMOXScenarioCacheItem::tLine* Lines;
    zel_int LineCount;
    tZELString StorageName, StorageShortName;
    zel_int CurLine, CurPos;
    const zel_char* CurLineStr;
    zel_int CurLineLength;
    tZELString LineBuffer;
    bool LineBufferUsing;
    tZELString CurLabel, CurLabelPage;
    bool RecordingMacro;
    zel_int ExcludeLevel, IfLevel;
    std::vector<zel_int> ExcludeLevelStack;
    std::vector<bool> IfLevelExecutedStack;
    zel_uint MacroArgStackBase, MacroArgStackDepth;
};

} // namespace

// An empty label does nothing. The lookup comes before any change of position, so an unknown label
// raises with the parser still where it was; having no scenario ends in the same error.
void tZELNI_NOVParser::GoToLabel(const tZELString& label)
{
    if (label.IsEmpty()) return;
    const tMOXScenarioCacheItem::tLabelCacheData* found = nullptr;
    if (Scenario) {
        Scenario->BuildLabelTable();
        found = Scenario->FindLabel(MOXView(label));
    }
    if (!found) MOXThrowExceptionMessage(MOXNOVLabelNotFound, StorageName, label);

    const zel_int line = found->Line;
    // The final name is kept, not the written one: the second "*start" line gives "*start:2".
    CurLabel = Scenario->GetLineLabel(line);
    const std::u16string_view text(Lines[line].Start, Lines[line].Length);
    // For "*start|Opening" the bar is at 6 and the page is "Opening"; a line without a bar clears
    // the page of the label before.
    const size_t bar = text.find(u'|');
    if (bar != std::u16string_view::npos)
        CurLabelPage = MOXString(text.substr(bar + 1));
    else
        CurLabelPage.Clear();
    CurLine = line;
    CurPos = 0;
    LineBufferUsing = false;
    SetCurrentLine(line);
    if (DebugLevel > 0) {
        std::u16string rule;
        for (int i = 0; i < 40; ++i)
            rule += u"- ";
        MOXAddLog(tZELString(rule.c_str()));
        MOXAddLog(StorageShortName + u" : jumped to : " + label);
    }
    ResetConditions();
}

void tZELNI_NOVParser::CallLabel(const tZELString& label)
{
    // Pushed before the jump, because the frame records the line and position that GoToLabel
    // overwrites.
    PushCallStack();
    GoToLabel(label);
}

void tZELNI_NOVParser::JumpTo(const tZELString& storage, const tZELString& label)
{
    // The storage goes first, since the label is looked up in the scenario then loaded. An empty
    // storage stays in the current scenario.
    if (!storage.IsEmpty()) LoadScenario(storage);
    if (!label.IsEmpty()) GoToLabel(label);
}

void tZELNI_NOVParser::PushCallStack()
{
    if (CallStack.size() >= Limits.CallDepth) MOXThrowExceptionMessage(MOXNOVSyntaxError);
    if (DebugLevel >= 2)
        MOXAddLog(StorageShortName + u" : call stack depth before calling : " +
                  ZELDecimal(static_cast<zel_int64>(CallStack.size())));
    tCallStackData frame;
    zel_int line = FindLabelAbove(CurLine, frame.Label);
    if (line < 0) line = 0;
    frame.Storage = StorageName;
    frame.Offset = CurLine - line;
    // At the end of the text there is no line to keep, and ReturnTo compares none there.
    if (Lines && CurLine >= 0 && CurLine < LineCount)
        frame.OrgLineStr = tZELString(Lines[CurLine].Start, Lines[CurLine].Length);
    frame.LineBuffer = LineBuffer;
    frame.Pos = CurPos;
    frame.LineBufferUsing = LineBufferUsing;
    frame.MacroArgStackBase = MacroArgStackBase;
    frame.MacroArgStackDepth = MacroArgStackDepth;
    frame.ExcludeLevelStack = ExcludeLevelStack;
    frame.ExcludeLevel = ExcludeLevel;
    frame.IfLevelExecutedStack = IfLevelExecutedStack;
    frame.IfLevel = IfLevel;
    CallStack.push_back(std::move(frame));
    // Set only after the frame has saved the old base. With base 0 and depth 2, the called part
    // starts at base 2, above the caller's levels.
    MacroArgStackBase = MacroArgStackDepth;
}

// Finds the frame's line again through its label and offset, then checks its text. It can raise
// after the scenario has already changed, so PopCallStack holds a tPlace to undo it.
void tZELNI_NOVParser::ReturnTo(const tCallStackData& frame)
{
    LoadScenario(frame.Storage);
    if (!frame.Label.IsEmpty()) GoToLabel(frame.Label);

    // Summed in 64 bits so that a large offset cannot wrap before the comparison. A result equal
    // to LineCount is accepted as the end of the text.
    const zel_int64 line = static_cast<zel_int64>(CurLine) + frame.Offset;
    if (line > LineCount) MOXThrowExceptionMessage(MOXNOVReturnLostSync);
    CurLine = static_cast<zel_int>(line);
    if (CurLine < LineCount && std::u16string_view(Lines[CurLine].Start, Lines[CurLine].Length) !=
                                       MOXView(frame.OrgLineStr))
        MOXThrowExceptionMessage(MOXNOVReturnLostSync);

    if (frame.LineBufferUsing) {
        MacroCallsInLine = 0;
        LineBuffer = frame.LineBuffer;
        // Points into the parser's own copy, as the frame is gone once the return is over.
        CurLineStr = LineBuffer.c_str();
        CurLineLength = LineBuffer.GetLen();
        LineBufferUsing = true;
    } else {
        SetCurrentLine(CurLine);
        LineBufferUsing = false;
    }
    // A frame from save data may point anywhere: keep the position on its
    // line.
    CurPos = std::clamp(frame.Pos, 0, CurLineLength);
    // Restored after GoToLabel, whose ResetConditions would otherwise act on these levels.
    ExcludeLevelStack = frame.ExcludeLevelStack;
    ExcludeLevel = frame.ExcludeLevel;
    IfLevelExecutedStack = frame.IfLevelExecutedStack;
    IfLevel = frame.IfLevel;
    if (DebugLevel > 0)
        MOXAddLog(StorageShortName + u" : returned to : " +
                  (frame.Label.IsEmpty() ? tZELString(u"(start)") : frame.Label) +
                  u" line offset " + ZELDecimal(frame.Offset));
}

// A given storage or label replaces the frame's place, and then neither the line check nor the
// frame's conditional levels apply. The frame is popped only after the move succeeds.
void tZELNI_NOVParser::PopCallStack(const tZELString& storage, const tZELString& label)
{
    static const tZELString& onAfterReturn =
            *new tZELString(ZELMapGlobalStringMap(tZELString(u"onAfterReturn")));

    if (CallStack.empty()) MOXThrowExceptionMessage(MOXNOVCallStackUnderflow);
    // A copy: the owner's events may call or clear meanwhile.
    const tCallStackData frame = CallStack.back();
    {
        const tPlace before(*this);
        try {
            // Drops the levels added since the call. With a frame of base 1 and depth 3, both are
            // 3 during the move, and the base goes back to 1 only afterwards.
            MacroArgStackBase = MacroArgStackDepth = frame.MacroArgStackDepth;
            if (!storage.IsEmpty() || !label.IsEmpty())
                JumpTo(storage, label);
            else
                ReturnTo(frame);
        } catch (...) {
            // Puts back the macro levels changed above along with the place, so the error leaves
            // the parser at the line it tried to return from.
            before.PutBack(*this);
            throw;
        }
    }
    MacroArgStackBase = frame.MacroArgStackBase;
    // Tested again because the owner's events may have cleared the stack during the move.
    if (!CallStack.empty()) CallStack.pop_back();
    (void)CallOwner(onAfterReturn, nullptr, 0, nullptr);
    if (DebugLevel >= 2)
        MOXAddLog(StorageShortName + u" : call stack depth after returning : " +
                  ZELDecimal(static_cast<zel_int64>(CallStack.size())));
}

void tZELNI_NOVParser::ClearCallStack()
{
    CallStack.clear();
    MacroArgStackBase = 0;
    MacroArgStackDepth = 0;
}

void tZELNI_NOVParser::Clear()
{
    // The cache is shared by the whole process, so other parsers' next loads also read from
    // storage; items they hold stay valid.
    MOXClearScenarioCache();
    UnloadScenario();
    ClearMacroArgs();
    ClearCallStack();
}

} // namespace MOX
