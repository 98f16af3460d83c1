// UTF-8: the examples table, every 16-bit unit and every surrogate pair both
// ways, and what fails.

#include "core/base/MOXUtf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace MOX;

namespace {

std::string Encode(const std::u16string& text)
{
    const zel_int n = MOXWideCharToUtf8String(text.c_str(), nullptr);
    std::string out(static_cast<size_t>(n) + 1, '\x55');
    EXPECT_EQ(MOXWideCharToUtf8String(text.c_str(), out.data()), n);
    EXPECT_EQ(out.back(), '\x55') << "wrote past the counted bytes";
    out.pop_back();
    return out;
}

// The units, or nullopt when the text is not UTF-8.
std::optional<std::u16string> Decode(const std::string& bytes)
{
    const zel_int n = MOXUtf8ToWideCharString(bytes.c_str(), nullptr);
    if (n < 0) return std::nullopt;
    std::u16string out(static_cast<size_t>(n) + 1, u'\x5555');
    EXPECT_EQ(MOXUtf8ToWideCharString(bytes.c_str(), out.data()), n);
    EXPECT_EQ(out.back(), u'\x5555') << "wrote past the counted units";
    out.pop_back();
    return out;
}

TEST(MOXUtf8, Examples)
{
    EXPECT_EQ(Encode(u""), "");
    EXPECT_EQ(Encode(u"A"), "A");
    EXPECT_EQ(Encode(u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(Encode(u"\u3042"), "\xE3\x81\x82");
    EXPECT_EQ(Encode(u"\u07FF\u0800\uFFFF"), "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");
    // Each half of a pair on its own.
    EXPECT_EQ(Encode(u"\xD83D\xDE00"), "\xED\xA0\xBD\xED\xB8\x80");

    EXPECT_EQ(Decode(""), u"");
    EXPECT_EQ(Decode("\xC3\xA9"), u"\u00E9");
    EXPECT_EQ(Decode("\xE3\x81\x82"), u"\u3042");
    EXPECT_EQ(Decode("\xED\xA0\xBD\xED\xB8\x80"), u"\xD83D\xDE00");
    EXPECT_EQ(Decode("\xED\xA0\xBD"), u"\xD83D"); // a lone half, as the encoder writes it
    // A character beyond U+FFFF becomes its surrogate pair.
    EXPECT_EQ(Decode("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
    EXPECT_EQ(Decode("\xF4\x8F\xBF\xBF"), u"\xDBFF\xDFFF");
    EXPECT_EQ(Decode("a\xF0\x90\x80\x80z"), u"a\xD800\xDC00z");
}

TEST(MOXUtf8, NotUtf8)
{
    const char* const invalid[] = {
            "\x80",                     // a continuation byte first
            "a\xBF",                    // and later
            "\xC0\x80",                 // overlong two-byte forms
            "\xC1\xBF",                 //
            "\xE0\x80\x80",             // overlong three-byte forms
            "\xE0\x9F\xBF",             //
            "\xF0\x8F\xBF\xBF",         // an overlong four-byte form
            "\xF4\x90\x80\x80",         // beyond U+10FFFF
            "\xF5\x80\x80\x80",         //
            "\xF8\x88\x80\x80\x80",     // five-byte form
            "\xFC\x84\x80\x80\x80\x80", // six-byte form
            "\xFE",
            "\xFF",
            "\xE3\x81",     // cut short by the end
            "\xC3",         //
            "\xF0\x9F\x98", //
            "\xE3\x41\x82", // a byte that does not continue
            "\xC3\xC3\xA9", //
    };
    for (const char* bytes : invalid) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        EXPECT_EQ(MOXUtf8ToWideCharString(bytes, nullptr), -1);
    }
}

TEST(MOXUtf8, FailureLeavesEarlierUnitsWritten)
{
    zel_char out[8] = {0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555};
    EXPECT_EQ(MOXUtf8ToWideCharString("ab\xC3\xA9\xE3\x81", out), -1);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], u'b');
    EXPECT_EQ(out[2], u'\u00E9');
    EXPECT_EQ(out[3], 0x5555);
}

TEST(MOXUtf8, EveryUnitRoundTrips)
{
    for (zel_uint32 u = 1; u <= 0xFFFF; ++u) {
        const std::u16string text(1, static_cast<char16_t>(u));
        const std::string bytes = Encode(text);
        ASSERT_EQ(bytes.size(), u < 0x80 ? 1u : u < 0x800 ? 2u : 3u) << u;
        ASSERT_EQ(Decode(bytes), text) << u;
    }
}

TEST(MOXUtf8, EveryPairRoundTrips)
{
    std::u16string text(2, u'\0');
    for (zel_uint32 hi = 0xD800; hi <= 0xDBFF; ++hi) {
        for (zel_uint32 lo = 0xDC00; lo <= 0xDFFF; ++lo) {
            text[0] = static_cast<char16_t>(hi);
            text[1] = static_cast<char16_t>(lo);
            // The encoder's six bytes come back as the pair ...
            const std::string six = Encode(text);
            ASSERT_EQ(six.size(), 6u);
            ASSERT_EQ(Decode(six), text) << hi << " " << lo;
            // ... and so does the character's standard four-byte form.
            const zel_uint32 c = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
            const char four[] = {static_cast<char>(0xF0 | (c >> 18)),
                                 static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                                 static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                 static_cast<char>(0x80 | (c & 0x3F)), 0};
            ASSERT_EQ(Decode(four), text) << c;
        }
    }
}

} // namespace
