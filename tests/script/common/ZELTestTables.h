// Reading the value tables of the runtime tests.
//
// A table is UTF-8 text, one record a line; "#" starts a comment line. Fields
// are separated by blanks; a field in double quotes may hold blanks, and in it
// "\u{XXXX}" stands for one UTF-16 code unit (so "\u{22}" is a double quote).
//
// Values are written as:
//   void                     void
//   7  -9223372036854775808  integers
//   2.5  -0.0  1e300  NaN  +Inf  -Inf  0x1p-1074    reals (a point, an exponent,
//                            a word or the hexadecimal form)
//   "text"                   a string; in expected strings {A}, {A@B} and {null}
//                            stand for the text of that object value
//   oct:01AB  oct:           octets (hexadecimal bytes)
//   A  B  A@B  null          objects: the test objects A and B, A with the
//                            context B, and an object value with no object
// Expected outcomes are values, "true" or "false" for comparisons that answer
// bool, or errors: "!div0" (division by zero) and "!conv:<side>:<types>", a
// conversion error of the left (L) or right (R) operand to the named type(s),
// e.g. "!conv:R:int/real".

#pragma once

#include "script/runtime/ZELVariant.h"

#include <string>
#include <string_view>
#include <vector>

namespace ZELTest {

// The test objects: reference counted, every other operation unimplemented.
class tTestObject : public ZEL::iZELDispatch2
{
public:
    zel_int AddRef() override { return ++RefCount; }
    zel_int Release() override { return --RefCount; }
    zel_int GetRefCount() const { return RefCount; }

    zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, ZEL::tZELVariant*, zel_int,
                       ZEL::tZELVariant**, iZELDispatch2*) override;
    zel_int CallMemberByIndex(zel_uint32, zel_int, ZEL::tZELVariant*, zel_int, ZEL::tZELVariant**,
                              iZELDispatch2*) override;
    zel_int GetMember(zel_uint32, const zel_char*, zel_uint32*, ZEL::tZELVariant*,
                      iZELDispatch2*) override;
    zel_int GetMemberByIndex(zel_uint32, zel_int, ZEL::tZELVariant*, iZELDispatch2*) override;
    zel_int SetMember(zel_uint32, const zel_char*, zel_uint32*, const ZEL::tZELVariant*,
                      iZELDispatch2*) override;
    zel_int SetMemberByIndex(zel_uint32, zel_int, const ZEL::tZELVariant*, iZELDispatch2*) override;
    zel_int CountMembers(zel_int*, const zel_char*, zel_uint32*, iZELDispatch2*) override;
    zel_int CountMembersByIndex(zel_int*, zel_int, iZELDispatch2*) override;
    zel_int SetMemberByString(zel_uint32, ZEL::tZELVariantString*, const ZEL::tZELVariant*,
                              iZELDispatch2*) override;
    zel_int EnumerateMembers(zel_uint32, ZEL::tZELVariantClosure*, iZELDispatch2*) override;
    zel_int DeleteMember(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2*) override;
    zel_int DeleteMemberByIndex(zel_uint32, zel_int, iZELDispatch2*) override;
    zel_int Invalidate(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2*) override;
    zel_int InvalidateByIndex(zel_uint32, zel_int, iZELDispatch2*) override;
    zel_int IsValid(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2*) override;
    zel_int IsValidByIndex(zel_uint32, zel_int, iZELDispatch2*) override;
    zel_int NewInstance(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2**, zel_int,
                        ZEL::tZELVariant**, iZELDispatch2*) override;
    zel_int NewInstanceByIndex(zel_uint32, zel_int, iZELDispatch2**, zel_int, ZEL::tZELVariant**,
                               iZELDispatch2*) override;
    zel_int ReservedA() override;
    zel_int IsInstanceOf(zel_uint32, const zel_char*, zel_uint32*, const zel_char*,
                         iZELDispatch2*) override;
    zel_int IsInstanceOfByIndex(zel_uint32, zel_int, const zel_char*, iZELDispatch2*) override;
    zel_int DoOperation(zel_uint32, const zel_char*, zel_uint32*, ZEL::tZELVariant*,
                        const ZEL::tZELVariant*, iZELDispatch2*) override;
    zel_int DoOperationByIndex(zel_uint32, zel_int, ZEL::tZELVariant*, const ZEL::tZELVariant*,
                               iZELDispatch2*) override;
    zel_int AccessNativeInstance(zel_int, zel_int32, ZEL::iZELNativeInstance**) override;
    zel_int AccessInstanceInfo(zel_int, zel_uint, ZEL::tZELVariant*) override;
    zel_int ReservedB() override;
    zel_int ReservedC() override;

private:
    zel_int RefCount = 1;
};

// The objects named in tables.
extern tTestObject ObjectA, ObjectB;

// UTF-8 with "\u{XXXX}" escapes to UTF-16, and UTF-16 to UTF-8 for messages.
std::u16string Decode(std::string_view text);
std::string ToUTF8(std::u16string_view text);
std::u16string Units(const ZEL::tZELString& s);

struct tField
{
    std::string Text; // without the quotes
    bool Quoted = false;
};

struct tRecord
{
    int Line = 0;
    std::vector<tField> Fields;
};

// The records of a table embedded in the test (comments and blank lines left out).
std::vector<tRecord> ReadTable(std::string_view name);
// The same for a table's text; the name is for error messages.
std::vector<tRecord> ReadTableText(std::string_view data, std::string_view name);

// Golden files: a list of cases, each a header line "=== NAME [WORD ...]" and
// its sections, the first right after the header and each further one after a
// line that is its separator (the separators in order, e.g. "---"). Empty
// lines at the end of a case are left out.
struct tGoldenCase
{
    std::string Name;
    std::vector<std::string> Words;
    int Line = 0;
    std::vector<std::vector<std::string>> Sections;
};

std::vector<tGoldenCase> ReadGoldenCases(std::string_view text,
                                         const std::vector<std::string>& separators);
// The lines joined by LF, with none after the last; with after set, each
// line ends with LF.
std::string JoinLines(const std::vector<std::string>& lines, bool after = false);

// The value a field writes; {A} and the like expand in strings.
ZEL::tZELVariant ParseValue(const tField& field);
// A value in the table notation, for failure messages.
std::string Describe(const ZEL::tZELVariant& value);
// Same type and value; reals by their bits, but any NaN matches any NaN.
bool SameValue(const ZEL::tZELVariant& a, const ZEL::tZELVariant& b);

struct tOutcome
{
    enum tKind
    {
        Value,
        Bool,
        DivideByZero,
        ConvertError
    } Kind = Value;
    ZEL::tZELVariant Result;
    bool Answer = false;
    bool LeftOperand = true; // ConvertError: which operand fails
    std::u16string Types;    // ConvertError: "int", "int/real", "object" ...
};

tOutcome ParseOutcome(const tField& field);

// The message the conversion error of a value to the named type(s) carries,
// made from the default texts here rather than by the code under test.
std::u16string ConvertMessage(const ZEL::tZELVariant& value, std::u16string_view types);

} // namespace ZELTest
