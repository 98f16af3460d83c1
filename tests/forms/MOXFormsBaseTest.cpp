// The portable parts of the controller: shortcut texts and the hot-key
// options, and the developer tools' profile with its escaped string lists,
// its writing rules and its fall-backs.

#include "forms/MOXProfile.h"
#include "forms/MOXShortCut.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/forms/MOXProfileTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace MOX;
using MOXTest::ReadFile;
using MOXTest::U8;
using MOXTest::Z8;
using ZEL::tZELString;

namespace {

// A code holds the key in its low byte and the modifiers above it: 0x2000 for Shift, 0x4000 for
// Ctrl, 0x8000 for Alt. Shift+F1 is 0x2000 + 0x70 = 8304, and Ctrl+F12 is 0x4000 + 0x7B = 16507.
// Case and the order of modifiers do not matter on input. Text that names no valid key gives 0, as
// empty text does.
TEST(ShortCut, TextsAndCodes)
{
    struct tCase
    {
        const char* Text;
        tMOXShortCut Code;
    };
    const tCase cases[] = {
            {"Shift+F1", 8304},
            {"Shift+F2", 8305},
            {"Shift+F3", 8306},
            {"Shift+F4", 8307},
            {"Ctrl+F12", 16507},
            {"Ctrl+F11", 16506},
            {"Alt+X", 0x8058},
            {"Ctrl+Shift+7", 0x6037},
            {"shift+ctrl+alt+f24", 0xE087},
            {"F5", 0x74},
            {"Ctrl+Del", 0x402E},
            {"Shift+Fx9", 0},
            {"F0", 0},
            {"F25", 0},
            {"Shift+", 0},
            {"Meta+F1", 0},
            {"", 0},
            {"Ctrl+AB", 0},
    };
    for (const tCase& c : cases) {
        EXPECT_EQ(MOXTextToShortCut(Z8(c.Text)), c.Code) << c.Text;
    }
    EXPECT_EQ(U8(MOXShortCutToText(16507)), "Ctrl+F12");
    // The way back uses one fixed order, Shift, Ctrl, Alt, whatever order the text had been typed
    // in.
    EXPECT_EQ(U8(MOXShortCutToText(0xE087)), "Shift+Ctrl+Alt+F24");
    EXPECT_EQ(U8(MOXShortCutToText(0)), "");
}

TEST(HotKeyOption, AbsentEmptyValidAndInvalid)
{
    std::map<std::u16string, tZELString> options = {
            {u"-hkconsole", tZELString()},
            {u"-hkwatch", u"Shift+Fx9"},
            {u"-hkabout", u"Alt+A"},
    };
    // The reader returns false for an absent option and leaves the value alone, which keeps
    // "absent" apart from "present but empty". It holds the map by reference, so the erase further
    // down takes effect.
    const tMOXOptionReader reader = [&options](const zel_char* name, tZELString& value) {
        const auto found = options.find(name);
        if (found == options.end()) return false;
        value = found->second;
        return true;
    };
    // An option that is present but empty means no hot key, so the default 8307 is not used.
    EXPECT_EQ(MOXGetHotKeyOption(8307, u"-hkconsole", reader), 0);
    EXPECT_EQ(MOXGetHotKeyOption(8305, u"-hkeditor", reader), 8305);
    EXPECT_EQ(MOXGetHotKeyOption(16507, u"-hkabout", reader), 0x8041);
    // Invalid text is an error that names both the option and its value; it does not fall back to
    // the default.
    const std::string error =
            MOXTest::ErrorOf([&] { (void)MOXGetHotKeyOption(8306, u"-hkwatch", reader); });
    EXPECT_NE(error.find("-hkwatch"), std::string::npos) << error;
    EXPECT_NE(error.find("Shift+Fx9"), std::string::npos) << error;
    options.erase(u"-hkwatch");
    EXPECT_EQ(MOXGetHotKeyOption(8306, u"-hkwatch", reader), 8306);
}

// A byte below 32 is written as "@" and the byte plus 32: CR is 13, 13 + 32 = 45, which is "-".
// The escape byte itself is doubled, and bytes from 0x80 up pass unchanged.
TEST(ProfileText, EscapeTable)
{
    struct tCase
    {
        std::string Plain;
        std::string Escaped;
    };
    const tCase cases[] = {
            {"plain", "plain"},
            {"a@b", "a@@b"},
            {"\r\n\t\x01\x1f", "@-@*@)@!@?"},
            {"\x80\xff\xe3\x81\x82", "\x80\xff\xe3\x81\x82"},
            {" lead and trail ", " lead and trail "},
            {"@", "@@"},
    };
    for (const tCase& c : cases) {
        EXPECT_EQ(MOXEscapeProfileText(c.Plain), c.Escaped);
        EXPECT_EQ(MOXUnescapeProfileText(c.Escaped), c.Plain);
    }
    // Any byte after the escape byte but itself stands for that byte less 32.
    EXPECT_EQ(MOXUnescapeProfileText("@a"), "A");
}

class Profile : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so no test sees the Location of
    // another.
    MOXTest::tTestProfile Location;
    std::filesystem::path File() const { return Location.File(); }
};

