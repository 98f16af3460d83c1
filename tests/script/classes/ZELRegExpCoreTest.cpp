// The regular-expression core: flag texts, compiling, the search from
// `start` with its match state, the global walk, replace and split, and the
// pinned character traits, which must give the same answers on every build.

#include "script/classes/ZELRegExpCore.h"
#include "script/classes/ZELRegExpTraits.h"
#include "tests/script/common/ZELTestText.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEL;

namespace {

using ZELTest::Of;

// The single-text overload from the using-declaration converts each element, so order, duplicates
// and empty texts survive. Plain standard strings let the tables below compare whole lists with
// one check.
std::vector<std::u16string> Of(const std::vector<tZELString>& texts)
{
    std::vector<std::u16string> result;
    for (const tZELString& s : texts)
        result.push_back(Of(s));
    return result;
}

// A core compiled from a pattern and a flag text; a null pattern leaves it
// without a compiled expression.
void Prepare(tZELRegExpCore& re, const char16_t* pattern, std::u16string_view flags)
{
    if (pattern) {
        // ASSERT_TRUE inside a helper returns from the helper alone. A test whose pattern fails to
        // compile therefore goes on with an uncompiled core and reports further mismatches.
        ASSERT_TRUE(re.Compile(pattern, ZELRegExpFlagsFromString(flags)).Ok()) << "pattern";
    }
}

TEST(ZELRegExpCore, FlagTexts)
{
    struct tCase
    {
        std::u16string_view Text;
        zel_uint32 Flags;
    };
    // The default is 0x4507; "g" adds 0x80000000, "i" adds 0x2000 and "l" takes away 0x4000. For
    // "gil" that gives 0x4507 - 0x4000 + 0x2000 + 0x80000000 = 0x80002507. Repeating a letter
    // changes nothing, capitals have no effect, and letters after a slash do not count, so "/g"
    // stays at the default.
    const tCase cases[] = {
            {u"", 0x4507},         {u"g", 0x80004507}, {u"i", 0x6507},  {u"l", 0x0507},
            {u"gil", 0x80002507},  {u"G", 0x4507},     {u"IL", 0x4507}, {u"xyz", 0x4507},
            {u"gx/i", 0x80004507}, {u"/g", 0x4507},    {u"ii", 0x6507}, {u"ll", 0x0507},
    };
    for (const tCase& c : cases) {
        // The narrowing copy serves the failure message alone and works because the flag texts are
        // ASCII.
        EXPECT_EQ(ZELRegExpFlagsFromString(c.Text), c.Flags)
                << std::string(c.Text.begin(), c.Text.end());
    }
}

TEST(ZELRegExpCore, CompileTakesFlagsOnlyOnSuccess)
{
    tZELRegExpCore re;
    EXPECT_FALSE(re.IsCompiled());
    EXPECT_EQ(re.GetFlags(), ZELRegExpDefaultFlags);

    ASSERT_TRUE(re.Compile(u"a", ZELRegExpFlagsFromString(u"gi")).Ok());
    EXPECT_TRUE(re.IsCompiled());
    EXPECT_TRUE(re.IsGlobal());
    EXPECT_EQ(re.GetFlags(), 0x80006507u);

    // A value other than 0 shows whether a failed compile resets start.
    re.Start = 7;
    // The unclosed group cannot compile. The flags passed here differ from the held ones, so the
    // checks below can tell that the old flags stay although the old expression is dropped.
    const tZELRegExpCompileResult bad = re.Compile(u"(a", ZELRegExpDefaultFlags);
    EXPECT_EQ(bad.Status, tZELRegExpCompileStatus::LibraryError);
    EXPECT_FALSE(bad.Message.IsEmpty());
    EXPECT_FALSE(re.IsCompiled());
    EXPECT_EQ(re.GetFlags(), 0x80006507u);
    EXPECT_EQ(re.Start, 7u) << "compiling never moves start";
    // Without an expression every search but the one at the end fails.
    re.Start = 0;
    EXPECT_FALSE(re.Search(u"a").Matched);
}

TEST(ZELRegExpCore, ErrorTextShowsThePatternAsWritten)
{
    tZELRegExpCore re;
    const tZELRegExpCompileResult ascii = re.Compile(u"ab[cd");
    ASSERT_EQ(ascii.Status, tZELRegExpCompileStatus::LibraryError);
    EXPECT_NE(Of(ascii.Message).find(u"ab[cd"), std::u16string::npos) << "the library's own text";

    // The library narrows the fragment to bytes; the core restores it.
    const tZELRegExpCompileResult wide = re.Compile(u"名前(が");
    ASSERT_EQ(wide.Status, tZELRegExpCompileStatus::LibraryError);
    const std::u16string text = Of(wide.Message);
    EXPECT_NE(text.find(u"名前(が"), std::u16string::npos);
    // Finding the restored pattern is not enough by itself, since the message could hold both the
    // pattern and leftover narrowed bytes.
    EXPECT_EQ(text.find(u"\u00CD"), std::u16string::npos) << "no garbled bytes";
}

TEST(ZELRegExpCore, EmptyPatternCompilesAsEmptyGroup)
{
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"").Ok());
    const tZELRegExpMatch m = re.Search(u"ab");
    ASSERT_TRUE(m.Matched);
    // One part means that the whole match is there and no group. A capturing group in place of the
    // empty pattern would add a second part and change what scripts see.
    EXPECT_EQ(m.Parts.size(), 1u);
    EXPECT_EQ(m.Parts[0].Begin, 0u);
    EXPECT_EQ(m.Parts[0].End, 0u);
}

