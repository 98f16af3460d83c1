// The members of string and octet values. Strings and octets are values, not
// objects, yet scripts read their length, index their code units and bytes,
// and call string methods such as `toUpperCase`. The executor sends every
// member read, write and call whose receiver holds a string or an octet here
// instead of to an object. Failures are raised as the object operations'
// result codes are (ZELThrowFromResultCode), so scripts see the same errors:
//
//   s.length, s[i], s["2"]      the length; the one-unit string at i (the
//                               empty string at i = length); a name that
//                               starts with a digit is read as an index
//   o.length, o[i]              the length; the byte at i as an integer
//   s.foo                       member not found, naming foo
//   s.length = x, o[0] = x      access denied: string and octet values never
//                               change
//   s[-1], s[length + 1], o[length]
//                               ZELRangeError
//
// The string methods, by name: charAt, indexOf, toUpperCase, toLowerCase,
// substring, substr, sprintf, replace (through a RegExp object), escape,
// split (into a new Array), trim, reverse, repeat. Octets have no methods.
//
// Indexes are taken as 64-bit values, so a huge index is out of range rather
// than wrapped onto a small one.

#pragma once

#include "script/runtime/ZELVariant.h"

namespace ZEL {

// Reads the member of a string value. member is an integer or real (an
// index), or a string (a name); anything else raises the conversion error to
// String. result may be null when the value is not wanted (the checks are
// made all the same).
void ZELGetStringMember(tZELVariant* result, const tZELVariant& string, const tZELVariant& member);
// Writing a member of a string always fails: access denied for "length" and
// indexes, member not found for other names.
[[noreturn]] void ZELSetStringMember(const tZELVariant& value, const tZELVariant& string,
                                     const tZELVariant& member);

// The same for octet values; an index must lie below the length.
void ZELGetOctetMember(tZELVariant* result, const tZELVariant& octet, const tZELVariant& member);
[[noreturn]] void ZELSetOctetMember(const tZELVariant& value, const tZELVariant& octet,
                                    const tZELVariant& member);

// Calls the string method of that name on the string value with count
// arguments; result is null when the caller wants no result. Unknown names
// (and a null name) raise member not found, a wrong argument count
// ZELBadParamCount.
void ZELCallStringMethod(const zel_char* name, const tZELVariant& string, tZELVariant* result,
                         zel_int count, tZELVariant** args);
// Octets have no methods: raises member not found with the name.
[[noreturn]] void ZELCallOctetMethod(const zel_char* name);

// The method names in table order, for tools and tests; null past the end.
const zel_char* ZELGetStringMethodName(zel_int index);

} // namespace ZEL