TEST_F(Profile, StringListsAndIntegersRoundTripThroughTheFile)
{
    const std::vector<tZELString> lines = {u"x = 1; // @home", u"\ttabbed", u"", u"trailing  "};
    MOXBeginProfileUpdate();
    tMOXProfileHolder& holder = MOXGetProfileHolder();
    holder.WriteStrings("watch", "exprlist", lines);
    holder.WriteInteger("controller", "left", -1);
    holder.WriteInteger("controller", "top", 123);
    MOXEndProfileUpdate();
    ASSERT_TRUE(MOXTest::FileExists(File()));
    // Each item ends in an escaped CR LF, the last one too, so the empty third item remains
    // visible as a bare "@-@*". The "=" inside the first item needs no escape.
    EXPECT_EQ(ReadFile(File()),
              "[watch]\r\nexprlist=x = 1; // @@home@-@*@)tabbed@-@*@-@*trailing  @-@*\r\n"
              "\r\n[controller]\r\nleft=-1\r\ntop=123\r\n");

    MOXBeginProfileUpdate();
    tMOXProfileHolder& again = MOXGetProfileHolder();
    // The old content must be replaced, not appended to.
    std::vector<tZELString> read = {u"old"};
    again.ReadStrings("watch", "exprlist", read);
    EXPECT_EQ(read, lines);
    // Section and key are found regardless of case.
    EXPECT_EQ(again.ReadInteger("Controller", "TOP", 0), 123);
    EXPECT_EQ(again.ReadInteger("controller", "width", 77), 77);
    // An empty or absent value leaves the list.
    again.WriteString("watch", "empty", "");
    read = {u"kept"};
    again.ReadStrings("watch", "empty", read);
    again.ReadStrings("watch", "absent", read);
    EXPECT_EQ(read, std::vector<tZELString>{u"kept"});
    MOXEndProfileUpdate();
}

TEST_F(Profile, BytesFromTheSystemCodePageRoundTrip)
{
    // Characters of the system code page (their bytes from 0x80 up) stay as
    // they are, whichever code page that is.
    const std::vector<tZELString> lines = {tZELString("\xe0\xe1\x82\xa0 @ 1"),
                                           tZELString("\xb6\xc5")};
    // This is a precondition: if the code page cannot carry these bytes to wide characters and
    // back, the test stops here instead of blaming the profile.
    for (const tZELString& line : lines)
        ASSERT_EQ(line, tZELString(ZEL::ZELStringToAnsiString(line).c_str()));
    MOXBeginProfileUpdate();
    MOXGetProfileHolder().WriteStrings("console", "exprhist", lines);
    MOXEndProfileUpdate();
    MOXBeginProfileUpdate();
    std::vector<tZELString> read;
    MOXGetProfileHolder().ReadStrings("console", "exprhist", read);
    MOXEndProfileUpdate();
    EXPECT_EQ(read, lines);
}

TEST_F(Profile, NestedUpdatesWriteWhenTheLastEnds)
{
    MOXBeginProfileUpdate();
    MOXBeginProfileUpdate();
    MOXGetProfileHolder().WriteInteger("console", "autoshowonerror", 1);
    MOXEndProfileUpdate();
    // The inner end only closes its own level, so nothing is on disk yet.
    EXPECT_FALSE(MOXTest::FileExists(File()));
    // An explicit update writes at once, even with the outer level still open. The last end is
    // still needed to balance the first begin.
    MOXUpdateProfileFile();
    EXPECT_TRUE(MOXTest::FileExists(File()));
    MOXEndProfileUpdate();
}

TEST_F(Profile, ADataPathInsideAnArchiveWritesNothing)
{
    // This has to be set before the update begins. Writing a value is still accepted, but neither
    // the explicit update nor the end creates a file.
    Location.InsideArchive = true;
    MOXBeginProfileUpdate();
    MOXGetProfileHolder().WriteInteger("controller", "left", 5);
    EXPECT_FALSE(MOXProfileIsWritable());
    MOXUpdateProfileFile();
    MOXEndProfileUpdate();
    EXPECT_FALSE(MOXTest::FileExists(File()));
}

TEST_F(Profile, AnUnreadableProfileIsKeptInMemoryOnly)
{
    // A folder where the file should be: it exists and cannot be read.
    std::filesystem::create_directory(File());
    // The entry inside keeps the folder from being removed as an empty one.
    MOXTest::WriteFile(File() / "inside", "x");
    MOXBeginProfileUpdate();
    tMOXProfileHolder& holder = MOXGetProfileHolder();
    holder.WriteInteger("controller", "left", 5);
    EXPECT_EQ(holder.ReadInteger("controller", "left", 0), 5);
    // The holder's file name must not begin with the usual profile name, which tells this stand-by
    // holder from one tied to the file.
    EXPECT_NE(U8(holder.GetFileName()).find(MOXProfileFileName), 0u);
    EXPECT_FALSE(MOXProfileIsWritable());
    MOXEndProfileUpdate();
    // The folder is still in place after the end, so nothing was written over it.
    EXPECT_TRUE(std::filesystem::is_directory(File()));
}

} // namespace
