// The string class: sharing and copy on write, replacement, escapes,
// comparisons and the small conversions.

#include "script/runtime/ZELString.h"
#include "tests/script/common/ZELTestText.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZEL;

namespace {

using ZELTest::Of;

// An empty string is held as a null object pointer, whichever constructor made it, including a
// zero character and a length of 0. Callers may still use c_str() and index 0 without a check,
// because both must lead to a terminating zero.
TEST(ZELString, EmptyStringsHaveNoObject)
{
    const tZELString cases[] = {tZELString(), tZELString(u""), tZELString(zel_char(0)),
                                tZELString(u"abc", 0), tZELString(tZELString(u"abc"), 0)};
    for (const tZELString& s : cases) {
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_EQ(s.AsVariantStringNoAddRef(), nullptr);
        ASSERT_NE(s.c_str(), nullptr);
        EXPECT_EQ(s.c_str()[0], 0);
        EXPECT_EQ(s.GetLen(), 0);
        EXPECT_EQ(s.GetHint(), nullptr);
        EXPECT_EQ(s.GetLastChar(), 0);
        EXPECT_EQ(s[0], 0);
    }
    tZELString s(u"x");
    // Assigning an empty text to a string that has an object must also end in the empty state.
    s = u"";
    EXPECT_TRUE(s.IsEmpty());
}

TEST(ZELString, CopyOnWrite)
{
    tZELString a(u"shared text");
    tZELString b = a;
    EXPECT_EQ(a.AsVariantStringNoAddRef(), b.AsVariantStringNoAddRef());
    // The count tells the holders beyond the first: two strings on one object give 1. After b is
    // changed and has its own object, the count for a is back to 0.
    EXPECT_EQ(a.AsVariantStringNoAddRef()->GetRefCount(), 1);
    b += u"!";
    EXPECT_EQ(Of(a), u"shared text");
    EXPECT_EQ(Of(b), u"shared text!");
    EXPECT_EQ(a.AsVariantStringNoAddRef()->GetRefCount(), 0);

    tZELString c = a;
    // A method that changes the text in place has to separate from the shared object first, just
    // as += does.
    c.ToUppserCase();
    EXPECT_EQ(Of(a), u"shared text");
    EXPECT_EQ(Of(c), u"SHARED TEXT");

    tZELString d = a;
    d = u"replaced";
    EXPECT_EQ(Of(a), u"shared text");

    // Appending a string to itself, shared or not.
    tZELString e(u"ab");
    // The text to append is the string's own, so it must stay readable while the buffer grows:
    // "ab" becomes "abab".
    e += e;
    EXPECT_EQ(Of(e), u"abab");
    tZELString f = e;
    // Here the object is also shared with e, so f has to take its own copy and double it while e
    // keeps "abab".
    f += f;
    EXPECT_EQ(Of(f), u"abababab");
    EXPECT_EQ(Of(e), u"abab");
    // The source lies in the object that the assignment gives up, so it has to be copied before
    // that object is released. Skipping 2 of the 8 units leaves 6.
    f = f.c_str() + 2; // a text inside the string's own object
    EXPECT_EQ(Of(f), u"ababab");
}

TEST(ZELString, JoiningSharesWherePossible)
{
    tZELString empty, a(u"abc");
    // When one side is empty, the sum is the other side's object with one more holder. The
    // pointers are compared because the texts would be equal even after a copy.
    EXPECT_EQ((empty + a).AsVariantStringNoAddRef(), a.AsVariantStringNoAddRef());
    EXPECT_EQ((a + empty).AsVariantStringNoAddRef(), a.AsVariantStringNoAddRef());
    EXPECT_EQ((a + u"").AsVariantStringNoAddRef(), a.AsVariantStringNoAddRef());
    EXPECT_EQ(Of(a + u"def"), u"abcdef");
    EXPECT_EQ(Of(a + zel_char(u'!')), u"abc!");
    EXPECT_EQ(Of(u"<" + a), u"<abc");
    EXPECT_EQ(Of(empty + u"x"), u"x");
    // The lowest 32-bit integer has no positive counterpart, so a conversion that negates first
    // would overflow. It is written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(Of(tZELString(zel_int(-2147483647 - 1))), u"-2147483648");

    tZELString s;
    s += a; // a copy, never a share
    EXPECT_NE(s.AsVariantStringNoAddRef(), a.AsVariantStringNoAddRef());
    // Appending a zero character must leave the text alone, not store a zero inside it.
    s += zel_char(0);
    EXPECT_EQ(Of(s), u"abc");
}

// Text joined by a replacement is searched again, but an inserted text is not. "abb" with "ab" to
// "a" becomes "ab", then "a"; with all set to false it stops at "ab". In "a%1b%1" the "%1" inside
// the inserted "<%1>" stays.
TEST(ZELString, ReplaceTable)
{
    const struct
    {
        const char16_t* text;
        const char16_t* from;
        const char16_t* to;
        bool all;
        const char16_t* result;
    } cases[] = {
            {u"abb", u"ab", u"a", true, u"a"}, // occurrences made by the joining go too
            {u"abb", u"ab", u"a", false, u"ab"},
            {u"aXbXc", u"X", u"--", true, u"a--b--c"},
            {u"aXbXc", u"X", u"", true, u"abc"},
            {u"abc", u"", u"x", true, u"abc"},
            {u"", u"a", u"b", true, u""},
            {u"abc", u"z", u"y", true, u"abc"},
            // to contains from: each occurrence once, never an endless loop
            {u"a%1b%1", u"%1", u"<%1>", true, u"a<%1>b<%1>"},
            {u"aa", u"a", u"aa", true, u"aaaa"},
            // a longer to that keeps making new occurrences still ends
            {u"aab", u"ab", u"bbaa", true, nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        tZELString s(c.text);
        s.Replace(c.from, c.to, c.all);
        // A null result means that the call need only return; the text it leaves is not fixed by
        // this table.
        if (c.result) {
            EXPECT_EQ(Of(s), c.result);
        }
    }
}

// Some literals are written in two pieces because a C++ hex escape takes as many hex digits as
// follow: without the break, \x01 and 2 would be read as the single escape \x012. The escaped form
// has the same problem, hence the extra \x32.
TEST(ZELString, EscapeTable)
{
    const struct
    {
        const char16_t* text;
        const char16_t* escaped;
    } cases[] = {
            {u"\a\b\t\n\v\f\r", u"\\a\\b\\t\\n\\v\\f\\r"},
            {u"\"'\\", u"\\\"\\'\\\\"},
            {u"\x01"
             u"2",
             u"\\x01\\x32"}, // a digit after a hex escape is escaped too
            {u"\x01"
             u"ab",
             u"\\x01\\x61\\x62"},
            {u"\x1f"
             u"g",
             u"\\x1fg"},
            {u"\t2", u"\\t2"},
            {u"\"2", u"\\\"2"},
            {u"plain 日本", u"plain 日本"},
            {u"\x7f", u"\x7f"},
            {u"", u""},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        tZELString escaped, back;
        tZELString(c.text).EscapeC(escaped);
        EXPECT_EQ(Of(escaped), c.escaped);
        // The way back is checked on the produced text, so a change to the escapes has to be made
        // in both directions.
        escaped.UnescapeC(back);
        EXPECT_EQ(Of(back), c.text) << "UnescapeC undoes EscapeC";
    }

    tZELString out(u"old");
    // A hex escape takes up to four digits here: \x41 is A, \x4a is J, and \x00041 is the unit 4
    // followed by the character 1. \0101 is octal 101, which is 65 or A. An unknown escape such as
    // \q drops its backslash, while a lone backslash at the end is kept.
    tZELString(u"\\x41\\x4a\\x00041\\0101\\q\\").UnescapeC(out);
    EXPECT_EQ(Of(out), u"AJ\x0004"
                       u"1Aq\\");
}

TEST(ZELString, Comparisons)
{
    const tZELString empty, a(u"a"), b(u"b"), ab(u"ab");
    EXPECT_TRUE(empty == tZELString());
    EXPECT_TRUE(empty == u"");
    // A null text pointer counts as an empty text in comparisons. The cast picks the overload for
    // pointers.
    EXPECT_TRUE(empty == static_cast<const zel_char*>(nullptr));
    EXPECT_TRUE(a != empty);
    EXPECT_TRUE(a == tZELString(u"a"));
    EXPECT_TRUE(a != ab);
    EXPECT_TRUE(ab == u"ab");
    EXPECT_TRUE(empty < a);
    EXPECT_FALSE(a < empty);
    EXPECT_FALSE(empty < empty);
    EXPECT_FALSE(empty > empty);
    // A string that is a prefix of another comes before it, so "a" < "ab" < "b".
    EXPECT_TRUE(a < ab);
    EXPECT_TRUE(ab < b);
    EXPECT_TRUE(b > ab);
    // Read as a signed 16-bit number, the unit FFFF would be -1 and sort before z.
    EXPECT_TRUE(tZELString(u"\uffff") > tZELString(u"z")) << "code units compare unsigned";

    EXPECT_EQ(empty.CompareIC(tZELString()), 0);
    EXPECT_LT(empty.CompareIC(a), 0);
    EXPECT_EQ(tZELString(u"ABC").CompareIC(u"abc"), 0);

    EXPECT_TRUE(empty.StartsWith(u""));
    EXPECT_FALSE(empty.StartsWith(u"a"));
    EXPECT_TRUE(tZELString(u"abc").StartsWith(u"ab"));
    EXPECT_FALSE(ab.StartsWith(tZELString(u"abc")));
    // An empty prefix matches, although its string has no object to compare with.
    EXPECT_TRUE(ab.StartsWith(empty));
}

TEST(ZELString, SmallConversions)
{
    // The digits are a minimum width, filled with zeros and limited to 8: 255 with 1 digit still
    // gives both digits of "FF", and 0xABC with 12 gives 8 characters. Zero with a width of 0
    // still gives one digit.
    const struct
    {
        zel_uint32 value;
        int digits;
        const char16_t* text;
    } hex[] = {
            {255, 1, u"FF"},          {255, 4, u"00FF"},
            {0, 8, u"00000000"},      {0xDEADBEEF, 8, u"DEADBEEF"},
            {0xABC, 12, u"00000ABC"}, {0, 0, u"0"},
    };
    for (const auto& c : hex)
        EXPECT_EQ(Of(ZELInt32ToHex(c.value, c.digits)), c.text);

    // The accented letter stays as it is in the upper case form, while the letters a to z change.
    // Both methods write to the string they are given and leave their own text alone.
    tZELString mixed(u"MiXed 123 é"), lower, upper;
    mixed.AsLowerCase(lower);
    mixed.AsUpperCase(upper);
    EXPECT_EQ(Of(lower), u"mixed 123 é");
    EXPECT_EQ(Of(upper), u"MIXED 123 é");
    EXPECT_EQ(Of(mixed), u"MiXed 123 é");
}

TEST(ZELString, BuffersAndIndexes)
{
    tZELString s;
    // The caller fills the buffer itself. When it uses less than it asked for, it must write a
    // terminating zero and call FixLen, which takes the length from that zero; here 2 of the 3
    // units are used.
    zel_char* p = s.AppendBuffer(3);
    p[0] = u'x', p[1] = u'y', p[2] = 0;
    s.FixLen();
    EXPECT_EQ(Of(s), u"xy");
    p = s.AppendBuffer(2);
    // The pointer is to the start of the whole text, not to the appended part, so the new units go
    // to 2 and 3, after "xy". Both requested units are filled, so FixLen is not needed.
    p[2] = u'z', p[3] = u'w';
    EXPECT_EQ(Of(s), u"xyzw");
    EXPECT_EQ(s.GetLastChar(), u'w');
    EXPECT_EQ(s[1], u'y');
    EXPECT_EQ(s.CharAt(3), u'w');
    EXPECT_EQ(s.CharAt(4), -1);
    EXPECT_EQ(s.CharAt(-1), -1);
    // This index is 2 to the power of 32, plus 1. Cut to 32 bits it would be 1 and find y, so the
    // range must be checked at full width.
    EXPECT_EQ(s.CharAt(4294967297LL), -1);

    // The buffer's first unit is set to zero, so FixLen finds a length of 0 and must bring the
    // string back to the empty state.
    s.AllocBuffer(4)[0] = 0;
    s.FixLen();
    EXPECT_TRUE(s.IsEmpty());

    tZELString t(u"head and tail");
    EXPECT_EQ(Of(tZELString(t, 4)), u"head");
    // A negative length stands for the whole text.
    EXPECT_EQ(Of(tZELString(t, -1)), u"head and tail");
}

} // namespace
