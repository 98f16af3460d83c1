// Scenario items: the split into lines, the label table and the cache, over
// storages in memory and the host's text reader.

#include "core/utils/MOXScenarioCache.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXTextStream.h"
#include "core/msg/MOXMessages.h"
#include "script/runtime/ZELTextStream.h"
#include "tests/core/utils/NOVScenarioTest.h"

#include <gtest/gtest.h>

namespace {

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

// Fetches scenario items by literal text or by storage name and checks what comes back: the lines,
// the label names, and whether the storage was opened again. Lines() flattens an item into one
// string, so a whole split is compared at once. The tests share one cache and one medium. Open
// counts are therefore compared with a count taken earlier in the same test, while cache counts
// are absolute and need a cache that is empty when the test starts. Label lookups need
// BuildLabelTable() to have run first.
class tScenarioCacheTest : public tScenarioTest
{
protected:
    // The lines of an item, each in brackets.
    static std::string Lines(tMOXScenarioCacheItem& item)
    {
        std::string out;
        for (zel_int i = 0; i < item.GetLineCount(); ++i) {
            const auto& line = item.GetLines()[i];
            // Length leaves out the terminator, so a line can be read either by its length or up
            // to the zero unit behind it.
            EXPECT_EQ(line.Start[line.Length], 0);
            out += "[" + U8(Z({line.Start, static_cast<size_t>(line.Length)})) + "]";
        }
        return out;
    }

