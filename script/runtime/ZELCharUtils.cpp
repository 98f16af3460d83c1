/*
 * Provides the basic operations on zel_char text: length, copy, comparison, number conversion,
 * digit and escape values, and conversion to and from narrow text. The narrow functions share one
 * process-wide code page number and leave the character mapping to the code page converters. They
 * first try the whole text and fall back to a piecewise walk when the buffer is too small.
 * tZELNarrowStringHolder builds on them to own a terminated narrow copy for as long as it lives.
 */
#include "script/runtime/ZELCharUtils.h"

#include "script/runtime/ZELCodePage.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELString.h"

#include <atomic>
#include <cstring>
#include <new>

namespace ZEL {

size_t ZEL_strlen(const zel_char* s)
{
    const zel_char* p = s;
    while (*p)
        ++p;
    return static_cast<size_t>(p - s);
}

size_t ZEL_strnlen(const zel_char* s, size_t n)
{
    if (!s) return 0;
    size_t i = 0;
    // The limit is tested before the character, so a buffer of n units needs no terminator.
    while (i < n && s[i])
        ++i;
    return i;
}

zel_char* ZEL_strcpy(zel_char* d, const zel_char* s)
{
    zel_char* p = d;
    while ((*p++ = *s++) != 0) {
    }
    return d;
}

zel_char* ZEL_strcpy_maxlen(zel_char* d, const zel_char* s, size_t n)
{
    // The terminator comes on top of n, so d needs room for n + 1 units: "abcd" with n = 3 writes
    // "abc" and a 0.
    size_t i = 0;
    for (; i < n && s[i]; ++i)
        d[i] = s[i];
    d[i] = 0;
    return d;
}

namespace {

zel_char FoldToUpper(zel_char c)
{
    // Folds ASCII letters alone; other characters are compared by their code unit.
    return (c >= u'a' && c <= u'z') ? static_cast<zel_char>(c - (u'a' - u'A')) : c;
}

} // namespace

zel_int ZEL_stricmp(const zel_char* a, const zel_char* b)
{
    for (;; ++a, ++b) {
        zel_char ca = FoldToUpper(*a), cb = FoldToUpper(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both texts end here together. If one ends earlier, its 0 differs from the other's
        // character and makes it the smaller.
        if (!ca) return 0;
    }
}

zel_int ZEL_strnicmp(const zel_char* a, const zel_char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    return 0;
}

// Reads a decimal number with blanks allowed before and after a minus sign, so " - 12" gives -12.
// Reading stops at the first character that is no digit; text without digits gives 0, and so does
// "+5", since a plus sign is not accepted.
zel_int ZEL_atoi(const zel_char* s)
{
    auto skipBlanks = [&s] {
        while (*s >= 1 && *s <= 32)
            ++s;
    };
    skipBlanks();
    bool negative = false;
    if (*s == u'-') {
        negative = true;
        ++s;
        skipBlanks();
    }
    // Unsigned arithmetic lets a long number wrap instead of overflowing a signed value:
    // "4294967297" gives 1.
    zel_uint32 v = 0;
    for (; *s >= u'0' && *s <= u'9'; ++s)
        v = v * 10 + static_cast<zel_uint32>(*s - u'0');
    if (negative) v = 0u - v;
    return static_cast<zel_int>(v);
}

namespace {

// Writes the digits of a magnitude after an optional minus sign.
template <typename UInt>
zel_char* UnsignedToText(UInt magnitude, bool negative, zel_char* out)
{
    // The largest 64-bit magnitude has 20 digits. They are produced lowest first, 120 as 0, 2, 1,
    // and copied out backwards.
    zel_char digits[24];
    int n = 0;
    // The body runs at least once, so that 0 is written as "0".
    do {
        digits[n++] = static_cast<zel_char>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    zel_char* p = out;
    if (negative) *p++ = u'-';
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return out;
}

} // namespace

zel_char* ZEL_int_to_str(zel_int v, zel_char* out)
{
    // Negated as unsigned because the lowest value has no positive counterpart: -2147483648 gives
    // the magnitude 2147483648. The caller's buffer needs 12 units for it, with sign and
    // terminator.
    zel_uint32 magnitude = v < 0 ? 0u - static_cast<zel_uint32>(v) : static_cast<zel_uint32>(v);
    return UnsignedToText(magnitude, v < 0, out);
}

zel_char* ZEL_tTVInt_to_str(zel_int64 v, zel_char* out)
{
    // The longest result, -9223372036854775808, takes 21 units with its terminator.
    zel_uint64 magnitude = v < 0 ? 0u - static_cast<zel_uint64>(v) : static_cast<zel_uint64>(v);
    return UnsignedToText(magnitude, v < 0, out);
}

zel_int ZELHexDigitToNum(zel_char c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

zel_int ZELOctDigitToNum(zel_char c)
{
    return (c >= u'0' && c <= u'7') ? c - u'0' : -1;
}

zel_int ZELDecDigitToNum(zel_char c)
{
    return (c >= u'0' && c <= u'9') ? c - u'0' : -1;
}

zel_int ZELBinDigitToNum(zel_char c)
{
    return (c == u'0' || c == u'1') ? c - u'0' : -1;
}

zel_char ZELEscapeLetterToChar(zel_char c)
{
    switch (c) {
    case u'a': return 7;
    case u'b': return 8;
    case u'f': return 12;
    case u'n': return 10;
    case u'r': return 13;
    case u't': return 9;
    case u'v': return 11;
    // Characters without a special meaning, such as a quote or a backslash, stand for themselves.
    default: return c;
    }
}

// ----- Narrow text ---------------------------------------------------------

namespace {

// Relaxed access is enough because the number stands alone: no other data is published through it.
std::atomic<zel_uint> gNarrowCodePage{0};

zel_uint CodePage()
{
    return gNarrowCodePage.load(std::memory_order_relaxed);
}

} // namespace

void ZELSetNarrowCodePage(zel_uint codePage)
{
    gNarrowCodePage.store(codePage, std::memory_order_relaxed);
}

zel_uint ZELGetNarrowCodePage()
{
    return CodePage();
}

// Converts narrow text and answers the number of units without the terminator, or -1 on failure. A
// null out only measures. The output is terminated when count has room for that: "abc" with count
// 4 writes four units and answers 3, while with count 3 it also answers 3 but leaves no
// terminator.
zel_int ZEL_mbstowcs(zel_char* out, const zel_nchar* in, zel_int count)
{
    if (out && count == 0) return 0;
    // Read once, so a change of code page during the call cannot mix two pages in one result.
    const zel_uint cp = CodePage();
    const size_t len = std::strlen(in);
    if (!out) {
        tZELCodePageResult r = ZELCodePageToWide(cp, in, len, nullptr, 0, true);
        return r.Status == tZELCodePageStatus::Ok ? static_cast<zel_int>(r.Count) : -1;
    }
    if (count < 0) return -1;

    // The terminator goes along, so a result that fits without it but not
    // with it takes the too-small path, as the system's converter does.
    tZELCodePageResult r =
            ZELCodePageToWide(cp, in, len + 1, out, static_cast<size_t>(count), true);
    // The converted terminator is included in Count and taken off again.
    if (r.Status == tZELCodePageStatus::Ok) return static_cast<zel_int>(r.Count) - 1;
    if (r.Status == tZELCodePageStatus::Invalid) return -1;

    // Too small: take at most count whole characters and convert exactly
    // those bytes, leniently and without a terminator.
    size_t bytes = 0;
    // Counts characters but adds up bytes: with count 2, a two-byte character followed by "ab"
    // gives 3 bytes.
    for (zel_int chars = 0; chars < count && in[bytes]; ++chars) {
        bool lead = ZELCodePageIsLeadByte(cp, static_cast<zel_uint8>(in[bytes]));
        // A lead byte right before the terminator counts alone: the walk
        // never steps past the end of the text.
        bytes += (lead && in[bytes + 1]) ? 2 : 1;
    }
    r = ZELCodePageToWide(cp, in, bytes, out, static_cast<size_t>(count), false);
    if (r.Status != tZELCodePageStatus::Ok || r.Count == 0) return -1;
    return static_cast<zel_int>(r.Count);
}

// Converts to narrow text and answers the bytes written, or the bytes needed when out is null. The
// terminator is not passed to the converter, so a caller that needs one adds it, as the holder
// below does.
zel_int ZEL_wcstombs(zel_nchar* out, const zel_char* in, zel_int count)
{
    if (out && count == 0) return 0;
    const zel_uint cp = CodePage();
    const size_t len = ZEL_strlen(in);
    if (!out) {
        tZELCodePageResult r = ZELCodePageFromWide(cp, in, len, nullptr, 0, false);
        return r.Status == tZELCodePageStatus::Ok ? static_cast<zel_int>(r.Count) : -1;
    }
    if (count < 0) return -1;

    tZELCodePageResult r = ZELCodePageFromWide(cp, in, len, out, static_cast<size_t>(count), false);
    if (r.Status == tZELCodePageStatus::Ok) return static_cast<zel_int>(r.Count);
    if (r.Status == tZELCodePageStatus::Invalid) return -1;

    // Too small: one code unit at a time, keeping only characters that fit whole.
    zel_int written = 0;
    for (const zel_char* p = in; *p && written < count; ++p) {
        zel_nchar tmp[2];
        r = ZELCodePageFromWide(cp, p, 1, tmp, 2, false);
        if (r.Status != tZELCodePageStatus::Ok) return -1;
        // A unit that converts to nothing or to a 0 byte ends the output early.
        if (r.Count == 0 || tmp[0] == 0) break;
        // With count 3 and two double-byte characters, the second would need 4 bytes, so the
        // result is 2.
        if (written + static_cast<zel_int>(r.Count) > count) break;
        for (size_t i = 0; i < r.Count; ++i)
            out[written++] = tmp[i];
    }
    return written;
}

// Answers how many bytes the first character takes: 0 at the end of the text or for no input, -1
// when it is cut off or a single byte does not convert. A null out asks for the length alone.
zel_int ZEL_mbtowc(zel_char* out, const zel_nchar* in, zel_int n)
{
    if (!in || n == 0) return 0;
    if (*in == 0) {
        if (out) *out = 0;
        return 0;
    }
    const zel_uint cp = CodePage();
    if (ZELCodePageIsLeadByte(cp, static_cast<zel_uint8>(*in))) {
        // A lead byte needs its second byte within n.
        if (n < 2) return -1;
        zel_char unit;
        tZELCodePageResult r = ZELCodePageToWide(cp, in, 2, out ? &unit : nullptr, 1, true);
        bool converted = r.Status == tZELCodePageStatus::Ok;
        if (converted && out) *out = unit;
        // A pair that does not convert still counts as two bytes unless the
        // text ends inside it; plug-ins walking narrow text rely on this.
        return (converted || in[1] != 0) ? 2 : -1;
    }
    zel_char unit;
    tZELCodePageResult r = ZELCodePageToWide(cp, in, 1, out ? &unit : nullptr, 1, true);
    if (r.Status != tZELCodePageStatus::Ok) return -1;
    if (out) *out = unit;
    return 1;
}

// The buffer must hold two bytes, the capacity passed on here; no terminator is added.
zel_int ZEL_wctomb(zel_nchar* out, zel_char c)
{
    if (!out) return 0;
    tZELCodePageResult r = ZELCodePageFromWide(CodePage(), &c, 1, out, 2, false);
    return r.Status == tZELCodePageStatus::Ok ? static_cast<zel_int>(r.Count) : -1;
}

// ----- Narrow holder -------------------------------------------------------

namespace {

// Shared by holders that own no buffer; Allocated tells the destructor not to delete it.
const zel_nchar kEmptyNarrow[] = "";

} // namespace

tZELNarrowStringHolder::tZELNarrowStringHolder(const zel_char* text) : Buffer(kEmptyNarrow)
{
    if (!text) return;
    // Measures first, then converts into a buffer of exactly that length plus the terminator. Null
    // text, or text that cannot be measured, leaves the holder empty.
    zel_int len = ZEL_wcstombs(nullptr, text, 0);
    if (len < 0) return;
    zel_nchar* buf = new zel_nchar[static_cast<size_t>(len) + 1];
    zel_int written = ZEL_wcstombs(buf, text, len);
    buf[written < 0 ? 0 : written] = 0;
    Buffer = buf;
    Allocated = true;
}

// The strict form passes true to the converter and throws when the text does not convert, with the
// text appended to the message, where the other constructor falls back to an empty string.
tZELNarrowStringHolder::tZELNarrowStringHolder(const zel_char* text, tZELNarrowStrict)
    : Buffer(kEmptyNarrow)
{
    if (!text) return;
    const zel_uint cp = CodePage();
    const size_t len = ZEL_strlen(text);
    tZELCodePageResult r = ZELCodePageFromWide(cp, text, len, nullptr, 0, true);
    if (r.Status == tZELCodePageStatus::Ok) {
        zel_nchar* buf = new zel_nchar[r.Count + 1];
        tZELCodePageResult w = ZELCodePageFromWide(cp, text, len, buf, r.Count, true);
        if (w.Status == tZELCodePageStatus::Ok) {
            buf[w.Count] = 0;
            Buffer = buf;
            Allocated = true;
            return;
        }
        // Freed by hand, because the destructor does not run for an object whose constructor
        // throws.
        delete[] buf;
    }
    ZELThrowError(tZELString(ZELWideToNarrowConversionErrorText) + text);
}

tZELNarrowStringHolder::~tZELNarrowStringHolder()
{
    if (Allocated) delete[] Buffer;
}

} // namespace ZEL
