// The tag reader: the tag streams of the scenarios/ fixtures against their
// goldens (whose first line holds the nov-tags arguments that made them), the
// syntax errors with the position they leave, macro recording and calls with
// their limits, and loading.

#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/utils/NOVScenarioTest.h"
#include "tests/core/utils/NOVTestActions.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

// Words of a golden's first line; single quotes group words with blanks.
std::vector<std::string> SplitWords(const std::string& line)
{
    // The line # nov-tags --macro 'm=[x a=1]' t.nov gives five words, the fourth being m=[x a=1].
    // There is no escape, so a word cannot contain a single quote.
    std::vector<std::string> words;
    std::string word;
    // A word counts once any is set, not once it has characters: '' gives an empty word, while
    // several blanks in a row give none.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// Stream and Last run a text through DumpNOVTags and see only its lines. Tests that look at the
// parser's own state after a call or an error take a parser from NewParser instead, which has no
// owner unless one is passed and keeps the program's limits.
class tTagReaderTest : public tScenarioTest
{
protected:
    // The stream of a scenario text (UTF-8) as lines.
    std::vector<std::string> Stream(std::string_view text, const tNOVDumpOptions& options = {})
    {
        Put("t.nov", text);
        // Every text goes under the same name, so a scenario cached from an earlier call in the
        // test must not be served for the new one.
        MOXClearScenarioCache();
        std::vector<std::string> lines;
        DumpNOVTags(tZELString(u"t.nov"), options,
                    [&](const std::string& l) { lines.push_back(l); });
        return lines;
    }
    std::string Last(std::string_view text, const tNOVDumpOptions& options = {})
    {
        const auto lines = Stream(text, options);
        return lines.empty() ? "" : lines.back();
    }

    static tNOVParser NewParser(iZELDispatch2* owner = nullptr)
    {
        tNOVParser parser(new tZELNI_NOVParser);
        (void)parser->Construct(0, nullptr, owner);
        parser->DebugLevel = 0;
        return parser;
    }
};

// Each golden is replayed from its own first line: the arguments there choose the options and the
// scenario, and the lines after it are the expected stream. A malformed first line ends the whole
// test, while a stream that differs only fails its golden and lets the next ones run.
TEST_F(tTagReaderTest, FixturesGiveTheirGoldens)
{
    for (std::string_view data : MoxTestDataNames()) {
        const std::string golden(data);
        // The scenario files are among the names too; they are reached through the golden that
        // mentions them.
        if (!golden.ends_with(".golden")) continue;
        SCOPED_TRACE(golden);
        std::istringstream expected{std::string(MoxTestData(golden))};
        std::string header;
        std::getline(expected, header);
        std::vector<std::string> words = SplitWords(header);
        ASSERT_GE(words.size(), 3u);
        ASSERT_EQ(words[0], "#");
        ASSERT_EQ(words[1], "nov-tags");
        tNOVDumpOptions options;
        std::string file, error;
        ASSERT_TRUE(ParseNOVDumpArgs({words.begin() + 2, words.end()}, options, file, error))
                << error;
        // The file keeps its name in the storage because the owner's events print it, so it is
        // part of the golden.
        Put(file, MoxTestData(file));
        std::vector<std::string> got;
        DumpNOVTags(Z8(file), options, [&](const std::string& l) { got.push_back(l); });
        std::vector<std::string> want;
        // getline drops the line ends, so a newline at the end of the golden adds no empty line to
        // the expectation.
        for (std::string l; std::getline(expected, l);)
            want.push_back(l);
        EXPECT_EQ(got, want);
    }
}

// The position is where the reader stopped, mostly the end of the line: "[x a=1" has six
// characters and gives pos 6. "[ ]" stops at its bracket, index 2, and a backquote with nothing
// behind it stops at the backquote itself, so "[x a=b`" gives 6 although the line has seven
// characters.
TEST_F(tTagReaderTest, SyntaxErrorsStopInsideTheTag)
{
    const std::string syntax = "error: タグの文法エラーです。'[' や ']' の対応、\" と \" "
                               "の対応、スペースの入れ忘れ、余分な改行、macro ～ endmacro "
                               "の対応、必要な属性の不足などを確認してください";
    const std::pair<std::string, std::string> cases[] = {
            {"ab[", " (line 1, pos 3)"},         {"[ ]", " (line 1, pos 2)"},
            {"[  ", " (line 1, pos 3)"},         {"@", " (line 1, pos 1)"},
            {"@  ", " (line 1, pos 3)"},         {"[x a=", " (line 1, pos 5)"},
            {"[x a=  ", " (line 1, pos 7)"},     {"@tag a=", " (line 1, pos 7)"},
            {"@tag a=  ", " (line 1, pos 9)"},   {"[x a=b`", " (line 1, pos 6)"},
            {"@x a=`", " (line 1, pos 5)"},      {"[x a=1", " (line 1, pos 6)"},
            {"[x a", " (line 1, pos 4)"},        {"[x a=\"1]\nz\"]", " (line 1, pos 8)"},
            {"ok\n[x a='1", " (line 2, pos 7)"},
    };
    for (const auto& [text, where] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Last(text), syntax + where);
    }
    // An unclosed quote of a command line ends with the line.
    EXPECT_EQ(Stream("@x a=\"1 2\n[y]"),
              (std::vector<std::string>{"> onScenarioLoad(\"t.nov\")",
                                        "> onScenarioLoaded(\"t.nov\")", "x a=\"1 2\"", "y",
                                        "r eol=\"true\""}));
}

