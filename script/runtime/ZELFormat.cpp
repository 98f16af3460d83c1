// Both formatters of the engine: ZELFormatString over ZEL values and
// tZELString::Format over native arguments. Numbers are converted by the C
// library's narrow formatter in its C99 form (64-bit integers as "ll", never
// the run time's own "L"), so the digits are the same on every build; text and
// padding are handled here on UTF-16 directly.

#include "script/runtime/ZELFormat.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELNumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace ZEL {

namespace {

// Digit runs and star values beyond this are taken as this (no arithmetic
// on them can overflow).
constexpr zel_int64 kMaxFieldValue = 1'000'000'000;
// Numbers: the conversion text and the width plus precision stay below.
constexpr size_t kMaxNumberSpecLength = 68;
// The sum must stay below this: "%450.450f" adds up to 900 and passes, "%451.450f" reaches 901 and
// is refused.
constexpr zel_int64 kMaxNumberFieldSum = 901;

// One parsed directive, filled by either formatter and read by the Append functions. For the
// precision, -1 and 0 differ: -1 leaves the C library its default, 0 is passed on as ".0". Space
// is set only by the native formatter.
struct tDirective
{
    bool Minus = false;
    bool Plus = false;
    bool Space = false;
    bool Hash = false;
    bool Zero = false;
    zel_int64 Width = -1;     // -1: none
    zel_int64 Precision = -1; // -1: none
};

void AppendASCII(std::u16string& out, const char* text, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out += static_cast<zel_char>(static_cast<unsigned char>(text[i]));
}

// Raises the allocation error unless that many more units fit. Comparing with the room left avoids
// a sum that could overflow, but it relies on out not being longer than ZELMaxStringLength
// already, or the unsigned subtraction would wrap.
void CheckRoom(const std::u16string& out, zel_int64 more)
{
    if (more < 0 || static_cast<zel_uint64>(more) > ZELMaxStringLength - out.size())
        ZELThrowVariantError(ZELStringAllocError);
}

// text padded with blanks to the width, on the right when left-justified.
void AppendPadded(std::u16string& out, const zel_char* text, size_t n, const tDirective& directive)
{
    // A width of 8 and a text of 3 units give 5 blanks; a width of -1, or one below the length,
    // gives none. The Zero flag has no effect here.
    const zel_int64 pad =
            directive.Width > static_cast<zel_int64>(n) ? directive.Width - zel_int64(n) : 0;
    CheckRoom(out, static_cast<zel_int64>(n) + pad);
    if (!directive.Minus) out.append(static_cast<size_t>(pad), u' ');
    out.append(text, n);
    if (directive.Minus) out.append(static_cast<size_t>(pad), u' ');
}

// The narrow C directive of a number conversion.
std::string NarrowDirective(const tDirective& directive, const char* length, char conversion)
{
    // The parts must follow the order C demands: flags, width, precision, length, conversion. Zero
    // with width 8, precision 3, length "ll" and conversion 'd' gives "%08.3lld". Star values are
    // already plain numbers by now, so no '*' is ever written.
    std::string s = "%";
    if (directive.Minus) s += '-';
    if (directive.Plus) s += '+';
    if (directive.Space) s += ' ';
    if (directive.Hash) s += '#';
    if (directive.Zero) s += '0';
    if (directive.Width >= 0) s += std::to_string(directive.Width);
    if (directive.Precision >= 0) s += '.' + std::to_string(directive.Precision);
    s += length;
    s += conversion;
    return s;
}

// Formats in two passes, the first only measuring, so no fixed buffer limits the result. T must be
// exactly the type the directive names, because snprintf reads its argument by the directive
// alone.
template <typename T>
void AppendByC(std::u16string& out, const std::string& directive, zel_int64 width,
               zel_int64 precision, T value)
{
    // The output is bounded by the width, the precision and the value's digits.
    CheckRoom(out, (width > 0 ? width : 0) + (precision > 0 ? precision : 0) + 400);
    const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n < 0) ZELThrowVariantError(ZELInvalidFormatString);
    // One unit more than the measured length, for the terminator snprintf writes; only the n
    // characters before it are appended.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), directive.c_str(), value);
    AppendASCII(out, text.data(), static_cast<size_t>(n));
}

