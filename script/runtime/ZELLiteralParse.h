// Reading number and string literals from UTF-16 text into values. The lexer
// reads every literal with these functions, and every conversion of a text to
// a number is ZELParseNumber on the text, so "0x10", "1e3", "true" and "NaN"
// convert exactly as the same literals compile.
//
// All functions work on a cursor into 0-terminated text and advance it past
// what they consumed. The code unit U+FFFF is a mark the lexer writes in place
// of a carriage return; every advance steps over runs of it, and it is never
// copied into a value.
//
// Numbers:
//   true, false, NaN, Infinity   as whole words: 1, 0, NaN, +Infinity
//   0x / 0X, 0b / 0B             hexadecimal, binary (reals with "p" exponents)
//   0 followed by anything else  octal from that 0 ("017" is 15, "08" is 0)
//   otherwise                    decimal ("1e3", "1.5"); reals are those with a
//                                point or an exponent, integers wrap in 64 bits
// Radix reals are built bit by bit and truncated, never rounded.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

class tZELVariant;

using tZELDigitFunc = zel_int (*)(zel_char c);

inline constexpr zel_char ZELMark = 0xFFFF;

// TAB, LF, VT, FF, CR, SPACE and the mark; nothing from U+0100 up but the mark.
inline bool ZELIsBlank(zel_char c)
{
    return c == ZELMark || c == u' ' || (c >= 9 && c <= 13);
}
inline void ZELSkipMarks(const zel_char*& p)
{
    while (*p == ZELMark)
        ++p;
}
inline void ZELSkipBlanks(const zel_char*& p)
{
    while (ZELIsBlank(*p))
        ++p;
}

// A number with an optional sign (blanks may follow it). False, with the value
// untouched, when no number could be read.
[[nodiscard]] bool ZELParseNumber(tZELVariant& value, const zel_char** ptr);
[[nodiscard]] bool ZELReadUnsignedNumber(tZELVariant& value, const zel_char** ptr);
[[nodiscard]] bool ZELReadRadixNumber(tZELVariant& value, const zel_char** ptr, tZELDigitFunc digit,
                                      zel_int bits);
// The characters of a number (digits of the radix, one point, one exponent
// letter with its sign); isReal tells whether a point or exponent was met.
tZELString ZELGatherNumberText(bool& isReal, tZELDigitFunc digit, zel_char exp1, zel_char exp2,
                               const zel_char** ptr);
bool ZELRadixTextToReal(tZELVariant& value, const tZELString& text, tZELDigitFunc digit,
                        zel_int bits);
bool ZELRadixTextToInteger(tZELVariant& value, const tZELString& text, tZELDigitFunc digit,
                           zel_int bits);
bool ZELDecimalTextToReal(tZELVariant& value, const tZELString& text);
bool ZELDecimalTextToInteger(tZELVariant& value, const tZELString& text);

// What ZELReadStringBody met at its end.
enum tZELStringBodyEnd : zel_int
{
    ZEL_STRING_DELIMITER = 1,   // the closing delimiter
    ZEL_STRING_AMPERSAND = 2,   // "&" in embeddable mode
    ZEL_STRING_DOLLAR_BRACE = 3 // "${" in embeddable mode
};

// A quoted string, the cursor at its opening quote (either quote). Adjacent
// literals with the same quote join. True when it ended at its closing quote;
// the end of the text inside it raises ZELStringParseError.
[[nodiscard]] bool ZELParseString(tZELVariant& value, const zel_char** ptr);
// The body after the opening delimiter; the value is the text read so far.
tZELStringBodyEnd ZELReadStringBody(tZELVariant& value, const zel_char** ptr, zel_char delimiter,
                                    bool embeddable);

} // namespace ZEL
