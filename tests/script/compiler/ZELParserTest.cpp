// The parser: the grammar's facts, giving up after too many errors, and the
// nesting limits that keep generated texts from overflowing the native stack.

#include "script/compiler/ZELParser.h"
#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELCompilation.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScopeGuard.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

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
    // ErrorCount receives the number of errors counted, and the block is
    // ready for the next text, whatever the parse raises.
    std::u16string ParseText(const std::u16string& text)
    {
        Block->LoadText(text.c_str());
        std::u16string message;
        const tZELScopeGuard release([&] { Block->ReleaseContexts(); });
        {
            tZELCompilation compilation(Block);
            const tZELScopeGuard count([&] { ErrorCount = compilation.GetErrorCount(); });
            try {
                compilation.Parse(text.c_str(), false, false);
            } catch (const eZELScriptError& e) {
                message = Units(e.GetMessage());
            }
        }
        return message;
    }

    // ParseText on a thread with the main thread's stack of a Windows
    // program (1 MB); the sanitizers' larger frames get more.
    std::u16string ParseOnSmallStack(const std::u16string& text)
    {
        std::u16string result;
        RunOnStack(kWindowsMainStack, [&] { result = ParseText(text); });
        return result;
    }

    // The prefix, the piece so many times, the suffix.
    static std::u16string Repeat(std::u16string_view prefix, std::u16string_view piece,
                                 size_t times, std::u16string_view suffix = u"")
    {
        std::u16string text(prefix);
        text.reserve(prefix.size() + piece.size() * times + suffix.size());
        for (size_t i = 0; i < times; ++i)
            text += piece;
        text += suffix;
        return text;
    }

    zel_int ErrorCount = 0;
};

TEST_F(tParserTest, GivesUpAtTheStatementEndAfterMoreThanTwentyErrors)
{
    const std::u16string first = ParseText(Repeat(u"", u"a b;\n", 30, u"c;"));
    EXPECT_EQ(first, Units(tZELString(u"文法エラーです(syntax error)")));
    EXPECT_EQ(ErrorCount, 21);
    ASSERT_EQ(Console.Lines.size(), 21u);
    EXPECT_EQ(Console.Lines[0], u"文法エラーです(syntax error) at line 1");
    EXPECT_EQ(Console.Lines[20], u"文法エラーです(syntax error) at line 21");
}

TEST_F(tParserTest, TwentyErrorsAreAllReportedAndTheParseGoesOn)
{
    (void)ParseText(Repeat(u"", u"a b;\n", 20, u"c d;"));
    EXPECT_EQ(ErrorCount, 21);
    EXPECT_EQ(Console.Lines.back(), u"文法エラーです(syntax error) at line 21");
}

// A nested function whose parameter list is faulty stays open, so the
// function around it closes that one instead: the literal's items and its
// closing bracket then meet a builder with no open literal. Each is a syntax
// error, never a crash.
TEST_F(tParserTest, ALiteralAroundAnAbandonedFunctionIsASyntaxError)
{
    for (const char16_t* text :
         {u"var a = [1, function(){ function h(a b); }, 2];",
          u"var a = [function(){ function h(a b); }];",
          u"var d = %[\"a\" => function(){ function h(a b); }, \"b\" => 2];"}) {
        SCOPED_TRACE(ToUTF8(text));
        EXPECT_EQ(ParseText(text), Units(tZELString(u"文法エラーです(syntax error)")));
    }
}

// Generated texts: each expression is 100,000 terms long. A long chain of
// left-associative operators (calls, members, indexes, "+") is read with a
// flat parser stack but makes a deep tree; nested parentheses and prefix
// operators fill the parser's stack. Both end in a compile error, never in
// a native stack overflow: they are compiled with the 1 MB stack of a
// Windows program's main thread.
constexpr size_t kTerms = 100000;

TEST_F(tParserTest, ALongChainOfOperatorsIsACompileError)
{
    const std::u16string message = ParseOnSmallStack(Repeat(u"var x = a", u"+a", kTerms - 1, u";"));
    EXPECT_NE(message.find(u"expression nested too deeply"), std::u16string::npos);
    EXPECT_EQ(ErrorCount, 1);
}

TEST_F(tParserTest, ALongChainOfMembersAndCallsIsACompileError)
{
    EXPECT_NE(ParseOnSmallStack(Repeat(u"a", u".b", kTerms, u";")).find(u"nested too deeply"),
              std::u16string::npos);
    EXPECT_NE(ParseOnSmallStack(Repeat(u"f", u"()", kTerms, u";")).find(u"nested too deeply"),
              std::u16string::npos);
}

