// Local names for storages: a local file is used where it lies, anything
// else is copied into a folder of its own that goes with the holder, also
// when the copy fails halfway; names that Windows cannot hold are mended.

#include "core/base/MOXLocalTempStorageHolder.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/MOXStorageTestFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

// The temporary folders this process made and has not removed.
int CountOwnTemporaryFolders()
{
    // The suffix ends in this process's id: for id 1234 only names such as plvn_..._1234 are
    // counted, so the folders of another test process running beside this one do not disturb the
    // number.
    std::string suffix = std::to_string(MOXGetCurrentProcessId());
    suffix.insert(suffix.begin(), '_');
    int count = 0;
    std::error_code ignored;
    // With an error code given, a folder that cannot be opened yields an empty range instead of an
    // exception, and the count is 0.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("plvn_") && name.ends_with(suffix)) ++count;
    }
    return count;
}

std::string ReadLocal(const tZELString& localName)
{
    std::string bytes;
    // This is EXPECT, not ASSERT, because ASSERT needs a function that returns void; after a
    // failure the comparison in the caller fails as well.
    EXPECT_TRUE(MOXReadWholeFile(localName, bytes));
    return bytes;
}

TEST_F(tStorageTest, ALocalFileIsUsedWhereItLies)
{
    tTempFolder folder;
    WriteFile(folder.Path() / "font.bin", "glyphs");
    const tZELString local = MOXSystemPathToLocalName(folder.Native("font.bin"));
    // The expected name goes through normalizing and then MOXGetLocalName, which changes its
    // argument in place, so the test does not depend on the spelling the folder came with.
    tZELString expected = MOXNormalizeStorageName(local);
    MOXGetLocalName(expected);
    {
        // The inner block ends the holder's life before the last check, which would fail if the
        // destructor removed a file it had not made.
        const tMOXLocalTempStorageHolder holder(local);
        EXPECT_FALSE(holder.IsTemporary());
        EXPECT_EQ(U8(holder.GetLocalName()), U8(expected));
        EXPECT_EQ(ReadLocal(holder.GetLocalName()), "glyphs");
    }
    EXPECT_TRUE(FileExists(folder.Path() / "font.bin"));
}

TEST_F(tStorageTest, AnArchiveMemberIsCopiedAndTheCopyGoesWithTheHolder)
{
    // Large enough for several chunks, and not a multiple of one.
    std::string big(300001, '\0');
    // The values repeat only every 251 bytes (0, 131, 11, ...), so a chunk of a round size that is
    // lost or written in the wrong place changes the result.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 % 251);
    PutArchive(u"./game/data.xp3",
               {{u"fonts/Title.DAT", big}, {u"cur/con", "device"}, {u"cur/a:b.cur", "colon"}});
    Put(u"./other/movie.mpg", "frames");

    struct tRow
    {
        const char16_t* Name;
        const char* FileName;
        std::string Bytes;
    };
    const tRow rows[] = {
            {u"data.xp3>fonts/Title.DAT", "title.dat", big},
            {u"mem://./other/movie.mpg", "movie.mpg", "frames"},
            // Found through the placed path.
            {u"title.dat", "title.dat", big},
            {u"data.xp3>cur/con", "_con", "device"},
            {u"data.xp3>cur/a:b.cur", "a_b.cur", "colon"},
    };
    // Only the bare title.dat row needs this path; without it that name could not be found inside
    // the archive.
    AddAutoPath(u"data.xp3>fonts/");
    // Folders may exist already, so the checks compare with this starting count instead of with
    // zero.
    const int folders = CountOwnTemporaryFolders();
    for (const tRow& row : rows) {
        SCOPED_TRACE(U8(Z(row.Name)));
        tZELString localName, folder;
        // The pointer is declared outside the lambda so that the holder outlives ErrorOf; the
        // ASSERT stops before a null pointer is used if the constructor threw.
        std::unique_ptr<tMOXLocalTempStorageHolder> made;
        ASSERT_EQ(
                ErrorOf([&] { made = std::make_unique<tMOXLocalTempStorageHolder>(Z(row.Name)); }),
                "");
        {
            // Moving the holder into this block makes it end here, while localName and folder live
            // on for the checks that both are gone.
            const std::unique_ptr<tMOXLocalTempStorageHolder> holder = std::move(made);
            EXPECT_TRUE(holder->IsTemporary());
            localName = holder->GetLocalName();
            folder = MOXExtractLocalPath(localName);
            EXPECT_EQ(U8(MOXExtractStorageName(localName)), row.FileName);
            EXPECT_TRUE(U8(folder).find("plvn_") != std::string::npos);
            // Compared whole, not printed: the bytes are many.
            EXPECT_TRUE(ReadLocal(localName) == row.Bytes);
            EXPECT_EQ(CountOwnTemporaryFolders(), folders + 1);
        }
        EXPECT_FALSE(MOXCheckExistentLocalFile(localName));
        EXPECT_FALSE(MOXCheckExistentLocalFolder(folder));
        EXPECT_EQ(CountOwnTemporaryFolders(), folders);
    }
}

