// tZELCompilation: the working state of one compile of a script block's text,
// alive for that compile alone. It holds the lexer, the stack of builders of
// the code contexts being written (innermost last), their spare room, and the
// count and first of the compile errors; the block keeps only what comes out
// (its code contexts, the top-level one among them). Running code never sees
// it.
//
//   Parse          makes the lexer and runs ZELParse over the text; raises the
//                  first compile error as a script error when any was reported
//   PushContext    opens a unit: a new code context under the current one,
//                  with the builder that writes its code; the first one is the
//                  block's top-level context
//   PopContext     completes the current builder's code, which the context
//                  then holds, and closes it
//   errors         ZELReportCompileError counts them and keeps the first one
//
// While it lives the block names it (tZELScriptBlock::GetCompilation), so that
// builders, which know their block, reach the lexer and the error count. The
// builders still open when it ends (after a failed compile) go with it.

#pragma once

#include "script/runtime/ZELString.h"

#include <memory>
#include <vector>

namespace ZEL {

class tZELCodeBuilder;
class tZELCodeBuilderRooms;
class tZELLexicalAnalyzer;
class tZELScriptBlock;

class tZELCompilation
{
public:
    explicit tZELCompilation(tZELScriptBlock* block);
    ~tZELCompilation();
    tZELCompilation(const tZELCompilation&) = delete;
    tZELCompilation& operator=(const tZELCompilation&) = delete;

    tZELScriptBlock* GetBlock() const { return Block; }

    // Runs the lexer and the parser over the text (nothing for null); raises
    // the first compile error as a script error when any was reported.
    void Parse(const zel_char* text, bool expressionMode, bool resultWanted);
    // The analyzer of the parse under way; null outside Parse.
    tZELLexicalAnalyzer* GetLexicalAnalyzer() const { return LexicalAnalyzer; }

    // A new code context of the kind under the current one, with its
    // builder; the first becomes the block's top-level context (a second
    // raises ZELInternalError).
    void PushContext(const zel_char* name, zel_int kind);
    // Completes the current builder's code and closes it.
    void PopContext();
    // The builder of the innermost context being compiled, or null.
    tZELCodeBuilder* GetCurrentBuilder() const
    {
        return ContextStack.empty() ? nullptr : ContextStack.back().get();
    }

    // Keeps the message and position when no error was counted yet.
    void RecordFirstError(const tZELString& message, zel_int position);
    void IncrementErrorCount() { ++ErrorCount; }
    zel_int GetErrorCount() const { return ErrorCount; }
    const tZELString& GetFirstErrorMessage() const { return FirstErrorMessage; }
    zel_int GetFirstErrorPosition() const { return FirstErrorPosition; }

private:
    tZELScriptBlock* const Block;
    // The compilation the block named before this one, named again at the end.
    tZELCompilation* const Outer;
    std::vector<std::unique_ptr<tZELCodeBuilder>> ContextStack;
    // The builders' spare room while Parse runs.
    tZELCodeBuilderRooms* BuilderRooms = nullptr;
    tZELLexicalAnalyzer* LexicalAnalyzer = nullptr;
    tZELString FirstErrorMessage;
    zel_int FirstErrorPosition = 0;
    zel_int ErrorCount = 0;
};

} // namespace ZEL
