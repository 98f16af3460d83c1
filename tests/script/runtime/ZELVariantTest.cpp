// Values beyond the operator table: octets, serialised values read with and
// without an end bound, the readable and expression forms (diagnostics.txt)
// with their round trip through the literal readers, cutting, sharing of
// string objects, and reals that never trap.

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELLiteralParse.h"
#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "script/runtime/ZELVariantOctet.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#if defined(_WIN32)
#include <float.h>
#endif

using namespace ZEL;
using namespace ZELTest;

namespace {

// Adopt takes over the string that ZELOctetToListString returns, so it is released with the
// temporary. The text shows each byte as two hex digits with spaces between.
std::u16string ListText(const tZELVariantOctet* o)
{
    return Units(tZELString::Adopt(ZELOctetToListString(o)));
}

TEST(ZELVariantOctet, AllocationAndListText)
{
    const zel_uint8 bytes[] = {0x01, 0xAB, 0x00};
    // An octet without bytes is a null pointer, not an object. A null source counts as empty even
    // with a length of 5, so the length is not trusted on its own.
    EXPECT_EQ(ZELAllocVariantOctet(bytes, 0), nullptr);
    EXPECT_EQ(ZELAllocVariantOctet(nullptr, 5), nullptr);
    EXPECT_EQ(ZELAllocVariantOctet(nullptr, 3, bytes, 0), nullptr);
    EXPECT_EQ(ZELAllocVariantOctet(static_cast<const tZELVariantOctet*>(nullptr), nullptr),
              nullptr);

    tZELVariantOctet* o = ZELAllocVariantOctet(bytes, 3);
    ASSERT_NE(o, nullptr);
    // The count of a new octet starts at 1, unlike that of a string object, where one holder is 0.
    EXPECT_EQ(o->GetRefCount(), 1u);
    EXPECT_EQ(ListText(o), u"01 AB 00");
    // Joining with the empty octet gives a new copy.
    tZELVariantOctet* copy = ZELAllocVariantOctet(nullptr, o);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, o);
    EXPECT_EQ(ListText(copy), u"01 AB 00");
    // The first part is the single byte AB; the second is null, so its length of 7 is ignored.
    tZELVariantOctet* joined = ZELAllocVariantOctet(bytes + 1, 1, nullptr, 7);
    EXPECT_EQ(ListText(joined), u"AB");
    const zel_uint8 ff = 0xFF;
    tZELVariantOctet* one = ZELAllocVariantOctet(&ff, 1);
    EXPECT_EQ(ListText(one), u"FF");
    EXPECT_EQ(ZELOctetToListString(nullptr), nullptr);

    // Deallocation destroys whatever the count (ASan checks the frees).
    o->AddRef();
    // The count is 2 here, and the object must go all the same; o may not be used after this.
    ZELDeallocVariantOctet(o);
    ZELDeallocVariantOctet(nullptr);
    copy->Release();
    joined->Release();
    one->Release();
}

// A serialised value: a 32-bit little-endian word, more bytes after it.
void PutWord(std::vector<zel_uint8>& out, zel_uint32 w)
{
    // The lowest byte goes first whatever the machine's own order: 0x3FF80000 is stored as 00 00
    // F8 3F.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<zel_uint8>(w >> (8 * i)));
}

TEST(ZELVariantStream, OctetsAndStrings)
{
    std::vector<zel_uint8> data;
    // The words and bytes below follow one another without padding: 4 bytes for the empty octet, 6
    // for the next octet and 12 for the string, 22 in total.
    PutWord(data, 0); // an empty octet: 4 bytes
    PutWord(data, 2); // an octet of two bytes
    data.insert(data.end(), {0x12, 0x34});
    PutWord(data, 2);                                  // a string of two code units
    PutWord(data, 0xDEADBEEF);                         // a word the format reserves
    data.insert(data.end(), {0x41, 0x00, 0xE5, 0x65}); // "A", U+65E5
    const zel_uint8* end = data.data() + data.size();

    const zel_uint8* p = data.data();
    EXPECT_EQ(ZELReadVariantOctet(&p, end), nullptr);
    // A reader moves the pointer past what it used, even for an empty value, so the next reader
    // starts at the right place.
    EXPECT_EQ(p, data.data() + 4);
    tZELVariantOctet* o = ZELReadVariantOctet(&p, end);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(ListText(o), u"12 34");
    o->Release();
    const tZELString s = tZELString::Adopt(ZELReadVariantString(&p, end));
    EXPECT_EQ(Units(s), u"A\u65E5");
    EXPECT_EQ(p, end);

    // The unbounded readers read the same.
    p = data.data() + 4;
    // Reading starts at 4, just after the empty octet. This overload gets no end, so its caller
    // must be sure that the data are complete.
    o = ZELAllocVariantOctet(&p);
    EXPECT_EQ(ListText(o), u"12 34");
    o->Release();
    EXPECT_EQ(Units(tZELString::Adopt(ZELAllocVariantString(&p))), u"A\u65E5");
}