TEST_F(tParserTest, DeepParenthesesExhaustTheParserStack)
{
    const std::u16string text = Repeat(Repeat(u"", u"(", kTerms, u"1"), u")", kTerms, u";");
    EXPECT_EQ(ParseOnSmallStack(text), u"memory exhausted");
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"", u"-", kTerms, u"x;")), u"memory exhausted");
}

TEST_F(tParserTest, PrefixOperatorsWithinTheParserStackAreACompileError)
{
    // 5000 nested operators fit the parser's stack but not the compiler's
    // limit.
    EXPECT_NE(ParseOnSmallStack(Repeat(u"", u"!", 5000, u"x;")).find(u"nested too deeply"),
              std::u16string::npos);
}

TEST_F(tParserTest, ManyArgumentsAndArrayElementsCompile)
{
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"f(a", u",a", kTerms - 1, u");")), u"");
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"var x = [a", u",a", kTerms - 1, u"];")), u"");
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"var x = 1", u"+1", kTerms - 1, u";")), u"");
}

TEST_F(tParserTest, NestingJustBelowTheLimitCompiles)
{
    // The statement and the assignment take two levels of their own.
    const size_t depth = tZELCodeBuilder::kMaxExpressionDepth - 4;
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"x = a", u"+a", depth, u";")), u"");
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"x = a", u".b", depth, u";")), u"");
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"x = f", u"()", depth, u";")), u"");
    EXPECT_EQ(ParseOnSmallStack(Repeat(u"x = a", u"[a]", depth, u";")), u"");
}

// Texts that parse (0) or report one syntax error (1); their code is the
// statements' own concern.
struct tParseCase
{
    const char16_t* Text;
    zel_int Errors;
};

const tParseCase kParseCases[] = {
        {u"try x(); catch (e) y();", 0},
        {u"try x(); catch y();", 0},
        {u"try {} catch ;", 0},
        {u"try {} catch () {}", 0},
        {u"for (var i = 0; i < 3; i++) ;", 0},
        {u"for (;;) break;", 0},
        {u"const x = 1; x = 2;", 0},
        {u"function f(a, b = a + 1, rest*) {}", 0},
        {u"function f(*) {}", 0},
        {u"function f {}", 0},
        {u"property p { getter { return 1; } }", 0},
        {u"property p { setter (v) {} getter() { return 1; } }", 0},
        {u"property p { }", 1},
        {u"class C extends A, B { }", 0},
        {u"class C extends A { }", 0},
        {u"x = a ? b : c ? d : e;", 0},
        {u"x = 1, y = 2;", 0},
        {u"a = b = c;", 0},
        {u"f(a*); f(*); f(a*b); f(a, , b);", 0},
        {u"x = %[ 'a' => 1, b: 2, ];", 0},
        {u"x = (int)y + int y + (real)y + (string)y;", 0},
        {u"finally;", 1},
        {u"static x;", 1},
        {u"x = (const) %[ a, 1 ];", 1},
        {u"x = [1 2];", 1},
};

TEST_F(tParserTest, Acceptance)
{
    for (const tParseCase& c : kParseCases) {
        SCOPED_TRACE(ToUTF8(c.Text));
        Console.Lines.clear();
        (void)ParseText(c.Text);
        EXPECT_EQ(ErrorCount, c.Errors);
    }
}

TEST_F(tParserTest, ALexerErrorIsTheFirstAndTheParserMayAddOne)
{
    const std::u16string message = ParseText(u"x = 'open");
    EXPECT_NE(message.find(u"文字列定数"), std::u16string::npos);
    ASSERT_GE(Console.Lines.size(), 1u);
    EXPECT_EQ(ErrorCount, static_cast<zel_int>(Console.Lines.size()));
}

// The value of a member of an object value, read with the object as this.
tZELVariant MemberOf(const tZELVariant& object, const zel_char* name)
{
    tZELVariant value;
    iZELDispatch2* dispatch = object.AsObjectNoAddRef();
    EXPECT_EQ(dispatch->GetMember(0, name, nullptr, &value, dispatch), ZEL_R_OK);
    return value;
}

tZELVariant ItemOf(const tZELVariant& object, zel_int index)
{
    tZELVariant value;
    iZELDispatch2* dispatch = object.AsObjectNoAddRef();
    EXPECT_EQ(dispatch->GetMemberByIndex(0, index, &value, dispatch), ZEL_R_OK);
    return value;
}

