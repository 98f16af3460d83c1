// The text forms of numbers and objects, and numbers read back from text.
//
// These forms are what scripts see when they turn values into strings, so they
// are produced by our own code over UTF-16 and never by the C run time's wide
// formatter, whose exponent digits and pointer widths differ between run
// times:
//   integers  decimal, "-" for negative values only
//   reals     "%.15lg": at most 15 significant digits, trailing zeros dropped,
//             the exponent form ("1e+15", "1e-05") below 1e-4 and from 1e15;
//             the special values "NaN", "+Infinity", "-Infinity", "+0.0",
//             "-0.0"
//   hex reals "0x1." + 13 upper-case fraction digits + "p" + the decimal
//             exponent ("-0x1.4000000000000p1"); subnormal values print their
//             fraction after the same leading "1." with the exponent -1023
//   objects   "(object 0x<object>:0x<context>)", pointers as upper-case hex
//             digits at full pointer width (8 in the 32-bit program)

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

struct tZELVariantClosure;

// Classes of a real: the low three bits are the class, bit 3 the sign.
inline constexpr zel_uint32 ZEL_FPCLASS_NORMAL = 0; // every finite value, zeros included
inline constexpr zel_uint32 ZEL_FPCLASS_NAN = 1;
inline constexpr zel_uint32 ZEL_FPCLASS_INFINITE = 2;
inline constexpr zel_uint32 ZEL_FPCLASS_MASK = 7;
inline constexpr zel_uint32 ZEL_FPCLASS_NEGATIVE = 8;

zel_uint32 ZELGetFPClass(zel_real r);

// New string objects (one reference for the caller).
[[nodiscard]] tZELVariantString* ZELIntegerToString(zel_int64 n);
[[nodiscard]] tZELVariantString* ZELRealToString(zel_real r);
[[nodiscard]] tZELVariantString* ZELRealToHexString(zel_real r);
// The text of NaN, an infinity or a zero; null for every other value.
[[nodiscard]] tZELVariantString* ZELSpecialRealToString(zel_real r);
[[nodiscard]] tZELVariantString* ZELObjectToString(const tZELVariantClosure& closure);

// The text (never null) read as a script literal is: 0 when it is not a number.
zel_int64 ZELStringToInteger(const zel_char* text);
zel_real ZELStringToReal(const zel_char* text);

// "%p" of the engine: the address in upper-case hexadecimal, two digits per
// byte of a pointer, without "0x".
tZELString ZELPointerToHexString(const void* p);

// Set by the object hash map while it exists: the type name recorded for an
// object, empty when none. Object texts then name the types.
using tZELObjectTypeNameFunc = tZELString (*)(const void* object);
extern tZELObjectTypeNameFunc ZELObjectTypeNameHook;

} // namespace ZEL
