// tZELVariant: the one value type of the engine. Every variable, register,
// constant, member value, argument and result of a script is a variant, and
// native code exchanges values with scripts only through it.
//
// A variant is a payload followed by a 32-bit type tag:
//
//   vtVoid    0  no payload (its bytes mean nothing)
//   vtObject  1  a closure: the object and the context ("this") it is used
//                with, either may be null; one reference held on each
//   vtString  2  a string object (null is the empty string); one reference
//   vtOctet   3  an octet (null is the empty octet); one reference
//   vtInteger 4  a signed 64-bit integer
//   vtReal    5  an IEEE double
//
// The numbers are fixed: plug-ins and the tagged byte stream see them. In the
// 32-bit program the payload is 8 bytes and the variant 12 (the layout that
// plug-ins compile against); wider builds keep two full pointers.
//
// Copies share strings, octets and objects by reference counting. Every change
// takes its new references before it releases the old ones, so a variant can
// be given its own contents, and Clear makes the variant void before it
// releases, so a release that re-enters finds it void. Operators and
// conversions determine every operand first: one that fails leaves the
// variant as it was.
//
// Failures are exceptions: conversion errors (eZELVariantError with
// ZELVariantConvertError or ZELVariantConvertErrorToObject) and division by
// zero of the integer remainder and division. Real arithmetic never fails: it
// gives infinities and NaN.

#pragma once

#include "script/runtime/ZELDispatchIntf.h"
#include "script/runtime/ZELString.h"

#include <cstddef>

namespace ZEL {

class tZELVariantOctet;

enum tZELVariantType : zel_uint32
{
    vtVoid = 0,
    vtObject = 1,
    vtString = 2,
    vtOctet = 3,
    vtInteger = 4,
    vtReal = 5
};

using tTVInteger = zel_int64;
using tTVReal = zel_real;

#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#endif

// An object value: the object and its context. A closure holds no references
// of its own; the variant that stores it does.
struct tZELVariantClosure
{
    iZELDispatch2* Object;
    iZELDispatch2* ObjThis;
};

class tZELVariant
{
public:
    // ----- construction
    // A void value holds a cleared payload, which copies of it read.
    tZELVariant() : V{}, vt(vtVoid) {}
    tZELVariant(const tZELVariant& other);
    // Takes the other's value and leaves it void: tables of values grow
    // without a reference added and dropped for each.
    tZELVariant(tZELVariant&& other) noexcept : V(other.V), vt(other.vt) { other.vt = vtVoid; }
    tZELVariant(iZELDispatch2* object);
    tZELVariant(iZELDispatch2* object, iZELDispatch2* objthis);
    tZELVariant(const zel_char* text);
    tZELVariant(const tZELString& s);
    tZELVariant(const zel_nchar* text);
    // Shares the object (a reference added); null is the empty string/octet.
    tZELVariant(tZELVariantString* s);
    tZELVariant(tZELVariantOctet* o);
    // An octet holding a copy of the bytes.
    tZELVariant(const zel_uint8* data, zel_uint length);
    tZELVariant(bool b) : vt(vtInteger) { V.Integer = b ? 1 : 0; }
    tZELVariant(zel_int32 n) : vt(vtInteger) { V.Integer = n; }
    tZELVariant(zel_int64 n) : vt(vtInteger) { V.Integer = n; }
    tZELVariant(zel_real r) : vt(vtReal) { V.Real = r; }
    // A value of the tagged byte stream (see ZELVariantStream below); the
    // position moves past it. The bounded form raises ZELReadError rather
    // than read past end.
    tZELVariant(const zel_uint8** stream, const zel_uint8* end);
    explicit tZELVariant(const zel_uint8** stream);
    ~tZELVariant() { Clear(); }

    void Clear()
    {
        const zel_uint32 type = vt;
        vt = vtVoid;
        if (type == vtObject || type == vtString || type == vtOctet)
            ReleasePayload(type, tPayload(V));
    }