TEST(ZELRegExpCore, Literals)
{
    struct tCase
    {
        std::u16string_view Literal;
        bool Ok;
        zel_uint32 Flags;
        std::u16string_view Text; // searched when Ok
        std::u16string_view Match;
    };
    // A literal is two slashes, the flag letters, a slash and the pattern. In "//gi/a/b" the flags
    // end at the next slash, so the pattern is "a/b" and finds "A/B" without regard to case. The
    // malformed rows lack the leading pair of slashes or the slash that closes the flags.
    const tCase cases[] = {
            {u"//gi/a/b", true, 0x80006507, u"xA/By", u"A/B"},
            {u"///x", true, 0x4507, u"axb", u"x"},
            {u"//l/[a-c]+", true, 0x0507, u"xabcd", u"abc"},
            // The pattern after the flags is taken as it is, also when empty.
            {u"//g/", true, 0x80004507, u"abc", u""},
            {u"", false, 0, u"", u""},
            {u"/", false, 0, u"", u""},
            {u"/x/", false, 0, u"", u""},
            {u"//gi", false, 0, u"", u""},
            {u"a//g/x", false, 0, u"", u""},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(std::string(c.Literal.begin(), c.Literal.end()));
        tZELRegExpCore re;
        const tZELRegExpCompileResult result = re.CompileLiteral(c.Literal);
        if (!c.Ok) {
            // A malformed literal has its own status, apart from the library's error for a bad
            // pattern.
            EXPECT_EQ(result.Status, tZELRegExpCompileStatus::MalformedLiteral);
            EXPECT_FALSE(re.IsCompiled());
            continue;
        }
        ASSERT_TRUE(result.Ok());
        EXPECT_EQ(re.GetFlags(), c.Flags);
        const tZELRegExpMatch m = re.Search(c.Text);
        ASSERT_TRUE(m.Matched);
        // The parts hold offsets, so their texts must be cut from the same text that was searched.
        EXPECT_EQ(Of(m.PartTexts(c.Text)[0]), c.Match);
    }
}

// One `exec` from a given start, with everything it records.
struct tExecCase
{
    const char* Name;
    const char16_t* Pattern; // null: never compiled
    std::u16string_view Flags;
    zel_uint32 Start;
    std::u16string_view Text;
    bool Matched;
    // The whole match comes first, then one entry for each group, empty if the group took no part.
    // A miss gives an empty list.
    std::vector<std::u16string> Matches;
    // After a miss this and LastIndex both equal the start, even when the start lies beyond the
    // text.
    zel_uint32 Index;
    zel_uint32 LastIndex;
    std::u16string_view LastMatch;
    // The text of the pattern's last group, empty if that group took no part. A pattern without
    // groups gives the whole match.
    std::u16string_view LastParen;
    // On a miss the text is cut at start instead, and a start beyond the end gives the whole text
    // here and nothing on the right.
    std::u16string_view LeftContext;
    std::u16string_view RightContext;
    // A match with the "g" flag moves start to the end of the match; without the flag, or on a
    // miss, it stays.
    zel_uint32 StartAfter;
};