TEST_F(tTagReaderTest, ScriptBlocksAndLabelsInMacros)
{
    EXPECT_EQ(Last("a\n[iscript]\nx\n[endscript]\\\n[iscript]\\\ny"),
              "error: [endscript] または @endscript が見つかりません (line 5, pos 0)");
    // An empty block still gives its event, with an empty text. Neither command line hands out an
    // item, so the event is the last line of the stream.
    EXPECT_EQ(Last("@iscript\n@endscript"), "> onScript(\"\", \"t.nov\", 1)");
}

TEST_F(tTagReaderTest, RecordsMacroBodies)
{
    // The macro tags need these actions to record and define anything; the scope object puts the
    // former hooks back at the end of the test.
    const tMOXOverrideScope installed(NOVHooksWithMacroActions());

    // Recording changes the text: the tab is dropped, the line end after [b] is kept as an r tag,
    // and the @wait line becomes a tag in brackets without a line end. The macro is defined as
    // Greet and called as greet and Greet, so the case of its name does not matter.
    const auto lines = Stream("[macro name=Greet]he[[l\tlo [b x=\"1\" y=&\"'a'+'b'\"]\n"
                              "@wait t=1\n"
                              "[endmacro][greet a=2][Greet]\n");
    const std::vector<std::string> expansion = {
            "ch text=\"h\"",  "ch text=\"e\"", "ch text=\"[\"", "ch text=\"l\"",
            "ch text=\"l\"",  "ch text=\"o\"", "ch text=\" \"", "b x=\"1\" y=\"ab\"",
            "r eol=\"true\"", "wait t=\"1\""};
    std::vector<std::string> expected = {"> onScenarioLoad(\"t.nov\")",
                                         "> onScenarioLoaded(\"t.nov\")"};
    for (int call = 0; call < 2; ++call)
        expected.insert(expected.end(), expansion.begin(), expansion.end());
    // This line end is that of the line with the two calls, not part of a body.
    expected.push_back("r eol=\"true\"");
    EXPECT_EQ(lines, expected)
            << "the body is he[[llo [b x=\"1\" y=&\"'a'+'b'\"][r eol=true][wait t=1]"
               "[macropop]; y's expression runs when the body is read";

    // A label or a script block is refused while a macro is being recorded, with the position at
    // the start of the offending line.
    EXPECT_EQ(Last("[macro name=m]\n*label\n[endmacro]"),
              "error: ラベルや iscript はマクロ中に記述できません (line 2, pos 0)");
    EXPECT_EQ(Last("[macro name=m]\n[iscript]\n[endscript]\n[endmacro]"),
              "error: ラベルや iscript はマクロ中に記述できません (line 2, pos 0)");
}