// Takes the bits of the value as a signed 64-bit integer for every conversion. The unsigned ones
// reinterpret them, so -1 from a script prints with 'x' as sixteen f digits.
void AppendInteger(std::u16string& out, const tDirective& directive, char conversion,
                   zel_int64 value)
{
    if (conversion == 'i') conversion = 'd';
    const std::string c = NarrowDirective(directive, "ll", conversion);
    if (conversion == 'd')
        AppendByC(out, c, directive.Width, directive.Precision, static_cast<long long>(value));
    else
        AppendByC(out, c, directive.Width, directive.Precision,
                  static_cast<unsigned long long>(static_cast<zel_uint64>(value)));
}

// NaN and the infinities are spelt the same on every build: "nan" and "inf"
// (upper case for the upper-case conversions), a sign only for the infinities
// or when asked for, blank-padded.
void AppendNonFinite(std::u16string& out, const tDirective& directive, char conversion,
                     zel_real value)
{
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    std::u16string text;
    // A NaN with its sign bit set fails this test and so prints no minus; Plus or Space can still
    // put their character before it.
    if (std::isinf(value) && std::signbit(value))
        text += u'-';
    else if (directive.Plus)
        text += u'+';
    else if (directive.Space)
        text += u' ';
    text += std::isnan(value) ? (upper ? u"NAN" : u"nan") : (upper ? u"INF" : u"inf");
    AppendPadded(out, text.data(), text.size(), directive);
}

void AppendReal(std::u16string& out, const tDirective& directive, char conversion, zel_real value)
{
    // Infinities and NaN never reach the C library, whose spelling of them may differ between
    // builds.
    if (!std::isfinite(value)) return AppendNonFinite(out, directive, conversion, value);
    AppendByC(out, NarrowDirective(directive, "", conversion), directive.Width, directive.Precision,
              static_cast<double>(value));
}

// Moves p past the digits and returns 0 when there are none. Clamping at every step keeps v at
// 1,000,000,000 or less, so v * 10 + 9 always fits 64 bits however long the run of digits is.
zel_int64 ReadDigits(const zel_char*& p)
{
    zel_int64 v = 0;
    for (; ZELIsDecimalDigit(*p); ++p)
        v = std::min(v * 10 + (*p - u'0'), kMaxFieldValue);
    return v;
}

// Callers pass clamped star values or a widened int, so negating cannot overflow.
zel_int64 Magnitude(zel_int64 v)
{
    return v < 0 ? -v : v;
}

} // namespace

// ----- ZELFormatString ---------------------------------------------------------------

