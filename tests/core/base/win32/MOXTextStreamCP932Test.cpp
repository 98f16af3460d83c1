// Narrow text files in the system's own code page, run in a Japanese locale
// (code page 932): the system's converter reads them, characters it cannot
// read are refused, and text that a script writes comes back.

#include "core/base/MOXStorageMedia.h"
#include "core/base/MOXTextStream.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELMessages.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <gtest/gtest.h>

#include <windows.h>
#undef GetMessage

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

class MOXTextStreamCP932 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), 932u) << "the test runs with MOX_WINE_LOCALE=ja_JP.UTF-8";
        ZEL::ZELSetNarrowCodePage(0);
        Media = tMOXMemoryMedia::Create(u"mem");
    }
    void TearDown() override { Media->Release(); }

    // The whole text read, or the message of the error.
    std::string Read(std::string_view bytes, const char16_t* mode = u"")
    {
        Media->Put(u"t/n.txt", bytes);
        std::string text;
        const std::string error = ErrorOf([&] {
            ZEL::iZELTextReadStream* r =
                    MOXCreateTextReadStream(Media->Open(tZELString(u"t/n.txt"), MOX_BS_READ),
                                            tZELString(u"t/n.txt"), tZELString(mode));
            tZELString all;
            (void)r->Read(all, 0);
            r->Destruct();
            text = U8(all);
        });
        return error.empty() ? text : "error: " + error;
    }

    tMOXMemoryMedia* Media = nullptr;
};

} // namespace

TEST_F(MOXTextStreamCP932, NarrowFormsThroughTheSystemCodePage)
{
    const std::string conversionError =
            "error: " + U8(tZELString(ZEL::ZELNarrowToWideConversionError));
    struct tCase
    {
        std::string Bytes;
        const char16_t* Mode;
        std::string Text;
    };
    const tCase cases[] = {
            {"\x83V\x83i\x83\x8a\x83I\r\nabc", u"", "シナリオ\r\nabc"},
            {"\xb1\xb2\xb3", u"", "ｱｲｳ"},
            {"skip\x82\xa0\x82\xa2", u"o4", "あい"},
            {"\x82", u"", conversionError},
            {"a\x81\x20z", u"", conversionError},
            {"\xEF\xBB\xBF"
             "abc",
             u"", conversionError},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Read(c.Bytes, c.Mode), c.Text);
    }
}
