/*
 * Turns the text of number and string literals into variants, moving the caller's pointer along as
 * it reads. A number is first tried as one of four words, then sorted by its prefix into binary,
 * hexadecimal, octal or decimal. Its characters are gathered into a plain text free of blanks and
 * marks, which is converted to an integer, or to a real when it has a point or an exponent. String
 * reading decodes escapes into a buffer and reports what ended the piece. Malformed numbers are
 * answered with false, while unfinished strings raise an error.
 */
#include "script/runtime/ZELLiteralParse.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELVariant.h"

#include <bit>
#include <charconv>
#include <limits>
#include <string>

namespace ZEL {

namespace {

// Moves past one character and the marks after it.
void Step(const zel_char*& p)
{
    ++p;
    ZELSkipMarks(p);
}

bool IsWordChar(zel_char c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x100;
}

// The word at p as a whole word; on success p moves past it.
bool MatchWord(const zel_char*& p, const zel_char* word)
{
    // The match runs on a copy, so a failure leaves p in place for the next word to be tried.
    const zel_char* q = p;
    for (; *word; ++word) {
        if (*q != *word) return false;
        Step(q);
    }
    // A letter right behind the word makes it a longer name: "trueish" does not match "true".
    if (IsWordChar(*q)) return false;
    p = q;
    return true;
}

tZELString MakeString(const std::u16string& units)
{
    return tZELString::Adopt(ZELAllocVariantStringUnits(units.data(), units.size()));
}

// Exponents beyond this mean nothing to a double; keeping them here keeps the
// arithmetic from overflowing.
constexpr zel_int64 kExponentLimit = 1000000000;

zel_int64 ClampExponent(zel_int64 e)
{
    return e > kExponentLimit ? kExponentLimit : e < -kExponentLimit ? -kExponentLimit : e;
}

// The text of a double written by ZELRealToHexString for a subnormal value:
// "1." and exactly 13 hexadecimal digits with the exponent -1023. Its digits
// are the value's fraction bits as they stand.
bool IsSubnormalHexText(const std::u16string_view text)
{
    if (text.size() != 21 || text[0] != u'1' || text[1] != u'.') return false;
    for (size_t i = 2; i < 15; ++i)
        if (ZELHexDigitToNum(text[i]) < 0) return false;
    return (text[15] == u'p' || text[15] == u'P') && text.substr(16) == u"-1023";
}

} // namespace

bool ZELParseNumber(tZELVariant& value, const zel_char** ptr)
{
    ZELMaskFPUExceptions();
    const zel_char* p = *ptr;
    bool negative = false;
    // Blanks may stand between sign and number, so "- 5" gives -5. A sign with nothing behind it
    // fails with the pointer at the end of the text.
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        Step(p);
        ZELSkipBlanks(p);
        if (!*p) {
            *ptr = p;
            return false;
        }
    }
    *ptr = p;
    // Reading into a local variant keeps value unchanged on failure. The sign is applied last and
    // so works for words and prefixed numbers too: "-0x10" gives -16.
    tZELVariant v;
    if (!ZELReadUnsignedNumber(v, ptr)) return false;
    if (negative) v.changesign();
    value = v;
    return true;
}

bool ZELReadUnsignedNumber(tZELVariant& value, const zel_char** ptr)
{
    const zel_char*& p = *ptr;
    if (MatchWord(p, u"true")) {
        value = zel_int64(1);
        return true;
    }
    if (MatchWord(p, u"false")) {
        value = zel_int64(0);
        return true;
    }
    if (MatchWord(p, u"NaN")) {
        value = std::numeric_limits<zel_real>::quiet_NaN();
        return true;
    }
    if (MatchWord(p, u"Infinity")) {
        value = std::numeric_limits<zel_real>::infinity();
        return true;
    }

    if (*p == u'0') {
        // q looks past the 0 while p stays on it, because the decimal and octal cases must still
        // read that 0 as a digit. "0.5" is decimal, "017" is octal 15, and "0;" goes the octal
        // way, giving 0 and stopping at the semicolon.
        const zel_char* q = p;
        Step(q);
        switch (*q) {
        case 0:
            p = q;
            value = zel_int64(0);
            return true;
        case u'.':
        case u'E':
        case u'e': break; // decimal, read from the "0"
        case u'B':
        case u'b':
            Step(q);
            p = q;
            // Text that ends right after the prefix is no number, though p has moved past the
            // prefix by then.
            return *p && ZELReadRadixNumber(value, ptr, ZELBinDigitToNum, 1);
        case u'X':
        case u'x':
            Step(q);
            p = q;
            return *p && ZELReadRadixNumber(value, ptr, ZELHexDigitToNum, 4);
        case u'P':
        case u'p': return false;
        default: return ZELReadRadixNumber(value, ptr, ZELOctDigitToNum, 3);
        }
    }

    bool isReal;
    tZELString text = ZELGatherNumberText(isReal, ZELDecDigitToNum, u'E', u'e', ptr);
    if (text.IsEmpty()) return false;
    return isReal ? ZELDecimalTextToReal(value, text) : ZELDecimalTextToInteger(value, text);
}

