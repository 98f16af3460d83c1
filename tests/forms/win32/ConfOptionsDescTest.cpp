// The settings dialog's description exchange on files of the test's own: a
// program that is missing, a file that is no program, reply files and
// plug-in files that are no modules.

#include "forms/win32/ConfOptionsDesc.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

using namespace MOX;
using namespace MOXTest;

namespace {

TEST(tConfOptionsDesc, MissingProgramIsNothing)
{
    tTempFolder folder;
    // The inner check runs inside the callable, so one call shows both halves of the rule: a
    // missing program gives an empty description and raises no error.
    EXPECT_EQ(ErrorOf([&] {
                  EXPECT_TRUE(
                          MOXReadExecutableOptionsDesc(folder.Native("none.exe"), nullptr).empty());
              }),
              "");
}

TEST(tConfOptionsDesc, AFileThatIsNoProgramDoesNotReply)
{
    tTempFolder folder;
    WriteFile(folder.Path() / "game.exe", "not a program");
    const ZEL::tZELString exe = folder.Native("game.exe");
    EXPECT_EQ(ErrorOf([&] { (void)MOXReadExecutableOptionsDesc(exe, nullptr); }),
              "The program \"" + U8(exe) + "\" did not reply!");
}

TEST(tConfOptionsDesc, ReplyFiles)
{
    tTempFolder folder;
    // The explicit 5 keeps the embedded NULs. Read as little-endian 16-bit units, the bytes give
    // 'a', 'b' and a lone 'c', which is dropped.
    WriteFile(folder.Path() / "odd", std::string("a\0b\0c", 5));
    EXPECT_EQ(U8(Z(MOXReadOptionsDescReply(folder.Native("odd")))), "ab");
    // Bytes 42 30 form the unit 0x3042, あ, and 0A 00 the line feed.
    WriteFile(folder.Path() / "kana", std::string("\x42\x30\n\0", 4));
    EXPECT_EQ(U8(Z(MOXReadOptionsDescReply(folder.Native("kana")))), "あ\n");
    EXPECT_TRUE(MOXReadOptionsDescReply(folder.Native("none")).empty());
}

TEST(tConfOptionsDesc, PluginFilesThatAreNoModules)
{
    tTempFolder folder;
    // The marker is whole only once '(' replaces the blank.
    std::string marker = " --has-option--)";
    marker[0] = '(';
    // The marker fills bytes 2 to 17, well inside the first 2048, so its position is not why the
    // result is empty.
    WriteFile(folder.Path() / "marked.dll", "MZ" + marker + std::string(3000, '\0'));
    WriteFile(folder.Path() / "plain.dll", "MZ");
    EXPECT_TRUE(MOXGetPluginOptionDesc(folder.Native("marked.dll")).empty());
    EXPECT_TRUE(MOXGetPluginOptionDesc(folder.Native("plain.dll")).empty());
    // Unlike a missing program or reply file, a missing plug-in is an error.
    EXPECT_NE(ErrorOf([&] { (void)MOXGetPluginOptionDesc(folder.Native("none.dll")); }), "");
}

} // namespace