// Three limits are reached one after the other, each with a body that stays clear of the other
// two: the depth of the argument stack, the length of the line, and the number of calls in one
// line.
TEST_F(tTagReaderTest, MacroCallsHaveLimits)
{
    // A macro that calls itself stops at the depth limit.
    tNOVDumpOptions self;
    // The body is as long as the tag it replaces, so the line never grows, and without a macropop
    // each call leaves one more entry on the argument stack.
    self.Macros = {{"m", "[m]"}};
    EXPECT_TRUE(Last("[m]", self).starts_with("error: タグの文法エラーです。"))
            << Last("[m]", self);

    auto parser = NewParser();
    Put("self.nov", "[m]");
    parser->LoadScenario(tZELString(u"self.nov"));
    const tZELVariant body(u"[m]");
    ASSERT_GE(parser->Macros->SetMember(ZEL_F_CREATE, u"m", nullptr, &body, parser->Macros.Get()),
              0);
    EXPECT_NE(MOXTest::ErrorOf([&] { (void)parser->GetNextTag(); }), "");
    EXPECT_EQ(parser->MacroArgStackDepth, kMOXNOVMaxMacroArgDepth);

    // A body that grows the line stops at the line limit.
    const tZELVariant big(tZELString(u"[m]") + tZELString(std::u16string(4 << 20, u'x').c_str()));
    ASSERT_GE(parser->Macros->SetMember(ZEL_F_CREATE, u"m", nullptr, &big, parser->Macros.Get()),
              0);
    parser->LoadScenario(tZELString(u"self.nov"));
    EXPECT_NE(MOXTest::ErrorOf([&] { (void)parser->GetNextTag(); }), "");
    EXPECT_LE(parser->LineBuffer.GetLen(), kMOXNOVMaxLineBuffer);
    // The count also relies on LoadScenario emptying the argument stack, which the run before left
    // at its limit.
    EXPECT_EQ(parser->MacroArgStackDepth, 3u) << "the fourth body would pass the limit";

    // A macro that drops its arguments and calls itself again stops at the
    // limit of calls in one line, its line still short, whether it hands
    // out items on the way or not; the limit counts each line afresh.
    auto define = [&](const char16_t* name, const char16_t* text) {
        const tZELVariant value{tZELString(text)};
        ASSERT_GE(parser->Macros->SetMember(ZEL_F_CREATE, name, nullptr, &value,
                                            parser->Macros.Get()),
                  0);
    };
    // Each body drops its arguments before it calls itself, so the stack stays flat. m hands out
    // nothing on the way; t hands out an x for every call, and its y is never reached.
    define(u"m", u"[macropop][m][macropop]");
    define(u"t", u"x[macropop][t]y");
    define(u"n", u"z[macropop]");
    std::string calls;
    // Three fifths of the limit in each of two lines: either line is within it, but both together
    // are six fifths, so reading them through works only if the count starts again with each line.
    for (zel_uint i = 0; i < kMOXNOVMaxMacroCallsPerLine * 3 / 5; ++i)
        calls += "[n]";
    Put("again.nov", "[m]\n[t]\n" + calls + "\n" + calls);
    for (const zel_int line : {0, 1}) {
        SCOPED_TRACE(line);
        parser->ClearMacroArgs();
        parser->LoadScenario(tZELString(u"again.nov"));
        // Lines count from 0 here. Setting CurLine after loading starts the reading at [m] or at
        // [t], each of which ends in an error and would keep the reader from the lines below it.
        parser->CurLine = line;
        size_t items = 0;
        const std::string error = MOXTest::ErrorOf([&] {
            while (parser->GetNextTag())
                ++items;
        });
        EXPECT_NE(error.find("タグの文法エラーです。"), std::string::npos) << error;
        // With t, each permitted call hands out its x, and the call after the last permitted one
        // throws.
        EXPECT_EQ(items, line == 0 ? 0u : static_cast<size_t>(kMOXNOVMaxMacroCallsPerLine));
        EXPECT_LE(parser->MacroArgStackDepth, 1u);
        // The longest body, that of m, puts 23 characters in place of 3, so a line gains at most
        // 20 per call and stays below 30.
        EXPECT_LE(parser->LineBuffer.GetLen(),
                  static_cast<zel_int>(30 * kMOXNOVMaxMacroCallsPerLine));
    }
    parser->ClearMacroArgs();
    parser->LoadScenario(tZELString(u"again.nov"));
    // The third and fourth lines hold the [n] calls and are read to the end without an error.
    parser->CurLine = 2;
    size_t items = 0;
    while (parser->GetNextTag())
        ++items;
    EXPECT_EQ(items, 2 * (kMOXNOVMaxMacroCallsPerLine * 3 / 5 + 1)) << "each z and each line end";

    // Popping below the bottom is an error.
    parser->ClearMacroArgs();
    EXPECT_NE(MOXTest::ErrorOf([&] { parser->PopMacroArgs(); }), "");
}