bool ZELReadRadixNumber(tZELVariant& value, const zel_char** ptr, tZELDigitFunc digit, zel_int bits)
{
    // The exponent letter is "p" here because "e" is itself a hexadecimal digit. The exponent
    // counts powers of 2.
    bool isReal;
    tZELString text = ZELGatherNumberText(isReal, digit, u'P', u'p', ptr);
    if (text.IsEmpty()) return false;
    return isReal ? ZELRadixTextToReal(value, text, digit, bits)
                  : ZELRadixTextToInteger(value, text, digit, bits);
}

tZELString ZELGatherNumberText(bool& isReal, tZELDigitFunc digit, zel_char exp1, zel_char exp2,
                               const zel_char** ptr)
{
    std::u16string text;
    bool point = false, exponent = false;
    const zel_char*& p = *ptr;
    while (zel_char c = *p) {
        // Digits are tested before exponent letters. A second point, or a point after the exponent
        // letter, ends the number: "1.2.3" yields "1.2" and leaves p on ".3".
        if (digit(c) >= 0) {
            text += c;
            Step(p);
        } else if (c == u'.' && !point && !exponent) {
            point = true;
            text += c;
            Step(p);
        } else if ((c == exp1 || c == exp2) && !exponent) {
            exponent = true;
            text += c;
            Step(p);
            // Blanks around the exponent's sign are skipped but not stored, so "1e + 5" is
            // gathered as "1e+5", a form the converters can read.
            ZELSkipBlanks(p);
            if (*p == u'+' || *p == u'-') {
                text += *p;
                Step(p);
                ZELSkipBlanks(p);
            }
        } else {
            break;
        }
    }
    isReal = point || exponent;
    return MakeString(text);
}

bool ZELRadixTextToInteger(tZELVariant& value, const tZELString& text, tZELDigitFunc digit,
                           zel_int bits)
{
    // Each digit shifts the sum left by its width in bits. Bits pushed beyond 64 are lost and the
    // rest is taken as signed, so sixteen F digits give -1.
    zel_uint64 v = 0;
    for (zel_int i = 0; i < text.GetLen(); ++i)
        v = (v << bits) + static_cast<zel_uint64>(digit(text[i]));
    value = static_cast<zel_int64>(v);
    return true;
}