// A start equal to the text length is special: an uncompiled core then matches the empty text,
// while a compiled one fails, even for `x*`. Elsewhere the start acts as the beginning of the
// text, so `^a` from 3 in "xyzab" matches at 3, yet the recorded positions still count from the
// real beginning.
TEST(ZELRegExpCore, ExecTable)
{
    // clang-format off
    // name, pattern, flags, start, text; matched, matches, index, lastIndex,
    // lastMatch, lastParen, leftContext, rightContext, start after
    const tExecCase cases[] = {
        {"uncompiled, empty text", nullptr, u"", 0, u"",
         true, {u""}, 0, 0, u"", u"", u"", u"", 0},
        {"uncompiled, start at the end", nullptr, u"g", 3, u"abc",
         true, {u""}, 3, 3, u"", u"", u"abc", u"", 3},
        {"uncompiled elsewhere", nullptr, u"", 1, u"abc",
         false, {}, 1, 1, u"", u"", u"a", u"bc", 1},
        {"empty group on empty text", u"(?:)", u"", 0, u"",
         false, {}, 0, 0, u"", u"", u"", u"", 0},
        {"empty match not tried at the end", u"x*", u"", 3, u"abc",
         false, {}, 3, 3, u"", u"", u"abc", u"", 3},
        {"start beyond the text", u"a", u"", 5, u"ab",
         false, {}, 5, 5, u"", u"", u"ab", u"", 5},
        {"start is the beginning for ^", u"^a", u"", 3, u"xyzab",
         true, {u"a"}, 3, 4, u"a", u"a", u"xyz", u"b", 3},
        {"start is the beginning for \\b", u"\\bb", u"", 1, u"abc",
         true, {u"b"}, 1, 2, u"b", u"b", u"a", u"c", 1},
        {"last group took no part", u"(a)|(b)", u"", 0, u"a",
         true, {u"a", u"a", u""}, 0, 1, u"a", u"", u"", u"", 0},
        {"last group took part", u"(a)|(b)", u"", 0, u"xb",
         true, {u"b", u"", u"b"}, 1, 2, u"b", u"b", u"x", u"", 0},
        {"no group: the whole match", u"b+", u"", 0, u"abbc",
         true, {u"bb"}, 1, 3, u"bb", u"bb", u"a", u"c", 0},
        {"global moves start", u"b+", u"g", 0, u"abbcb",
         true, {u"bb"}, 1, 3, u"bb", u"bb", u"a", u"cb", 3},
        {"global miss keeps start", u"z", u"g", 1, u"abc",
         false, {}, 1, 1, u"", u"", u"a", u"bc", 1},
        {"ignore case", u"straSSe", u"i", 0, u"STRASSE",
         true, {u"STRASSE"}, 0, 7, u"STRASSE", u"STRASSE", u"", u"", 0},
    };
    // clang-format on
    for (const tExecCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new core for each row keeps the match state of one row from reaching the next.
        tZELRegExpCore re;
        Prepare(re, c.Pattern, c.Flags);
        re.Start = c.Start;
        const tZELString text(c.Text.data(), static_cast<int>(c.Text.size()));
        const tZELRegExpMatch m = re.Exec(text);
        EXPECT_EQ(m.Matched, c.Matched);
        EXPECT_EQ(Of(m.PartTexts(c.Text)), c.Matches);
        EXPECT_EQ(re.GetIndex(), c.Index);
        EXPECT_EQ(re.GetLastIndex(), c.LastIndex);
        EXPECT_EQ(Of(re.GetLastMatch()), c.LastMatch);
        EXPECT_EQ(Of(re.GetLastParen()), c.LastParen);
        EXPECT_EQ(Of(re.GetLeftContext()), c.LeftContext);
        EXPECT_EQ(Of(re.GetRightContext()), c.RightContext);
        // This holds for the rows that miss as well: a failed search still records its input.
        EXPECT_EQ(Of(re.GetInput()), c.Text);
        EXPECT_EQ(re.Start, c.StartAfter);
    }
}