    // Writes a text storage in a writer mode ("" plain UTF-16LE, "z" compressed).
    static void StoreAs(const char16_t* name, const std::u16string& text, const char16_t* mode)
    {
        iZELTextWriteStream* writer =
                MOXCreateTextStreamForWrite(tZELString(name), tZELString(mode));
        writer->Write(Z(text));
        // The writer is a bare pointer that nothing else ends, so it is ended here, before a test
        // opens the storage for reading.
        writer->Destruct();
    }
};

TEST_F(tScenarioCacheTest, SplitsLines)
{
    struct tCase
    {
        std::u16string Text;
        std::string Lines; // or the error message
    };
    // CR, LF and CR LF each end one line, and a break at the very end adds no empty line. In
    // "a\r\r\nb\r" the first CR ends "a", CR LF ends an empty line and the last CR ends "b".
    // Leading tabs are dropped, but leading spaces and later tabs stay. A lone "\n" is one empty
    // line, while tabs alone count as an empty scenario. The error names the item, which for a
    // text item is its own text.
    const tCase cases[] = {
            {u"a\r\nb\rc\nd", "[a][b][c][d]"},
            {u"a\nb\n", "[a][b]"},
            {u"\r\n\r\n", "[][]"},
            {u"\n", "[]"},
            {u"a\r\r\nb\r", "[a][][b]"},
            {u"\x01\x0b\x0c\x0e\r\x0dx", "[\x01\x0b\x0c\x0e][][x]"},
            {u"\t\t[tag]\n  [tag]", "[[tag]][  [tag]]"},
            {u"a\t \n\tb\t", "[a\t ][b\t]"},
            {u"\t\t", "読み込もうとしたシナリオファイル \t\t は空です"},
            {u"", "読み込もうとしたシナリオファイル  は空です"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(U8(Z(c.Text)));
        std::string got;
        const std::string error = MOXTest::ErrorOf([&] {
            auto item = MOXGetScenarioCacheItem(Z(c.Text), true);
            got = Lines(*item.Get());
        });
        // When the fetch throws, got stays empty and the message is compared instead, so one
        // column serves both outcomes.
        EXPECT_EQ(error.empty() ? got : error, c.Lines);
    }
    EXPECT_EQ(MOXGetScenarioCacheCount(), 0u) << "text items are never cached";
}

TEST_F(tScenarioCacheTest, StoragesOfEveryForm)
{
    const std::u16string text = u"*start|はじめ\n\t[font face=\"ＭＳ 明朝\"]本日は晴天なり\r\n";
    StoreAs(u"plain.nov", text, u"");
    StoreAs(u"packed.nov", text, u"z");
    Store(u"empty.nov", u"");
    Store(u"tabs.nov", u"\t\t\t");
    // The fetch is given only a name and not the mode it was written in, so both forms must come
    // out as the same two lines. The tab before the font tag is gone, and the final CR LF makes no
    // third line.
    for (const char16_t* name : {u"plain.nov", u"packed.nov"}) {
        auto item = MOXGetScenarioCacheItem(tZELString(name), false);
        EXPECT_EQ(Lines(*item.Get()), "[*start|はじめ][[font face=\"ＭＳ 明朝\"]本日は晴天なり]");
    }
    EXPECT_EQ(MOXTest::ErrorOf(
                      [] { (void)MOXGetScenarioCacheItem(tZELString(u"empty.nov"), false); }),
              "読み込もうとしたシナリオファイル empty.nov は空です");
    EXPECT_EQ(
            MOXTest::ErrorOf([] { (void)MOXGetScenarioCacheItem(tZELString(u"tabs.nov"), false); }),
            "読み込もうとしたシナリオファイル tabs.nov は空です");
    // For a storage that does not exist the test asks only for some error and leaves its wording
    // open.
    EXPECT_NE(
            MOXTest::ErrorOf([] { (void)MOXGetScenarioCacheItem(tZELString(u"none.nov"), false); }),
            "");
    EXPECT_EQ(MOXGetScenarioCacheCount(), 2u) << "failures are not cached";
}

TEST_F(tScenarioCacheTest, NamesLabels)
{
    struct tCase
    {
        std::u16string Text;
        std::string Labels; // line: name, or the error
    };
    const tCase cases[] = {
            {u"*a\n*a\ntext\n*a\n*|page\n*\n*b|x|y\n*|", "0:*a 1:*a:2 3:*a:3 4:*a:4 6:*b 7:*b:2"},
            {u"*a:2\n*a\n*a", "0:*a:2 1:*a 2:*a:2"},
            {u"text\n*|x\n*a", "シナリオファイルの最初のラベル名は省略できません"},
            {u"*\n*|x", "シナリオファイルの最初のラベル名は省略できません"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(U8(Z(c.Text)));
        // Fetched outside ErrorOf because a bad label does not disturb the split; the error comes
        // only when the table is built.
        auto item = MOXGetScenarioCacheItem(Z(c.Text), true);
        std::string got;
        std::string error = MOXTest::ErrorOf([&] { item->BuildLabelTable(); });
        if (error.empty()) {
            for (zel_int i = 0; i < item->GetLineCount(); ++i) {
                const tZELString& label = item->GetLineLabel(i);
                // An empty name marks a line that is no label, such as "text" or a bare "*".
                if (!label.IsEmpty())
                    got += (got.empty() ? "" : " ") + std::to_string(i) + ":" + U8(label);
            }
        } else {
            // The table is not half made: the next label operation fails alike.
            EXPECT_EQ(MOXTest::ErrorOf([&] { item->BuildLabelTable(); }), error);
            got = error;
        }
        EXPECT_EQ(got, c.Labels);
    }

    auto item = MOXGetScenarioCacheItem(Z(u"*a\n*a\n*a\n*|page"), true);
    item->BuildLabelTable();
    // A line of -1 means not found. The star belongs to the key, case matters, and the numbered
    // names are found like written ones, including the "*a:4" made from "*|page".
    const std::pair<std::u16string, zel_int> lookups[] = {{u"*a", 0},   {u"*a:2", 1}, {u"*a:3", 2},
                                                          {u"*a:4", 3}, {u"*A", -1},  {u"*a:5", -1},
                                                          {u"a", -1}};
    for (const auto& [name, line] : lookups) {
        const auto* label = item->FindLabel(name);
        EXPECT_EQ(label ? label->Line : -1, line) << U8(Z(name));
    }
}

TEST_F(tScenarioCacheTest, ManyLabels)
{
    // Each label has a line to itself, so label i must be found on line i.
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += u"*l" + std::u16string(Z8(std::to_string(i)).c_str()) + u"\n";
    auto item = MOXGetScenarioCacheItem(Z(text), true);
    item->BuildLabelTable();
    for (int i = 0; i < 3000; ++i) {
        const auto* label = item->FindLabel(Z8("*l" + std::to_string(i)).c_str());
        // ASSERT ends the test here, as the next line reads through the pointer.
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Line, i);
    }
}

TEST_F(tScenarioCacheTest, KeepsTheEightLastUsed)
{
    // Nine storages are one more than the cache keeps, so fetching them in order pushes out
    // exactly s0.
    for (int i = 0; i < 9; ++i)
        Store(Z8("s" + std::to_string(i) + ".nov").c_str(),
              u"line " + std::u16string(Z8(std::to_string(i)).c_str()));
    const zel_uint opens = Media().GetOpenCount();
    // Holding this item keeps it alive after it leaves the cache. Its address cannot be reused, so
    // the later comparison of pointers really tells a new item from the old one.
    auto first = MOXGetScenarioCacheItem(tZELString(u"s0.nov"), false);
    for (int i = 1; i < 9; ++i)
        (void)MOXGetScenarioCacheItem(Z8("s" + std::to_string(i) + ".nov"), false);
    EXPECT_EQ(Media().GetOpenCount(), opens + 9);
    EXPECT_EQ(MOXGetScenarioCacheCount(), 8u);

    // s0 was dropped: it is read again, as a new item; s8 is still cached.
    auto again = MOXGetScenarioCacheItem(tZELString(u"s0.nov"), false);
    EXPECT_EQ(Media().GetOpenCount(), opens + 10);
    EXPECT_NE(again.Get(), first.Get());
    EXPECT_EQ(Lines(*first.Get()), "[line 0]");
    // Reading s0 again pushed out the oldest entry, s1, so s8 must come back without another open.
    auto last = MOXGetScenarioCacheItem(tZELString(u"s8.nov"), false);
    EXPECT_EQ(Media().GetOpenCount(), opens + 10);

    // A changed file is not read again while it stays cached.
    Store(u"s8.nov", u"changed");
    EXPECT_EQ(Lines(*MOXGetScenarioCacheItem(tZELString(u"s8.nov"), false).Get()), "[line 8]");
}

TEST_F(tScenarioCacheTest, KeysAreTheNamesAsGiven)
{
    Store(u"a.nov", u"lower");
    Store(u"A.nov", u"upper");
    auto lower = MOXGetScenarioCacheItem(tZELString(u"a.nov"), false);
    auto upper = MOXGetScenarioCacheItem(tZELString(u"A.nov"), false);
    EXPECT_EQ(Lines(*lower.Get()), "[lower]");
    EXPECT_EQ(Lines(*upper.Get()), "[upper]");
    const zel_uint opens = Media().GetOpenCount();
    // This spelling reaches the same storage but is looked up as written, which costs one open and
    // makes a second item.
    auto same = MOXGetScenarioCacheItem(tZELString(u"./a.nov"), false);
    EXPECT_EQ(Media().GetOpenCount(), opens + 1) << "another spelling is another key";
    EXPECT_NE(same.Get(), lower.Get());
    EXPECT_EQ(MOXGetScenarioCacheItem(tZELString(u"a.nov"), false).Get(), lower.Get());
}

TEST_F(tScenarioCacheTest, CompactEventsAboveNineEmptyIt)
{
    Store(u"a.nov", u"x\ny");
    auto held = MOXGetScenarioCacheItem(tZELString(u"a.nov"), false);
    MOXDeliverCompactEvent(MOX_COMPACT_IDLE);
    EXPECT_EQ(MOXGetScenarioCacheCount(), 1u);
    // Nine is the highest level that must leave the cache alone.
    MOXDeliverCompactEvent(9);
    EXPECT_EQ(MOXGetScenarioCacheCount(), 1u);
    MOXDeliverCompactEvent(MOX_COMPACT_DEACTIVATE);
    EXPECT_EQ(MOXGetScenarioCacheCount(), 0u);
    EXPECT_EQ(Lines(*held.Get()), "[x][y]") << "a held item reads on";
    // The old item is still held, so a different pointer proves that the storage was read into a
    // new one.
    EXPECT_NE(MOXGetScenarioCacheItem(tZELString(u"a.nov"), false).Get(), held.Get());
}

} // namespace