tZELVariantString* ZELFormatString(const zel_char* format, zel_uint count, tZELVariant** args)
{
    if (!format) return nullptr;
    ZELMaskFPUExceptions();
    std::u16string out;
    zel_uint next = 0;
    // Arguments are taken strictly in the order the directive needs them: "%*.*f" uses the width,
    // the precision and then the value. Too few raise ZELBadParamCount; arguments left over are
    // ignored.
    auto nextArg = [&]() -> const tZELVariant& {
        if (next >= count) ZELThrowVariantError(ZELBadParamCount);
        return *args[next++];
    };
    // Clamped on both sides, so that the magnitude and the sum of width and precision stay far
    // from overflow.
    auto starValue = [&] {
        return std::clamp(nextArg().AsInteger(), -kMaxFieldValue, kMaxFieldValue);
    };
    auto invalid = [] { ZELThrowVariantError(ZELInvalidFormatString); };

    for (const zel_char* p = format; *p;) {
        if (*p != u'%') {
            CheckRoom(out, 1);
            out += *p++;
            continue;
        }
        const zel_char* start = p++;
        tDirective directive;
        // Widths and precisions as written (a star's magnitude), for the
        // limit of numbers.
        zel_int64 widthSize = 0, precisionSize = 0;
        // At most one of these three flags is taken, then an optional zero. In "%+-5d" the '-'
        // after the '+' is therefore read as the conversion character, and the output is "-5d".
        if (*p == u'#') {
            directive.Hash = true;
            ++p;
        } else if (*p == u'+') {
            directive.Plus = true;
            ++p;
        } else if (*p == u'-') {
            directive.Minus = true;
            ++p;
        }
        if (*p == u'0') {
            directive.Zero = true;
            ++p;
        }
        if (*p == u'*') {
            ++p;
            const zel_int64 v = starValue();
            // As in C, a negative star width means left-justified: -8 gives Minus and a width of
            // 8.
            if (v < 0) directive.Minus = true;
            directive.Width = widthSize = Magnitude(v);
        } else if (ZELIsDecimalDigit(*p)) {
            directive.Width = widthSize = ReadDigits(p);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                const zel_int64 v = starValue();
                precisionSize = Magnitude(v);
                // A negative star precision counts as none, yet its magnitude still enters the
                // limit for numbers: -901 is refused by checkNumber.
                directive.Precision = v < 0 ? -1 : v;
            } else if (ZELIsDecimalDigit(*p)) {
                directive.Precision = precisionSize = ReadDigits(p);
            } else {
                // A '.' must be followed by digits or a star here, whereas the native formatter
                // reads a bare '.' as precision 0.
                invalid();
            }
        }
        // The format ended inside a directive, as in "%5"; without this test the terminator would
        // be taken as the conversion and the loop would read past the end.
        if (!*p) invalid();
        const zel_char conversion = *p++;
        // Counts from the percent sign up to, but not including, the conversion character: 5 for
        // "%08.3d".
        const auto specLength = static_cast<size_t>(p - 1 - start);
        // Called for numeric conversions only; text fields are bounded by CheckRoom alone.
        auto checkNumber = [&] {
            if (specLength >= kMaxNumberSpecLength ||
                widthSize + precisionSize >= kMaxNumberFieldSum)
                invalid();
        };

        switch (conversion) {
        // Any flags and width are dropped, so "%5%" also gives a single percent sign.
        case u'%':
            CheckRoom(out, 1);
            out += u'%';
            break;
        case u'd':
        case u'i':
        case u'o':
        case u'u':
        case u'x':
        case u'X':
            checkNumber();
            AppendInteger(out, directive, static_cast<char>(conversion), nextArg().AsInteger());
            break;
        case u'e':
        case u'f':
        case u'g':
        case u'E':
        case u'G':
            checkNumber();
            AppendReal(out, directive, static_cast<char>(conversion), nextArg().AsReal());
            break;
        case u's':
        case u'c': {
            const tZELString text = tZELString::Adopt(nextArg().AsString());
            // An empty text adds nothing, not even the blanks of a width.
            if (text.IsEmpty()) break;
            const zel_int64 length = text.GetLen();
            zel_int64 take = directive.Precision;
            // A precision of 0 takes the whole text, just as none does: for "abc", "%.2s" gives
            // "ab" and "%.0s" gives "abc".
            if (take <= 0 || take > length) take = length;
            // Only the first unit is kept, whatever the precision: "%5c" with "abc" gives four
            // blanks and "a".
            if (conversion == u'c' && take > 1) take = 1;
            AppendPadded(out, text.c_str(), static_cast<size_t>(take), directive);
            break;
        }
        default:
            // Not a conversion: the directive goes, the character stays.
            CheckRoom(out, 1);
            out += conversion;
            break;
        }
    }
    return ZELAllocVariantStringUnits(out.data(), out.size());
}

// ----- tZELString::Format ---------------------------------------------------------------

