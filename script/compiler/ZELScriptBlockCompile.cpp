// The compilation of a script block's text (tZELCompilation), and the block's
// Parse, which runs one.

#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScopeGuard.h"
#include "script/runtime/ZELScriptBlock.h"

namespace ZEL {

tZELCompilation::tZELCompilation(tZELScriptBlock* block)
    : Block(block), Outer(block->GetCompilation())
{
    // Outer was read in the initializer list, before this call replaces it; the destructor puts it
    // back, so compilations of one block can nest.
    Block->SetCompilation(this);
}

tZELCompilation::~tZELCompilation()
{
    // Innermost first, as they were opened.
    while (!ContextStack.empty())
        ContextStack.pop_back();
    Block->SetCompilation(Outer);
}

void tZELCompilation::Parse(const zel_char* text, bool expressionMode, bool resultWanted)
{
    if (!text) return;
    Block->CountParse();
    ErrorCount = 0;
    {
        tZELLexicalAnalyzer lexer(this, text, expressionMode, resultWanted);
        tZELCodeBuilderRooms rooms;
        // These two are destroyed before the lexer and the rooms they point to, so neither member
        // is left pointing at a dead local, even when parsing throws.
        const tZELTemporaryChange<tZELLexicalAnalyzer*> lexing(LexicalAnalyzer, &lexer);
        const tZELTemporaryChange<tZELCodeBuilderRooms*> building(BuilderRooms, &rooms);
        (void)ZELParse(this);
    }
    // The parser's return value is dropped; the error count alone decides whether the compilation
    // failed.
    if (ErrorCount == 0) return;
    // A compile error has run no code, so no context puts its place in the
    // trace: the trace begins with the named block's storage and line, as a
    // run-time error's does.
    if (!Block->GetName()) ZELThrowScriptError(FirstErrorMessage, Block, FirstErrorPosition);
    ZELOutputErrorToConsole(FirstErrorMessage, Block, FirstErrorPosition);
    eZELScriptError error(FirstErrorMessage, Block, FirstErrorPosition);
    (void)error.AppendTrace(Block->GetLineDescription(FirstErrorPosition));
    throw error;
}

void tZELCompilation::PushContext(const zel_char* name, zel_int kind)
{
    tZELCodeBuilder* parent = GetCurrentBuilder();
    if (!parent && Block->GetTopLevelContext()) ZELThrowError(ZELInternalError);
    // The stack size before the push is the new builder's depth, 0 for the outermost.
    tZELCodeBuilder::tRoom* room =
            BuilderRooms ? &BuilderRooms->AtDepth(ContextStack.size()) : nullptr;
    auto builder = std::make_unique<tZELCodeBuilder>(parent, name, kind, Block, room);
    // Room is reserved before the block receives the top-level context, so the push_back below
    // cannot fail for lack of memory after that.
    ContextStack.reserve(ContextStack.size() + 1);
    if (!parent) Block->SetTopLevelContext(builder->GetContext());
    ContextStack.push_back(std::move(builder));
}

void tZELCompilation::PopContext()
{
    if (ContextStack.empty()) ZELThrowError(ZELInternalError);
    tZELCodeBuilder* builder = ContextStack.back().get();
    // Completed while still on the stack; if this throws, the builder stays there for the
    // destructor to remove.
    builder->CompleteCode();
    std::unique_ptr<tZELCodeBuilder> done = std::move(ContextStack.back());
    ContextStack.pop_back();
    // After the pop the size is again the depth the builder was opened at, so the room returns to
    // the slot it came from.
    if (BuilderRooms) done->GiveRoom(BuilderRooms->AtDepth(ContextStack.size()));
}

void tZELCompilation::RecordFirstError(const tZELString& message, zel_int position)
{
    // The count is not raised here, so a caller has to record an error before counting it.
    if (ErrorCount != 0) return;
    FirstErrorMessage = message;
    FirstErrorPosition = position;
}

void tZELScriptBlock::Parse(const zel_char* text, bool expressionMode, bool resultWanted)
{
    tZELCompilation compilation(this);
    compilation.Parse(text, expressionMode, resultWanted);
}

} // namespace ZEL
