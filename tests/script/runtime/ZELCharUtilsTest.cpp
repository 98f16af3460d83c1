// The wide-text routines: their results, quirks included, are part of the
// plug-in interface.

#include "script/runtime/ZELCharUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace ZEL;

namespace {

// Checks the wide-text routines against fixed results: comparison, conversion between text and
// integers, lengths, copies and digit values. The comparison and number-parsing tests walk tables
// and report a failing row by its index, while the others list their cases directly. Each
// comparison row feeds both functions and so holds two answers, which differ where folding case or
// stopping after n code units matters.
struct tCompareCase
{
    const char16_t* a;
    const char16_t* b;
    size_t n; // for ZEL_strnicmp
    int stricmp;
    int strnicmp;
};

const tCompareCase kCompareCases[] = {
        {u"abc", u"ABD", 3, -1, 1}, {u"a", u"A", 1, 0, 1}, // strnicmp does not fold case
        {u"", u"a", 1, -1, -1},     {u"a", u"", 1, 1, 1},
        {u"abc", u"abc", 3, 0, 0},  {u"ab", u"abc", 3, -1, -1}, // the shorter text sorts first
        {u"abc", u"abd", 2, -1, 0},                             // only n code units are compared
        {u"abc", u"xyz", 0, -1, 0},                             // n = 0
        {u"_", u"a", 1, 1, -1}, // "a" folds to "A", below "_"; without folding "_" is below
        {u"_", u"A", 1, 1, 1},      {u"\u00e9", u"\u00c9", 1, 1, 1}, // only ASCII letters fold
};

TEST(ZELCharUtils, CompareTable)
{
    int index = 0;
    for (const tCompareCase& c : kCompareCases) {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        EXPECT_EQ(ZEL_stricmp(c.a, c.b), c.stricmp);
        EXPECT_EQ(ZEL_strnicmp(c.a, c.b, c.n), c.strnicmp);
    }
}

TEST(ZELCharUtils, AtoiTable)
{
    const struct
    {
        const char16_t* text;
        zel_int value;
    } cases[] = {
            {u"\t- 12x", -12},
            {u"+5", 0}, // no plus sign
            {u"", 0},
            {u"  42", 42},
            {u"-", 0},
            {u"x1", 0},
            {u"2147483647", INT_MAX},
            {u"-2147483648", INT_MIN},
            {u"4294967297", 1}, // wraps in 32 bits
            {u"\x01\x20\x1f"
             u"7",
             7},
    };
    int index = 0;
    for (const auto& c : cases)
        EXPECT_EQ(ZEL_atoi(c.text), c.value) << "case " << index++;
}

TEST(ZELCharUtils, IntegerToText)
{
    // The longest text is INT64_MIN: a minus sign, 19 digits and the terminator make 21 units.
    zel_char buf[21];
    EXPECT_EQ(std::u16string(ZEL_int_to_str(INT_MIN, buf)), u"-2147483648");
    EXPECT_EQ(std::u16string(ZEL_int_to_str(0, buf)), u"0");
    EXPECT_EQ(std::u16string(ZEL_int_to_str(-7, buf)), u"-7");
    EXPECT_EQ(std::u16string(ZEL_int_to_str(INT_MAX, buf)), u"2147483647");
    EXPECT_EQ(std::u16string(ZEL_tTVInt_to_str(INT64_MIN, buf)), u"-9223372036854775808");
    EXPECT_EQ(std::u16string(ZEL_tTVInt_to_str(INT64_MAX, buf)), u"9223372036854775807");
    EXPECT_EQ(std::u16string(ZEL_tTVInt_to_str(-1, buf)), u"-1");
}

TEST(ZELCharUtils, LengthsAndCopies)
{
    EXPECT_EQ(ZEL_strlen(u""), 0u);
    EXPECT_EQ(ZEL_strlen(u"abc"), 3u);
    // A null text has length 0 here, whatever the maximum.
    EXPECT_EQ(ZEL_strnlen(nullptr, 5), 0u);
    EXPECT_EQ(ZEL_strnlen(u"abcdef", 3), 3u);
    EXPECT_EQ(ZEL_strnlen(u"ab", 5), 2u);

    zel_char buf[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    ZEL_strcpy_maxlen(buf, u"abcdef", 3);
    EXPECT_EQ(std::u16string(buf), u"abc");
    // Three units fill buf[0] to buf[2] and the terminator takes buf[3], so the mark at buf[4]
    // must survive.
    EXPECT_EQ(buf[4], u'#');
    // A source shorter than the maximum ends the copy at its own terminator.
    ZEL_strcpy_maxlen(buf, u"x", 3);
    EXPECT_EQ(std::u16string(buf), u"x");
    EXPECT_EQ(std::u16string(ZEL_strcpy(buf, u"hello")), u"hello");
}

TEST(ZELCharUtils, DigitsAndEscapeLetters)
{
    EXPECT_EQ(ZELHexDigitToNum(u'f'), 15);
    EXPECT_EQ(ZELHexDigitToNum(u'F'), 15);
    // -1 means that the character is no digit in that base: "g" lies past "f", and "8" past "7".
    EXPECT_EQ(ZELHexDigitToNum(u'g'), -1);
    EXPECT_EQ(ZELOctDigitToNum(u'8'), -1);
    EXPECT_EQ(ZELBinDigitToNum(u'1'), 1);
    EXPECT_EQ(ZELDecDigitToNum(u'9'), 9);
    EXPECT_EQ(ZELEscapeLetterToChar(u'n'), 10);
    EXPECT_EQ(ZELEscapeLetterToChar(u'v'), 11);
    // A character with no escape meaning comes back unchanged.
    EXPECT_EQ(ZELEscapeLetterToChar(u'$'), u'$');
}

} // namespace
