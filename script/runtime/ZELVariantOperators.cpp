// The arithmetic, bitwise and logical operators of values, in place and giving
// a new value. Every in-place operator determines both operands before it
// changes the left one, so a failed conversion leaves it as it was and an
// operand that is the left operand itself is read as it was. Integer
// arithmetic wraps in 64 bits.

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELVariant.h"
#include "script/runtime/ZELVariantOctet.h"

namespace ZEL {

namespace {

// Sums, differences and products are formed as unsigned numbers, where overflow wraps, because
// signed overflow is undefined in C++. This brings the same 64 bits back as a signed value: the
// largest integer plus 1 becomes the smallest.
zel_int64 Wrap(zel_uint64 v)
{
    return static_cast<zel_int64>(v);
}

zel_int64 WrapAdd(zel_int64 a, zel_int64 b)
{
    return Wrap(zel_uint64(a) + zel_uint64(b));
}

zel_int64 WrapSub(zel_int64 a, zel_int64 b)
{
    return Wrap(zel_uint64(a) - zel_uint64(b));
}

zel_int64 WrapMul(zel_int64 a, zel_int64 b)
{
    return Wrap(zel_uint64(a) * zel_uint64(b));
}

// Only the count's low byte counts, read as a signed 8-bit number: 0 to 63
// shift by that much, 64 to 127 shift every bit out, and negative counts
// shift by their low five bits.
enum class tShift
{
    Left,
    Arithmetic,
    Logical
};

// A count of 256 has low byte 0 and changes nothing; -1 has low byte 255 and shifts by 255 & 31 =
// 31; -128 has low byte 128 and shifts by 0.
zel_int64 Shift(zel_int64 value, zel_int64 count, tShift kind)
{
    const zel_uint32 low = static_cast<zel_uint32>(count) & 0xFF;
    // C++ leaves a shift of a 64-bit value by 64 or more undefined, so the result is given
    // directly. An arithmetic right shift leaves copies of the sign bit: -5 gives -1 and 5 gives
    // 0.
    if (low >= 64 && low < 128) {
        if (kind == tShift::Arithmetic) return value < 0 ? -1 : 0;
        return 0;
    }
    const zel_uint32 n = low >= 128 ? (low & 31) : low;
    switch (kind) {
    case tShift::Left: return Wrap(zel_uint64(value) << n);
    case tShift::Arithmetic: return value >> n;
    // The unsigned operand brings in zeros from the top where the arithmetic case repeats the
    // sign: -1 shifted by 60 gives 15 here and -1 there.
    case tShift::Logical: return Wrap(zel_uint64(value) >> n);
    }
    return 0;
}

// The integer quotient truncated toward zero; the smallest integer divided by
// -1 is itself.
zel_int64 Quotient(zel_int64 a, zel_int64 b)
{
    // Dividing the smallest integer by -1 overflows, which is undefined and traps on x86
    // processors, so -1 is handled by a wrapping negation. The divisor must not be 0; idivequal
    // tests that first.
    return b == -1 ? WrapSub(0, a) : a / b;
}

// A divisor of -1 divides evenly, and answering 0 directly avoids the same overflow as in
// Quotient. Otherwise the sign follows the dividend: -7 and 3 give -1. The caller has ruled out 0.
zel_int64 Remainder(zel_int64 a, zel_int64 b)
{
    return b == -1 ? 0 : a % b;
}

// Both operands as numbers (void counts 0, strings are read): integers when
// both are integers, else reals.
template <typename tIntegerOp, typename tRealOp>
void OnNumbers(tZELVariant& target, const tZELVariant& rhs, tIntegerOp integerOp, tRealOp realOp)
{
    // The numbers go into locals, so target stays untouched until both conversions have succeeded,
    // even when rhs is the same variant. One real is enough to make the result real: 2 and 1.5
    // multiply as 2.0 * 1.5.
    tZELVariant a, b;
    target.AsNumber(a);
    rhs.AsNumber(b);
    if (a.Type() == vtInteger && b.Type() == vtInteger)
        target = integerOp(a.AsInteger(), b.AsInteger());
    else
        target = realOp(a.AsReal(), b.AsReal());
}

} // namespace

// ----- in place --------------------------------------------------------------

void tZELVariant::logicalorequal(const tZELVariant& rhs)
{
    // A true left operand decides the result, and rhs is then not converted at all. What is stored
    // is the integer 1 or 0, not one of the operands.
    const bool result = static_cast<bool>(*this) || static_cast<bool>(rhs);
    SetInteger(result);
}

void tZELVariant::logicalandequal(const tZELVariant& rhs)
{
    const bool result = static_cast<bool>(*this) && static_cast<bool>(rhs);
    SetInteger(result);
}

void tZELVariant::operator|=(const tZELVariant& rhs)
{
    // The left operand converts first, so if both would fail, its error is the one raised.
    const zel_int64 a = AsInteger(), b = rhs.AsInteger();
    SetInteger(a | b);
}

void tZELVariant::operator^=(const tZELVariant& rhs)
{
    const zel_int64 a = AsInteger(), b = rhs.AsInteger();
    SetInteger(a ^ b);
}

void tZELVariant::operator&=(const tZELVariant& rhs)
{
    const zel_int64 a = AsInteger(), b = rhs.AsInteger();
    SetInteger(a & b);
}

void tZELVariant::operator>>=(const tZELVariant& rhs)
{
    const zel_int64 a = AsInteger(), n = rhs.AsInteger();
    SetInteger(Shift(a, n, tShift::Arithmetic));
}

void tZELVariant::rbitshiftequal(const tZELVariant& rhs)
{
    const zel_int64 a = AsInteger(), n = rhs.AsInteger();
    SetInteger(Shift(a, n, tShift::Logical));
}

void tZELVariant::operator<<=(const tZELVariant& rhs)
{
    const zel_int64 a = AsInteger(), n = rhs.AsInteger();
    SetInteger(Shift(a, n, tShift::Left));
}

void tZELVariant::operator%=(const tZELVariant& rhs)
{
    // The divisor first: dividing by zero fails before the dividend converts.
    const zel_int64 b = rhs.AsInteger();
    // The remainder is an integer operation and has no infinity to answer with, unlike operator/=.
    if (b == 0) ZELThrowDivideByZero();
    SetInteger(Remainder(AsInteger(), b));
}

void tZELVariant::operator/=(const tZELVariant& rhs)
{
    const zel_real a = AsReal(), b = rhs.AsReal();
    // With the floating-point exceptions masked, dividing by zero yields an infinity or NaN
    // instead of a processor trap. The result is real even for two integers: 7 / 2 gives 3.5.
    ZELMaskFPUExceptions();
    *this = a / b;
}

void tZELVariant::idivequal(const tZELVariant& rhs)
{
    // Both conversions come before the zero test.
    const zel_int64 b = rhs.AsInteger();
    // If the left operand cannot convert and the divisor is 0, the conversion error is raised
    // here, whereas operator%= reports the division by zero.
    const zel_int64 a = AsInteger();
    if (b == 0) ZELThrowDivideByZero();
    SetInteger(Quotient(a, b));
}

void tZELVariant::operator*=(const tZELVariant& rhs)
{
    // Two integers need no conversion, so their payloads are used directly, without the
    // temporaries of OnNumbers. The product is computed before SetInteger stores it, which keeps x
    // *= x correct.
    if (vt == vtInteger && rhs.vt == vtInteger) {
        SetInteger(WrapMul(V.Integer, rhs.V.Integer));
        return;
    }
    OnNumbers(*this, rhs, WrapMul, [](zel_real a, zel_real b) { return a * b; });
}

void tZELVariant::operator-=(const tZELVariant& rhs)
{
    if (vt == vtInteger && rhs.vt == vtInteger) {
        SetInteger(WrapSub(V.Integer, rhs.V.Integer));
        return;
    }
    OnNumbers(*this, rhs, WrapSub, [](zel_real a, zel_real b) { return a - b; });
}

// The order of the cases decides the meaning. A string on either side makes this a concatenation,
// so 1 + "2" gives "12", while the other operators built on OnNumbers would read the text as a
// number. Only then come joining octets, adding integers, void beside a number, and finally real
// addition.
void tZELVariant::operator+=(const tZELVariant& rhs)
{
    if (vt == vtString && rhs.vt == vtString) {
        // The right text is appended to the left string object in place when
        // the variant is its only holder, so that building a text piece by
        // piece does not copy it every time.
        tZELVariantString* left = V.String;
        const tZELVariantString* right = rhs.V.String;
        // A null string is the empty text, so the left value, itself possibly null, already is the
        // result.
        if (!right) return;
        // A string's count of 0 means that no one else holds it. Appending to a shared object
        // would change the other holders' values too: after b = a, a += "y" must leave b alone.
        if (left && left->GetRefCount() == 0) {
            left->Append(right->GetText(), right->GetLength());
        } else {
            // The new string is built from the old text before Replace releases the old object.
            Replace(ZELAllocVariantStringUnits(left ? left->GetText() : nullptr,
                                               left ? left->GetLength() : 0, right->GetText(),
                                               static_cast<size_t>(right->GetLength())));
        }
        return;
    }
    if (vt == vtString || rhs.vt == vtString) {
        // AsString hands over a reference, and adopting it at once lets the first string be
        // released even if the second conversion throws.
        const tZELString a = tZELString::Adopt(AsString());
        const tZELString b = tZELString::Adopt(rhs.AsString());
        Replace(ZELAllocVariantStringUnits(a.c_str(), static_cast<size_t>(a.GetLen()), b.c_str(),
                                           static_cast<size_t>(b.GetLen())));
        return;
    }
    if (vt == vtOctet && rhs.vt == vtOctet) {
        tPayload v;
        // Octets are immutable, so there is no append in place as for strings. Joining two empty
        // octets gives null, and the value remains an octet.
        v.Octet = ZELAllocVariantOctet(V.Octet, rhs.V.Octet);
        Replace(vtOctet, v);
        return;
    }
    if (vt == vtInteger && rhs.vt == vtInteger) {
        SetInteger(WrapAdd(V.Integer, rhs.V.Integer));
        return;
    }
    const bool leftNumber = vt == vtInteger || vt == vtReal;
    const bool rightNumber = rhs.vt == vtInteger || rhs.vt == vtReal;
    // Void beside a number gives that number with its type: void + 5 stays the integer 5, where
    // the real addition below would make it 5.0.
    if (vt == vtVoid && rightNumber) {
        *this = rhs;
        return;
    }
    if (rhs.vt == vtVoid && leftNumber) return;
    // Two voids also end up here, so their sum is a real. An integer added to a real is converted
    // first and may lose low digits beyond 2^53.
    const zel_real a = AsReal(), b = rhs.AsReal();
    *this = a + b;
}

void tZELVariant::increment()
{
    // The string is replaced by its number first, and the switch then reads the new tag: "9"
    // becomes 10. Objects and octets match no case and reach the throw at the end.
    if (vt == vtString) tonumber();
    switch (vt) {
    case vtVoid: SetInteger(1); return;
    case vtInteger: SetInteger(WrapAdd(V.Integer, 1)); return;
    case vtReal: *this = V.Real + 1.0; return;
    }
    ThrowNumberConvertError();
}

void tZELVariant::decrement()
{
    if (vt == vtString) tonumber();
    switch (vt) {
    // Void counts as 0 here, as in increment. The smallest integer wraps to the largest.
    case vtVoid: SetInteger(-1); return;
    case vtInteger: SetInteger(WrapSub(V.Integer, 1)); return;
    case vtReal: *this = V.Real - 1.0; return;
    }
    ThrowNumberConvertError();
}

void tZELVariant::logicalnot()
{
    SetInteger(!static_cast<bool>(*this));
}

void tZELVariant::bitnot()
{
    SetInteger(~AsInteger());
}

void tZELVariant::tonumber()
{
    switch (vt) {
    case vtInteger:
    case vtReal: return;
    case vtVoid:
    case vtString: {
        // Reading into a local keeps the string held while it is parsed, and leaves the variant
        // alone if that fails.
        tZELVariant n;
        AsNumber(n);
        *this = n;
        return;
    }
    }
    ThrowNumberConvertError();
}

void tZELVariant::changesign()
{
    // Void and strings are negated as the numbers they convert to. The smallest integer is its own
    // negative, since the subtraction wraps.
    tZELVariant n;
    AsNumber(n);
    if (n.vt == vtInteger)
        SetInteger(WrapSub(0, n.V.Integer));
    else
        *this = -n.V.Real; // only the sign bit changes, also for zeros and NaN
}

// ----- giving a new value ----------------------------------------------------

tZELVariant tZELVariant::operator||(const tZELVariant& rhs) const
{
    // The bool becomes an integer variant of 1 or 0. As in the in-place form, rhs is converted
    // only when the left side is false.
    return static_cast<bool>(*this) || static_cast<bool>(rhs);
}

tZELVariant tZELVariant::operator&&(const tZELVariant& rhs) const
{
    return static_cast<bool>(*this) && static_cast<bool>(rhs);
}

tZELVariant tZELVariant::operator|(const tZELVariant& rhs) const
{
    return AsInteger() | rhs.AsInteger();
}

tZELVariant tZELVariant::operator^(const tZELVariant& rhs) const
{
    return AsInteger() ^ rhs.AsInteger();
}

tZELVariant tZELVariant::operator&(const tZELVariant& rhs) const
{
    return AsInteger() & rhs.AsInteger();
}

tZELVariant tZELVariant::operator!=(const tZELVariant& rhs) const
{
    return !NormalCompare(rhs);
}

tZELVariant tZELVariant::operator==(const tZELVariant& rhs) const
{
    return NormalCompare(rhs);
}

tZELVariant tZELVariant::operator<(const tZELVariant& rhs) const
{
    // The name looks reversed but is right: GreaterThan asks whether rhs is greater than this, so
    // 1 < 2 calls it on 1 with 2 and gets true. Swapping the two calls would invert the script's
    // comparisons.
    return GreaterThan(rhs);
}

tZELVariant tZELVariant::operator>(const tZELVariant& rhs) const
{
    return LittlerThan(rhs);
}

tZELVariant tZELVariant::operator<=(const tZELVariant& rhs) const
{
    // Computed as "not greater", so a pair for which neither order holds gives true for both <=
    // and >=.
    return !LittlerThan(rhs);
}

tZELVariant tZELVariant::operator>=(const tZELVariant& rhs) const
{
    return !GreaterThan(rhs);
}

tZELVariant tZELVariant::operator>>(const tZELVariant& rhs) const
{
    // The left operand is converted in a statement of its own because C++ does not fix the order
    // in which function arguments are evaluated.
    const zel_int64 a = AsInteger();
    return Shift(a, rhs.AsInteger(), tShift::Arithmetic);
}

tZELVariant tZELVariant::rbitshift(zel_int count) const
{
    // The count arrives as a plain integer but is still reduced by Shift, so 256 shifts by
    // nothing.
    return Shift(AsInteger(), count, tShift::Logical);
}

tZELVariant tZELVariant::operator<<(const tZELVariant& rhs) const
{
    const zel_int64 a = AsInteger();
    return Shift(a, rhs.AsInteger(), tShift::Left);
}

tZELVariant tZELVariant::operator%(const tZELVariant& rhs) const
{
    // The in-place operator works on a copy, so this value stays as it is, and a throw just
    // destroys the copy. The other operators written this way rely on the same.
    tZELVariant r(*this);
    r %= rhs;
    return r;
}

tZELVariant tZELVariant::operator/(const tZELVariant& rhs) const
{
    tZELVariant r(*this);
    r /= rhs;
    return r;
}

tZELVariant tZELVariant::idiv(const tZELVariant& rhs) const
{
    tZELVariant r(*this);
    r.idivequal(rhs);
    return r;
}

tZELVariant tZELVariant::operator*(const tZELVariant& rhs) const
{
    if (vt == vtInteger && rhs.vt == vtInteger) return WrapMul(V.Integer, rhs.V.Integer);
    tZELVariant r(*this);
    r *= rhs;
    return r;
}

tZELVariant tZELVariant::operator-(const tZELVariant& rhs) const
{
    if (vt == vtInteger && rhs.vt == vtInteger) return WrapSub(V.Integer, rhs.V.Integer);
    tZELVariant r(*this);
    r -= rhs;
    return r;
}

tZELVariant tZELVariant::operator+(const tZELVariant& rhs) const
{
    if (vt == vtString && rhs.vt == vtString) {
        // Always a new object: neither operand's string is changed.
        const tZELVariantString *a = V.String, *b = rhs.V.String;
        tZELVariant r;
        r.Replace(ZELAllocVariantStringUnits(a ? a->GetText() : nullptr, a ? a->GetLength() : 0,
                                             b ? b->GetText() : nullptr, b ? b->GetLength() : 0));
        return r;
    }
    // Pairs other than two strings follow the cases of operator+=, so 1 + "2" is a concatenation
    // here too.
    tZELVariant r(*this);
    r += rhs;
    return r;
}

tZELVariant tZELVariant::operator!() const
{
    return !static_cast<bool>(*this);
}

tZELVariant tZELVariant::operator~() const
{
    return ~AsInteger();
}

tZELVariant tZELVariant::operator+() const
{
    tZELVariant r(*this);
    // Unary plus is the conversion to a number: it turns the string "12" into 12, and throws for
    // an object or an octet.
    r.tonumber();
    return r;
}

tZELVariant tZELVariant::operator-() const
{
    tZELVariant r(*this);
    r.changesign();
    return r;
}

} // namespace ZEL