TEST_F(tStorageTest, AFailedCopyLeavesNothingBehind)
{
    // With 400000 bytes and a failure past 300000, a partial copy already exists when the error
    // comes. The destructor does not normally run for a constructor that throws, so the
    // constructor has to clean up itself.
    Put(u"./game/broken.bin", std::string(400000, 'b'));
    // The disc fails in the third chunk.
    Media().FailReadsPast(u"./game/broken.bin", 300000);
    const int folders = CountOwnTemporaryFolders();
    EXPECT_EQ(ErrorOf([] { const tMOXLocalTempStorageHolder holder(u"broken.bin"); }),
              U8(tZELString(MOXReadError)));
    // This one fails on opening, before there are bytes to copy, and the message carries the name
    // that was asked for.
    EXPECT_EQ(ErrorOf([] { const tMOXLocalTempStorageHolder holder(u"missing.bin"); }),
              U8(MOXFormatMessage(MOXCannotOpenStorage, u"missing.bin")));
    EXPECT_EQ(CountOwnTemporaryFolders(), folders);
}

TEST(MOXLocalTempStorageHolder, NamesWindowsCannotHoldAreMended)
{
    // Device names get an underscore in front, compared without case on the part before the first
    // dot, as in aux.a.b; com10 and xcon only resemble them and stay. A name ending in a dot or
    // space gets one behind, and each forbidden or control character becomes one.
    const std::pair<const char16_t*, const char*> rows[] = {
            {u"title.dat", "title.dat"},
            {u"日本語.txt", "日本語.txt"},
            {u"", "_"},
            {u".", "._"},
            {u"..", ".._"},
            {u"name. ", "name. _"},
            {u"con", "_con"},
            {u"CON.txt", "_CON.txt"},
            {u"con .txt", "_con .txt"},
            {u"Nul", "_Nul"},
            {u"aux.a.b", "_aux.a.b"},
            {u"prn", "_prn"},
            {u"com1.dat", "_com1.dat"},
            {u"LPT9", "_LPT9"},
            {u"com\u00b9", "_com\u00b9"},
            {u"conin$", "_conin$"},
            {u"com10", "com10"},
            {u"console.txt", "console.txt"},
            {u"xcon", "xcon"},
            {u"a:b.png", "a_b.png"},
            {u"a?b*c|d\"e<f>g", "a_b_c_d_e_f_g"},
            {u"tab\tname\x01", "tab_name_"},
    };
    for (const auto& [bare, expected] : rows) {
        SCOPED_TRACE(U8(Z(bare)));
        EXPECT_EQ(U8(tMOXLocalTempStorageHolder::MakeLocalFileName(Z(bare))), expected);
    }
}

} // namespace
