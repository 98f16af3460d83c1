// The exported entries called as a plug-in calls them: through the addresses
// the exporter hands out, cast to each row's type, with results by value
// built in the caller's storage and objects constructed in place.

#include "core/plugins/MOXFunctionExporter.h"
#include "core/plugins/MOXPluginCall.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"
#include "script/runtime/ZELVariantOctet.h"
#include "tests/core/plugins/MOXExportedEntry.h"
#include "tests/script/common/ZELTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

using namespace MOX;
using namespace ZEL;
using MOXTest::ExportedEntry;

namespace {

// Storage for a value that an entry constructs.
template <typename T>
struct tStorage
{
    // Raw aligned bytes: declaring the storage constructs no T, and its end destroys none. Whoever
    // lets an entry build a value here must also run the destructor.
    alignas(T) unsigned char Bytes[sizeof(T)];
    // The pointer serves first as the destination handed to an entry and later as access to the
    // finished object. std::launder is needed for the second use, since the object was created
    // inside an array of bytes. Reading through it before construction is not allowed.
    T* Get() { return std::launder(reinterpret_cast<T*>(Bytes)); }
};

using tBinary = tZELVariant*(MOX_STDCALL*)(tZELVariant*, const tZELVariant*, const tZELVariant&);
using tUnary = tZELVariant*(MOX_STDCALL*)(tZELVariant*, const tZELVariant*);
using tShift = tZELVariant*(MOX_STDCALL*)(tZELVariant*, const tZELVariant*, zel_int);
using tInPlace = void(MOX_STDCALL*)(tZELVariant*, const tZELVariant&);

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// -2^63, the value whose negation does not fit in 64 bits; several rows use it as the result of
// wrapping around.
constexpr zel_int64 kMin = std::numeric_limits<zel_int64>::min();

// Chooses the function pointer type an entry is cast to and the way its arguments are passed. A
// row with the wrong shape would call through a mismatched signature.
enum tShape
{
    Binary,
    Unary,
    Shift,
    InPlace
};

struct tOperatorCase
{
    // The signature by which the exporter finds the entry, so its spelling and spacing have to
    // match the exporter's row.
    const char* Text;
    tShape Shape;
    tZELVariant Left;
    // Unary rows carry a void value here that is never passed.
    tZELVariant Right; // the count of Shift
    tZELVariant Expected;
    // When set, the call must throw an eZEL exception and Expected is not compared.
    bool Raises;
};

// The result and the expectation alike: a NaN is any NaN, other values by
// type and bits.
void ExpectSame(const tZELVariant& got, const tZELVariant& expected)
{
    // NaN differs from itself and has many bit patterns, so it can't go through the strict
    // comparison below. The type is asserted first because isnan is meant for a real result.
    if (expected.Type() == vtReal && std::isnan(expected.AsReal())) {
        ASSERT_EQ(got.Type(), vtReal);
        EXPECT_TRUE(std::isnan(got.AsReal()));
        return;
    }
    EXPECT_TRUE(got.DiscernCompareStrictReal(expected))
            << "type " << got.Type() << " expected type " << expected.Type();
}

// Adds nothing to the base fixture, which supplies the check for leaked objects.
class ExportedEntries : public ZELTest::tZELObjectTest
{};

TEST_F(ExportedEntries, VariantOperators)
{
    // A void value. It serves as an operand in some rows and as a filler where a row has no right
    // operand or expects an exception.
    const tZELVariant v;
    // The rows pin down edge cases. Logical right shift treats -8 as 0xFFFFFFFFFFFFFFF8, so one
    // step gives 0x7FFFFFFFFFFFFFFC, while the arithmetic shift gives -4. Integer division
    // truncates toward zero (7 by -2 is -3) and the remainder keeps the dividend's sign (-7 by 2
    // is -1). Overflow wraps: 2^62 times 4 is 2^64, stored as 0. Comparing NaN with 1 gives 0 for
    // < but 1 for <= and >=. Two void values add to a real 0.0 but subtract to an integer 0.
    const tOperatorCase cases[] = {
            {"tZELVariant tZELVariant::operator ||(const tZELVariant &) const", Binary, 1,
             tZELVariant(u"abc"), 1, false},
            {"tZELVariant tZELVariant::operator ||(const tZELVariant &) const", Binary, 0,
             tZELVariant(u"0x10"), 1, false},
            {"tZELVariant tZELVariant::operator ||(const tZELVariant &) const", Binary, v, v, 0,
             false},
            {"tZELVariant tZELVariant::operator &&(const tZELVariant &) const", Binary, 0, 5, 0,
             false},
            {"tZELVariant tZELVariant::operator &&(const tZELVariant &) const", Binary, 2,
             tZELVariant(u"1"), 1, false},
            {"tZELVariant tZELVariant::operator |(const tZELVariant &) const", Binary, 5, 2, 7,
             false},
            {"tZELVariant tZELVariant::operator ^(const tZELVariant &) const", Binary, 6, 3, 5,
             false},
            {"tZELVariant tZELVariant::operator &(const tZELVariant &) const", Binary, 6, 3, 2,
             false},
            {"tZELVariant tZELVariant::operator !=(const tZELVariant &) const", Binary,
             tZELVariant(u"1"), 1, 0, false},
            {"tZELVariant tZELVariant::operator ==(const tZELVariant &) const", Binary,
             tZELVariant(u"1.0"), 1, 0, false},
            {"tZELVariant tZELVariant::operator ==(const tZELVariant &) const", Binary, v, 0, 1,
             false},
            {"tZELVariant tZELVariant::operator <(const tZELVariant &) const", Binary,
             tZELVariant(u"10"), tZELVariant(u"9"), 1, false},
            {"tZELVariant tZELVariant::operator <(const tZELVariant &) const", Binary, 10,
             tZELVariant(u"9"), 0, false},
            {"tZELVariant tZELVariant::operator <(const tZELVariant &) const", Binary, kNaN, 1, 0,
             false},
            {"tZELVariant tZELVariant::operator >(const tZELVariant &) const", Binary, 2, 1, 1,
             false},
            {"tZELVariant tZELVariant::operator >(const tZELVariant &) const", Binary, 1, 2, 0,
             false},
            {"tZELVariant tZELVariant::operator <=(const tZELVariant &) const", Binary, kNaN, 1, 1,
             false},
            {"tZELVariant tZELVariant::operator <=(const tZELVariant &) const", Binary, 2, 1, 0,
             false},
            {"tZELVariant tZELVariant::operator >=(const tZELVariant &) const", Binary, kNaN, 1, 1,
             false},
            {"tZELVariant tZELVariant::operator >=(const tZELVariant &) const", Binary, 1, 2, 0,
             false},
            {"tZELVariant tZELVariant::operator >>(const tZELVariant &) const", Binary, -8, 1, -4,
             false},
            {"tZELVariant tZELVariant::operator >>(const tZELVariant &) const", Binary, -8, 100, -1,
             false},
            {"tZELVariant tZELVariant::rbitshift(zel_int) const", Shift, -8, 1,
             zel_int64{0x7FFFFFFFFFFFFFFC}, false},
            {"tZELVariant tZELVariant::rbitshift(zel_int) const", Shift, -8, 100, 0, false},
            {"tZELVariant tZELVariant::operator <<(const tZELVariant &) const", Binary, 1, 63, kMin,
             false},
            {"tZELVariant tZELVariant::operator <<(const tZELVariant &) const", Binary, 1, 256, 1,
             false},
            {"tZELVariant tZELVariant::operator %(const tZELVariant &) const", Binary, -7, 2, -1,
             false},
            {"tZELVariant tZELVariant::operator %(const tZELVariant &) const", Binary, 5, 0, v,
             true},
            {"tZELVariant tZELVariant::operator /(const tZELVariant &) const", Binary, 6, 3, 2.0,
             false},
            {"tZELVariant tZELVariant::operator /(const tZELVariant &) const", Binary, 5, 0, kInf,
             false},
            {"tZELVariant tZELVariant::operator /(const tZELVariant &) const", Binary, 0, 0, kNaN,
             false},
            {"tZELVariant tZELVariant::idiv(const tZELVariant &) const", Binary, 7, -2, -3, false},
            {"tZELVariant tZELVariant::idiv(const tZELVariant &) const", Binary, kMin, -1, kMin,
             false},
            {"tZELVariant tZELVariant::idiv(const tZELVariant &) const", Binary, 5, 0, v, true},
            {"tZELVariant tZELVariant::operator *(const tZELVariant &) const", Binary,
             tZELVariant(u"3"), tZELVariant(u"4"), 12, false},
            {"tZELVariant tZELVariant::operator -(const tZELVariant &) const", Binary, v, v, 0,
             false},
            {"tZELVariant tZELVariant::operator +(const tZELVariant &) const", Binary,
             tZELVariant(u"3"), 4, tZELVariant(u"34"), false},
            {"tZELVariant tZELVariant::operator +(const tZELVariant &) const", Binary, v, v, 0.0,
             false},
            {"tZELVariant tZELVariant::operator +(const tZELVariant &) const", Binary,
             zel_int64{0x7FFFFFFFFFFFFFFF}, 1, kMin, false},
            {"tZELVariant tZELVariant::operator !() const", Unary, tZELVariant(u"abc"), v, 1,
             false},
            {"tZELVariant tZELVariant::operator !() const", Unary, 3, v, 0, false},
            {"tZELVariant tZELVariant::operator ~() const", Unary, 0, v, -1, false},
            {"tZELVariant tZELVariant::operator +() const", Unary, tZELVariant(u"12"), v, 12,
             false},
            {"tZELVariant tZELVariant::operator -() const", Unary, 0.0, v, -0.0, false},
            {"tZELVariant tZELVariant::operator -() const", Unary, kMin, v, kMin, false},
            {"void tZELVariant::operator *=(const tZELVariant &)", InPlace, 3, 4, 12, false},
            {"void tZELVariant::operator *=(const tZELVariant &)", InPlace, 1.5, 2, 3.0, false},
            {"void tZELVariant::operator *=(const tZELVariant &)", InPlace, zel_int64{1} << 62, 4,
             0, false},
    };
    for (const tOperatorCase& c : cases) {
        SCOPED_TRACE(c.Text);
        tStorage<tZELVariant> out;
        // A copy, because the entries take a pointer to their left operand and the in-place ones
        // write to it; the table row stays intact for the later comparison.
        tZELVariant left = c.Left;
        try {
            switch (c.Shape) {
            case Binary:
                // A result by value is passed as a hidden first argument: the entry gets the
                // storage, then the object, then the operand. It must also return the storage
                // address, which is compared here.
                EXPECT_EQ(ExportedEntry<tBinary>(c.Text)(out.Get(), &left, c.Right), out.Get());
                break;
            case Unary:
                EXPECT_EQ(ExportedEntry<tUnary>(c.Text)(out.Get(), &left), out.Get());
                break;
            case Shift:
                // The count travels as a plain integer and not as a variant, so the row's Right is
                // converted before the call.
                EXPECT_EQ(ExportedEntry<tShift>(c.Text)(out.Get(), &left,
                                                        static_cast<zel_int>(c.Right.AsInteger())),
                          out.Get());
                break;
            case InPlace:
                // This shape has no result storage and returns nothing; the product replaces the
                // left operand.
                ExportedEntry<tInPlace>(c.Text)(&left, c.Right);
                // Copying the changed operand into the storage lets the checks and the destructor
                // call after the switch serve this shape too.
                new (out.Get()) tZELVariant(left);
                break;
            }
        } catch (const eZEL&) {
            // When an entry throws, no result exists in the storage. The continue therefore skips
            // both the comparison and the destructor call, which would otherwise work on raw
            // bytes.
            EXPECT_TRUE(c.Raises);
            continue;
        }
        // Reached when the call returned normally, so a row that should have raised fails here.
        EXPECT_FALSE(c.Raises);
        ExpectSame(*out.Get(), c.Expected);
        // The value operators leave their operands as they were.
        if (c.Shape != InPlace) ExpectSame(left, c.Left);
        // The storage does not destroy its content, so a result that holds a string would leak its
        // reference without this call.
        out.Get()->~tZELVariant();
    }
}

TEST_F(ExportedEntries, ObjectsStringsAndOctets)
{
    // 18: an object stays, anything else raises.
    using tMember = void(MOX_STDCALL*)(tZELVariant*);
    const auto toObject = ExportedEntry<tMember>("void tZELVariant::ToObject()");
    ZELTest::tObjectRef object(ZELCreateCustomObject());
    tZELVariant holding(object.Get(), nullptr);
    toObject(&holding);
    // This accessor takes no reference, so there is nothing to release after the comparison.
    EXPECT_EQ(holding.AsObjectNoAddRef(), object.Get());
    tZELVariant one(1);
    EXPECT_THROW(toObject(&one), eZEL);
    // The refused conversion must leave the value as it was, so a plug-in that catches the error
    // still holds 1.
    EXPECT_EQ(one.AsInteger(), 1);

    // 74: the text, null for the empty string.
    using tGetString = const zel_char*(MOX_STDCALL*)(const tZELVariant*);
    const auto getString =
            ExportedEntry<tGetString>("const zel_char * tZELVariant::GetString() const");
    // The braces matter: with tZELString() the line would declare a function instead of a variant.
    const tZELVariant empty(tZELString{});
    EXPECT_EQ(getString(&empty), nullptr);
    const tZELVariant ab(u"ab");
    EXPECT_EQ(std::u16string(getString(&ab)), u"ab");

    // 75: void gives null, an octet itself with a reference, a string raises.
    using tAsOctet = tZELVariantOctet*(MOX_STDCALL*)(const tZELVariant*);
    const auto asOctet = ExportedEntry<tAsOctet>("tZELVariantOctet * tZELVariant::AsOctet() const");
    const tZELVariant none;
    EXPECT_EQ(asOctet(&none), nullptr);
    // The variant holding the string "ab" is reused here: void converts to null, but a string is
    // refused.
    EXPECT_THROW(asOctet(&ab), eZEL);
    const zel_uint8 bytes[] = {1, 2, 3};
    const tZELVariant octet(bytes, 3);
    tZELVariantOctet* got = asOctet(&octet);
    // An assertion, because the next lines dereference the pointer and would crash on null.
    ASSERT_EQ(got, octet.AsOctetNoAddRef());
    // One reference belongs to the variant and one to the caller, which makes two.
    EXPECT_EQ(got->GetRefCount(), 2u);
    // Gives back the caller's reference; without it the octet would outlive the variant and leak.
    got->Release();

    // 149: never null.
    using tCStr = const zel_char*(MOX_STDCALL*)(const tZELString*);
    const tZELString nothing;
    const zel_char* text =
            ExportedEntry<tCStr>("const zel_char * tZELString::c_str() const")(&nothing);
    // A null pointer has to stop the test here, before its first character is read. This is the
    // contrast to GetString above, which does return null for an empty text.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0);

    // 162: a new string of the text and the character, in the caller's
    // storage.
    using tAppendChar = tZELString*(MOX_STDCALL*)(tZELString*, const tZELString*, zel_char);
    // The call passes the storage, then the string, then the character, in the same order as the
    // variant operators.
    const auto plusChar =
            ExportedEntry<tAppendChar>("tZELString tZELString::operator +(zel_char) const");
    const struct
    {
        const char16_t* Text;
        const char16_t* Expected;
    } appends[] = {{u"", u"x"}, {u"ab", u"abx"}};
    for (const auto& a : appends) {
        const tZELString base(a.Text);
        tStorage<tZELString> out;
        EXPECT_EQ(plusChar(out.Get(), &base, u'x'), out.Get());
        EXPECT_EQ(ZELView(*out.Get()), std::u16string_view(a.Expected));
        // The operand must keep its text, since the entry builds a new string instead of appending
        // in place.
        EXPECT_EQ(ZELView(base), std::u16string_view(a.Text));
        // The storage is new in each pass, so the string built in it has to be destroyed before
        // the pass ends.
        out.Get()->~tZELString();
    }

    // A zelstr result of a global function, built where the caller says.
    using tHex = tZELString*(MOX_STDCALL*)(tZELString*, zel_uint32, int);
    tStorage<tZELString> hex;
    // A global function has no object argument, so the storage is followed directly by the
    // parameters. 255 is FF in hexadecimal, padded to four digits as 00FF.
    EXPECT_EQ(ExportedEntry<tHex>("tZELString ::ZELInt32ToHex(zel_uint32,int)")(hex.Get(), 255, 4),
              hex.Get());
    EXPECT_EQ(ZELView(*hex.Get()), u"00FF");
    using tStringDestroy = void(MOX_STDCALL*)(tZELString*);
    // Destroyed through the exported destructor, so the string is built and torn down by entries
    // alone.
    ExportedEntry<tStringDestroy>("tZELString::~ tZELString()")(hex.Get());
}

TEST_F(ExportedEntries, ConstructorsAndDestructorsInPlace)
{
    using tDestroy = void(MOX_STDCALL*)(tZELVariant*);
    // Called after each construction below, because the same storage is used for the next value
    // and building over a live one would lose what it holds.
    const auto destroy = ExportedEntry<tDestroy>("tZELVariant::~ tZELVariant()");
    tStorage<tZELVariant> v;

    // A constructor entry receives the storage as its object and returns nothing. A bool has no
    // variant type of its own here: true becomes the integer 1.
    ExportedEntry<void(MOX_STDCALL*)(tZELVariant*, bool)>("tZELVariant::tZELVariant(bool)")(v.Get(),
                                                                                            true);
    EXPECT_EQ(v.Get()->Type(), vtInteger);
    EXPECT_EQ(v.Get()->AsInteger(), 1);
    destroy(v.Get());

    // The negative value shows that the sign survives when a 32-bit argument is stored and read
    // back as the variant's integer.
    ExportedEntry<void(MOX_STDCALL*)(tZELVariant*, zel_int32)>(
            "tZELVariant::tZELVariant(zel_int32)")(v.Get(), -5);
    EXPECT_EQ(v.Get()->Type(), vtInteger);
    EXPECT_EQ(v.Get()->AsInteger(), -5);
    destroy(v.Get());

    ExportedEntry<void(MOX_STDCALL*)(tZELVariant*, zel_real)>("tZELVariant::tZELVariant(zel_real)")(
            v.Get(), 0.5);
    EXPECT_EQ(v.Get()->Type(), vtReal);
    EXPECT_EQ(v.Get()->AsReal(), 0.5);
    destroy(v.Get());

    // A string holds its own reference until the destructor drops it (the
    // object test finds a leak).
    ExportedEntry<void(MOX_STDCALL*)(tZELVariant*, const zel_char*)>(
            "tZELVariant::tZELVariant(const zel_char *)")(v.Get(), u"text");
    EXPECT_EQ(std::u16string(v.Get()->GetString()), u"text");
    destroy(v.Get());

    tStorage<tZELString> s;
    // The number becomes its decimal text, sign included.
    ExportedEntry<void(MOX_STDCALL*)(tZELString*, zel_int)>("tZELString::tZELString(zel_int)")(
            s.Get(), -42);
    EXPECT_EQ(ZELView(*s.Get()), u"-42");
    ExportedEntry<void(MOX_STDCALL*)(tZELString*)>("tZELString::~ tZELString()")(s.Get());
}

TEST_F(ExportedEntries, AllocationOnTheEngineHeap)
{
    using tNew = void*(MOX_STDCALL*)(size_t);
    using tDelete = void(MOX_STDCALL*)(void*);
    using tPlace = void*(MOX_STDCALL*)(size_t, void*);
    // Each row pairs an allocation entry with the release entry of the same class and form. The
    // array rows have null for the placement form, which the loop skips.
    const struct
    {
        const char* New;
        const char* Delete;
        const char* Place;
    } families[] = {
            {"void * tZELVariant::operator new(size_t)",
             "void tZELVariant::operator delete(void *)",
             "void * tZELVariant::operator new(size_t,void *)"},
            {"void * tZELVariant::operator new [](size_t)",
             "void tZELVariant::operator delete [](void *)", nullptr},
            {"void * tZELString::operator new(size_t)", "void tZELString::operator delete(void *)",
             "void * tZELString::operator new(size_t,void *)"},
            {"void * tZELString::operator new [](size_t)",
             "void tZELString::operator delete [](void *)", nullptr},
    };
    for (const auto& f : families) {
        SCOPED_TRACE(f.New);
        // The size is three variants in the string rows as well; what matters is a raw block large
        // enough for the placement call below, since no object is built in it.
        void* p = ExportedEntry<tNew>(f.New)(sizeof(tZELVariant) * 3);
        ASSERT_NE(p, nullptr);
        if (f.Place) {
            // The placement form hands back the address it was given and allocates nothing, so the
            // block is still released once.
            EXPECT_EQ(ExportedEntry<tPlace>(f.Place)(sizeof(tZELVariant), p), p);
        }
        // The block goes back through the matching entry, since memory from this heap must not be
        // passed to another allocator.
        ExportedEntry<tDelete>(f.Delete)(p);
    }
}

} // namespace
