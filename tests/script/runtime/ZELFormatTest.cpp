// The formatters: ZELFormatString over values (format.txt) and
// tZELString::Format over native arguments.

#include "script/runtime/ZELFormat.h"
#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

// The formatted text, "null" for no string, or "!invalid" / "!count".
std::u16string Formatted(const std::u16string& format, std::vector<tZELVariant> values)
{
    // The formatter takes pointers to the values. They point into the vector, which must not grow
    // or shrink until the call is over.
    std::vector<tZELVariant*> args;
    for (tZELVariant& v : values)
        args.push_back(&v);
    try {
        const tZELString s = tZELString::Adopt(
                ZELFormatString(format.c_str(), static_cast<zel_uint>(args.size()), args.data()));
        // An empty result and a null one both come out as "null", so the table writes either of
        // them that way.
        return s.IsEmpty() ? u"null" : Units(s);
    } catch (const eZELVariantError& e) {
        const std::u16string m = Units(e.GetMessage());
        // Both errors have the same type, so only the message text tells them apart. Any other
        // message is returned behind "!", which makes a mismatch readable in the test output.
        if (m == ZELInvalidFormatString.GetText()) return u"!invalid";
        if (m == ZELBadParamCount.GetText()) return u"!count";
        return u"!" + m;
    }
}

TEST(ZELFormatString, Table)
{
    for (const tRecord& r : ReadTable("format.txt")) {
        SCOPED_TRACE("format.txt:" + std::to_string(r.Line));
        const auto& f = r.Fields;
        std::vector<tZELVariant> values;
        size_t i = 1;
        // A record is the format, its arguments, an unquoted =>, and the expected text. A quoted
        // "=>" is an ordinary argument and does not end the list.
        for (; i < f.size() && !(f[i].Text == "=>" && !f[i].Quoted); ++i)
            values.push_back(ParseValue(f[i]));
        // Fails the test if the arrow or the expected text is absent, before f[i + 1] is read.
        ASSERT_LT(i + 1, f.size());
        const std::u16string expected = Decode(f[i + 1].Text);
        EXPECT_EQ(ToUTF8(Formatted(Decode(f[0].Text), values)), ToUTF8(expected));
    }
}

TEST(ZELFormatString, WideFields)
{
    // "1.0" takes 3 of the 899 units, which leaves 896 spaces.
    EXPECT_EQ(Formatted(u"%899.1f", {tZELVariant(1.0)}), std::u16string(896, u' ') + u"1.0");
    // A negative precision counts as none given, so the default of 6 digits applies. "1.000000" is
    // 8 units, and 450 - 8 leaves 442 spaces.
    EXPECT_EQ(Formatted(u"%*.*f", {tZELVariant(450), tZELVariant(-449), tZELVariant(1.0)}),
              std::u16string(442, u' ') + u"1.000000");
    // Strings have no limit of their own.
    EXPECT_EQ(Formatted(u"%5000s", {tZELVariant(u"x")}).size(), 5000u);
    EXPECT_EQ(ZELFormatString(nullptr, 0, nullptr), nullptr);
}

TEST(ZELFormatString, ArgumentsKeepEmbeddedNulls)
{
    const zel_char units[] = {u'a', 0, u'b'};
    // The length is passed explicitly, because a constructor from a terminated string would stop
    // at the zero unit. The expected text below gives its length of 5 for the same reason.
    const tZELString s = tZELString::Adopt(ZELAllocVariantStringUnits(units, 3));
    EXPECT_EQ(Formatted(u"<%s>", {tZELVariant(s)}), std::u16string(u"<a\0b>", 5));
}

TEST(ZELStringFormat, NativeArguments)
{
    tZELString s;
    // The return value is the length written: 8 digits, a space and 3 letters make 12.
    EXPECT_EQ(s.Format(u"%08d %ls", 12, u"abc"), 12);
    EXPECT_EQ(Units(s), u"00000012 abc");
    s.Format(u"%s|%-5s|%5s|%.2s", u"x", u"ab", u"cd", u"efgh");
    EXPECT_EQ(Units(s), u"x|ab   |   cd|ef");
    s.Format(u"%hs %c%c %%", "narrow", u'y', u'z');
    EXPECT_EQ(Units(s), u"narrow yz %");
    s.Format(u"%lld %llu %x %X %o %ld %zu", -5LL, 5ULL, 255u, 255u, 8u, -7L, size_t(9));
    EXPECT_EQ(Units(s), u"-5 5 ff FF 10 -7 9");
    // The size prefixes narrow the argument: 70000 - 65536 = 4464 for 16 bits, and 300 - 256 = 44
    // for 8 bits.
    s.Format(u"%I64d %hd %hhu", static_cast<long long>(1) << 40, 70000, 300);
    EXPECT_EQ(Units(s), u"1099511627776 4464 44");
    // Each star takes its width from the arguments ahead of the value, so 4, 7 prints "   7" and
    // 3, 8 prints "8  " when left-aligned.
    s.Format(u"%5.1f|%e|%g|%*d|%-*d|", 2.375, 1.0, 0.5, 4, 7, 3, 8);
    EXPECT_EQ(Units(s), u"  2.4|1.000000e+00|0.5|   7|8  |");
    s.Format(u"%p", reinterpret_cast<void*>(0xAB));
    // Pointers print in upper case with two digits for each byte, zero-filled. AB takes the last
    // two digits, hence the - 2.
    EXPECT_EQ(Units(s), std::u16string(sizeof(void*) * 2 - 2, u'0') + u"AB");
    EXPECT_EQ(s.Format(u""), 0);
    EXPECT_TRUE(s.IsEmpty());
    // No limit on the length.
    s.Format(u"%s%10000d", u"a", 1);
    EXPECT_EQ(s.GetLen(), 10001);
}

} // namespace
