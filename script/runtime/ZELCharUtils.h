// Small routines on 0-terminated UTF-16 text, and the conversions between
// UTF-16 and narrow text in the system's ANSI code page.
//
// These routines are offered to plug-in modules as they stand, so their odd
// corners are kept on purpose: `ZEL_strnicmp` does not fold case, `ZEL_atoi`
// knows no plus sign and wraps in 32 bits, and the conversions answer -1 on
// failure instead of throwing.
//
// The narrow code page is the system's ANSI code page on Windows. Elsewhere
// (and for tests everywhere) it is chosen with `ZELSetNarrowCodePage`; the
// Linux build converts through iconv and defaults to code page 932.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

size_t ZEL_strlen(const zel_char* s);
// Counts at most n code units; 0 for a null pointer.
size_t ZEL_strnlen(const zel_char* s, size_t n);
zel_char* ZEL_strcpy(zel_char* d, const zel_char* s);
// Copies at most n code units and always terminates: d needs room for n + 1.
zel_char* ZEL_strcpy_maxlen(zel_char* d, const zel_char* s, size_t n);
// Compares with the ASCII letters a-z folded to A-Z; answers -1, 0 or 1.
zel_int ZEL_stricmp(const zel_char* a, const zel_char* b);
// Compares at most n code units as they are (no case folding); -1, 0 or 1.
zel_int ZEL_strnicmp(const zel_char* a, const zel_char* b, size_t n);
// Skips code units 1 to 32, takes an optional minus sign (blanks may follow
// it), then decimal digits; no plus sign, and the value wraps in 32 bits.
zel_int ZEL_atoi(const zel_char* s);
// Decimal text into out (room for 12 code units); returns out.
zel_char* ZEL_int_to_str(zel_int v, zel_char* out);
// Decimal text of a 64-bit value into out (room for 21 code units); returns out.
zel_char* ZEL_tTVInt_to_str(zel_int64 v, zel_char* out);

// '0' to '9'.
inline bool ZELIsDecimalDigit(zel_char c)
{
    return c >= u'0' && c <= u'9';
}
// White space as the C library classifies it: space, tab, LF, VT, FF, CR.
inline bool ZELIsCSpace(zel_char c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

// Single characters of escapes and number literals: the digit's value, or -1.
zel_int ZELHexDigitToNum(zel_char c);
zel_int ZELOctDigitToNum(zel_char c);
zel_int ZELDecDigitToNum(zel_char c);
zel_int ZELBinDigitToNum(zel_char c);
// The character a backslash escape letter stands for ("n" is LF and so on);
// any other character stands for itself.
zel_char ZELEscapeLetterToChar(zel_char c);

// The narrow code page: 0 selects the default (the system's ANSI code page on
// Windows, 932 elsewhere). Meant for start-up and tests, not to be changed
// while other threads convert.
void ZELSetNarrowCodePage(zel_uint codePage);
// The code page in force (0 on Windows while the system's is used).
zel_uint ZELGetNarrowCodePage();

// Narrow to UTF-16. With a null out the terminated input is measured: the
// number of code units, or -1 when it holds a sequence invalid in the code
// page. Otherwise converts into out (room: count code units, terminator
// included when it fits) and answers the code units written without the
// terminator; when out is too small, converts the whole characters that fit
// without writing a terminator. -1 on failure.
zel_int ZEL_mbstowcs(zel_char* out, const zel_nchar* in, zel_int count);
// UTF-16 to narrow. With a null out the number of bytes is measured (-1 on
// failure). Otherwise converts into out (room: count bytes) without writing a
// terminator; when out is too small, the whole characters that fit. Callers
// give room for the measured length and write the terminator themselves.
zel_int ZEL_wcstombs(zel_nchar* out, const zel_char* in, zel_int count);
// One narrow character (1 or 2 bytes) to one code unit: the bytes used, 0 for
// the terminator, -1 on failure.
zel_int ZEL_mbtowc(zel_char* out, const zel_nchar* in, zel_int n);
// One code unit to narrow bytes (out needs room for 2): the bytes written, 0
// when out is null, -1 on failure.
zel_int ZEL_wctomb(zel_nchar* out, zel_char c);

// Asks a narrow holder to refuse a lossy conversion.
struct tZELNarrowStrict
{};
inline constexpr tZELNarrowStrict ZELNarrowStrict{};

// A scoped narrow copy of a wide text. A null text or one that cannot be
// converted leaves the holder at a shared empty text. The strict form throws
// `eZELError` instead when any character has no exact narrow form, for texts
// such as file names where a substitute would silently name something else.
class tZELNarrowStringHolder
{
public:
    explicit tZELNarrowStringHolder(const zel_char* text);
    tZELNarrowStringHolder(const zel_char* text, tZELNarrowStrict);
    ~tZELNarrowStringHolder();
    tZELNarrowStringHolder(const tZELNarrowStringHolder&) = delete;
    tZELNarrowStringHolder& operator=(const tZELNarrowStringHolder&) = delete;

    operator const zel_nchar*() const { return Buffer; }
    const zel_nchar* c_str() const { return Buffer; }
    // Whether the text was converted (false when it fell back to the empty text).
    bool IsConverted() const { return Allocated; }

private:
    const zel_nchar* Buffer;
    bool Allocated = false;
};

} // namespace ZEL