// The limits belong to the parser object and are set before it reads, so other parsers keep
// theirs.
TEST_F(tTagReaderTest, LoweredLimitsHold)
{
    // A parser reads by its own limits: each macro stops at the lowered one
    // with the syntax error.
    struct tCase
    {
        const char* name;
        const char* text;
        const char16_t* body;
    };
    // In the line case each call adds some forty characters: two calls fit into 100, a third does
    // not. In the calls case the macropop keeps the stack flat and a call adds only 10 characters,
    // so five calls stay near 50 and only their number can stop the reader.
    const tCase cases[] = {
            {"depth", "[m]", u"[m]"},
            {"line", "[m]", u"[m]xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
            {"calls", "[m]", u"[macropop][m]"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = NewParser();
        parser->Limits.MacroArgDepth = 5;
        parser->Limits.MacroCallsPerLine = 5;
        parser->Limits.LineBuffer = 100;
        parser->Limits.MovesPerTag = 7;
        parser->Limits.CallDepth = 6;
        Put("limit.nov", c.text);
        const tZELVariant body{tZELString(c.body)};
        ASSERT_GE(
                parser->Macros->SetMember(ZEL_F_CREATE, u"m", nullptr, &body, parser->Macros.Get()),
                0);
        parser->LoadScenario(tZELString(u"limit.nov"));
        const std::string error = MOXTest::ErrorOf([&] {
            while (parser->GetNextTag()) {
            }
        });
        EXPECT_NE(error.find("タグの文法エラーです。"), std::string::npos) << error;
        EXPECT_LE(parser->MacroArgStackDepth, 5u);
        EXPECT_LE(parser->LineBuffer.GetLen(), 100);
        EXPECT_LE(parser->CallStack.size(), 6u);
    }
}

// The line x[a]y becomes x1[b]2y, then x13[c]4[c]2y, and with both c replaced x135452y. The reader
// goes on at the start of each inserted body, so inner calls are expanded before the rest of the
// outer one is read.
TEST_F(tTagReaderTest, NestedCallsSpliceTheLine)
{
    // Bodies longer and shorter than their tags, in a text line and in a
    // command line, one inside the other.
    Put("n.nov", "x[a]y\n@a\nz");
    auto parser = NewParser();
    parser->LoadScenario(tZELString(u"n.nov"));
    for (const auto& [name, text] :
         {std::pair{u"a", u"1[b]2"}, {u"b", u"3[c]4[c]"}, {u"c", u"5"}}) {
        const tZELVariant body{tZELString(text)};
        ASSERT_GE(
                parser->Macros->SetMember(ZEL_F_CREATE, name, nullptr, &body, parser->Macros.Get()),
                0);
    }
    std::string stream;
    std::vector<std::u16string> lines;
    while (iZELDispatch2* tag = parser->GetNextTag()) {
        const std::string item = NOVDumpTag(tag);
        if (item.starts_with("ch text=\"")) {
            // The prefix ch text=" is nine characters long, so index 9 is the character itself;
            // this holds because none of the characters here is escaped.
            stream += item[9];
        } else {
            stream += "|";
            // The buffer is copied at each line end item. The second copy is made at the end of z,
            // which calls no macro, so the buffer still holds the expanded command line before it.
            lines.emplace_back(parser->LineBuffer.c_str(),
                               static_cast<size_t>(parser->LineBuffer.GetLen()));
        }
    }
    EXPECT_EQ(stream, "x135452y|135452z|");
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"x135452y", u"135452\\"}))
            << "the command line ends in a \\ and keeps its line end";
    // Each of the two lines makes four calls, a, b and c twice, and no body has a macropop, so all
    // eight entries stay on the stack.
    EXPECT_EQ(parser->MacroArgStackDepth, 8u);
}

// A caller must take what it needs from an item before asking for the next one: the same object
// comes back, cleared of the old members, as the missing x in the second item shows.
TEST_F(tTagReaderTest, OneDictionaryForEveryItem)
{
    Put("d.nov", "[a x=1][b]");
    auto parser = NewParser();
    parser->LoadScenario(tZELString(u"d.nov"));
    iZELDispatch2* first = parser->GetNextTag();
    ASSERT_TRUE(first);
    EXPECT_EQ(NOVDumpTag(first), "a x=\"1\"");
    iZELDispatch2* second = parser->GetNextTag();
    EXPECT_EQ(second, first);
    EXPECT_EQ(NOVDumpTag(second), "b");
    // The interrupt is slipped in as an item of its own and takes nothing from the line: the
    // pending line end comes right after it. At the end of the scenario null is returned and the
    // flag stays set.
    parser->Interrupted = true;
    EXPECT_EQ(NOVDumpTag(parser->GetNextTag()), "interrupt");
    EXPECT_EQ(NOVDumpTag(parser->GetNextTag()), "r eol=\"true\"");
    parser->Interrupted = true;
    EXPECT_EQ(parser->GetNextTag(), nullptr) << "not reported at the end";
    EXPECT_TRUE(parser->Interrupted);
}

