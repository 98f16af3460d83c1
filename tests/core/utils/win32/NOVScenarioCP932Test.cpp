// Scenario files written in the system's own code page, run in a Japanese
// locale (code page 932): the reader gets the same lines as from UTF-16,
// including characters whose second byte is "\".

#include "core/utils/MOXScenarioCache.h"
#include "script/runtime/ZELCharUtils.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/utils/NOVScenarioTest.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

class tScenarioCP932Test : public tScenarioTest
{};

TEST_F(tScenarioCP932Test, NarrowScenarioThroughTheSystemCodePage)
{
    ASSERT_EQ(GetACP(), 932u) << "the test runs with MOX_WINE_LOCALE=ja_JP.UTF-8";
    ZEL::ZELSetNarrowCodePage(0);
    // "*start|はじめ", "\t[font face="ＭＳ 明朝"]本日は晴天なり", "[l]ソ表能" in
    // Shift-JIS; ソ, 表 and 能 end in the byte of "\".
    Media().Put(u"./sjis.nov", "*start|\x82\xcd\x82\xb6\x82\xdf\r\n"
                               "\t[font face=\"\x82l\x82r \x96\xbe\x92\xa9\"]"
                               "\x96{\x93\xfa\x82\xcd\x90\xb0\x93V\x82\xc8\x82\xe8\r\n"
                               "[l]\x83\\\x95\\\x94\\\r\n");
    auto item = MOXGetScenarioCacheItem(tZELString(u"sjis.nov"), false);
    std::string lines;
    for (zel_int i = 0; i < item->GetLineCount(); ++i) {
        const auto& line = item->GetLines()[i];
        lines += "[" + U8(Z({line.Start, static_cast<size_t>(line.Length)})) + "]";
    }
    EXPECT_EQ(lines, "[*start|はじめ][[font face=\"ＭＳ 明朝\"]本日は晴天なり][[l]ソ表能]");
}

} // namespace
