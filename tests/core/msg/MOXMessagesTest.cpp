// The host's messages: all 138 in table order with the fixed default texts,
// registered after the engine's in the mapper (so in the message-map script);
// the unregistered about and version texts; formatting and the throwers; a
// text assigned while other threads read it; the version texts.

#include "core/msg/MOXMessages.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXProgramVersion.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessageMapper.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELMessageHolder;
using ZEL::tZELString;

namespace {

struct tFixtureMessage
{
    // The 1-based position in the table; the order test checks that entry i carries i + 1.
    int Number;
    std::string Name;
    // An empty text column gives a present but empty string, so it stays distinct from the missing
    // value that a lone "-" produces.
    std::optional<std::u16string> Text; // none where the text is the program's own
};

// Reads the fixture into rows in file order, skipping empty lines and lines that start with '#'. A
// row is number, name and text separated by tabs; a number column that std::stoi can't read throws
// and fails the test.
std::vector<tFixtureMessage> ReadFixture()
{
    std::vector<tFixtureMessage> messages;
    std::string_view data = MoxTestData("host_messages.tsv");
    // The view shrinks by one line per pass. A last line without a newline gives end == npos:
    // substr(0, npos) then takes the whole rest and data becomes empty, which ends the loop.
    while (!data.empty()) {
        const size_t end = data.find('\n');
        const std::string_view line = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        // Just the first two tabs split the line, so further tabs would stay in the text. For
        // "7\tName\t-" the tabs are at 1 and 6: the number is "7", the name is the 4 characters
        // from index 2, and the text is "-".
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        const std::string_view text = line.substr(tab2 + 1);
        messages.push_back({std::stoi(std::string(line.substr(0, tab1))),
                            std::string(line.substr(tab1 + 1, tab2 - tab1 - 1)),
                            text == "-" ? std::nullopt
                                        : std::optional<std::u16string>(ZELTest::Decode(text))});
    }
    return messages;
}

// Expands the host's message list with a macro that takes the address of each holder, so the
// vector follows the list's order. The pointers refer to the global message objects and own
// nothing.
std::vector<const tZELMessageHolder*> HostHolders()
{
    std::vector<const tZELMessageHolder*> holders;
#define MOX_LIST_MESSAGE(name, text) holders.push_back(&name);
    MOX_HOST_MESSAGES(MOX_LIST_MESSAGE)
#undef MOX_LIST_MESSAGE
    return holders;
}

std::vector<std::u16string> EngineNames()
{
    std::vector<std::u16string> names;
// Stringizing gives a narrow literal; joining it to u"" makes the whole literal UTF-16, the form
// in which names are compared with the script.
#define ZEL_LIST_MESSAGE(name, text) names.push_back(u"" #name);
    ZEL_ENGINE_MESSAGES(ZEL_LIST_MESSAGE)
#undef ZEL_LIST_MESSAGE
    return names;
}

TEST(MOXMessages, TheTableInOrder)
{
    const std::vector<tFixtureMessage> fixture = ReadFixture();
    const std::vector<const tZELMessageHolder*> holders = HostHolders();
    // Both sizes are asserted before the loop, because one index walks the two vectors together
    // and a short one would be read past its end.
    ASSERT_EQ(fixture.size(), 138u);
    ASSERT_EQ(holders.size(), 138u);
    for (size_t i = 0; i < fixture.size(); ++i) {
        const tFixtureMessage& m = fixture[i];
        SCOPED_TRACE("message " + std::to_string(m.Number) + " " + m.Name);
        EXPECT_EQ(m.Number, static_cast<int>(i + 1));
        EXPECT_EQ(U8(holders[i]->GetName()), m.Name);
        const std::u16string text = holders[i]->GetDefaultText();
        if (m.Text) {
            EXPECT_EQ(U8(Z(text)), U8(Z(*m.Text)));
        } else {
            // The program's own texts: one Japanese sentence, no placeholder.
            EXPECT_FALSE(text.empty());
            // Japanese punctuation and kana start at 0x3000, so one such character is enough here:
            // U+3042 passes, while a purely ASCII text fails.
            EXPECT_TRUE(
                    std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x3000; }));
            EXPECT_EQ(text.find(u'%'), std::u16string::npos);
        }
        // Registered by name.
        EXPECT_EQ(Units(ZEL::ZELGetMessageMapMessage(holders[i]->GetName())), text);
    }
}

