// Conversions between UTF-16 and narrow text: the same answers from iconv
// (natively) and from the system's calls (under Wine), for code pages 932
// and 1252.

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ZEL;

namespace {

// "日本語" in code page 932.
const char kNihongo[] = "\x93\xFA\x96\x7B\x8C\xEA";

class tCodePage : public ::testing::Test
{
protected:
    void SetUp() override { ZELSetNarrowCodePage(932); }
    void TearDown() override { ZELSetNarrowCodePage(0); }
};

class ZELCodePage932 : public tCodePage
{};

class ZELCodePage1252 : public tCodePage
{
protected:
    void SetUp() override { ZELSetNarrowCodePage(1252); }
};

TEST_F(ZELCodePage932, NarrowToWideTable)
{
    const zel_char kUnset = u'#';
    const struct
    {
        const char* in;
        zel_int count;        // room in code units; -1: measure
        zel_int result;       // expected answer
        const char16_t* text; // expected output (null: not checked)
        bool terminated;      // whether a terminator follows it
    } cases[] = {
            {kNihongo, -1, 3, nullptr, false},
            {kNihongo, 8, 3, u"日本語", true},
            {kNihongo, 4, 3, u"日本語", true},
            // no room for the terminator: the characters that fit, unterminated
            {kNihongo, 3, 3, u"日本語", false},
            {kNihongo, 2, 2, u"日本", false},
            {"a\x93\xFA"
             "b",
             2, 2, u"a日", false},
            {"\xB1", 4, 1, u"\uFF71", true}, // half-width katakana is one byte
            {"", -1, 0, nullptr, false},
            {"", 4, 0, u"", true},
            {kNihongo, 0, 0, u"", false}, // no room at all
            // invalid sequences: a lead byte with a bad trail byte, a lead
            // byte at the end of the text, an unassigned pair
            {"\x81\x20", -1, -1, nullptr, false},
            {"\x81\x20", 8, -1, nullptr, false},
            {"ab\x82", -1, -1, nullptr, false},
            {"ab\x82", 8, -1, nullptr, false},
            {"\x85\x40", -1, -1, nullptr, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        if (c.count < 0) {
            EXPECT_EQ(ZEL_mbstowcs(nullptr, c.in, 0), c.result);
            continue;
        }
        zel_char out[16];
        std::fill(std::begin(out), std::end(out), kUnset);
        ASSERT_EQ(ZEL_mbstowcs(out, c.in, c.count), c.result);
        if (!c.text) continue;
        size_t n = std::char_traits<char16_t>::length(c.text);
        EXPECT_EQ(std::u16string(out, n), c.text);
        EXPECT_EQ(out[n], c.terminated ? 0 : kUnset);
    }
}

TEST_F(ZELCodePage932, WideToNarrowTable)
{
    const struct
    {
        const char16_t* in;
        zel_int count; // room in bytes; -1: measure
        zel_int result;
        const char* bytes;
    } cases[] = {
            {u"日本語", -1, 6, nullptr},
            {u"日本語", 6, 6, kNihongo},
            {u"日本語", 8, 6, kNihongo},
            // one byte short of the last double-byte character: it is left out
            {u"日本語", 5, 4, "\x93\xFA\x96\x7B"},
            {u"a日", 2, 1, "a"},
            {u"日", 1, 0, ""},
            {u"", -1, 0, nullptr},
            {u"abc", 0, 0, ""},
            // a character outside the code page still takes one byte
            {u"\u00e9", -1, 1, nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        if (c.count < 0) {
            EXPECT_EQ(ZEL_wcstombs(nullptr, c.in, 0), c.result);
            continue;
        }
        char out[16];
        std::memset(out, '#', sizeof out);
        ASSERT_EQ(ZEL_wcstombs(out, c.in, c.count), c.result);
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.result)), c.bytes);
        EXPECT_EQ(out[c.result], '#') << "no terminator is written";
    }
}