TEST(ZELVariantStream, BoundedReadersRefuseToReadPastTheEnd)
{
    std::vector<zel_uint8> data;
    PutWord(data, 3);
    data.insert(data.end(), {1, 2}); // one byte short
    // Gives the reader a shorter end for the same data. An octet that is returned against
    // expectation is released, so that the missing error is the one failure reported.
    auto readOctet = [&](size_t size) {
        const zel_uint8* p = data.data();
        tZELVariantOctet* o = ZELReadVariantOctet(&p, data.data() + size);
        if (o) o->Release();
    };
    // Sizes 0 and 2 end before or within the count, 4 ends right after it, and 5 and 6 leave fewer
    // than the 3 announced bytes.
    for (size_t size : {0, 2, 4, 5, 6}) {
        SCOPED_TRACE(size);
        try {
            readOctet(size);
            ADD_FAILURE() << "no error";
        } catch (const eZELError& e) {
            EXPECT_EQ(Units(e.GetMessage()), std::u16string(ZELReadError.GetDefaultText()));
        }
    }

    // A string whose count is far beyond the data.
    std::vector<zel_uint8> text;
    // At two bytes for a unit this count needs 0xFFFFFFFE bytes, which would be -2 in a signed
    // 32-bit number. The check against the end must not be done in that width.
    PutWord(text, 0x7FFFFFFF);
    PutWord(text, 0);
    text.insert(text.end(), {0x41, 0});
    const zel_uint8* p = text.data();
    EXPECT_THROW((void)ZELReadVariantString(&p, text.data() + text.size()), eZELError);
}

TEST(ZELVariantStream, TaggedValues)
{
    std::vector<zel_uint8> data;
    // A value starts with a word that holds its type, and the type decides what follows: nothing
    // for void, 8 bytes for an integer or a real, and a count with contents for strings and
    // octets.
    PutWord(data, vtVoid);
    PutWord(data, vtInteger);
    PutWord(data, 0xFFFFFFFE); // -2
    PutWord(data, 0xFFFFFFFF);
    PutWord(data, vtReal);
    // The low word comes first: 1.5 is 0x3FF8000000000000, so the zero word precedes 0x3FF80000.
    PutWord(data, 0);
    PutWord(data, 0x3FF80000); // 1.5
    PutWord(data, vtString);
    PutWord(data, 1);
    PutWord(data, 0);
    data.insert(data.end(), {0x7A, 0});
    PutWord(data, vtOctet);
    PutWord(data, 1);
    data.push_back(0x5A);
    const zel_uint8* end = data.data() + data.size();

    const zel_uint8* p = data.data();
    // The variables of one declaration are initialised from left to right, so v0 to v4 take the
    // values in stored order. Splitting or reordering them must keep that order.
    const tZELVariant v0(&p, end), v1(&p, end), v2(&p, end), v3(&p, end), v4(&p, end);
    EXPECT_EQ(p, end);
    EXPECT_EQ(v0.Type(), vtVoid);
    EXPECT_TRUE(SameValue(v1, tZELVariant(zel_int64(-2))));
    EXPECT_TRUE(SameValue(v2, tZELVariant(1.5)));
    EXPECT_TRUE(SameValue(v3, tZELVariant(u"z")));
    EXPECT_EQ(Describe(v4), "oct:5A");

    // No object is ever made from bytes, and unknown tags are refused too.
    for (zel_uint32 tag : {zel_uint32(vtObject), zel_uint32(6), zel_uint32(0x100)}) {
        std::vector<zel_uint8> bad;
        // The tag 0x100 has a low byte of 0, so a reader that looked at one byte of the tag would
        // take it for 0.
        PutWord(bad, tag);
        // The 16 bytes after the tag are enough for a number, so the error has to come from the
        // tag and not from reaching the end.
        for (int i = 0; i < 16; ++i)
            bad.push_back(0x11);
        const zel_uint8* q = bad.data();
        EXPECT_THROW(tZELVariant(&q, bad.data() + bad.size()), eZELError) << tag;
    }
    // A payload cut short.
    std::vector<zel_uint8> shortReal;
    // A real needs 8 bytes after its tag and gets 4.
    PutWord(shortReal, vtReal);
    PutWord(shortReal, 0);
    const zel_uint8* q = shortReal.data();
    EXPECT_THROW(tZELVariant(&q, shortReal.data() + shortReal.size()), eZELError);
}