namespace {

// The size a length prefix gives to the native argument. It decides which type va_arg reads, so a
// wrong value would also misplace every argument after it.
enum class tLength
{
    None,
    Char,
    Short,
    Long,
    LongLong,
    Size,
    IntMax,
    PtrDiff,
    LongDouble
};

// The argument list, passed by reference to the readers below (a va_list
// parameter is an array or a pointer depending on the platform).
struct tArgs
{
    va_list ap;
};

// Reads one integer and widens it with its sign. Types smaller than int arrive promoted to int in
// a variable argument list, so they are read as int and then narrowed: "%hhd" with 300 gives 44.
zel_int64 SignedArg(tArgs& args, tLength length)
{
    va_list& ap = args.ap;
    switch (length) {
    case tLength::Char: return static_cast<signed char>(va_arg(ap, int));
    case tLength::Short: return static_cast<short>(va_arg(ap, int));
    case tLength::Long: return va_arg(ap, long);
    case tLength::LongLong: return va_arg(ap, long long);
    case tLength::Size: return static_cast<zel_int64>(va_arg(ap, size_t));
    case tLength::IntMax: return va_arg(ap, intmax_t);
    case tLength::PtrDiff: return va_arg(ap, ptrdiff_t);
    default: return va_arg(ap, int);
    }
}

// Widens without a sign, so an int of -1 printed with "%x" gives eight f digits, not sixteen. The
// caller's cast to zel_int64 and the cast back in AppendInteger keep these bits.
zel_uint64 UnsignedArg(tArgs& args, tLength length)
{
    va_list& ap = args.ap;
    switch (length) {
    case tLength::Char: return static_cast<unsigned char>(va_arg(ap, unsigned));
    case tLength::Short: return static_cast<unsigned short>(va_arg(ap, unsigned));
    case tLength::Long: return va_arg(ap, unsigned long);
    case tLength::LongLong: return va_arg(ap, unsigned long long);
    case tLength::Size: return va_arg(ap, size_t);
    case tLength::IntMax: return static_cast<zel_uint64>(va_arg(ap, uintmax_t));
    case tLength::PtrDiff: return static_cast<zel_uint64>(va_arg(ap, ptrdiff_t));
    default: return va_arg(ap, unsigned);
    }
}

// Moves p past the prefix. After "I32" the argument is a plain int; an 'I' without "64" or "32" is
// left in place and then becomes the conversion character itself.
tLength ReadLength(const zel_char*& p)
{
    switch (*p) {
    case u'h':
        ++p;
        if (*p == u'h') {
            ++p;
            return tLength::Char;
        }
        return tLength::Short;
    case u'l':
        ++p;
        if (*p == u'l') {
            ++p;
            return tLength::LongLong;
        }
        return tLength::Long;
    case u'L':
    case u'q': ++p; return tLength::LongDouble;
    case u'z': ++p; return tLength::Size;
    case u'j': ++p; return tLength::IntMax;
    case u't': ++p; return tLength::PtrDiff;
    case u'I':
        if (p[1] == u'6' && p[2] == u'4') {
            p += 3;
            return tLength::LongLong;
        }
        if (p[1] == u'3' && p[2] == u'2') {
            p += 3;
            return tLength::None;
        }
        return tLength::None;
    default: return tLength::None;
    }
}

// The native formatter: C conventions over UTF-16. "%s" and "%ls" take a
// const zel_char *, "%hs" a narrow const char *, "%c" a zel_char, "%p" a
// pointer (upper-case hexadecimal at full width, no "0x"); "L" and "q" make an
// integer 64 bits wide and a real a long double.
std::u16string FormatNative(const zel_char* format, tArgs& args)
{
    // A reference, not a copy: this function and the readers must advance the same list.
    va_list& ap = args.ap;
    std::u16string out;
    for (const zel_char* p = format; p && *p;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        ++p;
        tDirective directive;
        // Flags may come in any order and repeat, as in C. A leading zero is consumed here as a
        // flag, so "%08d" leaves just the 8 for the width.
        for (;; ++p) {
            if (*p == u'-')
                directive.Minus = true;
            else if (*p == u'+')
                directive.Plus = true;
            else if (*p == u' ')
                directive.Space = true;
            else if (*p == u'#')
                directive.Hash = true;
            else if (*p == u'0')
                directive.Zero = true;
            else
                break;
        }
        if (*p == u'*') {
            ++p;
            const int v = va_arg(ap, int);
            if (v < 0) directive.Minus = true;
            directive.Width = std::min(Magnitude(v), kMaxFieldValue);
        } else if (ZELIsDecimalDigit(*p)) {
            directive.Width = ReadDigits(p);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                const int v = va_arg(ap, int);
                // Negative means no precision, as in C.
                directive.Precision = v < 0 ? -1 : v;
            } else {
                // Without digits this is 0, so "%.f" prints 2.7 as "3".
                directive.Precision = ReadDigits(p);
            }
        }
        const tLength length = ReadLength(p);
        // An unfinished directive at the end is dropped without an error, and the text built so
        // far is kept.
        if (!*p) break;
        const zel_char conversion = *p++;
        switch (conversion) {
        case u'%': out += u'%'; break;
        case u'd':
        case u'i':
            AppendInteger(
                    out, directive, 'd',
                    SignedArg(args, length == tLength::LongDouble ? tLength::LongLong : length));
            break;
        case u'o':
        case u'u':
        case u'x':
        case u'X':
            AppendInteger(out, directive, static_cast<char>(conversion),
                          static_cast<zel_int64>(UnsignedArg(args, length == tLength::LongDouble
                                                                           ? tLength::LongLong
                                                                           : length)));
            break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            // A float arrives as a double, but a long double must be read as such to keep the list
            // in step. AppendReal prints either with the precision of a double.
            const zel_real value = length == tLength::LongDouble
                                           ? static_cast<zel_real>(va_arg(ap, long double))
                                           : va_arg(ap, double);
            AppendReal(out, directive, static_cast<char>(conversion), value);
            break;
        }
        case u'c':
        case u'C': {
            // A zel_char is promoted to int when passed, so it has to be read as int.
            const auto c = static_cast<zel_char>(va_arg(ap, int));
            AppendPadded(out, &c, 1, directive);
            break;
        }
        case u's':
        case u'S': {
            // Only a single 'h' selects narrow text. A null narrow pointer prints as empty text,
            // while a null wide one prints as "(null)".
            if (length == tLength::Short) {
                const char* narrow = va_arg(ap, const char*);
                const tZELString text(narrow ? narrow : "");
                size_t n = static_cast<size_t>(text.GetLen());
                // Here a precision of 0 really cuts the text to nothing, unlike in
                // ZELFormatString.
                if (directive.Precision >= 0 && static_cast<size_t>(directive.Precision) < n)
                    n = static_cast<size_t>(directive.Precision);
                AppendPadded(out, text.c_str(), n, directive);
            } else {
                const zel_char* text = va_arg(ap, const zel_char*);
                if (!text) text = u"(null)";
                // The precision also cuts the substitute for null: "%.3s" gives "(nu".
                const size_t n =
                        directive.Precision >= 0
                                ? ZEL_strnlen(text, static_cast<size_t>(directive.Precision))
                                : ZEL_strlen(text);
                AppendPadded(out, text, n, directive);
            }
            break;
        }
        case u'p': {
            // Only the width and Minus apply to a pointer; a precision is ignored.
            const tZELString text = ZELPointerToHexString(va_arg(ap, void*));
            AppendPadded(out, text.c_str(), static_cast<size_t>(text.GetLen()), directive);
            break;
        }
        // An unknown conversion leaves its character in the output and reads no argument.
        default: out += conversion; break;
        }
    }
    return out;
}

} // namespace

// Replaces this string with the formatted text and returns its length in UTF-16 units. The string
// changes only after formatting is complete, so an argument may point into its own old text, and
// an exception during formatting leaves it as it was.
zel_int tZELString::Format(const zel_char* format, ...)
{
    ZELMaskFPUExceptions();
    tArgs args;
    va_start(args.ap, format);
    std::u16string text;
    try {
        text = FormatNative(format, args);
    } catch (...) {
        // va_end must run in the function that called va_start, on this path too, before the error
        // goes on.
        va_end(args.ap);
        throw;
    }
    va_end(args.ap);
    *this = Adopt(ZELAllocVariantStringUnits(text.data(), text.size()));
    return static_cast<zel_int>(text.size());
}

} // namespace ZEL
