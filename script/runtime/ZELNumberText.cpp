/*
 * Turns integers, reals, pointers and object closures into UTF-16 text, and reads numbers back
 * from text. Both real formatters first send NaN, infinities and zeros to one shared function,
 * which answers null for ordinary values, and format only the rest themselves. Object texts join
 * pointer digits with type names, which come from a hook that may be unset. Reading goes through
 * the script's literal parser, and text it rejects becomes zero.
 */
#include "script/runtime/ZELNumberText.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELLiteralParse.h"
#include "script/runtime/ZELVariant.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace ZEL {

tZELObjectTypeNameFunc ZELObjectTypeNameHook = nullptr;

namespace {

constexpr zel_uint64 kSignBit = zel_uint64(1) << 63;
constexpr zel_uint64 kExponentBits = zel_uint64(0x7FF) << 52;
constexpr zel_uint64 kFractionBits = (zel_uint64(1) << 52) - 1;

const zel_char kUpperHex[] = u"0123456789ABCDEF";

// Narrow ASCII text widened into a new string object.
tZELVariantString* WidenASCII(const char* text, size_t n)
{
    tZELVariantString* s = ZELAllocVariantStringBuffer(static_cast<zel_uint>(n));
    zel_char* out = s->GetBuffer();
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<zel_char>(static_cast<unsigned char>(text[i]));
    return s;
}

} // namespace

// Works on the bit pattern, so the sign of -0.0 is seen too, which a comparison with zero would
// miss. An exponent field of all ones means infinity when the fraction is zero and NaN otherwise;
// negative infinity gives 2 | 8 = 10.
zel_uint32 ZELGetFPClass(zel_real r)
{
    const zel_uint64 bits = std::bit_cast<zel_uint64>(r);
    zel_uint32 cls = ZEL_FPCLASS_NORMAL;
    if ((bits & kExponentBits) == kExponentBits)
        cls = (bits & kFractionBits) ? ZEL_FPCLASS_NAN : ZEL_FPCLASS_INFINITE;
    if (bits & kSignBit) cls |= ZEL_FPCLASS_NEGATIVE;
    return cls;
}

tZELVariantString* ZELIntegerToString(zel_int64 n)
{
    zel_char buf[24];
    return ZELAllocVariantString(ZEL_tTVInt_to_str(n, buf));
}

tZELVariantString* ZELSpecialRealToString(zel_real r)
{
    const zel_uint32 cls = ZELGetFPClass(r);
    const bool negative = cls & ZEL_FPCLASS_NEGATIVE;
    switch (cls & ZEL_FPCLASS_MASK) {
    case ZEL_FPCLASS_NAN: return ZELAllocVariantString(u"NaN");
    case ZEL_FPCLASS_INFINITE: return ZELAllocVariantString(negative ? u"-Infinity" : u"+Infinity");
    default:
        // Both zeros compare equal to 0, so the sign has to come from the class bits.
        if (r == 0) return ZELAllocVariantString(negative ? u"-0.0" : u"+0.0");
        return nullptr;
    }
}

namespace {

bool IsSpecial(zel_real r)
{
    // A zero has the normal class and needs the second test.
    return (ZELGetFPClass(r) & ZEL_FPCLASS_MASK) != ZEL_FPCLASS_NORMAL || r == 0;
}

} // namespace

tZELVariantString* ZELRealToString(zel_real r)
{
    if (IsSpecial(r)) return ZELSpecialRealToString(r);
    ZELMaskFPUExceptions();
    // The shortest form with 15 significant digits, as "%.15g" writes it:
    // trailing zeros dropped, a signed exponent of at least two digits.
    char buf[40];
    // The result has no terminator, so its length is taken from end. With 15 digits the sum 0.1 +
    // 0.2 reads "0.3".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::general, 15);
    if (ec != std::errc()) return nullptr; // cannot happen: 40 bytes hold any double
    return WidenASCII(buf, static_cast<size_t>(end - buf));
}

tZELVariantString* ZELRealToHexString(zel_real r)
{
    if (IsSpecial(r)) return ZELSpecialRealToString(r);
    const zel_uint64 bits = std::bit_cast<zel_uint64>(r);
    zel_char buf[40];
    zel_char* p = buf;
    if (bits & kSignBit) *p++ = u'-';
    for (const zel_char* t = u"0x1."; *t; ++t)
        *p++ = *t;
    // Thirteen digits cover the 52 fraction bits, highest first. 10.0 is 1.25 * 2^3: the digits
    // are 4 and twelve zeros, the stored exponent 1026 less 1023 is 3, and the text is
    // "0x1.4000000000000p3".
    for (int shift = 48; shift >= 0; shift -= 4)
        *p++ = kUpperHex[(bits >> shift) & 0xF];
    *p++ = u'p';
    const zel_int exponent = static_cast<zel_int>((bits & kExponentBits) >> 52) - 1023;
    ZEL_int_to_str(exponent, p);
    return ZELAllocVariantString(buf);
}

tZELString ZELPointerToHexString(const void* p)
{
    auto value = reinterpret_cast<std::uintptr_t>(p);
    constexpr int kDigits = sizeof(void*) * 2;
    zel_char buf[kDigits];
    // Filling from the last digit back keeps the leading zeros of small addresses. The buffer gets
    // no terminator, so the count is passed along with it.
    for (int i = kDigits - 1; i >= 0; --i, value >>= 4)
        buf[i] = kUpperHex[value & 0xF];
    return tZELString::Adopt(ZELAllocVariantStringUnits(buf, kDigits));
}

tZELVariantString* ZELObjectToString(const tZELVariantClosure& closure)
{
    tZELString s(u"(object 0x");
    s += ZELPointerToHexString(closure.Object);
    auto addType = [&s](const void* object) {
        if (!ZELObjectTypeNameHook) return;
        tZELString type = ZELObjectTypeNameHook(object);
        if (type.IsEmpty()) return;
        s += u"[";
        s += type;
        s += u"]";
    };
    addType(closure.Object);
    s += u":0x";
    s += ZELPointerToHexString(closure.ObjThis);
    addType(closure.ObjThis);
    s += u")";
    return s.AsVariantString();
}

zel_int64 ZELStringToInteger(const zel_char* text)
{
    tZELVariant v;
    return ZELParseNumber(v, &text) ? v.AsInteger() : 0;
}

zel_real ZELStringToReal(const zel_char* text)
{
    tZELVariant v;
    return ZELParseNumber(v, &text) ? v.AsReal() : 0.0;
}

zel_int64 tZELVariantString::ToInteger() const
{
    return ZELStringToInteger(GetText());
}

zel_real tZELVariantString::ToReal() const
{
    return ZELStringToReal(GetText());
}

void tZELVariantString::ToNumber(tZELVariant& out) const
{
    // The text is parsed into a local variant first, so out may be the variant that holds this
    // very string: nothing reads the text once out is written.
    const zel_char* text = GetText();
    tZELVariant v;
    if (ZELParseNumber(v, &text))
        out = v;
    else
        out = zel_int64(0);
}

} // namespace ZEL
