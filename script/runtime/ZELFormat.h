// Formatting with ZEL values: the string method `sprintf` of scripts and
// plug-ins. Each conversion takes its value from the next variant in the form
// it needs (an integer, a real or a string).
//
// A directive is "%", at most one flag of "#", "+", "-", at most one "0",
// a width (digits or "*"), optionally "." and a precision (digits or "*"),
// and the conversion character:
//   d i o u x X   the value as a 64-bit integer, by the C rules
//   e f g E G     the value as a real, by the C rules
//   s c           the value's string form; the precision is the number of code
//                 units taken (0 or none: all; "c" takes one), padded with
//                 blanks to the width; an empty string prints nothing at all
//   %             a percent sign
// Any other character drops the directive and is printed itself. A star
// takes the next argument as an integer, before the value: a negative width
// means "-" and its magnitude, a negative precision means none. Numbers
// refuse a directive of 68 code units or more and a width plus precision
// (magnitudes) of 901 or more.
//
// Failures raise eZELVariantError: ZELInvalidFormatString for a malformed
// directive or the limits above, ZELBadParamCount when an argument is
// needed and none is left.

#pragma once

#include "script/runtime/ZELVariant.h"

namespace ZEL {

// The formatted text as a new string object: null when it is empty or when
// format is null.
[[nodiscard]] tZELVariantString* ZELFormatString(const zel_char* format, zel_uint count,
                                                 tZELVariant** args);

} // namespace ZEL
