// Script blocks: line tables and positions, the context stack, and the
// recording of compile errors through a parse.

#include "script/runtime/ZELScriptBlock.h"
#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELCompilation.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

class tScriptBlockTest : public tZELScriptBlockTest
{
protected:
    // The script error the text raises (a failure when it raises none).
    eZELScriptError ErrorOf(const zel_char* text)
    {
        try {
            Block->SetText(nullptr, text, nullptr, false);
        } catch (const eZELScriptError& e) {
            return e;
        }
        ADD_FAILURE() << "no script error";
        return eZELScriptError(tZELString(), nullptr, -1);
    }
};

std::vector<zel_int> ParseList(const std::string& text)
{
    std::vector<zel_int> list;
    if (text == "-") return list;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        list.push_back(std::stoi(item));
    return list;
}

TEST_F(tScriptBlockTest, LineTables)
{
    for (const tRecord& r : ReadTable("line_tables.txt")) {
        SCOPED_TRACE("line " + std::to_string(r.Line));
        tZELScriptBlock* block = new tZELScriptBlock(Engine);
        const std::u16string text = Decode(r.Fields[0].Text);
        block->SetText(nullptr, text.c_str(), nullptr, false);
        const std::vector<zel_int> starts = ParseList(r.Fields[1].Text);
        const std::vector<zel_int> lengths = ParseList(r.Fields[2].Text);
        ASSERT_EQ(block->GetLineCount(), static_cast<zel_int>(starts.size()));
        for (zel_int line = 0; line < block->GetLineCount(); ++line) {
            zel_int length = -1;
            const zel_char* lineText = block->GetLineText(line, &length);
            EXPECT_EQ(block->LineToPosition(line), starts[line]);
            EXPECT_EQ(lineText - block->GetText(), starts[line]);
            EXPECT_EQ(length, lengths[line]);
            EXPECT_EQ(block->PositionToLine(starts[line]), line);
        }
        block->Release();
    }
}

