// The parser: the grammar's facts, giving up after too many errors, and the
// nesting limits that keep generated texts from overflowing the native stack.

#include "script/compiler/ZELParser.h"
#include "script/compiler/ZELInterCodeContext.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

TEST(tGrammarTest, Facts)
{
    // The conflicts are checked by Bison while it builds the parser: exactly
    // the two of the dangling "else" and of "catch (".
    const tZELGrammarFacts facts = ZELGetGrammarFacts();
    EXPECT_EQ(facts.Rules, 264);
    EXPECT_EQ(facts.Nonterminals, 107);
    EXPECT_EQ(facts.States, 444);
}

class tParserTest : public tZELScriptBlockTest
{
protected:
    // Parses the text; the message of the error raised, empty when none.
    std::u16string ParseText(const std::u16string& text)
    {
        Block->LoadText(text.c_str());
        std::u16string message;
        try {
            Block->Parse(text.c_str(), false, false);
        } catch (const eZELScriptError& e) {
            message = Units(e.GetMessage());
        }
        Block->ReleaseContexts();
        return message;
    }

    static std::u16string Repeat(std::u16string_view piece, size_t times)
    {
        std::u16string text;
        text.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    }
};

TEST_F(tParserTest, GivesUpAtTheStatementEndAfterMoreThanTwentyErrors)
{
    const std::u16string first = ParseText(Repeat(u"a b;\n", 30) + u"c;");
    EXPECT_EQ(first, Units(tZELString(u"文法エラーです(syntax error)")));
    EXPECT_EQ(Block->GetErrorCount(), 21);
    ASSERT_EQ(Console.Lines.size(), 21u);
    EXPECT_EQ(Console.Lines[0], u"文法エラーです(syntax error) at line 1");
    EXPECT_EQ(Console.Lines[20], u"文法エラーです(syntax error) at line 21");
}

TEST_F(tParserTest, TwentyErrorsAreAllReportedAndTheParseGoesOn)
{
    (void)ParseText(Repeat(u"a b;\n", 20) + u"c d;");
    EXPECT_EQ(Block->GetErrorCount(), 21);
    EXPECT_EQ(Console.Lines.back(), u"文法エラーです(syntax error) at line 21");
}

// Generated texts: each expression is 100,000 terms long. A long chain of
// left-associative operators (calls, members, indexes, "+") is read with a
// flat parser stack but makes a deep tree; nested parentheses and prefix
// operators fill the parser's stack. Both end in a compile error, never in
// a native stack overflow (the Windows main thread has 1 MB).
constexpr size_t kTerms = 100000;

TEST_F(tParserTest, ALongChainOfOperatorsIsACompileError)
{
    const std::u16string message = ParseText(u"var x = a" + Repeat(u"+a", kTerms - 1) + u";");
    EXPECT_NE(message.find(u"expression nested too deeply"), std::u16string::npos);
    EXPECT_EQ(Block->GetErrorCount(), 1);
}

TEST_F(tParserTest, ALongChainOfMembersAndCallsIsACompileError)
{
    EXPECT_NE(ParseText(u"a" + Repeat(u".b", kTerms) + u";").find(u"nested too deeply"),
              std::u16string::npos);
    EXPECT_NE(ParseText(u"f" + Repeat(u"()", kTerms) + u";").find(u"nested too deeply"),
              std::u16string::npos);
}

TEST_F(tParserTest, DeepParenthesesExhaustTheParserStack)
{
    const std::u16string text = Repeat(u"(", kTerms) + u"1" + Repeat(u")", kTerms) + u";";
    EXPECT_EQ(ParseText(text), u"memory exhausted");
    EXPECT_EQ(ParseText(Repeat(u"-", kTerms) + u"x;"), u"memory exhausted");
}

TEST_F(tParserTest, PrefixOperatorsWithinTheParserStackAreACompileError)
{
    // 5000 nested operators fit the parser's stack but not the compiler's
    // limit.
    EXPECT_NE(ParseText(Repeat(u"!", 5000) + u"x;").find(u"nested too deeply"),
              std::u16string::npos);
}

TEST_F(tParserTest, ManyArgumentsAndArrayElementsCompile)
{
    EXPECT_EQ(ParseText(u"f(a" + Repeat(u",a", kTerms - 1) + u");"), u"");
    EXPECT_EQ(ParseText(u"var x = [a" + Repeat(u",a", kTerms - 1) + u"];"), u"");
    EXPECT_EQ(ParseText(u"var x = 1" + Repeat(u"+1", kTerms - 1) + u";"), u"");
}

TEST_F(tParserTest, NestingBelowTheLimitCompiles)
{
    const size_t depth = tZELInterCodeContext::kMaxExpressionDepth / 2;
    EXPECT_EQ(ParseText(u"x = a" + Repeat(u"+a", depth) + u";"), u"");
}

} // namespace