TEST(ZELRegExpCore, PartsCountFromTheWholeText)
{
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"(\\d+)-(\\d+)|(x)").Ok());
    // Starting at 3 skips "1-2". Offsets counted from the start would be 1 and 6, while the
    // expected ones are 4 and 9.
    re.Start = 3;
    const std::u16string_view text = u"1-2 34-56";
    const tZELRegExpMatch m = re.Exec(tZELString(u"1-2 34-56"));
    ASSERT_TRUE(m.Matched);
    // The whole match and three groups. The group of the untaken alternative keeps its place as an
    // unmatched part, so group numbers do not shift.
    ASSERT_EQ(m.Parts.size(), 4u);
    EXPECT_EQ(m.Parts[0].Begin, 4u);
    EXPECT_EQ(m.Parts[0].End, 9u);
    EXPECT_EQ(m.Parts[2].Begin, 7u);
    EXPECT_FALSE(m.Parts[3].Matched);
    EXPECT_EQ(Of(m.PartTexts(text)), (std::vector<std::u16string>{u"34-56", u"34", u"56", u""}));
    EXPECT_EQ(re.GetIndex(), 4u);
    EXPECT_EQ(re.GetLastIndex(), 9u);
    EXPECT_EQ(Of(re.GetLastParen()), u"") << "the last group took no part";
}

TEST(ZELRegExpCore, GlobalWalkOfExec)
{
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"a\\d", ZELRegExpFlagsFromString(u"g")).Ok());
    const tZELString text(u"a1 a2 a3");
    std::vector<std::u16string> found;
    // Start moves to 2, 5 and 8, and the fourth call fails. The bound of 10 ends the loop if start
    // should ever stop moving.
    for (int i = 0; i < 10 && re.Exec(text).Matched; ++i)
        found.push_back(Of(re.GetLastMatch()));
    EXPECT_EQ(found, (std::vector<std::u16string>{u"a1", u"a2", u"a3"}));
    EXPECT_EQ(re.Start, 8u);
    // Past the last match every call fails until start is written.
    EXPECT_FALSE(re.Exec(text).Matched);
    EXPECT_EQ(re.Start, 8u);
    re.Start = 0;
    EXPECT_TRUE(re.Exec(text).Matched);
    EXPECT_EQ(Of(re.GetLastMatch()), u"a1");
}

TEST(ZELRegExpCore, EmptyGlobalMatchKeepsStart)
{
    // Kept as it always was: `while (re.exec(s))` does not end by itself here.
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"x*", ZELRegExpFlagsFromString(u"g")).Ok());
    const tZELString text(u"abc");
    // The first match is empty at 0, so start is set to its end, which is 0 again, and the next
    // call finds the same match.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(re.Exec(text).Matched);
        EXPECT_EQ(re.GetIndex(), 0u);
        EXPECT_EQ(re.Start, 0u);
    }
}

TEST(ZELRegExpCore, SearchesStopAtNul)
{
    // Kept: a text is searched only up to its first NUL.
    const std::u16string_view text(u"ab\0cb", 5);
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"c").Ok());
    EXPECT_FALSE(re.Search(text).Matched);
    // Position 3 lies behind the NUL at 2, so the search sees "cb" and finds its letter.
    re.Start = 3;
    EXPECT_TRUE(re.Search(text).Matched);
}

TEST(ZELRegExpCore, SearchEffortLimitPassesThrough)
{
    // The library's limit on search effort raises its own error, which the
    // script engine reports; the match state stays as it was.
    tZELRegExpCore re;
    // The nested repeats can divide a run of x in a huge number of ways, and without a y each of
    // them fails, so the search runs into the limit.
    ASSERT_TRUE(re.Compile(u"(x+x+)+y", ZELRegExpFlagsFromString(u"g")).Ok());
    // This ordinary miss records "abc" as the input, which gives the check after the throw
    // something to compare with.
    ASSERT_FALSE(re.Exec(tZELString(u"abc")).Matched);
    const std::u16string xs(40, u'x');
    const tZELString text(xs.c_str());
    EXPECT_THROW(re.Exec(text), std::runtime_error);
    EXPECT_EQ(Of(re.GetInput()), u"abc");
    EXPECT_THROW(re.Search(xs), std::runtime_error);
    EXPECT_THROW(re.Split(xs, false), std::runtime_error);
    EXPECT_THROW(re.Replace(xs, u"-"), std::runtime_error);
}

TEST(ZELRegExpCore, SearchChangesNothing)
{
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"b", ZELRegExpFlagsFromString(u"g")).Ok());
    // The global match leaves start at 3, the index at 2 and "xxb" as the input; the search below
    // must leave these three as they are.
    ASSERT_TRUE(re.Exec(tZELString(u"xxb")).Matched);
    // From start 3 the second b is found, not the one at 1. Exec would now have moved start to 4.
    const tZELRegExpMatch m = re.Search(u"abab");
    ASSERT_TRUE(m.Matched);
    EXPECT_EQ(m.Parts[0].Begin, 3u) << "searched from start";
    EXPECT_EQ(re.Start, 3u);
    EXPECT_EQ(re.GetIndex(), 2u);
    EXPECT_EQ(Of(re.GetInput()), u"xxb");
}