TEST_F(tParserTest, ConstantAggregatesAreBuiltWhileTheScriptCompiles)
{
    const std::u16string text = u"x = (const) [1, -2, +'3', void, (const) %[ 'k', 'v', 2, -0.5 ]];";
    Block->LoadText(text.c_str());
    Block->Parse(text.c_str(), false, false);
    const tZELInterCodeContext* top = Block->GetTopLevelContext();
    ASSERT_NE(top, nullptr);
    ASSERT_GE(top->GetDataCount(), 1);
    const tZELVariant array = top->GetConstantArea()[0];
    ASSERT_EQ(array.Type(), vtObject);
    EXPECT_EQ(MemberOf(array, u"count").AsInteger(), 5);
    EXPECT_EQ(ItemOf(array, 0).AsInteger(), 1);
    EXPECT_EQ(ItemOf(array, 1).AsInteger(), -2);
    EXPECT_EQ(ItemOf(array, 2).AsInteger(), 3);
    EXPECT_EQ(ItemOf(array, 3).Type(), vtVoid);
    const tZELVariant dictionary = ItemOf(array, 4);
    ASSERT_EQ(dictionary.Type(), vtObject);
    EXPECT_EQ(tZELString(MemberOf(dictionary, u"k")), tZELString(u"v"));
    EXPECT_EQ(MemberOf(dictionary, u"2").AsReal(), -0.5);
    Block->ReleaseContexts();
}

// The names a dictionary literal gives its members, built while the script
// compiles or when it runs: whole, U+0000 included, since structure texts
// carry such names and must read back with them.
TEST_F(tParserTest, DictionaryLiteralsKeepWholeNames)
{
    using namespace std::string_literals;
    const struct
    {
        const char16_t* Entries;
        std::vector<std::u16string> Names;
    } rows[] = {
            {u"'a' => 1, 'b' => 2", {u"a", u"b"}},
            {u"'a\\x0000b' => 1, 'a\\x0000c' => 2", {u"a\0b"s, u"a\0c"s}},
            {u"'\\x0000' => 1, 'x\\x0000' => 2", {u"\0"s, u"x\0"s}},
    };
    for (const auto& row : rows) {
        for (const std::u16string prefix : {u"(const) ", u""}) {
            SCOPED_TRACE(ToUTF8(prefix + row.Entries));
            tZELVariant dictionary;
            Engine->ExecuteExpression(tZELString((prefix + u"%[" + row.Entries + u"]").c_str()),
                                      &dictionary);
            std::vector<std::u16string> names;
            (void)ZELEnumerateMembers(dictionary.AsObjectNoAddRef(), ZEL_F_IGNORE_PROPERTY,
                                      [&](const tZELVariant& name, zel_uint32, tZELVariant*) {
                                          names.push_back(Units(tZELString(name)));
                                          return true;
                                      });
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, row.Names);
        }
    }
}

// Damaged texts: seeded sequences of pieces of the language, each parsed to
// the end or to its errors. Whatever the order, nothing may crash, leak or
// hang, and a text that reports no error compiles.
TEST_F(tParserTest, TokenSoupNeverCrashes)
{
    static const char16_t* const kPieces[] = {
            u"a",          u"b",           u"1",        u"'s'",        u"(",       u")",
            u"[",          u"]",           u"{",        u"}",          u"%[",      u",",
            u";",          u":",           u"?",        u"=",          u"+",       u"-",
            u"*",          u"/",           u"\\",       u"%",          u"!",       u"~",
            u"++",         u"--",          u".",        u"...",        u"<->",     u"+=",
            u"&&",         u"||",          u"==",       u"<",          u"&",       u"#",
            u"$",          u"if",          u"else",     u"for",        u"while",   u"do",
            u"var",        u"const",       u"function", u"class",      u"extends", u"property",
            u"getter",     u"setter",      u"return",   u"new",        u"delete",  u"typeof",
            u"instanceof", u"incontextof", u"isvalid",  u"invalidate", u"int",     u"this",
            u"super",      u"global",      u"void",     u"switch",     u"case",    u"default",
            u"with",       u"try",         u"catch",    u"throw",      u"break",   u"continue",
            u"(const)",    u"/a/g",        u"=>"};
    constexpr size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
    zel_uint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        const zel_uint32 length = 1 + next() % 40;
        for (zel_uint32 i = 0; i < length; ++i) {
            text += kPieces[next() % kCount];
            text += u' ';
        }
        SCOPED_TRACE(ToUTF8(text));
        Console.Lines.clear();
        try {
            (void)ParseText(text);
        } catch (const eZEL&) {
            // Folding and constant aggregates raise their errors as they are.
        }
        EXPECT_EQ(ErrorCount == 0, Console.Lines.empty());
    }
}

} // namespace
