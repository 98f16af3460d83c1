// The text forms of numbers and objects, and number and string literals read
// from text, against the tables number_text.txt, parse_number.txt and
// parse_string.txt.

#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELLiteralParse.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ZEL;
using namespace ZELTest;

namespace {

std::string Where(const char* table, const tRecord& r)
{
    return std::string(table) + ":" + std::to_string(r.Line);
}

// The number functions return a raw string. Adopt wraps it without a separate release by the
// caller, so s must not be used again after this call.
std::string Text(tZELVariantString* s)
{
    return ToUTF8(Units(tZELString::Adopt(s)));
}

TEST(ZELNumberText, Table)
{
    // Field 0 is the kind, 1 the value, 2 its decimal text and 3, for reals only, its hexadecimal
    // text.
    for (const tRecord& r : ReadTable("number_text.txt")) {
        SCOPED_TRACE(Where("number_text.txt", r));
        const tZELVariant value = ParseValue(r.Fields.at(1));
        if (r.Fields[0].Text == "int") {
            // The integer text is reached in two ways, by the function and by the variant's own
            // conversion, and both have to agree with the table.
            EXPECT_EQ(Text(ZELIntegerToString(value.AsInteger())), r.Fields.at(2).Text);
            EXPECT_EQ(Text(value.AsString()), r.Fields.at(2).Text);
            continue;
        }
        ASSERT_EQ(value.Type(), vtReal);
        const zel_real x = value.AsReal();
        EXPECT_EQ(Text(ZELRealToString(x)), r.Fields.at(2).Text);
        EXPECT_EQ(Text(ZELRealToHexString(x)), r.Fields.at(3).Text);
        // The special texts alone come from ZELSpecialRealToString.
        const bool special = std::isnan(x) || std::isinf(x) || x == 0;
        // Ordinary numbers give null, and the caller then has to format them itself.
        tZELVariantString* s = ZELSpecialRealToString(x);
        EXPECT_EQ(s != nullptr, special);
        if (s) {
            EXPECT_EQ(Text(s), r.Fields.at(2).Text);
        }
    }
}

TEST(ZELNumberText, FloatingPointClasses)
{
    const zel_real nan = std::numeric_limits<zel_real>::quiet_NaN();
    const zel_real inf = std::numeric_limits<zel_real>::infinity();
    EXPECT_EQ(ZELGetFPClass(1.0), ZEL_FPCLASS_NORMAL);
    // Zero has no class of its own: 0.0 is normal, and -0.0 gives the sign bit alone.
    EXPECT_EQ(ZELGetFPClass(0.0), ZEL_FPCLASS_NORMAL);
    EXPECT_EQ(ZELGetFPClass(-0.0), ZEL_FPCLASS_NEGATIVE);
    EXPECT_EQ(ZELGetFPClass(-inf), ZEL_FPCLASS_INFINITE | ZEL_FPCLASS_NEGATIVE);
    EXPECT_EQ(ZELGetFPClass(inf), ZEL_FPCLASS_INFINITE);
    // copysign fixes the sign, because the sign of quiet_NaN() is not something to rely on.
    EXPECT_EQ(ZELGetFPClass(std::copysign(nan, -1.0)), ZEL_FPCLASS_NAN | ZEL_FPCLASS_NEGATIVE);
    EXPECT_EQ(ZELGetFPClass(std::copysign(nan, 1.0)), ZEL_FPCLASS_NAN);
    // The sign of a signaling NaN is left open, so the mask takes the sign bit out of the
    // comparison.
    EXPECT_EQ(ZELGetFPClass(std::numeric_limits<zel_real>::signaling_NaN()) & ZEL_FPCLASS_MASK,
              ZEL_FPCLASS_NAN);
    EXPECT_EQ(ZELGetFPClass(std::numeric_limits<zel_real>::denorm_min()), ZEL_FPCLASS_NORMAL);
}

// While the object hash map exists, object texts name the types it knows.
tZELString TypeOfA(const void* object)
{
    // An empty name means the type is not known, and the object text then leaves out the brackets.
    return object == &ObjectA ? tZELString(u"Layer") : tZELString();
}

TEST(ZELNumberText, ObjectTextNamesTypesFromTheHashMap)
{
    const tZELString a = ZELPointerToHexString(&ObjectA), b = ZELPointerToHexString(&ObjectB);
    // Two hexadecimal digits for each byte, with leading zeros: 16 characters where pointers have
    // 8 bytes.
    EXPECT_EQ(a.GetLen(), static_cast<zel_int>(sizeof(void*) * 2));
    const tZELVariantClosure closure{&ObjectA, &ObjectB};
    EXPECT_EQ(Units(tZELString::Adopt(ZELObjectToString(closure))),
              u"(object 0x" + Units(a) + u":0x" + Units(b) + u")");

    // The hook knows only ObjectA, so the bracketed name has to follow that address, first as the
    // object and then, in the reversed closure, as its context.
    ZELObjectTypeNameHook = TypeOfA;
    EXPECT_EQ(Units(tZELString::Adopt(ZELObjectToString(closure))),
              u"(object 0x" + Units(a) + u"[Layer]:0x" + Units(b) + u")");
    const tZELVariantClosure reversed{&ObjectB, &ObjectA};
    EXPECT_EQ(Units(tZELString::Adopt(ZELObjectToString(reversed))),
              u"(object 0x" + Units(b) + u":0x" + Units(a) + u"[Layer])");
    // The hook is global; left in place it would change the object texts in later tests.
    ZELObjectTypeNameHook = nullptr;
}

TEST(ZELLiteralParse, NumberTable)
{
    // Field 0 selects the way in: "toint" and "toreal" convert a whole text and always give a
    // number, while "number" reads a literal and can fail.
    for (const tRecord& r : ReadTable("parse_number.txt")) {
        SCOPED_TRACE(Where("parse_number.txt", r));
        const std::u16string input = Decode(r.Fields.at(1).Text);
        const std::string& kind = r.Fields[0].Text;
        if (kind == "toint") {
            EXPECT_EQ(ZELStringToInteger(input.c_str()), ParseValue(r.Fields.at(2)).AsInteger());
            EXPECT_EQ(tZELString(input.c_str()).AsInteger(),
                      ParseValue(r.Fields.at(2)).AsInteger());
            continue;
        }
        if (kind == "toreal") {
            EXPECT_TRUE(SameValue(tZELVariant(ZELStringToReal(input.c_str())),
                                  ParseValue(r.Fields.at(2))));
            continue;
        }
        ASSERT_EQ(kind, "number");
        // A value that is easy to recognise, so a failed parse that wrote to its output is
        // noticed.
        tZELVariant value(u"untouched");
        // The cursor points into input, which therefore has to outlive it.
        const zel_char* cursor = input.c_str();
        const bool read = ZELParseNumber(value, &cursor);
        // Only the bare word fail marks a failure; the quoted form would be an expected string
        // value.
        if (r.Fields.at(2).Text == "fail" && !r.Fields[2].Quoted) {
            EXPECT_FALSE(read) << "read " << Describe(value);
            EXPECT_EQ(Units(tZELString(value)), u"untouched");
            continue;
        }
        ASSERT_TRUE(read);
        const tZELVariant expected = ParseValue(r.Fields.at(2));
        EXPECT_TRUE(SameValue(value, expected))
                << "got " << Describe(value) << ", expected " << Describe(expected);
        // A successful read leaves the cursor just behind the literal, so the rest of the input is
        // compared with field 3.
        EXPECT_EQ(ToUTF8(cursor), ToUTF8(Decode(r.Fields.at(3).Text)));
    }
}

TEST(ZELLiteralParse, StringTable)
{
    for (const tRecord& r : ReadTable("parse_string.txt")) {
        SCOPED_TRACE(Where("parse_string.txt", r));
        // Rows of kind "body" have one more input column: mode, input, end code, value and rest
        // are fields 1 to 5. The other rows have input, value and rest in fields 1 to 3, where
        // field 2 serves as both outcome and value.
        const bool body = r.Fields[0].Text == "body";
        const std::u16string input = Decode(r.Fields.at(body ? 2 : 1).Text);
        const tField& outcome = r.Fields.at(body ? 3 : 2);
        const zel_char* cursor = input.c_str();
        tZELVariant value;
        zel_int end = 0;
        try {
            if (body) {
                // The body reader starts behind the opening quote, so it is told the closing one;
                // its result says how the body ended and is compared as a number with the table.
                end = ZELReadStringBody(value, &cursor, u'\'', r.Fields[1].Text == "embed");
            } else {
                end = ZELParseString(value, &cursor) ? 1 : 0;
            }
        } catch (const eZELError& e) {
            EXPECT_EQ(outcome.Text, "!parse") << ToUTF8(Units(e.GetMessage()));
            EXPECT_EQ(Units(e.GetMessage()), std::u16string(ZELStringParseError.GetDefaultText()));
            // Leaves the row here, since after an error there is no value or cursor position to
            // compare.
            continue;
        }
        // Reached only when nothing was thrown, so a row that expects an error must fail here.
        ASSERT_NE(outcome.Text, "!parse") << "no error";
        const size_t valueField = body ? 4 : 2;
        if (body)
            EXPECT_EQ(std::to_string(end), outcome.Text);
        else
            EXPECT_EQ(end, 1);
        ASSERT_EQ(value.Type(), vtString);
        EXPECT_EQ(ToUTF8(Units(tZELString(value))), ToUTF8(Decode(r.Fields.at(valueField).Text)));
        EXPECT_EQ(Units(tZELString(value)), Decode(r.Fields.at(valueField).Text));
        EXPECT_EQ(ToUTF8(cursor), ToUTF8(Decode(r.Fields.at(valueField + 1).Text)));
    }
}

} // namespace