TEST(MOXMessages, RegisteredAfterTheEngineMessages)
{
    // The message-map script lists the mapper's order: the engine's 58, then
    // the host's 138, each in table order.
    std::vector<std::u16string> expected = EngineNames();
    // An assertion on the engine's count makes a changed engine list fail here, before it shows up
    // as a long mismatch of names.
    ASSERT_EQ(expected.size(), 58u);
    for (const tZELMessageHolder* h : HostHolders())
        expected.push_back(h->GetName());

    const std::u16string script = Units(ZEL::ZELMessageMapperCreateScript());
    std::vector<std::u16string> names;
    const std::u16string head = u"\tr(\"";
    // Each hit moves at past the opening of an entry, and the name runs from there to the next
    // quote. For \tr("AB" at offset 0 the head is 4 units long, the quote is at 6, and substr(4,
    // 2) gives AB. Starting the next search at the name keeps the loop from finding the same entry
    // again.
    for (size_t at = 0; (at = script.find(head, at)) != std::u16string::npos;) {
        at += head.size();
        names.push_back(script.substr(at, script.find(u'"', at) - at));
    }
    EXPECT_EQ(names, expected);
}

TEST(MOXMessages, AboutAndVersionTextsAreNotReachableByName)
{
    for (const tZELMessageHolder* h :
         {&MOXAboutString, &MOXVersionInformation, &MOXVersionInformation2}) {
        // A null name is how these holders differ from the listed ones, whose names are compared
        // with the fixture and looked up in the mapper.
        EXPECT_EQ(h->GetName(), nullptr);
        EXPECT_NE(std::u16string(h->GetText()), u"");
    }
    for (const char16_t* name :
         {u"MOXAboutString", u"MOXVersionInformation", u"MOXVersionInformation2"}) {
        // Assigning to a name the mapper doesn't know reports false, and looking it up gives an
        // empty string rather than an error.
        EXPECT_FALSE(ZEL::ZELMessageMapperAssign(name, u"changed"));
        EXPECT_TRUE(ZEL::ZELGetMessageMapMessage(name).IsEmpty());
    }
    // The text is compared after the refused assignment above, so this also shows that "changed"
    // did not reach the holder.
    EXPECT_EQ(U8(MOXVersionInformation2.GetText()),
              "バージョン情報の詳細は Ctrl + F12 で閲覧できます");
}

TEST(MOXMessages, AssignedTextIsRaisedFromThenOn)
{
    // This changes the shared holder, not a local copy, which is why the test puts the default
    // back before it ends.
    ASSERT_TRUE(ZEL::ZELMessageMapperAssign(u"MOXCannotLoadPlugin", u"cannot load %1!"));
    try {
        MOXThrowExceptionMessage(MOXCannotLoadPlugin, u"x.mpx");
        // Reached when the thrower returns normally, which would otherwise let the test pass
        // without checking any message.
        FAIL();
    } catch (const ZEL::eZELError& e) {
        EXPECT_EQ(U8(e.GetMessage()), "cannot load x.mpx!");
    }
    // Without this the replaced text would outlive the test, and the table test, which expects the
    // mapper to return default texts, would fail if it ran afterwards.
    ASSERT_TRUE(ZEL::ZELMessageMapperAssign(u"MOXCannotLoadPlugin",
                                            MOXCannotLoadPlugin.GetDefaultText()));
    EXPECT_EQ(U8(MOXCannotLoadPlugin.GetText()), "プラグイン %1 を読み込めません");
}

TEST(MOXMessages, AssignmentWhileOtherThreadsRead)
{
    // Readers keep the plain text pointer while a new text is assigned: the
    // old text must stay valid (checked by the address sanitizer).
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<size_t> total{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            size_t sum = 0;
            // Counted before the read loop starts, so the main thread can tell when the four
            // readers are up.
            ++started;
            while (!stop.load()) {
                // The pointer is fetched once and then walked to its terminator, so an assignment
                // can land in the middle of the walk. Fetching it again per character would not
                // exercise the lifetime of the old text.
                const zel_char* text = MOXNotImplemented.GetText();
                for (const zel_char* p = text; *p; ++p)
                    sum += *p;
                // Formatting reads the same message through a second path, which must cope with a
                // concurrent assignment as well.
                sum += MOXFormatMessage(MOXNotImplemented, u"x").GetLen();
            }
            total += sum;
        });
    // Without this wait the 20000 assignments could be over before a reader had run, and nothing
    // would overlap.
    while (started.load() < 4)
        std::this_thread::yield();
    // Two texts of different lengths alternate: i = 0 assigns the short one and i = 19999 the
    // longer one, so the default has to be restored afterwards.
    for (int i = 0; i < 20000; ++i)
        MOXNotImplemented.AssignMessage(i % 2 ? u"odd text, a little longer" : u"even");
    // The readers use stop, started and total by reference, so they must be told to end and be
    // joined before these locals go out of scope.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    MOXNotImplemented.AssignMessage(MOXNotImplemented.GetDefaultText());
    EXPECT_EQ(U8(MOXNotImplemented.GetText()), "未実装の機能を呼び出そうとしました");
}