// A record holds the value, its readable form and its expression form. The expression form is also
// put through the literal parser, which ties the writer and the reader together: a change to one
// that the other does not follow fails here.
TEST(ZELVariantDiagnostics, Table)
{
    for (const tRecord& r : ReadTable("diagnostics.txt")) {
        SCOPED_TRACE("diagnostics.txt:" + std::to_string(r.Line));
        const tZELVariant value = ParseValue(r.Fields.at(0));
        const tZELVariant readable = ParseValue(r.Fields.at(1));
        const tZELVariant expression = ParseValue(r.Fields.at(2));
        EXPECT_EQ(ToUTF8(Units(ZELVariantToReadableString(value, 512))),
                  ToUTF8(Units(tZELString(readable))));
        const tZELString text = ZELVariantToExpressionString(value);
        EXPECT_EQ(ToUTF8(Units(text)), ToUTF8(Units(tZELString(expression))));

        // Strings and reals read back exactly from their expression form.
        const zel_char* cursor = text.c_str();
        tZELVariant back;
        if (value.Type() == vtString) {
            ASSERT_TRUE(ZELParseString(back, &cursor));
            EXPECT_TRUE(value.DiscernCompare(back)) << Describe(back);
        } else if (value.Type() == vtReal) {
            ASSERT_TRUE(ZELParseNumber(back, &cursor));
            EXPECT_TRUE(SameValue(value, back)) << Describe(back);
            // Zero and minus zero compare as equal numbers, so the sign is checked separately.
            EXPECT_EQ(std::signbit(value.AsReal()), std::signbit(back.AsReal()));
        }
    }
    // The number 6 stands for no type, and the name function must answer it with a word instead of
    // failing.
    EXPECT_EQ(ToUTF8(ZELVariantTypeToTypeString(static_cast<tZELVariantType>(6))), "unknown");
    EXPECT_EQ(ToUTF8(ZELVariantTypeToTypeString(vtInteger)), "int");
}

TEST(ZELVariantDiagnostics, ReadableFormsAreCut)
{
    const tZELVariant long600(std::u16string(600, u'a').c_str());
    const tZELString cut = ZELVariantToReadableString(long600, 512);
    EXPECT_EQ(cut.GetLen(), 512);
    // The limit includes everything: 9 units for the type and opening quote, 500 letters and 3
    // dots make 512. The closing quote is lost in the cut.
    EXPECT_EQ(Units(cut), u"(string)\"" + std::u16string(500, u'a') + u"...");
    // "(int)123456" has 11 units; a limit of 6 leaves 3 of them and the dots.
    EXPECT_EQ(Units(ZELVariantToReadableString(tZELVariant(zel_int64(123456)), 6)), u"(in...");

    struct tCase
    {
        zel_int Max;
        const char16_t* Expected;
    };
    // Below 3 there is no room for the dots and the text is simply cut. A limit of 3 gives the
    // dots alone, 4 gives one letter and the dots, and from 6 on the text fits and stays whole.
    for (const tCase& c : {tCase{0, u""}, tCase{1, u"a"}, tCase{2, u"ab"}, tCase{3, u"..."},
                           tCase{4, u"a..."}, tCase{6, u"abcdef"}, tCase{7, u"abcdef"}}) {
        tZELString s(u"abcdef");
        // The second holder shows that cutting separates the string from a shared object first.
        const tZELString shared = s;
        ZELTruncateString(s, c.Max);
        EXPECT_EQ(Units(s), c.Expected) << c.Max;
        EXPECT_EQ(Units(shared), u"abcdef");
    }
}