TEST(ZELRegExpCore, ReplaceWithText)
{
    struct tCase
    {
        const char16_t* Pattern;
        std::u16string_view Flags;
        std::u16string_view Target;
        std::u16string_view Replacement;
        std::u16string_view Expected;
    };
    // The replacement goes in letter for letter: "$&" and "\1" have no special meaning. Without
    // "g" the first match alone is replaced. `x*` on "abc" matches empty at 0, 1, 2 and 3, the end
    // included, which gives "-a-b-c-". A core without an expression returns the target as it is.
    const tCase cases[] = {
            {u"X", u"", u"aXbX", u"-", u"a-bX"},
            {u"X", u"g", u"aXbX", u"-", u"a-b-"},
            {u"X", u"g", u"aXbX", u"$&", u"a$&b$&"},
            {u"(X)", u"g", u"aXbX", u"\\1$1", u"a\\1$1b\\1$1"},
            {u"x*", u"g", u"abc", u"-", u"-a-b-c-"},
            {u"z", u"g", u"abc", u"-", u"abc"},
            {u"^", u"g", u"ab\ncd", u">", u">ab\n>cd"},
            {u"b", u"gi", u"aBcb", u"", u"ac"},
            {nullptr, u"g", u"abc", u"-", u"abc"},
    };
    for (const tCase& c : cases) {
        tZELRegExpCore re;
        Prepare(re, c.Pattern, c.Flags);
        EXPECT_EQ(Of(re.Replace(c.Target, c.Replacement)), c.Expected)
                << std::string(c.Target.begin(), c.Target.end());
    }
}

TEST(ZELRegExpCore, ReplaceStartsAtZeroAndKeepsState)
{
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"a", ZELRegExpFlagsFromString(u"g")).Ok());
    // If Replace searched from start, the first two letters would stay and the result would be
    // "aab".
    re.Start = 2;
    EXPECT_EQ(Of(re.Replace(u"aaa", u"b")), u"bbb");
    EXPECT_EQ(re.Start, 2u);
    // An empty input shows that Replace records no match state.
    EXPECT_TRUE(re.GetInput().IsEmpty());
}

TEST(ZELRegExpCore, ReplaceWithFunction)
{
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"(\\w)(\\d)?", ZELRegExpFlagsFromString(u"g")).Ok());
    const std::u16string_view target = u"a1 b";
    std::vector<std::vector<std::u16string>> calls;
    // The two matches are "a1" and "b"; the space between them is copied. The first becomes "<"
    // and the second nothing, which leaves "< ".
    const tZELString result = re.Replace(target, [&](const tZELRegExpMatch& m) {
        calls.push_back(Of(m.PartTexts(target)));
        // A void result of a script function inserts nothing.
        return calls.size() == 1 ? tZELString(u"<") : tZELString();
    });
    EXPECT_EQ(Of(result), u"< ");
    EXPECT_EQ(calls,
              (std::vector<std::vector<std::u16string>>{{u"a1", u"a", u"1"}, {u"b", u"b", u""}}));
}