TEST_F(tTagReaderTest, ExpressionsGoThroughTheHook)
{
    // The hook's lambda has no captures, so it can only reach a variable with static storage; it
    // is emptied first in case the test runs more than once in a process.
    static std::vector<std::string> seen;
    seen.clear();
    tMOXNOVHooks hooks = MOXGetNOVHooks();
    // The three answers make the results distinguishable: f gives void, c gives 1, which lets the
    // conditional tag through, and other expressions come back with a ! to show that the hook's
    // result was used.
    hooks.Evaluate = [](const tZELString& expression, tZELVariant* result) {
        seen.push_back(U8(expression));
        *result = expression == u"f"   ? tZELVariant()
                  : expression == u"c" ? tZELVariant(zel_int64(1))
                                       : tZELVariant(expression + u"!");
    };
    const tMOXOverrideScope installed(hooks);
    EXPECT_EQ(Stream("[x a=&e b=&f cond=c]"),
              (std::vector<std::string>{"> onScenarioLoad(\"t.nov\")",
                                        "> onScenarioLoaded(\"t.nov\")", "x a=\"e!\" b=void",
                                        "r eol=\"true\""}));
    // The condition's value is not an expression: its text is evaluated once.
    EXPECT_EQ(seen, (std::vector<std::string>{"e", "f", "c"}));
}

TEST_F(tTagReaderTest, Loading)
{
    // Nothing held: an empty name loads, and fails as a missing storage.
    auto parser = NewParser();
    // The failed load leaves no scenario behind, and reading without one returns null instead of
    // throwing.
    EXPECT_NE(MOXTest::ErrorOf([&] { parser->LoadScenario(tZELString()); }), "");
    EXPECT_FALSE(parser->Scenario);
    EXPECT_EQ(parser->GetNextTag(), nullptr);

    // An owner's onScenarioLoad that answers a text makes the scenario.
    Exec(u"class Owner { var log = []; function onScenarioLoad(n) { log.add('load ' + n); "
         u"return n == 'x.nov' ? '[x]' : void; } function onScenarioLoaded(n) { log.add('loaded ' "
         u"+ n); } }"
         u" global.owner = new Owner();");
    Put("y.nov", "[y]");
    tZELVariant owner = Eval(u"global.owner");
    {
        auto p = NewParser(owner.AsObjectNoAddRef());
        p->DebugLevel = 1;
        p->LoadScenario(tZELString(u"x.nov"));
        EXPECT_EQ(NOVDumpTag(p->GetNextTag()), "x");
        // Loading the name that is already held asks the owner for no text again, but still
        // reports it as loaded: the log below has one load and two loaded entries for x.nov.
        p->LoadScenario(tZELString(u"x.nov"));
        p->LoadScenario(tZELString(u"y.nov"));
        EXPECT_EQ(NOVDumpTag(p->GetNextTag()), "y");
        EXPECT_EQ(MOXGetScenarioCacheCount(), 1u) << "only y.nov";
    }
    EXPECT_EQ(U8(tZELString(Eval(u"global.owner.log.join(',')"))),
              "load x.nov,loaded x.nov,loaded x.nov,load y.nov,loaded y.nov");
    EXPECT_TRUE(Log.Has(std::string(80, '=')));
    EXPECT_TRUE(Log.Has("Scenario loaded : y.nov"));
    // The parser is gone by now, so dropping this value and the global lets go of the owner before
    // the engine is taken down.
    owner.Clear();
    Exec(u"delete global.owner;");
}

TEST_F(tTagReaderTest, FindsTheLabelAbove)
{
    Put("l.nov", "a\n*one\nb\n*one|p\nc");
    auto parser = NewParser();
    parser->LoadScenario(tZELString(u"l.nov"));
    tZELString label;
    const std::pair<zel_int, std::pair<zel_int, std::string>> cases[] = {
            {0, {-1, ""}}, {1, {-1, ""}}, {2, {1, "*one"}}, {4, {3, "*one:2"}}, {9, {3, "*one:2"}}};
    for (const auto& [start, want] : cases) {
        EXPECT_EQ(parser->FindLabelAbove(start, label), want.first) << start;
        EXPECT_EQ(U8(label), want.second) << start;
    }
}

} // namespace