TEST(ZELVariant, StringAdditionAppendsInPlaceWhenUnshared)
{
    tZELVariant v(u"abc");
    // The pointer serves to recognise the object later. It adds no reference, as a second holder
    // would itself force a copy.
    const tZELVariantString* object = v.AsStringNoAddRef();
    v += tZELVariant(u"def");
    EXPECT_EQ(v.AsStringNoAddRef(), object) << "the only holder appends in place";
    EXPECT_EQ(Units(tZELString(v)), u"abcdef");
    // The right operand is the object being extended, so its text has to stay readable while the
    // buffer grows.
    v += v;
    EXPECT_EQ(Units(tZELString(v)), u"abcdefabcdef");

    // A shared string object is left to its other holders.
    const tZELVariant other = v;
    // Now other holds the same object, so v has to move to a new one. The old object is then held
    // by other alone, which gives the count of 0 below.
    v += tZELVariant(u"!");
    EXPECT_NE(v.AsStringNoAddRef(), other.AsStringNoAddRef());
    EXPECT_EQ(Units(tZELString(other)), u"abcdefabcdef");
    EXPECT_EQ(Units(tZELString(v)), u"abcdefabcdef!");
    EXPECT_EQ(other.AsStringNoAddRef()->GetRefCount(), 0);

    // The value-returning form never changes an operand.
    const tZELVariant left(u"x"), right(u"y");
    const tZELVariant joined = left + right;
    EXPECT_EQ(Units(tZELString(left)), u"x");
    EXPECT_EQ(Units(tZELString(joined)), u"xy");
}

TEST(ZELVariant, ReferencesOfObjects)
{
    // The two objects are shared with other tests, so the counts are compared with their values at
    // the start and not with fixed numbers.
    const zel_int a = ObjectA.GetRefCount(), b = ObjectB.GetRefCount();
    {
        // A value holds one reference to the object and one to its this part.
        tZELVariant v(&ObjectA, &ObjectB);
        EXPECT_EQ(ObjectA.GetRefCount(), a + 1);
        EXPECT_EQ(ObjectB.GetRefCount(), b + 1);
        // The new this part gains a reference and the old one loses its own: A goes to a + 2 and B
        // back to b.
        v.ChangeClosureObjThis(&ObjectA);
        EXPECT_EQ(ObjectA.GetRefCount(), a + 2);
        EXPECT_EQ(ObjectB.GetRefCount(), b);
        // AsObject adds a reference for the caller, who has to release it.
        iZELDispatch2* o = v.AsObject();
        EXPECT_EQ(o, &ObjectA);
        EXPECT_EQ(ObjectA.GetRefCount(), a + 3);
        o->Release();
        // AsObjectClosure adds a reference to both parts, here two on A. What it returns is a
        // reference, not a copy, so the two releases give back the added counts and the closure in
        // v stays valid.
        tZELVariantClosure& c = v.AsObjectClosure();
        EXPECT_EQ(ObjectA.GetRefCount(), a + 4);
        c.Object->Release();
        c.ObjThis->Release();
        // Releasing the old contents before taking the new ones could destroy the object being
        // assigned, so the counts must come out unchanged.
        v = v; // its own contents
        EXPECT_EQ(ObjectA.GetRefCount(), a + 2);
        v.ToString(); // the text form, and the references go
        EXPECT_EQ(ObjectA.GetRefCount(), a);
        // The value is a string by now and has no this part. The failed call must not keep a
        // reference to B.
        EXPECT_THROW(v.ChangeClosureObjThis(&ObjectB), eZELVariantError);
        EXPECT_EQ(ObjectB.GetRefCount(), b);
    }
    EXPECT_EQ(ObjectA.GetRefCount(), a);
}

TEST(ZELVariant, RealArithmeticNeverTraps)
{
#if defined(__GLIBC__)
    // The traps are switched on first, so that ZELMaskFPUExceptions has something to undo. Without
    // its effect the operations below would stop the program instead of giving a result.
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
#elif defined(_WIN32)
    _controlfp(_MCW_EM & ~(_EM_ZERODIVIDE | _EM_INVALID | _EM_OVERFLOW), _MCW_EM);
#endif
    ZELMaskFPUExceptions();
    // The volatile values are read at run time, so the divisions and the product cannot be worked
    // out in advance by the compiler.
    const volatile zel_real zero = 0.0, huge = 1e308;
    EXPECT_TRUE(std::isinf((tZELVariant(1.0) / tZELVariant(zero)).AsReal()));
    EXPECT_TRUE(std::isnan((tZELVariant(zero) / tZELVariant(zero)).AsReal()));
    // 1e308 times 10 lies beyond the largest double, about 1.8e308, and must overflow to infinity.
    EXPECT_TRUE(std::isinf((tZELVariant(huge) * tZELVariant(10.0)).AsReal()));
    // A NaN has no integer value, and a plain C++ cast of it is undefined; the conversion has to
    // give the lowest 64-bit integer.
    EXPECT_EQ(tZELVariant(std::numeric_limits<zel_real>::quiet_NaN()).AsInteger(),
              std::numeric_limits<zel_int64>::min());
}

} // namespace