TEST(ZELRegExpCore, ReplaceFunctionFailureStopsTheWalk)
{
    // A failed script call raises instead of leaving the match in the output.
    tZELRegExpCore re;
    ASSERT_TRUE(re.Compile(u"x").Ok());
    int calls = 0;
    // The exception must come out of Replace with its own type, so that the caller sees the
    // script's failure and gets no half-made text.
    EXPECT_THROW(re.Replace(u"axbx",
                            [&](const tZELRegExpMatch&) -> tZELString {
                                ++calls;
                                throw std::runtime_error("call failed");
                            }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    // Nothing matched: the function is never called.
    EXPECT_EQ(Of(re.Replace(u"abc",
                            [&](const tZELRegExpMatch&) -> tZELString {
                                throw std::runtime_error("not called");
                            })),
              u"abc");
}

TEST(ZELRegExpCore, SplitTable)
{
    struct tCase
    {
        const char16_t* Pattern;
        std::u16string_view Text;
        bool DropEmpty;
        std::vector<std::u16string> Pieces;
    };
    // Texts of groups go between the pieces: `(\d)|(-)` on "a1b" gives "a", "1", an empty text for
    // the second group, and "b". Dropping empty pieces removes that entry too. Empty pieces at
    // both ends are kept otherwise, but an empty text gives no pieces at all. `x*` cuts between
    // letters without adding empty pieces at the edges.
    const tCase cases[] = {
            {u",", u"a,b,,c", false, {u"a", u"b", u"", u"c"}},
            {u",", u"a,b,,c", true, {u"a", u"b", u"c"}},
            {u",", u"a,b,", false, {u"a", u"b", u""}},
            {u",", u"a,b,", true, {u"a", u"b"}},
            {u",", u",a", false, {u"", u"a"}},
            {u",", u",a", true, {u"a"}},
            {u"x*", u"abc", false, {u"a", u"b", u"c"}},
            {u"(\\d)", u"a1b", false, {u"a", u"1", u"b"}},
            {u"(\\d)|(-)", u"a1b", false, {u"a", u"1", u"", u"b"}},
            {u"(\\d)|(-)", u"a1b", true, {u"a", u"1", u"b"}},
            {u",", u"", false, {}},
            {u"z", u"abc", false, {u"abc"}},
            {u"z", u"abc", true, {u"abc"}},
            {u"\\s+", u"a  b\u3000c", false, {u"a", u"b", u"c"}},
            {nullptr, u"abc", false, {u"abc"}},
            {nullptr, u"", false, {}},
    };
    for (const tCase& c : cases) {
        tZELRegExpCore re;
        // The rows carry no "g" flag, yet the text is split at each separator.
        Prepare(re, c.Pattern, u"");
        EXPECT_EQ(Of(re.Split(c.Text, c.DropEmpty)), c.Pieces)
                << std::string(c.Text.begin(), c.Text.end()) << " drop " << c.DropEmpty;
    }
}

TEST(ZELRegExpCore, WideTextAndPinnedClasses)
{
    struct tCase
    {
        const char16_t* Pattern;
        std::u16string_view Flags;
        std::u16string_view Text;
        // No value means that the pattern must not match, which differs from matching an empty
        // text.
        std::optional<std::u16string> Match;
    };
    // `\d` takes full-width digits while the range `[0-9]` does not, so "x１２3" gives "１２3" for one
    // and "3" for the other. Characters outside the basic plane match `\w` because both surrogate
    // halves count as letters.
    const tCase cases[] = {
            {u"\\w+", u"", u"「漢字かなカナｶﾅ_a1」", u"漢字かなカナｶﾅ_a1"},
            {u"\\w+", u"", u"𠮷野家", u"𠮷野家"},
            {u"\\s", u"", u"a\u3000b", u"\u3000"},
            {u"\\d+", u"", u"x１２3", u"１２3"},
            {u"[0-9]+", u"", u"x１２3", u"3"},
            {u"[[:punct:]]+", u"", u"a、。！b", u"、。！"},
            {u"ｂｃ", u"i", u"ＡＢＣ", u"ＢＣ"},
            {u"ω", u"i", u"ΑΒΓΩ", u"Ω"},
            {u"я", u"i", u"ЯБЛОКО", u"Я"},
            {u"é", u"i", u"CAFÉ", u"É"},
            {u"ⅳ", u"i", u"Ⅳ", u"Ⅳ"},
            {u"é", u"", u"CAFÉ", std::nullopt},
            {u"[[:upper:]]+", u"", u"aÀÉz", u"ÀÉ"},
            {u"[[:lower:]]+", u"", u"AßàZ", u"ßà"},
            {u"\\bか", u"", u"あか か", u"か"},
            {u"[あ-お]+", u"", u"かいうえ", u"いうえ"},
            {u"[あ-お]+", u"l", u"かいうえ", u"いうえ"},
            {u"\\x{3042}", u"", u"いあ", u"あ"},
            {u".", u"", u"\n", u"\n"},
    };
    for (const tCase& c : cases) {
        // The row number names the case, since many patterns are not ASCII and would not narrow
        // well.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        tZELRegExpCore re;
        Prepare(re, c.Pattern, c.Flags);
        const tZELRegExpMatch m = re.Search(c.Text);
        ASSERT_EQ(m.Matched, c.Match.has_value());
        if (c.Match) {
            EXPECT_EQ(Of(m.PartTexts(c.Text)[0]), *c.Match);
        }
    }
}

TEST(ZELRegExpTraits, ClassesAndCaseOfSampleCharacters)
{
    struct tCase
    {
        zel_char C;
        std::uint32_t Classes;
        zel_char Lower;
        zel_char Upper;
    };
    const std::uint32_t L = zrcAlpha | zrcPrint;
    const std::uint32_t P = zrcPunct | zrcPrint;
    // Some rows are easy to break. 0xDF is lower case but has no partner. 0x130 and the final
    // sigma 0x3C2 have neither case class and map to themselves. Surrogate halves and the
    // private-use 0xE000 count as letters, and 0xFFFF belongs to no class.
    const tCase cases[] = {
            {u'\t', zrcCntrl | zrcSpace | zrcBlank, u'\t', u'\t'},
            {u'\n', zrcCntrl | zrcSpace, u'\n', u'\n'},
            {u' ', zrcSpace | zrcBlank | zrcPrint, u' ', u' '},
            {u'7', zrcDigit | zrcXDigit | zrcPrint, u'7', u'7'},
            {u'e', L | zrcLower | zrcXDigit, u'e', u'E'},
            {u'Q', L | zrcUpper, u'q', u'Q'},
            {u'_', P, u'_', u'_'},
            {0x7F, zrcCntrl, 0x7F, 0x7F},
            {0x85, zrcCntrl | zrcSpace, 0x85, 0x85},
            {0xA0, zrcSpace | zrcBlank | zrcPrint, 0xA0, 0xA0},
            {0xD7, P, 0xD7, 0xD7},
            {0xDF, L | zrcLower, 0xDF, 0xDF},
            {0xFF, L | zrcLower, 0xFF, 0x178},
            {0x178, L | zrcUpper, 0xFF, 0x178},
            {0x130, L, 0x130, 0x130},
            {0x3A3, L | zrcUpper, 0x3C3, 0x3A3},
            {0x3C2, L, 0x3C2, 0x3C2},
            {0x401, L | zrcUpper, 0x451, 0x401},
            {0x4CF, L | zrcLower, 0x4CF, 0x4C0},
            {0x2028, zrcSpace, 0x2028, 0x2028},
            {0x2160, L | zrcUpper, 0x2170, 0x2160},
            {0x3000, zrcSpace | zrcBlank | zrcPrint, 0x3000, 0x3000},
            {0x3001, P, 0x3001, 0x3001},
            {0x3042, L, 0x3042, 0x3042},
            {0x30FB, P, 0x30FB, 0x30FB},
            {0x30FC, L, 0x30FC, 0x30FC},
            {0x6F22, L, 0x6F22, 0x6F22},
            {0xD842, L, 0xD842, 0xD842},
            {0xE000, L, 0xE000, 0xE000},
            {0xFEFF, zrcCntrl, 0xFEFF, 0xFEFF},
            {0xFF10, zrcDigit | zrcPrint, 0xFF10, 0xFF10},
            {0xFF21, L | zrcUpper, 0xFF41, 0xFF21},
            {0xFF5A, L | zrcLower, 0xFF5A, 0xFF3A},
            {0xFF71, L, 0xFF71, 0xFF71},
            {0xFFFF, 0, 0xFFFF, 0xFFFF},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<int>(c.C));
        EXPECT_EQ(ZELRegExpClassify(c.C), c.Classes);
        EXPECT_EQ(ZELRegExpToLower(c.C), c.Lower);
        EXPECT_EQ(ZELRegExpToUpper(c.C), c.Upper);
    }
}

// Mapping the final sigma 0x3C2 up to 0x3A3 would fail here, because 0x3A3 goes down to 0x3C3 and
// not back to where it came from.
TEST(ZELRegExpTraits, CaseFoldingIsOneToOne)
{
    // The counter is wider than 16 bits; a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const zel_char c = static_cast<zel_char>(u);
        const zel_char lower = ZELRegExpToLower(c);
        const zel_char upper = ZELRegExpToUpper(c);
        // A character with a lower form must get itself back from that form and be its own upper
        // form, as Q does through q.
        if (lower != c) {
            ASSERT_EQ(ZELRegExpToUpper(lower), c) << std::hex << u;
            ASSERT_EQ(upper, c) << std::hex << u;
        }
        // The same rule from the other side, for characters that have an upper form.
        if (upper != c) {
            ASSERT_EQ(ZELRegExpToLower(upper), c) << std::hex << u;
        }
    }
}

} // namespace