bool ZELRadixTextToReal(tZELVariant& value, const tZELString& text, tZELDigitFunc digit,
                        zel_int bits)
{
    const std::u16string_view units(text.c_str(), static_cast<size_t>(text.GetLen()));
    // This form must be caught before the general reading, which would count the leading 1 as part
    // of the value. "1.0000000000001p-1023" becomes the bit pattern 1, the smallest subnormal.
    if (bits == 4 && IsSubnormalHexText(units)) {
        zel_uint64 fraction = 0;
        for (size_t i = 2; i < 15; ++i)
            fraction = fraction << 4 | static_cast<zel_uint64>(ZELHexDigitToNum(units[i]));
        value = std::bit_cast<zel_real>(fraction);
        return true;
    }

    zel_uint64 mantissa = 0; // the first significant bit lands in bit 63
    zel_int used = 0;        // mantissa bits in use
    zel_int64 exponent = 0;  // base 2
    bool point = false;
    // Example, hexadecimal "1.8p3": the 1 sets bit 63 with exponent 0, the 8 sets bit 62, and "p3"
    // raises the exponent to 3, which gives 1.5 * 8 = 12.
    for (size_t i = 0; i < units.size(); ++i) {
        const zel_char c = units[i];
        if (c == u'.') {
            point = true;
            continue;
        }
        if (c == u'p' || c == u'P') {
            bool negative = false;
            zel_int64 v = 0;
            for (++i; i < units.size(); ++i) {
                if (units[i] == u'-' || units[i] == u'+') {
                    negative = units[i] == u'-';
                } else if (zel_int d = ZELDecDigitToNum(units[i]); d >= 0) {
                    v = ClampExponent(v * 10 + d);
                }
            }
            exponent = ClampExponent(negative ? exponent - v : exponent + v);
            break;
        }
        const zel_uint64 d = static_cast<zel_uint64>(digit(c));
        if (used == 0) {
            if (d == 0) {
                if (point) exponent -= bits; // zeros before the first significant digit
                continue;
            }
            // The exponent is that of the digit's highest set bit. In hexadecimal "0.08" the zero
            // after the point gives -4, and the 8 (top 3) takes off 1 more: 2^-5, or 1/32.
            const zel_int top = std::bit_width(d) - 1;
            used = top + 1;
            mantissa = d << (63 - top);
            exponent = point ? exponent - (bits - top) : top;
        } else {
            // Once the next digit no longer fits, at least 60 bits are in use, more than the 53
            // kept below. Later digits are dropped, but before the point they still raise the
            // exponent.
            if (used + bits < 64) {
                used += bits;
                mantissa |= d << (64 - used);
            }
            if (!point) exponent += bits;
        }
        exponent = ClampExponent(exponent);
    }

    // The surplus bits are cut off, not rounded.
    mantissa >>= 11; // 53 bits with the leading 1 in bit 52
    zel_uint64 result;
    if (mantissa == 0) {
        result = 0;
    } else if (exponent > 1023) {
        result = zel_uint64(0x7FF) << 52;
    } else if (exponent >= -1022) {
        // The leading 1 is implied in a normal double, so it is masked away and only the 52
        // fraction bits are stored beside the biased exponent.
        result = zel_uint64(exponent + 1023) << 52 | (mantissa & ((zel_uint64(1) << 52) - 1));
    } else {
        // Below the normal range: a subnormal value, truncated like the rest.
        const zel_int64 shift = -1022 - exponent;
        // Exponent -1023 shifts by 1, putting the leading 1 in bit 51. Shifting by 64 or more
        // would be undefined, hence the test.
        result = shift >= 64 ? 0 : mantissa >> shift;
    }
    value = std::bit_cast<zel_real>(result);
    return true;
}

bool ZELDecimalTextToInteger(tZELVariant& value, const tZELString& text)
{
    // Unsigned arithmetic wraps modulo 2^64 without undefined behaviour: 9223372036854775808
    // becomes the lowest negative integer.
    zel_uint64 v = 0;
    for (zel_int i = 0; i < text.GetLen(); ++i)
        v = v * 10 + static_cast<zel_uint64>(ZELDecDigitToNum(text[i]));
    value = static_cast<zel_int64>(v);
    return true;
}

bool ZELDecimalTextToReal(tZELVariant& value, const tZELString& text)
{
    // The gathered text is ASCII: digits, one point, an exponent letter and sign.
    std::string narrow(static_cast<size_t>(text.GetLen()), '\0');
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = static_cast<char>(text[static_cast<zel_uint>(i)]);
    const char* begin = narrow.data();
    const char* end = begin + narrow.size();
    zel_real r = 0.0;
    // from_chars ignores the locale, so the point is always the decimal separator. On an error it
    // leaves r untouched, and the cases below must set it.
    auto [last, ec] = std::from_chars(begin, end, r, std::chars_format::general);
    if (ec == std::errc::invalid_argument) {
        r = 0.0; // as the C run time: no digits read
    } else if (ec == std::errc::result_out_of_range) {
        // Infinity on overflow, 0 on underflow: judged by the position of the
        // first significant digit and the exponent.
        zel_int64 magnitude = 0;
        // The count is the power of ten that puts the point just before the first significant
        // digit: 3 for "123", -2 for "0.001".
        bool seenPoint = false, significant = false;
        const char* p = begin;
        for (; p < last && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                seenPoint = true;
            } else if (*p != '0' || significant) {
                significant = true;
                if (!seenPoint) ++magnitude;
            } else if (seenPoint) {
                --magnitude;
            }
        }
        zel_int64 e = 0;
        bool negative = false;
        for (++p; p < last; ++p) {
            if (*p == '-') negative = true;
            if (*p >= '0' && *p <= '9') e = ClampExponent(e * 10 + (*p - '0'));
        }
        // "1e400" gives 1 + 400, above 0, hence infinity; "1e-400" gives 1 - 400, hence 0.
        r = magnitude + (negative ? -e : e) > 0 ? std::numeric_limits<zel_real>::infinity() : 0.0;
    }
    value = r;
    return true;
}

