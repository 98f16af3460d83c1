// Text streams opened by storage name: through the placed path and the auto
// path, inside archives of the test reader, writing in place with "o", and
// the storage system's errors passed on unchanged.

#include "core/base/MOXStorageOpen.h"
#include "core/base/MOXTextStream.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/MOXStorageTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace MOX;
using namespace MOXTest;
using ZEL::iZELTextReadStream;
using ZEL::iZELTextWriteStream;
using ZEL::tZELString;

namespace {

// Reads and writes whole texts by storage name. The streams come as raw pointers that are ended
// with Destruct, so both helpers do that on the normal path and before passing an error on.
class tTextStorage : public tStorageTest
{
protected:
    static std::string Read(std::u16string_view name, std::u16string_view mode = u"")
    {
        iZELTextReadStream* reader = MOXCreateTextStreamForRead(Z(name), Z(mode));
        tZELString text;
        try {
            (void)reader->Read(text, 0);
        } catch (...) {
            reader->Destruct();
            throw;
        }
        reader->Destruct();
        return U8(text);
    }

    static void Write(std::u16string_view name, std::u16string_view mode, const char16_t* text)
    {
        iZELTextWriteStream* writer = MOXCreateTextStreamForWrite(Z(name), Z(mode));
        try {
            writer->Write(tZELString(text));
        } catch (...) {
            writer->Destruct();
            throw;
        }
        writer->Destruct();
    }
};

// The length is given because a plain C string would stop at the first zero byte: two bytes of
// mark, then "a" and "b" as 16-bit units, 6 in all.
const std::string kMarkAb("\xFF\xFE"
                          "a\0b\0",
                          6);

} // namespace

TEST_F(tTextStorage, ReadsArchiveMembersAndAutoPathNames)
{
    const std::string error = ErrorOf([&] {
        // A compressed text inside an archive, and a text after 4 bytes of head.
        Write(u"packed.txt", u"z", u"packed text");
        // ReadAll fetches the raw bytes of the file just written, so the archive member holds the
        // compressed form and not its text.
        PutArchive(u"./game/data.arc",
                   {{u"packed.txt", ReadAll(u"packed.txt")}, {u"offset.txt", "head" + kMarkAb}});
        EXPECT_EQ(Read(u"data.arc>packed.txt"), "packed text");
        EXPECT_EQ(Read(u"data.arc>offset.txt", u"o4"), "ab");

        // With the archive itself as an auto path, the bare member name must be found, and the
        // offset must still count from the start of the member.
        AddAutoPath(u"data.arc>");
        EXPECT_EQ(Read(u"offset.txt", u"o4"), "ab");
    });
    EXPECT_EQ(error, "");
}

TEST_F(tTextStorage, WritesInPlaceOnlyWithAnOffset)
{
    Put(u"./game/a.txt", "0123456789");
    Write(u"a.txt", u"o2", u"x");
    // Offset 2 keeps "01"; the mark and one unit replace the four bytes "2345", and "6789" stays.
    // The zero is written with three octal digits so that the 6 after it is not taken into the
    // escape.
    EXPECT_EQ(ReadAll(u"a.txt"), std::string("01\xFF\xFEx\0006789", 10));
    Write(u"a.txt", u"", u"x");
    // Without "o" nothing of the old ten bytes is left.
    EXPECT_EQ(ReadAll(u"a.txt"), std::string("\xFF\xFEx\0", 4));
}

TEST_F(tTextStorage, ErrorsOfTheStorageSystemPassOn)
{
    Put(u"./game/keep.txt", "keep");
    PutArchive(u"./game/data.arc", {{u"a.txt", kMarkAb}});
    // The calls are stored and run only in the loop below. The missing storage is reported by the
    // name as given, the archive member by its full placed path.
    struct
    {
        const char* Title;
        std::function<void()> Call;
        std::string Error;
    } const cases[] = {
            {"a missing storage", [] { (void)Read(u"missing.txt"); },
             U8(MOXFormatMessage(MOXCannotOpenStorage, Z(u"missing.txt")))},
            {"a member written", [] { Write(u"data.arc>a.txt", u"", u"x"); },
             U8(MOXFormatMessage(MOXCannotWriteToArchive, Z(u"mem://./game/data.arc>a.txt")))},
            {"a bad mode", [] { Write(u"keep.txt", u"c5", u"x"); },
             U8(MOXFormatMessage(MOXUnsupportedModeString, Z(u"unsupported cipher mode")))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Call), c.Error) << c.Title;
    // The mode must be refused before opening for writing can empty the file.
    EXPECT_EQ(ReadAll(u"keep.txt"), "keep") << "a bad mode leaves the storage alone";
}
