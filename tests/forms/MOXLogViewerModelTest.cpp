// The log view's model over a width function of the test's own: display
// lines, lookups, hit tests, logical lines, appending, trimming with the
// selection, the scroll bar's rules; and the console's history and the
// profile's font letters.

#include "forms/MOXLogViewerModel.h"
#include "forms/MOXExprHistory.h"
#include "forms/MOXFontRecordText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MOX;
using ZEL::tZELString;

namespace {

// Most characters 10 pixels, 'Z' 100, a blank 5; a tab would be 1000 if it
// were ever measured as itself.
zel_int TestWidth(zel_char c)
{
    switch (c) {
    case u'Z': return 100;
    case u' ': return 5;
    case u'\t': return 1000;
    default: return 10;
    }
}

struct tModel : tMOXLogViewerModel
{
    explicit tModel(zel_int wrap = 40) : tMOXLogViewerModel(TestWidth) { SetWrapWidth(wrap); }
};

std::vector<std::pair<zel_int, zel_int>> LinesOf(const tMOXLogViewerModel& m)
{
    std::vector<std::pair<zel_int, zel_int>> lines;
    for (const tMOXDisplayLine& l : m.GetLines())
        lines.emplace_back(l.Start, l.Length);
    return lines;
}

using tLines = std::vector<std::pair<zel_int, zel_int>>;

TEST(LogViewerModel, Layout)
{
    struct tCase
    {
        const char16_t* Text;
        tLines Lines;
    };
    const tCase cases[] = {
            {u"", {}},
            {u"A\r\nB", {{0, 1}, {3, 1}}},
            {u"A\n\nB", {{0, 1}, {2, 0}, {3, 1}}},
            {u"A\n", {{0, 1}}},
            {u"A\rB", {{0, 1}, {2, 1}}},
            {u"\r\n", {{0, 0}}},
            // Wrapped where the width reaches 40.
            {u"aaaaaaa", {{0, 3}, {3, 3}, {6, 1}}},
            // Too wide for any line: alone on its own.
            {u"aZb", {{0, 1}, {1, 1}, {2, 1}}},
            {u"Z", {{0, 1}}},
            // Tabs measure as blanks.
            {u"\t\t\ta", {{0, 4}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        tModel m;
        m.SetText(cases[i].Text);
        EXPECT_EQ(LinesOf(m), cases[i].Lines) << "case " << i;
    }
    tModel m;
    m.SetText(u"a\tb");
    EXPECT_EQ(m.GetTextWidth(0, 3), 25);
}

TEST(LogViewerModel, LookupsAtTheEdges)
{
    tModel m(1000);
    EXPECT_EQ(m.GetLineIndexOfChar(5), 0); // no lines
    m.SetText(u"AB\nCD\n");
    const std::pair<zel_int, zel_int> cases[] = {{-5, 0}, {0, 0}, {2, 0},  {3, 1},
                                                 {5, 1},  {6, 1}, {100, 1}};
    for (const auto& [position, line] : cases)
        EXPECT_EQ(m.GetLineIndexOfChar(position), line) << position;
}

TEST(LogViewerModel, HitTest)
{
    tModel m(1000);
    m.SetText(u"AB\nCD");
    // Characters at 3..13 and 13..23: the left half puts the boundary
    // before, the right half after.
    struct tCase
    {
        zel_int X, Line, Position;
    };
    const tCase cases[] = {
            {0, 0, 0},  {3, 0, 0},   {8, 0, 0},  {9, 0, 1}, {14, 0, 1},
            {19, 0, 2}, {200, 0, 2}, // past the line's end, not into its break
            {8, 1, 3},  {200, 1, 5}, {5, -1, 0}, {5, 2, 5}, {5, 9, 5},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(m.GetCharIndexAt(c.X, c.Line), c.Position) << c.X << "," << c.Line;
}

TEST(LogViewerModel, LogicalLinesEndAtLineFeedsOnly)
{
    tModel m(1000);
    m.SetText(u"ab\ncd\ref\ngh");
    struct tCase
    {
        zel_int Position, Start, Length;
    };
    const tCase cases[] = {{0, 0, 3}, {2, 0, 3},  {3, 3, 6}, {7, 3, 6},
                           {9, 9, 2}, {11, 9, 2}, {50, 9, 2}};
    for (const tCase& c : cases) {
        zel_int start = -1, length = -1;
        m.GetLogicalLineAt(c.Position, start, length);
        EXPECT_EQ(start, c.Start) << c.Position;
        EXPECT_EQ(length, c.Length) << c.Position;
    }
}

TEST(LogViewerModel, AppendLaysOutOnlyFromTheOldLastLine)
{
    tModel m(40);
    m.SetText(u"aaaaaa\nbb");
    EXPECT_EQ(LinesOf(m), (tLines{{0, 3}, {3, 3}, {7, 2}}));
    // A wider wrap now shows which lines were laid out again.
    m.SetWrapWidth(1000);
    EXPECT_EQ(m.Append(u"cc", 2, true), 9);
    EXPECT_EQ(m.GetText(), u"aaaaaa\nbbcc\n");
    EXPECT_EQ(LinesOf(m), (tLines{{0, 3}, {3, 3}, {7, 4}}));
    // After a break the old last line is laid out with what follows.
    m.Append(u"\rdd", 3, false);
    EXPECT_EQ(LinesOf(m), (tLines{{0, 3}, {3, 3}, {7, 4}, {12, 0}, {13, 2}}));
    // A CR at the end and an LF appended make one break.
    tModel n(1000);
    n.SetText(u"x\r");
    n.Append(u"\ny", 2, false);
    EXPECT_EQ(LinesOf(n), (tLines{{0, 1}, {3, 1}}));
}

TEST(LogViewerModel, TrimShiftsTheSelection)
{
    // Ten lines of eight characters; keeping the last 20 cuts at line 7.
    std::u16string text;
    for (int i = 0; i < 10; ++i)
        text += u"0123456\n";
    struct tCase
    {
        zel_int SelStart, SelLength, Anchor;
        zel_int NewStart, NewLength, NewAnchor;
    };
    const tCase cases[] = {
            {10, 10, 30, 0, 0, 0}, // wholly before the cut
            {50, 10, 57, 0, 4, 1}, // across it
            {60, 5, 70, 4, 5, 14}, // after it
    };
    for (const tCase& c : cases) {
        tModel m(1000);
        m.SetText(text);
        m.SetSelection(c.SelStart, c.SelLength);
        m.SetAnchor(c.Anchor);
        EXPECT_EQ(m.Trim(50, 20), 7);
        EXPECT_EQ(m.GetText(), u"0123456\n0123456\n0123456\n");
        EXPECT_EQ(LinesOf(m), (tLines{{0, 7}, {8, 7}, {16, 7}}));
        EXPECT_EQ(m.GetSelStart(), c.NewStart) << c.SelStart;
        EXPECT_EQ(m.GetSelLength(), c.NewLength) << c.SelStart;
        EXPECT_EQ(m.GetAnchor(), c.NewAnchor) << c.SelStart;
    }
    tModel m(1000);
    m.SetText(text);
    m.SelectLogicalLine(52);
    m.Trim(50, 20);
    EXPECT_EQ(m.GetLineSelStart(), 0);
    EXPECT_EQ(m.GetLineSelLength(), 0);
    // Below the limit, or keeping everything: nothing goes.
    EXPECT_EQ(m.Trim(100, 10), 0);
    EXPECT_EQ(m.Trim(10, 24), 0);
    EXPECT_EQ(m.GetTextLength(), 24);
}

TEST(LogViewerModel, SetTextShorterThanTheSelection)
{
    tModel m(1000);
    m.SetText(std::u16string(100, u'x') + u"\n" + std::u16string(20, u'y'));
    m.SelectLogicalLine(110);
    m.SetSelection(50, 60);
    m.SetAnchor(90);
    m.SetText(u"abc");
    EXPECT_EQ(m.GetSelStart(), 3);
    EXPECT_EQ(m.GetSelLength(), 0);
    EXPECT_EQ(m.GetAnchor(), 3);
    EXPECT_LE(m.GetLineSelStart() + m.GetLineSelLength(), 3);
    EXPECT_TRUE(m.GetSelectedText().IsEmpty());
}

TEST(LogViewerModel, SelectionByPointer)
{
    tModel m(1000);
    m.SetText(u"aa\nbb\ncc\n");
    m.SetAnchor(4);
    m.ExtendSelectionTo(1);
    EXPECT_EQ(m.GetSelectedText(), u"a\nb");
    // A double-click takes the logical line, then grows by whole lines.
    m.SelectLogicalLine(4);
    EXPECT_EQ(m.GetSelectedText(), u"bb\n");
    m.ExtendSelectionTo(7);
    EXPECT_EQ(m.GetSelectedText(), u"bb\ncc\n");
    m.ExtendSelectionTo(0);
    EXPECT_EQ(m.GetSelectedText(), u"aa\nbb\n");
    m.EndLineSelecting();
    // The repainted ranges: the old selection when it goes, the moved ends
    // when it changes.
    const std::vector<tMOXCharRange> gone = m.SetSelection(0, 0);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].Start, 0);
    EXPECT_EQ(gone[0].Length, 6);
}

TEST(LogViewerModel, ScrollBarRules)
{
    struct tCase
    {
        zel_int Request, Pos, Page, Max, Track, Asked, Given;
    };
    const tCase cases[] = {
            {MOXScrollLineDown, 10, 5, 11, 0, 10, 7}, // at the end
            {MOXScrollLineDown, 3, 5, 11, 0, 4, 4},   {MOXScrollLineUp, 0, 5, 11, 0, 0, 0},
            {MOXScrollPageUp, 2, 5, 11, 0, 0, 0}, // near the top
            {MOXScrollPageDown, 4, 5, 11, 0, 9, 7},   {MOXScrollPageDown, 8, 5, 11, 0, 10, 7},
            {MOXScrollThumbTrack, 1, 5, 11, 6, 6, 6}, {4, 3, 5, 11, 0, 3, 3}, // any other request
            {MOXScrollLineDown, 0, 5, 1, 0, 0, 0},                            // nothing to scroll
    };
    for (const tCase& c : cases) {
        tMOXScrollBarState bar{c.Max, c.Page, c.Pos, c.Track};
        const zel_int asked = MOXScrollRequestPosition(c.Request, bar);
        EXPECT_EQ(asked, c.Asked) << c.Request << " at " << c.Pos;
        EXPECT_EQ(MOXClampScrollPosition(asked, bar), c.Given) << c.Request << " at " << c.Pos;
    }
    EXPECT_TRUE(MOXLogViewIsAtBottom(3, 5, {4, 5, 0, 0}));
    EXPECT_TRUE(MOXLogViewIsAtBottom(10, 5, {11, 5, 5, 0}));
    EXPECT_FALSE(MOXLogViewIsAtBottom(10, 5, {11, 5, 4, 0}));
    const zel_int steps[][2] = {{99, -1}, {100 - 35, -4}, {-1000, -10}, {150, 0},
                                {200, 0}, {201, 1},       {5000, 10}};
    for (const auto& [y, lines] : steps)
        EXPECT_EQ(MOXAutoScrollLines(y, 100, 100, 10), lines) << y;
}

TEST(ExprHistory, Entries)
{
    std::vector<tZELString> items;
    MOXEnterExprHistory(items, u"a");
    EXPECT_EQ(items, (std::vector<tZELString>{u"a", u""}));
    MOXEnterExprHistory(items, u"b");
    MOXEnterExprHistory(items, u"c");
    // A repeated expression moves to the newest place, no copy.
    MOXEnterExprHistory(items, u"a");
    EXPECT_EQ(items, (std::vector<tZELString>{u"b", u"c", u"a", u""}));
    MOXEnterExprHistory(items, u"a");
    EXPECT_EQ(items, (std::vector<tZELString>{u"b", u"c", u"a", u""}));
    // A stored history without its empty item gets one.
    std::vector<tZELString> stored{u"x", u"y"};
    MOXEnterExprHistory(stored, u"y");
    EXPECT_EQ(stored, (std::vector<tZELString>{u"x", u"y", u""}));
    // The 64th expression drops the oldest: 63 stay, the newest last.
    std::vector<tZELString> full;
    for (zel_int i = 1; i <= 64; ++i)
        MOXEnterExprHistory(full, tZELString(i));
    ASSERT_EQ(full.size(), MOXExprHistoryLimit);
    EXPECT_EQ(full.front(), u"2");
    EXPECT_EQ(full[full.size() - 2], u"64");
    EXPECT_TRUE(full.back().IsEmpty());
}

TEST(FontRecordText, RoundTripAndDamage)
{
    tMOXFontRecord record{};
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(i * 37 + 5);
    record[MOXFontRecordSize - 1] = 0;
    const std::string text = MOXEncodeFontRecord(record);
    ASSERT_EQ(text.size(), 120u);
    EXPECT_EQ(text.substr(0, 4), "aFcK");
    EXPECT_EQ(MOXDecodeFontRecord(text), record);

    struct tCase
    {
        std::string Text;
        std::vector<std::uint8_t> Start; // the first bytes; the rest is 0
    };
    const tCase cases[] = {
            {"", {}},
            {"aBc", {1}},                   // odd length: the lone letter is dropped
            {"zZ", {(25 * 16 + 25) & 255}}, // out of range: modulo 256
            {"!!", {static_cast<std::uint8_t>((33u - 97u) * 16u + (33u - 65u))}},
    };
    for (const tCase& c : cases) {
        tMOXFontRecord expected{};
        std::copy(c.Start.begin(), c.Start.end(), expected.begin());
        EXPECT_EQ(MOXDecodeFontRecord(c.Text), expected) << c.Text;
    }
    // A face without its NUL gets one; longer text stops at 60 bytes.
    std::string damaged;
    for (int i = 0; i < 70; ++i)
        damaged += "pP";
    const tMOXFontRecord fixed = MOXDecodeFontRecord(damaged);
    EXPECT_EQ(fixed[MOXFontRecordFaceOffset], 0xFF);
    EXPECT_EQ(fixed[MOXFontRecordSize - 1], 0);
}

} // namespace
