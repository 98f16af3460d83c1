// The engine's messages against the fixture messages.tsv, and the message
// mapper: assignment by name, re-registration and the message-map script of a
// fresh start (msgmap.golden).

#include "script/runtime/ZELMessages.h"
#include "script/runtime/ZELMessageMapper.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

using namespace ZEL;
using namespace ZELTest;

namespace {

// One row of the table with the text already decoded; Name keeps the raw field, which the helper
// Name() decodes when it is compared.
struct tMessage
{
    int Number;
    std::string Name;
    std::u16string Text;
};

// Each row is number, name and text, separated by tabs. Only the first two tabs split the row, so
// the text field runs to the end of the line. Blank lines and lines that start with '#' are passed
// over.
std::vector<tMessage> ReadFixture()
{
    std::vector<tMessage> messages;
    std::string_view data = MoxTestData("messages.tsv");
    while (!data.empty()) {
        const size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        // Without a last newline, end is npos and end + 1 would wrap to 0, giving the same data
        // again for ever, so that case empties the view and ends the loop.
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        // For "12\tName\tText" tab1 is 2 and tab2 is 7, so the name starts at 3 and has 7 - 2 - 1
        // = 4 characters.
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        messages.push_back({std::stoi(std::string(line.substr(0, tab1))),
                            std::string(line.substr(tab1 + 1, tab2 - tab1 - 1)),
                            Decode(line.substr(tab2 + 1))});
    }
    return messages;
}

std::u16string Name(const tMessage& m)
{
    return Decode(m.Name);
}

TEST(ZELMessages, DefaultTextsMatchTheTable)
{
    const std::vector<tMessage> fixture = ReadFixture();
    std::vector<const tZELMessageHolder*> holders;
// The engine's message list applies this macro to each of its entries, so holders gets them in
// list order and can be paired with the fixture rows by index.
#define ZEL_LIST_MESSAGE(name, text) holders.push_back(&name);
    ZEL_ENGINE_MESSAGES(ZEL_LIST_MESSAGE)
#undef ZEL_LIST_MESSAGE
    ASSERT_EQ(holders.size(), 58u);
    // The sizes must agree before the loop, which uses the fixture's index on holders.
    ASSERT_EQ(fixture.size(), holders.size());
    for (size_t i = 0; i < fixture.size(); ++i) {
        const tMessage& m = fixture[i];
        SCOPED_TRACE("message " + std::to_string(m.Number) + " " + m.Name);
        // The table counts from 1, so row 0 carries number 1.
        EXPECT_EQ(m.Number, static_cast<int>(i + 1));
        EXPECT_EQ(holders[i]->GetName(), Name(m));
        // The UTF-8 comparison prints readably when it fails; the UTF-16 one after it compares the
        // exact units.
        EXPECT_EQ(ToUTF8(holders[i]->GetDefaultText()), ToUTF8(m.Text));
        EXPECT_EQ(holders[i]->GetDefaultText(), m.Text);
        // Registered by name before any assignment.
        EXPECT_EQ(Units(ZELGetMessageMapMessage(Name(m).c_str())), m.Text);
    }
}

TEST(ZELMessages, FreshMessageMapScript)
{
    const std::string_view golden = MoxTestData("msgmap.golden");
    EXPECT_EQ(ToUTF8(Units(ZELMessageMapperCreateScript())), golden);
}

TEST(ZELMessageMapper, AssignmentByName)
{
    EXPECT_TRUE(ZELMessageMapperAssign(u"ZELRangeError", u"out of range\r\n\t\"here\""));
    EXPECT_EQ(Units(ZELGetMessageMapMessage(u"ZELRangeError")), u"out of range\r\n\t\"here\"");
    EXPECT_EQ(std::u16string(ZELRangeError), u"out of range\r\n\t\"here\"");

    // The script line keeps to one line through the escapes, and unescaping it
    // gives the text back.
    const std::u16string script = Units(ZELMessageMapperCreateScript());
    // The doubled backslashes put the escapes themselves into the expected line: the script holds
    // a backslash followed by r where the message holds a carriage return.
    const std::u16string line =
            u"\tr(\"ZELRangeError\", \"out of range\\r\\n\\t\\\"here\\\"\");\r\n";
    const size_t at = script.find(line);
    ASSERT_NE(at, std::u16string::npos);
    tZELString escaped(u"out of range\\r\\n\\t\\\"here\\\""), unescaped;
    escaped.UnescapeC(unescaped);
    EXPECT_EQ(Units(unescaped), u"out of range\r\n\t\"here\"");

    // An empty text makes the message empty.
    EXPECT_TRUE(ZELMessageMapperAssign(u"ZELRangeError", u""));
    EXPECT_EQ(std::u16string(ZELRangeError), u"");
    EXPECT_TRUE(ZELGetMessageMapMessage(u"ZELRangeError").IsEmpty());

    // The holder is shared by the whole process, so its default goes back; otherwise the tests
    // that compare default texts would depend on the order they run in.
    EXPECT_TRUE(ZELMessageMapperAssign(u"ZELRangeError", ZELRangeError.GetDefaultText()));
    EXPECT_EQ(Units(ZELGetMessageMapMessage(u"ZELRangeError")), u"値が範囲外です");

    // Unknown names: nothing happens.
    EXPECT_FALSE(ZELMessageMapperAssign(u"ZELNoSuchMessage", u"x"));
    EXPECT_TRUE(ZELGetMessageMapMessage(u"ZELNoSuchMessage").IsEmpty());
    EXPECT_FALSE(ZELMessageMapperAssign(u"zelrangeerror", u"x")) << "names are case-sensitive";
}

TEST(ZELMessageMapper, RegisteringAgainMovesTheNameToTheEnd)
{
    // Taken before the holders exist and compared after their scope closes, so a name left
    // registered would show up in the script.
    const std::u16string before = Units(ZELMessageMapperCreateScript());
    {
        tZELMessageHolder first(u"TestMessage", u"first");
        tZELMessageHolder other(u"TestOther", u"other");
        EXPECT_TRUE(Units(ZELMessageMapperCreateScript())
                            .ends_with(u"\tr(\"TestMessage\", \"first\");\r\n"
                                       u"\tr(\"TestOther\", \"other\");\r\n"));
        tZELMessageHolder second(u"TestMessage", u"second");
        EXPECT_TRUE(Units(ZELMessageMapperCreateScript())
                            .ends_with(u"\tr(\"TestOther\", \"other\");\r\n"
                                       u"\tr(\"TestMessage\", \"second\");\r\n"));
        EXPECT_TRUE(ZELMessageMapperAssign(u"TestMessage", u"assigned"));
        // The name now leads to the later holder, so the assignment reaches second, while first
        // keeps its own text although it is still alive.
        EXPECT_EQ(std::u16string(second), u"assigned");
        EXPECT_EQ(std::u16string(first), u"first");
    }
    // Each holder unregisters its name when it ends.
    EXPECT_TRUE(ZELGetMessageMapMessage(u"TestMessage").IsEmpty());
    EXPECT_EQ(Units(ZELMessageMapperCreateScript()), before);
}

} // namespace
