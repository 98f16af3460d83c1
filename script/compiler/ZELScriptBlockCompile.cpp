// The members of the script block that compile its text: the parse, and the
// stack of code contexts being built while it runs.

#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"

#include <memory>

namespace ZEL {

void tZELScriptBlock::Parse(const zel_char* text, bool expressionMode, bool resultWanted)
{
    if (!text) return;
    ++ParseCount;
    ErrorCount = 0;
    {
        std::unique_ptr<tZELLexicalAnalyzer> lexer(
                new tZELLexicalAnalyzer(this, text, expressionMode, resultWanted));
        tZELCodeBuilderRooms rooms;
        LexicalAnalyzer = lexer.get();
        BuilderRooms = &rooms;
        struct tClear
        {
            tZELScriptBlock* Block;
            ~tClear()
            {
                Block->LexicalAnalyzer = nullptr;
                Block->BuilderRooms = nullptr;
            }
        } clear{this};
        (void)ZELParse(this);
    }
    if (ErrorCount != 0) ZELThrowScriptError(FirstErrorMessage, this, FirstErrorPosition);
}

void tZELScriptBlock::PushContext(const zel_char* name, zel_int kind)
{
    tZELCodeBuilder* parent = GetCurrentBuilder();
    if (!parent && TopLevelContext) ZELThrowError(ZELInternalError);
    tZELCodeBuilder::tRoom* room =
            BuilderRooms ? &BuilderRooms->AtDepth(ContextStack.size()) : nullptr;
    auto builder = std::make_unique<tZELCodeBuilder>(parent, name, kind, this, room);
    ContextStack.reserve(ContextStack.size() + 1);
    if (!parent) {
        TopLevelContext = builder->GetContext();
        TopLevelContext->AddRef();
    }
    ContextStack.push_back(builder.release());
}

void tZELScriptBlock::PopContext()
{
    if (ContextStack.empty()) ZELThrowError(ZELInternalError);
    tZELCodeBuilder* builder = ContextStack.back();
    builder->CompleteCode();
    ContextStack.pop_back();
    if (BuilderRooms) builder->GiveRoom(BuilderRooms->AtDepth(ContextStack.size()));
    delete builder;
}

void tZELScriptBlock::ReleaseContexts()
{
    if (tZELInterCodeContext* top = TopLevelContext) {
        TopLevelContext = nullptr;
        top->Release();
    }
    while (!ContextStack.empty()) {
        tZELCodeBuilder* builder = ContextStack.back();
        ContextStack.pop_back();
        delete builder;
    }
}

} // namespace ZEL