bool ZELParseString(tZELVariant& value, const zel_char** ptr)
{
    // Whatever character stands first serves as the closing quote. With embedding off, the body
    // can only end at that quote or raise an error.
    const zel_char delimiter = **ptr;
    Step(*ptr);
    return ZELReadStringBody(value, ptr, delimiter, false) == ZEL_STRING_DELIMITER;
}

tZELStringBodyEnd ZELReadStringBody(tZELVariant& value, const zel_char** ptr, zel_char delimiter,
                                    bool embeddable)
{
    std::u16string out;
    const zel_char*& p = *ptr;
    // The value is set only here, so an error raised midway leaves it as it was.
    auto finish = [&](tZELStringBodyEnd end) {
        value = MakeString(out);
        return end;
    };
    for (;;) {
        const zel_char c = *p;
        if (!c) ZELThrowError(ZELStringParseError);
        if (c == u'\\') {
            Step(p);
            const zel_char e = *p;
            if (!e) ZELThrowError(ZELStringParseError);
            Step(p);
            if (e == u'x' || e == u'X') {
                // Up to four hexadecimal digits; none appends nothing.
                zel_uint v = 0;
                int n = 0;
                // The count is tested before the digit, so a fifth digit stays in the text:
                // "\x12345" gives the unit 0x1234 and then "5".
                for (zel_int d; n < 4 && (d = ZELHexDigitToNum(*p)) >= 0; ++n, Step(p))
                    v = v * 16 + static_cast<zel_uint>(d);
                if (n) out += static_cast<zel_char>(v);
            } else if (e == u'0') {
                // Octal digits, as many as follow; a lone "\0" appends nothing.
                zel_uint v = 0;
                int n = 0;
                // The 0 after the backslash only introduces the number: "\0101" reads octal 101
                // and appends "A". The mask keeps the low 16 bits of longer runs.
                for (zel_int d; (d = ZELOctDigitToNum(*p)) >= 0; ++n, Step(p))
                    v = (v * 8 + static_cast<zel_uint>(d)) & 0xFFFF;
                if (n) out += static_cast<zel_char>(v);
            } else {
                out += ZELEscapeLetterToChar(e);
            }
            continue;
        }
        if (c == delimiter) {
            Step(p);
            if (!*p) return finish(ZEL_STRING_DELIMITER);
            // Adjacent literals with the same quote join.
            const zel_char* q = p;
            ZELSkipBlanks(q);
            if (*q != delimiter) return finish(ZEL_STRING_DELIMITER);
            p = q;
            Step(p);
            continue;
        }
        if (embeddable) {
            // An unescaped ampersand ends the piece with p on the character behind it, which must
            // exist.
            if (c == u'&') {
                Step(p);
                if (!*p) ZELThrowError(ZELStringParseError);
                return finish(ZEL_STRING_AMPERSAND);
            }
            if (c == u'$') {
                // A dollar sign counts only together with a brace. Otherwise p has not moved and
                // the sign is appended below as plain text.
                const zel_char* q = p;
                Step(q);
                if (*q == u'{') {
                    Step(q);
                    p = q;
                    return finish(ZEL_STRING_DOLLAR_BRACE);
                }
            }
        }
        out += c;
        Step(p);
    }
}

} // namespace ZEL