TEST_F(tScriptBlockTest, PositionsWithALineOffset)
{
    Block->SetName(u"part.zel", 10);
    Block->SetText(nullptr, u";;\r\n;;;\r\n;", nullptr, false);
    EXPECT_EQ(Block->PositionToLine(0), 10);
    EXPECT_EQ(Block->PositionToLine(4), 11); // the first character of the second line
    EXPECT_EQ(Block->PositionToLine(6), 11);
    EXPECT_EQ(Block->PositionToLine(9), 12);
    EXPECT_EQ(Block->PositionToLine(500), 12);
    EXPECT_EQ(Block->LineToPosition(11), 4);
    zel_int length = 0;
    EXPECT_EQ(std::u16string(Block->GetLineText(11, &length), 3), u";;;");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Block->GetLineDescription(5), u"part.zel(12)");
    EXPECT_EQ(Block->GetNameDescription(), u"part.zel(line +10)");

    // Lines outside the text are refused, not read.
    for (const zel_int line : {9, 13, -1, 1 << 30}) {
        EXPECT_EQ(Block->LineToPosition(line), -1);
        length = 7;
        EXPECT_EQ(Block->GetLineText(line, &length), nullptr);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(tScriptBlockTest, DescriptionsOfUnnamedBlocks)
{
    Block->SetText(nullptr, u";\n;", nullptr, false);
    tZELString expected;
    expected.Format(u"anonymous@0x%p(1)", static_cast<const void*>(Block));
    EXPECT_EQ(Block->GetLineDescription(0), expected);
    EXPECT_EQ(Block->GetNameDescription(), u"");
    EXPECT_EQ(Block->GetName(), nullptr);

    // The line offset is kept only with a name.
    Block->SetName(nullptr, 5);
    EXPECT_EQ(Block->GetLineOffset(), 0);
    EXPECT_EQ(Block->PositionToLine(2), 1);
}

TEST_F(tScriptBlockTest, TheFirstCompileErrorIsRaised)
{
    const eZELScriptError e = ErrorOf(u") ; ) ;");
    EXPECT_EQ(e.GetMessage(), ZELFillPlaceholders(ZELSyntaxError, tZELString(u"syntax error")));
    EXPECT_EQ(e.GetPosition(), 1);
    EXPECT_EQ(e.GetBlockNoAddRef(), Block);
    // One console line for each error counted.
    ASSERT_EQ(Console.Lines.size(), 2u);
    EXPECT_EQ(Console.Lines[0], Units(e.GetMessage()) + u" at line 1");
}

// The trace of a named block's compile error begins with its storage and
// line, as a run-time error's does; an unnamed block's stays empty.
TEST_F(tScriptBlockTest, ACompileErrorsTraceNamesTheBlock)
{
    Block->SetName(u"startup.zel", 0);
    eZELScriptError e = ErrorOf(u";\n;\nvar a = ;\n");
    EXPECT_EQ(Units(e.GetTrace()), u"startup.zel(3)");
    EXPECT_EQ(Console.Lines.front(), Units(e.GetMessage()) + u" at line 3");

    tZELScriptBlock* unnamed = new tZELScriptBlock(Engine);
    try {
        unnamed->SetText(nullptr, u"var a = ;", nullptr, false);
        ADD_FAILURE() << "no script error";
    } catch (const eZELScriptError& error) {
        EXPECT_TRUE(error.GetTrace().IsEmpty());
    }
    unnamed->Release();
}

TEST_F(tScriptBlockTest, ALexerErrorEndsTheTokens)
{
    const eZELScriptError e = ErrorOf(u";\n/* never closed");
    EXPECT_EQ(e.GetMessage(), ZELUnclosedComment.GetText());
    EXPECT_EQ(Block->PositionToLine(e.GetPosition()), 1);
    EXPECT_EQ(Console.Lines,
              (std::vector<std::u16string>{std::u16string(ZELUnclosedComment.GetText()) +
                                           u" at line 2"}));
}

TEST_F(tScriptBlockTest, ParsingGivesUpAfterTwentyErrors)
{
    std::u16string text;
    for (int i = 0; i < 30; ++i)
        text += u") ;\n";
    (void)ErrorOf(text.c_str());
    EXPECT_EQ(Console.Lines.size(), 21u);
}

TEST_F(tScriptBlockTest, DebugModeAlsoReportsTheRaisedError)
{
    const tZELEngineConfig saved = ZELEngineConfig;
    ZELEngineConfig.Debug = true;
    Block->SetName(u"bad.zel", 0);
    const eZELScriptError e = ErrorOf(u";\n)");
    ZELEngineConfig = saved;
    ASSERT_EQ(Console.Lines.size(), 2u);
    EXPECT_EQ(Console.Lines[1], Units(e.GetMessage()) + u" at bad.zel(2)");
}

TEST_F(tScriptBlockTest, ATopLevelScriptThatCanRunAgainIsKept)
{
    Block->SetText(nullptr, u"; // nothing", nullptr, false);
    ASSERT_NE(Block->GetTopLevelContext(), nullptr);
    EXPECT_EQ(Block->GetContextCount(), 1);
    tZELVariant result(zel_int64(3));
    Block->ExecuteTopLevel(&result, nullptr);
    EXPECT_EQ(result.Type(), vtVoid);
}

TEST_F(tScriptBlockTest, OnlyOneTopLevelContext)
{
    tZELCompilation compilation(Block);
    compilation.PushContext(u"global", ZEL_CTX_TOP_LEVEL);
    compilation.PushContext(u"(anonymous)", ZEL_CTX_FUNCTION_EXPRESSION);
    EXPECT_EQ(Block->GetContextCount(), 2);
    // Nothing holds the function expression (a declared function would be
    // bound to the top level): it is finalized and leaves the block.
    compilation.PopContext();
    EXPECT_EQ(Block->GetContextCount(), 1);
    compilation.PopContext();
    try {
        tZELCompilation another(Block);
        another.PushContext(u"again", ZEL_CTX_TOP_LEVEL);
        ADD_FAILURE() << "no error";
    } catch (const eZELError& e) {
        EXPECT_EQ(e.GetMessage(), ZELInternalError.GetText());
    }
}

TEST_F(tScriptBlockTest, ContextsHoldTheirBlock)
{
    tZELScriptBlock* block = new tZELScriptBlock(Engine);
    tZELInterCodeContext* function;
    {
        tZELCompilation compilation(block);
        compilation.PushContext(u"global", ZEL_CTX_TOP_LEVEL);
        // A function expression, which no other context holds.
        compilation.PushContext(u"(anonymous)", ZEL_CTX_FUNCTION_EXPRESSION);
        function = compilation.GetCurrentBuilder()->GetContext();
        function->AddRef();
        compilation.PopContext();
        compilation.PopContext();
    }
    EXPECT_EQ(Engine->GetScriptBlocks().size(), 2u);
    block->Release(); // the function keeps its block
    EXPECT_EQ(Engine->GetScriptBlocks().size(), 2u);
    EXPECT_EQ(function->GetBlock(), block);
    EXPECT_EQ(block->GetContextCount(), 2);
    function->Release();
    EXPECT_EQ(Engine->GetScriptBlocks().size(), 1u);
}

// Contexts leave their block in any order, and those left stay listed in the
// order they were made, also after the list squeezed out the gaps.
TEST_F(tScriptBlockTest, ContextsLeaveInAnyOrder)
{
    tZELCompilation compilation(Block);
    compilation.PushContext(u"global", ZEL_CTX_TOP_LEVEL);
    std::vector<tZELInterCodeContext*> made{compilation.GetCurrentBuilder()->GetContext()};
    for (int i = 0; i < 9; ++i) {
        compilation.PushContext(u"(anonymous)", ZEL_CTX_FUNCTION_EXPRESSION);
        made.push_back(compilation.GetCurrentBuilder()->GetContext());
        made.back()->AddRef();
        compilation.PopContext();
    }
    ASSERT_EQ(Block->GetContexts(), made);
    const std::vector<tZELInterCodeContext*> all = made;
    // Every other one, then the last, then the rest from the front.
    for (const size_t leaving : {1u, 3u, 5u, 7u, 9u, 8u, 2u, 4u, 6u}) {
        tZELInterCodeContext* context = all[leaving];
        made.erase(std::find(made.begin(), made.end(), context));
        context->Release();
        EXPECT_EQ(Block->GetContexts(), made) << "after context " << leaving;
        EXPECT_EQ(Block->GetContextCount(), static_cast<zel_int>(made.size()));
    }
    compilation.PopContext();
}

// The block holds its top-level context, which holds no reference back; one
// held elsewhere outlives the block and must not come back to it.
TEST_F(tScriptBlockTest, ATopLevelContextOutlivingItsBlock)
{
    tZELScriptBlock* block = new tZELScriptBlock(Engine);
    {
        tZELCompilation compilation(block);
        compilation.PushContext(u"global", ZEL_CTX_TOP_LEVEL);
        compilation.PopContext();
    }
    tZELInterCodeContext* top = block->GetTopLevelContext();
    top->AddRef();
    block->Release();
    EXPECT_EQ(top->GetBlock(), nullptr);
    top->Release();
}

} // namespace
