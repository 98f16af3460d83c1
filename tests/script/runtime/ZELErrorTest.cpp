// The exceptions and throwers: result codes (result_codes.txt), placeholder
// filling in one pass, conversion-error texts and the trace rule.

#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

using namespace ZEL;
using namespace ZELTest;

namespace {

// Checks that the engine's throwers and message helpers yield the right exception type and the
// right text. Result codes are driven by a table, while placeholder filling, the cutting of long
// values and the trace text use cases written in place. Message texts are compared whole, so a
// change of wording or of cutting shows up here. The message objects are shared by the whole
// program, so a test that assigns one must restore its default text before it ends.
TEST(ZELError, ResultCodeTable)
{
    for (const tRecord& r : ReadTable("result_codes.txt")) {
        SCOPED_TRACE("result_codes.txt:" + std::to_string(r.Line));
        const zel_int code = static_cast<zel_int>(std::stol(r.Fields.at(0).Text));
        const std::u16string name = Decode(r.Fields.at(1).Text);
        // An unquoted name field stands for a null name, which differs from a quoted empty one.
        // The pointer refers into name, so name has to live until the throw below is done.
        const zel_char* namePointer = r.Fields[1].Quoted ? name.c_str() : nullptr;
        const tField& expected = r.Fields.at(2);
        // Only an unquoted none means that the code must not throw; a quoted "none" would be an
        // expected message text.
        if (!expected.Quoted && expected.Text == "none") {
            EXPECT_NO_THROW(ZELThrowFromResultCode(code, namePointer));
            continue;
        }
        // The variant error handler comes first because that type is also an eZELError. With the
        // order reversed, the general handler would take it and the wrong type would go unnoticed.
        try {
            ZELThrowFromResultCode(code, namePointer);
            ADD_FAILURE() << "nothing thrown";
        } catch (const eZELVariantError&) {
            ADD_FAILURE() << "a variant error";
        } catch (const eZELError& e) {
            EXPECT_EQ(ToUTF8(Units(e.GetMessage())), ToUTF8(Decode(expected.Text)));
        }
    }
}

TEST(ZELError, PlaceholdersFilledInOnePass)
{
    const tZELString one(u"1st"), two(u"2nd");
    struct tCase
    {
        const zel_char* Text;
        tZELString P1, P2;
        const char16_t* Expected;
    };
    // The swapped pair shows why one pass matters. For "<%1|%2>" with the arguments "%2" and "%1",
    // replacing one after the other would give "<%2|%2>" and then "<%1|%1>", while one pass gives
    // "<%2|%1>". In "%%1" the first percent sign escapes nothing: it stays, and the "%1" after it
    // is filled.
    const tCase cases[] = {
            {u"%1 and %2", one, two, u"1st and 2nd"},
            {u"%2%1%2", one, two, u"2nd1st2nd"},
            // Arguments are never searched again.
            {u"<%1>", u"%1", two, u"<%1>"},
            {u"<%1|%2>", u"%2", u"%1", u"<%2|%1>"},
            {u"a%1b", u"x%1y%1z", two, u"ax%1y%1zb"},
            // Only %1 and %2 are arguments here; other percent signs stay.
            {u"%3 %0 %% %", one, two, u"%3 %0 %% %"},
            {u"%%1", one, two, u"%1st"},
            {u"", one, two, u""},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(Units(ZELFillPlaceholders(c.Text, c.P1, c.P2)), c.Expected) << ToUTF8(c.Text);
    // With one argument "%2" is plain text; up to four arguments are filled.
    EXPECT_EQ(Units(ZELFillPlaceholders(u"%1%2", one)), u"1st%2");
    const tZELString four[] = {u"a", u"b", u"c", u"d"};
    EXPECT_EQ(Units(ZELFillPlaceholders(u"%4%3%2%1%5", four, 4)), u"dcba%5");
}

TEST(ZELError, ConversionErrorsCutTheValueTo512CodeUnits)
{
    const std::u16string long600(600, u'x');
    const tZELVariant value(long600.c_str());
    try {
        // ToOctet converts in place, so it runs on a copy. A string has no conversion to octet,
        // and that is what raises the error.
        tZELVariant copy = value;
        copy.ToOctet();
        FAIL() << "no error";
    } catch (const eZELVariantError& e) {
        // The readable form ("(string)" and the quoted text) cut with "...".
        const std::u16string readable = u"(string)\"" + std::u16string(500, u'x') + u"...";
        // "(string)" is 8 units, the opening quote 1, the kept text 500 and the dots 3, which
        // makes 512. The closing quote falls to the cut.
        ASSERT_EQ(readable.size(), 512u);
        std::u16string expected = ZELVariantConvertError.GetDefaultText();
        // Filling one placeholder after the other is correct here because the readable text holds
        // no percent sign. Both must be present in the default text, since replace throws
        // std::out_of_range when find returns npos.
        expected.replace(expected.find(u"%1"), 2, readable);
        expected.replace(expected.find(u"%2"), 2, u"octet");
        EXPECT_EQ(Units(e.GetMessage()), expected);
    }
}

TEST(ZELError, TheFamily)
{
    EXPECT_EQ(Units(eZEL().GetMessage()), u"No-named exception");
    try {
        ZELThrowDivideByZero();
    } catch (const eZELError& e) {
        // The handler takes the base type, so the cast is what shows that the object thrown is
        // really a variant error.
        EXPECT_NE(dynamic_cast<const eZELVariantError*>(&e), nullptr);
        EXPECT_EQ(Units(e.GetMessage()), std::u16string(ZELDivideByZero.GetDefaultText()));
    }
    try {
        ZELThrowNullAccess();
    } catch (const eZELVariantError&) {
        ADD_FAILURE() << "null access is a plain engine error";
    } catch (const eZELError& e) {
        EXPECT_EQ(Units(e.GetMessage()), std::u16string(ZELNullAccess.GetDefaultText()));
    }
    // A thrower copies the text: assigning the message later does not change
    // an exception already made.
    try {
        ZELThrowError(ZELInvalidParam);
    } catch (const eZELError& e) {
        // The copy is taken before the message is reassigned. If the exception only referred to
        // the message object, the copy would read "changed" below.
        const eZELError copy = e;
        ZELInvalidParam.AssignMessage(u"changed");
        EXPECT_EQ(Units(copy.GetMessage()), u"不正な引数です");
        // Puts the shared message back, as later tests in the same process may compare against it.
        ZELInvalidParam.AssignMessage(ZELInvalidParam.GetDefaultText());
    }
}

TEST(ZELError, TraceEntries)
{
    tZELString trace;
    // The first entry goes into an empty trace and gets no separator; the second is preceded by "
    // <-- ", which is 5 units.
    EXPECT_TRUE(ZELAppendTrace(trace, u"inner"));
    EXPECT_TRUE(ZELAppendTrace(trace, u"outer"));
    EXPECT_EQ(Units(trace), u"inner <-- outer");
    // An empty entry adds the separator alone.
    EXPECT_TRUE(ZELAppendTrace(trace, tZELString()));
    EXPECT_EQ(Units(trace), u"inner <-- outer <-- ");

    // The limit is tested before appending, and an entry is never cut.
    tZELString full(std::u16string(1499, u't').c_str());
    // A second holder of the same text. Appending to full must not show through it.
    const tZELString shared = full;
    EXPECT_TRUE(ZELAppendTrace(full, std::u16string(100, u'e').c_str()));
    // A trace of 1499 units is still below the limit, so the separator and the whole entry go in,
    // and the result may pass 1500.
    EXPECT_EQ(full.GetLen(), 1499 + 5 + 100);
    EXPECT_EQ(shared.GetLen(), 1499) << "the trace is made the exception's own first";
    EXPECT_FALSE(ZELAppendTrace(full, u"more"));
    EXPECT_EQ(full.GetLen(), 1604);
    // Together with the 1499 case this pins the boundary: a trace of exactly 1500 units already
    // refuses an entry and stays as it was.
    tZELString exactly(std::u16string(1500, u't').c_str());
    EXPECT_FALSE(ZELAppendTrace(exactly, u"x"));
    EXPECT_EQ(exactly.GetLen(), 1500);
}

} // namespace