    // ----- assignment: a copy sharing the other's contents
    tZELVariant& operator=(const tZELVariant& other);
    void CopyRef(const tZELVariant& other) { *this = other; }
    // Takes the other's value as it stands and leaves the other void: the
    // references change hands, none is added or released (this must be
    // void).
    void TakeFrom(tZELVariant& other) noexcept
    {
        V = other.V;
        vt = other.vt;
        other.vt = vtVoid;
    }
    tZELVariant& operator=(iZELDispatch2* object) { return SetObject(object, nullptr); }
    tZELVariant& SetObject(iZELDispatch2* object) { return SetObject(object, nullptr); }
    tZELVariant& SetObject(iZELDispatch2* object, iZELDispatch2* objthis);
    tZELVariant& operator=(tZELVariantClosure closure)
    {
        return SetObject(closure.Object, closure.ObjThis);
    }
    tZELVariant& operator=(tZELVariantString* s);
    tZELVariant& operator=(tZELVariantOctet* o);
    tZELVariant& operator=(const tZELString& s) { return *this = s.AsVariantStringNoAddRef(); }
    tZELVariant& operator=(const zel_char* text);
    tZELVariant& operator=(const zel_nchar* text);
    tZELVariant& operator=(bool b) { return SetInteger(b ? 1 : 0); }
    tZELVariant& operator=(zel_int32 n) { return SetInteger(n); }
    tZELVariant& operator=(zel_int64 n) { return SetInteger(n); }
    tZELVariant& operator=(zel_real r);
    // Object values only: the context becomes the given object.
    void ChangeClosureObjThis(iZELDispatch2* objthis);

    // ----- accessors
    tZELVariantType Type() const { return static_cast<tZELVariantType>(vt); }
    // Object values only; the first forms add a reference for the caller.
    iZELDispatch2* AsObject() const;
    iZELDispatch2* AsObjectNoAddRef() const;
    iZELDispatch2* AsObjectThis() const;
    iZELDispatch2* AsObjectThisNoAddRef() const;
    // The variant's own closure; the first form adds a reference to each of
    // its non-null pointers for the caller.
    tZELVariantClosure& AsObjectClosure();
    tZELVariantClosure& AsObjectClosureNoAddRef() const;
    explicit operator iZELDispatch2*() const { return AsObject(); }
    // String values only: the text (null for the empty string), its hash hint.
    const zel_char* GetString() const;
    zel_uint32* GetHint() const;
    // The string form of any value, with a reference for the caller.
    [[nodiscard]] tZELVariantString* AsString() const;
    // Void gives null, a string its object; anything else fails.
    tZELVariantString* AsStringNoAddRef() const;
    // Void gives null, an octet its octet; anything else fails.
    [[nodiscard]] tZELVariantOctet* AsOctet() const;
    tZELVariantOctet* AsOctetNoAddRef() const;
    zel_int64 AsInteger() const;
    zel_real AsReal() const;
    // The value as an integer or a real, stored into out.
    void AsNumber(tZELVariant& out) const;
    explicit operator zel_int64() const { return AsInteger(); }
    explicit operator zel_int32() const { return static_cast<zel_int32>(AsInteger()); }
    explicit operator zel_real() const { return AsReal(); }
    // The truth value.
    explicit operator bool() const;
    bool IsInstanceOf(const zel_char*) const { return false; }

    // ----- conversions in place
    void ToObject();
    void ToString();
    void ToOctet();
    void ToInteger();
    void ToReal();

    // ----- comparisons
    bool NormalCompare(const tZELVariant& other) const;  // ==
    bool DiscernCompare(const tZELVariant& other) const; // ===
    // As DiscernCompare, but reals by their bit patterns.
    bool DiscernCompareStrictReal(const tZELVariant& other) const;
    // The names read from the other operand: GreaterThan answers other > this,
    // LittlerThan answers other < this.
    bool GreaterThan(const tZELVariant& other) const;
    bool LittlerThan(const tZELVariant& other) const;

