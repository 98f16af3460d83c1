// Construction, assignment, accessors, conversions and comparisons of values.
// The arithmetic and bitwise operators are in ZELVariantOperators.cpp.

#include "script/runtime/ZELVariant.h"

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELSerialReader.h"
#include "script/runtime/ZELVariantOctet.h"

#include <bit>
#include <cstring>

namespace ZEL {

namespace {

// Equal texts over their whole stored length (U+0000 included).
bool SameText(const tZELVariantString* a, const tZELVariantString* b)
{
    if (a == b) return true;
    // Past the identity test, a null pointer equals nothing, not even a stored string of length 0.
    // Equal lengths are also what keeps memcmp inside both texts.
    if (!a || !b || a->GetLength() != b->GetLength()) return false;
    return std::memcmp(a->GetText(), b->GetText(),
                       static_cast<size_t>(a->GetLength()) * sizeof(zel_char)) == 0;
}

bool SameBytes(const tZELVariantOctet* a, const tZELVariantOctet* b)
{
    if (a == b) return true;
    if (!a || !b || a->GetLength() != b->GetLength()) return false;
    return std::memcmp(a->GetData(), b->GetData(), a->GetLength()) == 0;
}

// Code unit by code unit as unsigned 16-bit numbers over the whole stored
// length; the empty string and a prefix sort first.
int CompareText(const tZELVariantString* a, const tZELVariantString* b)
{
    const zel_int la = a ? a->GetLength() : 0, lb = b ? b->GetLength() : 0;
    const zel_int n = la < lb ? la : lb;
    for (zel_int i = 0; i < n; ++i) {
        // The order is by code unit, not by code point: U+FF21 sorts after U+1F600, whose first
        // unit is 0xD83D.
        const zel_char ca = a->GetText()[i], cb = b->GetText()[i];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With "ab" and "abc" the loop ends after n = 2 equal units, and lengths 2 and 3 give -1.
    return la == lb ? 0 : la < lb ? -1 : 1;
}

// Truncated toward zero; NaN, the infinities and values outside the 64-bit
// range give the smallest integer, as the processor's conversion does.
zel_int64 RealToInteger(zel_real r)
{
    // The range test is negated so that NaN, which fails every comparison, lands here too. The
    // upper bound is exclusive because 2^63 itself does not fit; the result is
    // -9223372036854775808.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return static_cast<zel_int64>(zel_uint64(1) << 63);
    return static_cast<zel_int64>(r);
}

// The type is tested before the accessor is called, so an object or octet gives false instead of a
// conversion error. -0.0 counts as zero.
bool IsNumericZero(const tZELVariant& v)
{
    return (v.Type() == vtInteger && v.AsInteger() == 0) ||
           (v.Type() == vtReal && v.AsReal() == 0.0);
}

} // namespace

// ----- contents --------------------------------------------------------------

void tZELVariant::AddRefPayload(zel_uint32 type, const tPayload& v)
{
    // Types without a case hold no counted pointer. The two pointers of an object value are
    // counted separately, and either may be null.
    switch (type) {
    case vtObject:
        if (v.Object.Object) v.Object.Object->AddRef();
        if (v.Object.ObjThis) v.Object.ObjThis->AddRef();
        break;
    case vtString:
        if (v.String) v.String->AddRef();
        break;
    case vtOctet:
        if (v.Octet) v.Octet->AddRef();
        break;
    }
}

// Must mirror AddRefPayload case by case: a type counted in only one of the two would leak or be
// released too often.
void tZELVariant::ReleasePayload(zel_uint32 type, const tPayload& v)
{
    switch (type) {
    case vtObject:
        if (v.Object.Object) v.Object.Object->Release();
        if (v.Object.ObjThis) v.Object.ObjThis->Release();
        break;
    case vtString:
        if (v.String) v.String->Release();
        break;
    case vtOctet:
        if (v.Octet) v.Octet->Release();
        break;
    }
}

// Takes over a reference the caller has already counted. The old payload is released last, from a
// local copy, because a release can run code that reads this value; by then it holds the new type
// and payload together.
void tZELVariant::Replace(zel_uint32 type, const tPayload& v)
{
    const tPayload old = V;
    const zel_uint32 oldType = vt;
    V = v;
    vt = type;
    ReleasePayload(oldType, old);
}

void tZELVariant::Replace(tZELVariantString* s)
{
    tPayload v;
    v.String = s;
    Replace(vtString, v);
}

// ----- construction ----------------------------------------------------------

tZELVariant::tZELVariant(const tZELVariant& other) : V(other.V), vt(other.vt)
{
    // The bitwise copy made a second holder of the same pointers, so they are counted once more.
    AddRefPayload(vt, V);
}

tZELVariant::tZELVariant(iZELDispatch2* object) : tZELVariant(object, nullptr) {}

tZELVariant::tZELVariant(iZELDispatch2* object, iZELDispatch2* objthis) : vt(vtObject)
{
    V.Object = {object, objthis};
    AddRefPayload(vt, V);
}

tZELVariant::tZELVariant(const zel_char* text) : vt(vtString)
{
    // The new string's reference passes to this value, so there is no AddRef here, unlike in the
    // constructor from an existing tZELVariantString.
    V.String = ZELAllocVariantString(text);
}

tZELVariant::tZELVariant(const tZELString& s) : vt(vtString)
{
    V.String = s.AsVariantString();
}

tZELVariant::tZELVariant(const zel_nchar* text) : vt(vtString)
{
    V.String = ZELAllocVariantString(text);
}

// The caller keeps its own reference; this value adds one for itself. A null pointer is allowed
// and still gives a value of type vtString, not vtVoid.
tZELVariant::tZELVariant(tZELVariantString* s) : vt(vtString)
{
    V.String = s;
    AddRefPayload(vt, V);
}

tZELVariant::tZELVariant(tZELVariantOctet* o) : vt(vtOctet)
{
    V.Octet = o;
    AddRefPayload(vt, V);
}

tZELVariant::tZELVariant(const zel_uint8* data, zel_uint length) : vt(vtOctet)
{
    V.Octet = ZELAllocVariantOctet(data, length);
}

tZELVariant::tZELVariant(const zel_uint8** stream, const zel_uint8* end) : vt(vtVoid)
{
    // Serialized form: a 32-bit little-endian type tag, then the payload. The reader and the
    // string and octet functions work on the same stream pointer, so the tag must be read first.
    tZELSerialReader reader(stream, end);
    switch (reader.ReadUInt32LE()) {
    case vtVoid: break;
    case vtString:
        V.String = ZELReadVariantString(stream, end);
        vt = vtString;
        break;
    case vtOctet:
        V.Octet = ZELReadVariantOctet(stream, end);
        vt = vtOctet;
        break;
    case vtInteger:
        V.Integer = static_cast<zel_int64>(reader.ReadUInt64LE());
        vt = vtInteger;
        break;
    case vtReal:
        // The 64 bits are taken over as they are, not converted as a number: 0x3FF8000000000000
        // becomes 1.5.
        V.Real = std::bit_cast<zel_real>(reader.ReadUInt64LE());
        vt = vtReal;
        break;
    default: ZELThrowError(ZELReadError); // objects too: no pointer is taken from data
    }
}

tZELVariant::tZELVariant(const zel_uint8** stream) : tZELVariant(stream, nullptr) {}

// ----- assignment ------------------------------------------------------------

tZELVariant& tZELVariant::operator=(const tZELVariant& other)
{
    // Counting the new payload before Replace drops the old one keeps self-assignment working: a
    // string with one reference goes 1, 2, 1 and never reaches 0. It also covers a source that
    // lives inside an object the old payload keeps alive.
    AddRefPayload(other.vt, other.V);
    Replace(other.vt, other.V);
    return *this;
}

tZELVariant& tZELVariant::SetObject(iZELDispatch2* object, iZELDispatch2* objthis)
{
    tPayload v;
    v.Object = {object, objthis};
    AddRefPayload(vtObject, v);
    Replace(vtObject, v);
    return *this;
}

tZELVariant& tZELVariant::operator=(tZELVariantString* s)
{
    // Replace takes over a reference, so one is added for this value first; the caller's own stays
    // with the caller.
    if (s) s->AddRef();
    Replace(s);
    return *this;
}

tZELVariant& tZELVariant::operator=(tZELVariantOctet* o)
{
    if (o) o->AddRef();
    tPayload v;
    v.Octet = o;
    Replace(vtOctet, v);
    return *this;
}

tZELVariant& tZELVariant::operator=(const zel_char* text)
{
    // The new string is built before the old one is released, so text that points into the string
    // held now is still readable meanwhile.
    Replace(ZELAllocVariantString(text));
    return *this;
}

tZELVariant& tZELVariant::operator=(const zel_nchar* text)
{
    Replace(ZELAllocVariantString(text));
    return *this;
}

tZELVariant& tZELVariant::operator=(zel_real r)
{
    tPayload v;
    v.Real = r;
    Replace(vtReal, v);
    return *this;
}

tZELVariant& tZELVariant::SetInteger(zel_int64 n)
{
    tPayload v;
    v.Integer = n;
    Replace(vtInteger, v);
    return *this;
}

void tZELVariant::ChangeClosureObjThis(iZELDispatch2* objthis)
{
    // The type check comes before any count changes, so a failure leaves everything as it was. The
    // new pointer is counted before the old one is released, which matters when both are the same
    // object.
    RequireObject();
    if (objthis) objthis->AddRef();
    iZELDispatch2* old = V.Object.ObjThis;
    V.Object.ObjThis = objthis;
    if (old) old->Release();
}

// ----- accessors -------------------------------------------------------------

void tZELVariant::ThrowConvertError(tZELVariantType to) const
{
    ZELThrowVariantConvertError(*this, to);
}

void tZELVariant::ThrowNumberConvertError() const
{
    ZELThrowVariantConvertError(*this, vtInteger, vtReal);
}

void tZELVariant::RequireObject() const
{
    if (vt != vtObject) ThrowConvertError(vtObject);
}

void tZELVariant::RequireString() const
{
    if (vt != vtString) ThrowConvertError(vtString);
}

// The caller receives a counted reference and must release it; the result is null when the value
// holds a null object. The NoAddRef form lends the pointer only as long as something else, such as
// this value, keeps the object alive.
iZELDispatch2* tZELVariant::AsObject() const
{
    RequireObject();
    if (V.Object.Object) V.Object.Object->AddRef();
    return V.Object.Object;
}

iZELDispatch2* tZELVariant::AsObjectNoAddRef() const
{
    RequireObject();
    return V.Object.Object;
}

iZELDispatch2* tZELVariant::AsObjectThis() const
{
    RequireObject();
    if (V.Object.ObjThis) V.Object.ObjThis->AddRef();
    return V.Object.ObjThis;
}

iZELDispatch2* tZELVariant::AsObjectThisNoAddRef() const
{
    RequireObject();
    return V.Object.ObjThis;
}

// Counts both the object and ObjThis, so the caller has two references to release. The result
// refers to this value's own payload: assigning to the value changes what the caller sees through
// it, so the pointers to release must be copied first.
tZELVariantClosure& tZELVariant::AsObjectClosure()
{
    RequireObject();
    AddRefPayload(vt, V);
    return V.Object;
}

tZELVariantClosure& tZELVariant::AsObjectClosureNoAddRef() const
{
    RequireObject();
    // A write through this reference changes the payload without touching any count, even on a
    // const value.
    return const_cast<tZELVariantClosure&>(V.Object);
}

const zel_char* tZELVariant::GetString() const
{
    RequireString();
    // The pointer belongs to the held string and lasts no longer than that string. Unlike
    // AsStringNoAddRef, this raises for a void value; null means a string value with a null
    // pointer.
    return V.String ? V.String->GetText() : nullptr;
}

zel_uint32* tZELVariant::GetHint() const
{
    RequireString();
    return V.String ? V.String->GetHint() : nullptr;
}

tZELVariantString* tZELVariant::AsString() const
{
    // Whichever case applies, the caller owns the reference it gets, whether the string was held
    // already or made for this call. An octet matches no case and raises.
    switch (vt) {
    case vtVoid: return nullptr;
    case vtObject: return ZELObjectToString(V.Object);
    case vtString:
        if (V.String) V.String->AddRef();
        return V.String;
    case vtInteger: return ZELIntegerToString(V.Integer);
    case vtReal: return ZELRealToString(V.Real);
    }
    ThrowConvertError(vtString);
}

tZELVariantString* tZELVariant::AsStringNoAddRef() const
{
    // Numbers and objects raise here instead of being converted: their text would be a new string
    // with a reference to release, and this function hands out none.
    if (vt == vtVoid) return nullptr;
    RequireString();
    return V.String;
}

tZELVariantOctet* tZELVariant::AsOctet() const
{
    tZELVariantOctet* o = AsOctetNoAddRef();
    if (o) o->AddRef();
    return o;
}

tZELVariantOctet* tZELVariant::AsOctetNoAddRef() const
{
    if (vt == vtVoid) return nullptr;
    if (vt != vtOctet) ThrowConvertError(vtOctet);
    return V.Octet;
}

zel_int64 tZELVariant::AsInteger() const
{
    // Void and a null string count as 0. Objects and octets match no case and raise, as in AsReal.
    switch (vt) {
    case vtVoid: return 0;
    case vtString: return V.String ? V.String->ToInteger() : 0;
    case vtInteger: return V.Integer;
    case vtReal: return RealToInteger(V.Real);
    }
    ThrowConvertError(vtInteger);
}

zel_real tZELVariant::AsReal() const
{
    switch (vt) {
    case vtVoid: return 0.0;
    case vtString: return V.String ? V.String->ToReal() : 0.0;
    case vtInteger: return static_cast<zel_real>(V.Integer);
    case vtReal: return V.Real;
    }
    ThrowConvertError(vtReal);
}

// Keeps the kind of number: an integer stays an integer, so large values lose no digits as they
// could through AsReal. A string chooses the kind itself in ToNumber.
void tZELVariant::AsNumber(tZELVariant& out) const
{
    switch (vt) {
    case vtVoid: out = zel_int64(0); return;
    case vtString:
        if (V.String)
            V.String->ToNumber(out);
        else
            out = zel_int64(0);
        return;
    case vtInteger:
    case vtReal: out = *this; return;
    }
    ThrowNumberConvertError();
}

tZELVariant::operator bool() const
{
    switch (vt) {
    case vtObject: return V.Object.Object != nullptr;
    // A string is tested by its integer value, so non-empty text is false when that value is 0.
    // Reals are not truncated: 0.5 is true.
    case vtString: return AsInteger() != 0;
    case vtOctet: return V.Octet != nullptr;
    case vtInteger: return V.Integer != 0;
    case vtReal: return V.Real == V.Real && V.Real != 0.0; // NaN is false
    }
    return false;
}

// ----- conversions in place --------------------------------------------------

void tZELVariant::ToObject()
{
    RequireObject();
}

void tZELVariant::ToString()
{
    // AsString returns a counted reference and Replace takes it over. If the conversion raises,
    // the value is still unchanged.
    if (vt != vtString) Replace(AsString());
}

void tZELVariant::ToOctet()
{
    // Void becomes an octet value with a null pointer; there is no conversion from other types.
    if (vt == vtVoid) {
        *this = static_cast<tZELVariantOctet*>(nullptr);
    } else if (vt != vtOctet) {
        ThrowConvertError(vtOctet);
    }
}

void tZELVariant::ToInteger()
{
    SetInteger(AsInteger());
}

void tZELVariant::ToReal()
{
    *this = AsReal();
}

// ----- comparisons -----------------------------------------------------------

bool tZELVariant::NormalCompare(const tZELVariant& other) const
{
    if (vt == other.vt) {
        switch (vt) {
        case vtVoid: return true;
        // Only the object counts here; two closures of one object with different ObjThis are
        // equal. DiscernCompare tells them apart.
        case vtObject: return V.Object.Object == other.V.Object.Object;
        case vtString: return SameText(V.String, other.V.String);
        case vtOctet: return SameBytes(V.Octet, other.V.Octet);
        case vtInteger: return V.Integer == other.V.Integer;
        case vtReal: return V.Real == other.V.Real;
        }
    }
    // If either side is a string, both are compared as text, so "01" does not equal the integer 1.
    // An octet on the other side raises in AsString.
    if (vt == vtString || other.vt == vtString) {
        const tZELString a = tZELString::Adopt(AsString());
        const tZELString b = tZELString::Adopt(other.AsString());
        return SameText(a.AsVariantStringNoAddRef(), b.AsVariantStringNoAddRef());
    }
    // Void equals 0 and 0.0, but no object or octet. This must come before the numeric comparison
    // below, which would raise for those two.
    if (vt == vtVoid) return IsNumericZero(other);
    if (other.vt == vtVoid) return IsNumericZero(*this);
    // Reals compare as the processor does: NaN equals nothing, and an
    // infinity only the same infinity.
    const zel_real a = AsReal();
    // Mixed numbers meet as reals, so the integer 9007199254740993 equals the real
    // 9007199254740992.0 after rounding. Two integers never come here and compare exactly.
    return a == other.AsReal();
}

bool tZELVariant::DiscernCompare(const tZELVariant& other) const
{
    // No conversion takes place, so the integer 1 and the real 1.0 differ, and a type mismatch
    // gives false without raising.
    if (vt != other.vt) return false;
    switch (vt) {
    case vtObject:
        return V.Object.Object == other.V.Object.Object &&
               V.Object.ObjThis == other.V.Object.ObjThis;
    case vtString: return SameText(V.String, other.V.String);
    case vtOctet: return SameBytes(V.Octet, other.V.Octet);
    case vtInteger: return V.Integer == other.V.Integer;
    case vtReal: return V.Real == other.V.Real;
    }
    // Both values are void.
    return true;
}

bool tZELVariant::DiscernCompareStrictReal(const tZELVariant& other) const
{
    // Comparing bits makes a NaN equal to a NaN with the same bits and separates 0.0 from -0.0,
    // the reverse of what == gives.
    if (vt == vtReal && other.vt == vtReal)
        return std::bit_cast<zel_uint64>(V.Real) == std::bit_cast<zel_uint64>(other.V.Real);
    return DiscernCompare(other);
}

// True when this value is less than other: integer 2 against 3 gives true. Two strings compare as
// text, so "10" is less than "9"; every other pair except two integers goes through AsReal, where
// void counts as 0 and objects and octets raise.
bool tZELVariant::GreaterThan(const tZELVariant& other) const
{
    if (vt == vtString && other.vt == vtString) return CompareText(V.String, other.V.String) < 0;
    if (vt == vtInteger && other.vt == vtInteger) return V.Integer < other.V.Integer;
    const zel_real a = AsReal();
    return a < other.AsReal();
}

// True when this value is greater than other, by the same rules as GreaterThan. It is not the
// negation of that function: equal values and a NaN on either side give false in both.
bool tZELVariant::LittlerThan(const tZELVariant& other) const
{
    if (vt == vtString && other.vt == vtString) return CompareText(V.String, other.V.String) > 0;
    if (vt == vtInteger && other.vt == vtInteger) return V.Integer > other.V.Integer;
    const zel_real a = AsReal();
    return a > other.AsReal();
}

// ----- string class members that need values -------------------------------

tZELString::tZELString(const tZELVariant& value) : Ptr(value.AsString()) {}

} // namespace ZEL