// ----- formatting and throwing

TEST(MOXFormatMessage, Table)
{
    for (const ZELTest::tRecord& r : ZELTest::ReadTable("message_format.txt")) {
        SCOPED_TRACE("message_format.txt:" + std::to_string(r.Line));
        ASSERT_EQ(r.Fields.size(), 4u);
        const tZELString text = Z8(r.Fields[0].Text), p1 = Z8(r.Fields[1].Text);
        // An unquoted dash selects the overload with one argument; a quoted "-" is passed on as a
        // real second argument. The fields are the format, the first argument, the second argument
        // and the expected result.
        const bool oneArgument = !r.Fields[2].Quoted && r.Fields[2].Text == "-";
        const tZELString result =
                oneArgument ? MOXFormatMessage(text.c_str(), p1)
                            : MOXFormatMessage(text.c_str(), p1, Z8(r.Fields[2].Text));
        EXPECT_EQ(U8(result), U8(Z8(r.Fields[3].Text)));
    }
    // A null format is accepted and gives an empty string.
    EXPECT_TRUE(MOXFormatMessage(nullptr, u"a").IsEmpty());
}

// Takes a plain function pointer, so callers pass lambdas without captures. Just eZELError is
// turned into text; another kind of exception reaches the test framework. The marker returned when
// nothing is raised makes a missing throw show up as a text mismatch.
std::string Raised(void (*raise)())
{
    try {
        raise();
    } catch (const ZEL::eZELError& e) {
        return U8(e.GetMessage());
    }
    return "(nothing raised)";
}

TEST(MOXThrowExceptionMessage, FourForms)
{
    // The form without arguments does no formatting at all: both %1 and the doubled percent sign
    // come through unchanged.
    EXPECT_EQ(Raised([] { MOXThrowExceptionMessage(u"as %1 is %%"); }), "as %1 is %%");
    // A placeholder with no matching argument stays in the text.
    EXPECT_EQ(Raised([] { MOXThrowExceptionMessage(u"[%1] %2", u"a"); }), "[a] %2");
    EXPECT_EQ(Raised([] { MOXThrowExceptionMessage(u"%1 line %2", u"file", -42); }),
              "file line -42");
    EXPECT_EQ(Raised([] { MOXThrowExceptionMessage(u"%1 line %2", u"file", 0); }), "file line 0");
    // Placeholders are chosen by number, not by position: %2 comes first in the format but still
    // takes the second argument.
    EXPECT_EQ(Raised([] { MOXThrowExceptionMessage(u"%2-%1", u"a", u"b"); }), "b-a");
    EXPECT_EQ(Raised([] { MOXThrowExceptionMessage(MOXInternalError, u"core/x", 12); }),
              "内部エラーが発生しました: at core/x line 12");
}

// ----- versions

TEST(MOXVersion, Texts)
{
    zel_int major, minor, release, build;
    MOXGetZELVersion(major, minor, release);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(release, 28);

    // The test's own file: a version resource of 3.1.4.15 in the Windows
    // build, none natively.
#ifdef _WIN32
    const std::string version = "3.1.4.15";
#else
    const std::string version = "0.0.0.0";
#endif
    EXPECT_EQ(U8(MOXGetVersionString()), version);
    // The four numbers joined by dots must equal the string form, so the two ways of asking for
    // the version can't drift apart.
    MOXGetSystemVersion(major, minor, release, build);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) +
                      "." + std::to_string(build),
              version);

    const std::string information = U8(MOXGetVersionInformation());
    EXPECT_TRUE(information.starts_with("Plaveno/" + version + " (Compiled on ")) << information;
    EXPECT_NE(information.find("ZEL2/2.4.28"), std::string::npos) << information;
    // The short information is a single line, unlike the about text below, which is built from
    // several.
    EXPECT_EQ(information.find('\n'), std::string::npos);

    // Logged before the about text is fetched, because that text ends with the important log and
    // would otherwise lack this line.
    MOXAddImportantLog(u"(info) for the about text");
    const std::string about = U8(MOXGetAboutString());
    EXPECT_TRUE(about.starts_with("Plaveno version " + version + " ( ZEL version 2.4.28 )\r\n"))
            << about;
    EXPECT_NE(about.find("環境情報\r\n"), std::string::npos);
    // The log is read again after the about text was built, so the comparison relies on no
    // important line being added in between.
    EXPECT_TRUE(about.ends_with(U8(MOXGetImportantLog())));
    EXPECT_NE(about.find(" ! (info) for the about text\r\n"), std::string::npos);
}

} // namespace