TEST_F(ZELCodePage932, SingleCharacters)
{
    zel_char unit = u'#';
    EXPECT_EQ(ZEL_mbtowc(&unit, "\x93\xFA", 2), 2);
    EXPECT_EQ(unit, u'日');
    EXPECT_EQ(ZEL_mbtowc(nullptr, "\x93\xFA", 2), 2);
    EXPECT_EQ(ZEL_mbtowc(&unit, "\x93\xFA", 1), -1) << "a lead byte needs two bytes";
    EXPECT_EQ(ZEL_mbtowc(&unit, "a", 1), 1);
    EXPECT_EQ(unit, u'a');
    EXPECT_EQ(ZEL_mbtowc(&unit, "", 1), 0);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(ZEL_mbtowc(&unit, nullptr, 2), 0);
    EXPECT_EQ(ZEL_mbtowc(&unit, "a", 0), 0);
    // An invalid pair still counts two bytes, unless the text ends inside it.
    EXPECT_EQ(ZEL_mbtowc(&unit, "\x81\x20", 2), 2);
    EXPECT_EQ(ZEL_mbtowc(&unit, "\x81", 2), -1);

    char bytes[2] = {'#', '#'};
    EXPECT_EQ(ZEL_wctomb(bytes, u'日'), 2);
    EXPECT_EQ(std::string(bytes, 2), "\x93\xFA");
    EXPECT_EQ(ZEL_wctomb(bytes, u'z'), 1);
    EXPECT_EQ(bytes[0], 'z');
    EXPECT_EQ(ZEL_wctomb(nullptr, u'z'), 0);
}

TEST_F(ZELCodePage932, NarrowHolder)
{
    tZELNarrowStringHolder none(nullptr);
    EXPECT_STREQ(none.c_str(), "");
    EXPECT_FALSE(none.IsConverted());

    tZELNarrowStringHolder text(u"日本語");
    EXPECT_STREQ(text.c_str(), kNihongo);
    EXPECT_TRUE(text.IsConverted());

    tZELNarrowStringHolder exact(u"日本語.txt", ZELNarrowStrict);
    EXPECT_STREQ(exact.c_str(), "\x93\xFA\x96\x7B\x8C\xEA.txt");

    // A file name with a character outside the code page must not quietly
    // become another name.
    EXPECT_THROW(tZELNarrowStringHolder(u"caf\u00e9.txt", ZELNarrowStrict), eZELError);
    EXPECT_THROW(tZELNarrowStringHolder(u"\U0001F600", ZELNarrowStrict), eZELError);
}

TEST_F(ZELCodePage932, StringsFromNarrowText)
{
    EXPECT_EQ(tZELString(kNihongo), u"日本語");
    EXPECT_TRUE(tZELString("").IsEmpty());
    EXPECT_THROW(tZELString("ok\x81\x20"), eZELVariantError);

    tZELString s(u"日本");
    EXPECT_EQ(s.GetNarrowStrLen(), 4);
    char buf[8];
    EXPECT_EQ(s.ToNarrowStr(buf, 3), 2) << "stops before a character that does not fit";
    EXPECT_STREQ(buf, "\x93\xFA");
    EXPECT_EQ(s.ToNarrowStrChecked(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "\x93\xFA\x96\x7B");
    EXPECT_EQ(s.ToNarrowStrChecked(buf, 0), -1);
    EXPECT_EQ(ZELStringToAnsiString(s), "\x93\xFA\x96\x7B");
    EXPECT_EQ(ZELStringToAnsiString(tZELString()), "");
}

TEST_F(ZELCodePage1252, Conversions)
{
    zel_char out[4];
    EXPECT_EQ(ZEL_mbstowcs(out, "\xE9\x80", 4), 2);
    EXPECT_EQ(std::u16string(out), u"\u00e9\u20ac");
    char bytes[4];
    EXPECT_EQ(ZEL_wcstombs(bytes, u"\u20ac\u00e9", 4), 2);
    EXPECT_EQ(std::string(bytes, 2), "\x80\xE9");
    // 0x93 is a whole character here, not a lead byte.
    zel_char unit;
    EXPECT_EQ(ZEL_mbtowc(&unit, "\x93\xFA", 2), 1);
    EXPECT_EQ(unit, u'\u201c');
    tZELNarrowStringHolder exact(u"caf\u00e9", ZELNarrowStrict);
    EXPECT_STREQ(exact.c_str(), "caf\xE9");
    EXPECT_THROW(tZELNarrowStringHolder(u"日本", ZELNarrowStrict), eZELError);
}

} // namespace