    // ----- operators in place
    void logicalorequal(const tZELVariant& rhs);
    void logicalandequal(const tZELVariant& rhs);
    void operator|=(const tZELVariant& rhs);
    void operator^=(const tZELVariant& rhs);
    void operator&=(const tZELVariant& rhs);
    void operator>>=(const tZELVariant& rhs);
    void rbitshiftequal(const tZELVariant& rhs);
    void operator<<=(const tZELVariant& rhs);
    void operator%=(const tZELVariant& rhs);
    void operator/=(const tZELVariant& rhs);
    void idivequal(const tZELVariant& rhs);
    void operator*=(const tZELVariant& rhs);
    void operator-=(const tZELVariant& rhs);
    void operator+=(const tZELVariant& rhs);
    void increment();
    void decrement();
    void logicalnot();
    void bitnot();
    void tonumber();
    void changesign();

    // ----- operators giving a new value
    tZELVariant operator||(const tZELVariant& rhs) const;
    tZELVariant operator&&(const tZELVariant& rhs) const;
    tZELVariant operator|(const tZELVariant& rhs) const;
    tZELVariant operator^(const tZELVariant& rhs) const;
    tZELVariant operator&(const tZELVariant& rhs) const;
    tZELVariant operator!=(const tZELVariant& rhs) const;
    tZELVariant operator==(const tZELVariant& rhs) const;
    tZELVariant operator<(const tZELVariant& rhs) const;
    tZELVariant operator>(const tZELVariant& rhs) const;
    tZELVariant operator<=(const tZELVariant& rhs) const;
    tZELVariant operator>=(const tZELVariant& rhs) const;
    tZELVariant operator>>(const tZELVariant& rhs) const;
    tZELVariant rbitshift(zel_int count) const;
    tZELVariant operator<<(const tZELVariant& rhs) const;
    tZELVariant operator%(const tZELVariant& rhs) const;
    tZELVariant operator/(const tZELVariant& rhs) const;
    tZELVariant idiv(const tZELVariant& rhs) const;
    tZELVariant operator*(const tZELVariant& rhs) const;
    tZELVariant operator-(const tZELVariant& rhs) const;
    tZELVariant operator+(const tZELVariant& rhs) const;
    tZELVariant operator!() const;
    tZELVariant operator~() const;
    tZELVariant operator+() const;
    tZELVariant operator-() const;

    // Plug-ins allocate and free variants on the engine's heap.
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* p) { ::operator delete(p); }
    static void* operator new[](size_t size) { return ::operator new[](size); }
    static void operator delete[](void* p) { ::operator delete[](p); }
    static void* operator new(size_t, void* place) { return place; }

private:
    // The executor's register operations read and write the payload directly
    // for the plain types, without the reference-counting paths.
    friend struct tZELRegisterAccess;

    union tPayload
    {
        tZELVariantClosure Object;
        tZELVariantString* String;
        tZELVariantOctet* Octet;
        zel_int64 Integer;
        zel_real Real;
    };

    static void AddRefPayload(zel_uint32 type, const tPayload& v);
    static void ReleasePayload(zel_uint32 type, const tPayload& v);
    // Stores contents whose references the caller has taken, then releases
    // what was held.
    void Replace(zel_uint32 type, const tPayload& v);
    void Replace(tZELVariantString* s);
    tZELVariant& SetInteger(zel_int64 n);
    [[noreturn]] void ThrowConvertError(tZELVariantType to) const;
    [[noreturn]] void ThrowNumberConvertError() const;
    void RequireObject() const;
    void RequireString() const;

    tPayload V;
    zel_uint32 vt;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(pop)
static_assert(sizeof(tZELVariant) == 12, "plug-ins see a 12-byte variant");
#endif

// ----- the tagged byte stream of values
// A value is a 32-bit little-endian type tag followed by its payload: nothing
// for void; a serialised string or octet for those types (see
// ZELAllocVariantString and ZELAllocVariantOctet); eight little-endian bytes
// for an integer or a real. Objects cannot be read from bytes (a pointer read
// from data would be forged): their tag, like any unknown tag, raises
// ZELReadError.

} // namespace ZEL
