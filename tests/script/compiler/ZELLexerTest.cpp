// The lexer against goldens: each case is a source text and the token stream
// the lexer gives for it (see ZELTokenDump.h for the lines). A golden file is
// a list of cases:
//
//   === <name> [expr] [result] [dicfunc] [keep] [pp=NAME,NAME...]
//   <source lines; "\u{XXXX}" stands for one UTF-16 code unit, lines are
//   joined by LF with none after the last>
//   ---
//   <expected lines>
//
// Every case gets a new engine, but "keep" goes on with the previous case's
// engine (its conditional-compilation values).

#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELReservedWords.h"
#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTokenDump.h"

#include <sstream>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

struct tCase
{
    std::string Name;
    int Line = 0;
    tLexOptions Options;
    bool Keep = false;
    std::u16string Source;
    std::vector<std::string> Expected;
};

std::vector<tCase> ReadCases(std::string_view golden)
{
    std::vector<tCase> cases;
    for (const tGoldenCase& g : ReadGoldenCases(golden, {"---"})) {
        tCase c;
        c.Name = g.Name;
        c.Line = g.Line;
        for (const std::string& word : g.Words) {
            if (word == "expr")
                c.Options.ExpressionMode = true;
            else if (word == "result")
                c.Options.ResultWanted = true;
            else if (word == "dicfunc")
                c.Options.DicFunc = true;
            else if (word == "keep")
                c.Keep = true;
            else if (word.starts_with("pp=")) {
                std::istringstream names(word.substr(3));
                for (std::string name; std::getline(names, name, ',');)
                    c.Options.PPNames.push_back(Decode(name));
            } else {
                ADD_FAILURE() << "unknown option " << word << " at line " << g.Line;
            }
        }
        c.Source = Decode(JoinLines(g.Sections[0]));
        c.Expected = g.Sections[1];
        cases.push_back(std::move(c));
    }
    return cases;
}

class tLexerGoldenTest : public tZELObjectTest, public ::testing::WithParamInterface<const char*>
{};

TEST_P(tLexerGoldenTest, Cases)
{
    const std::vector<tCase> cases = ReadCases(MoxTestData(GetParam()));
    ASSERT_FALSE(cases.empty());
    tZEL* engine = nullptr;
    for (const tCase& c : cases) {
        if (!c.Keep || !engine) {
            if (engine) {
                engine->Shutdown();
                engine->Release();
            }
            engine = new tZEL;
        }
        const std::vector<std::string> actual = DumpTokens(engine, c.Source, c.Options);
        if (actual != c.Expected)
            ADD_FAILURE() << GetParam() << " line " << c.Line << ", case " << c.Name
                          << ": the lexer gave\n"
                          << JoinLines(actual, true);
    }
    engine->Shutdown();
    engine->Release();
}

INSTANTIATE_TEST_SUITE_P(Goldens, tLexerGoldenTest,
                         ::testing::Values("lexer_tokens.golden", "directives.golden"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// ----- the reserved words ----------------------------------------------------------

TEST_F(tZELObjectTest, FiftyFiveReservedWords)
{
    tZEL* engine = new tZEL;
    ZELRegisterReservedWords();
    zel_int words = 0;
    for (zel_int token = ZEL_T_FIRST; token <= ZEL_T_LAST; ++token) {
        if (ZELGetTokenKind(token) != tZELTokenKind::WORD) continue;
        ++words;
        EXPECT_EQ(ZELFindReservedWord(ZELGetTokenText(token)), token);
    }
    EXPECT_EQ(words, 55);
    EXPECT_EQ(ZELFindReservedWord(u"If"), -1);
    EXPECT_EQ(ZELFindReservedWord(u"ifx"), -1);
    engine->Shutdown();
    engine->Release();
    // The table goes with the last engine.
    EXPECT_EQ(ZELFindReservedWord(u"if"), -1);
}

// ----- tokens that the goldens cannot show -----------------------------------------

using tLexerTest = tZELScriptBlockTest;

TEST_F(tLexerTest, AfterTheEndEveryTokenIsTheEnd)
{
    tZELCompilation compilation(Block);
    tZELLexicalAnalyzer lexer(&compilation, u"a /* open", false, false);
    zel_int slot = 0;
    EXPECT_EQ(lexer.NextToken(slot), ZEL_T_SYMBOL);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lexer.NextToken(slot), ZEL_T_END);
        EXPECT_EQ(slot, 0);
    }
    EXPECT_EQ(compilation.GetErrorCount(), 1);
}

TEST_F(tLexerTest, PositionsCountCodeUnitsOfTheOriginalText)
{
    // The CR of a CR LF becomes a mark in place: positions do not move. (A
    // name runs over a mark: its end is after the mark.)
    tZELCompilation compilation(Block);
    tZELLexicalAnalyzer lexer(&compilation, u"a\r\nbb\r\n  ccc", false, false);
    zel_int slot = 0;
    std::vector<zel_int> ends;
    while (lexer.NextToken(slot) != ZEL_T_END)
        ends.push_back(lexer.CurrentPosition());
    EXPECT_EQ(ends, (std::vector<zel_int>{2, 6, 12}));
}

TEST_F(tLexerTest, ValuesStayUntilTheLexerGoes)
{
    tZELCompilation compilation(Block);
    tZELLexicalAnalyzer lexer(&compilation, u"'a' 2 x", false, false);
    zel_int slots[3] = {};
    for (zel_int& slot : slots)
        (void)lexer.NextToken(slot);
    EXPECT_EQ(lexer.GetValue(0).Type(), vtVoid);
    EXPECT_EQ(tZELString(lexer.GetValue(slots[0])), u"a");
    EXPECT_EQ(lexer.GetValue(slots[1]).AsInteger(), 2);
    EXPECT_EQ(tZELString(lexer.GetValue(slots[2])), u"x");
}

TEST_F(tLexerTest, DeeplyNestedTextEndsWithoutExhaustion)
{
    // Brackets and embeddable strings nested far deeper than any script.
    std::u16string text;
    for (int i = 0; i < 5000; ++i)
        text += u"@'${";
    tZELCompilation compilation(Block);
    tZELLexicalAnalyzer lexer(&compilation, text.c_str(), false, false);
    zel_int slot = 0;
    int tokens = 0;
    while (lexer.NextToken(slot) != ZEL_T_END)
        ++tokens;
    EXPECT_EQ(tokens, 3 * 5000);
    // The text ends inside the innermost expression: the end of the tokens,
    // which the parser finds incomplete.
    EXPECT_EQ(compilation.GetErrorCount(), 0);
}

} // namespace
