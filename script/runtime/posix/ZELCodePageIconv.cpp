// Code-page conversion through iconv, standing in for the system's ANSI
// conversions where there are none. It reproduces their answers: strict and
// lenient narrow-to-wide conversion, substitution of '?' for characters that
// have no narrow form, and a distinct answer when the output does not fit.

#include "script/runtime/ZELCodePage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace ZEL {

namespace {

const char* WideName()
{
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

std::string NarrowName(zel_uint codePage)
{
    if (codePage == 65001) return "UTF-8";
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", codePage);
    return name;
}

// iconv descriptors are not shared between threads: each thread keeps its
// own pair for the code page it used last, with the code page's lead bytes.
class tIconvPair
{
public:
    ~tIconvPair() { Close(); }

    bool Select(zel_uint codePage)
    {
        if (Ready && CodePage == codePage) return true;
        Close();
        std::string narrow = NarrowName(codePage);
        ToWide = iconv_open(WideName(), narrow.c_str());
        FromWide = iconv_open(narrow.c_str(), WideName());
        if (ToWide == kNone || FromWide == kNone) {
            Close();
            return false;
        }
        CodePage = codePage;
        Ready = true;
        FindLeadBytes();
        return true;
    }

    iconv_t ToWide = kNone;
    iconv_t FromWide = kNone;
    bool Lead[256] = {};
    bool DoubleByte = false;

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

    void Close()
    {
        if (ToWide != kNone) iconv_close(ToWide);
        if (FromWide != kNone) iconv_close(FromWide);
        ToWide = FromWide = kNone;
        Ready = false;
    }

    // A lead byte is one that iconv reports as an incomplete character when
    // it stands alone. UTF-8 has no lead bytes in this sense.
    void FindLeadBytes()
    {
        DoubleByte = false;
        for (int b = 0; b < 256; ++b) {
            Lead[b] = false;
            if (CodePage == 65001 || b < 0x80) continue;
            char in = static_cast<char>(b);
            char* inp = &in;
            size_t inLeft = 1;
            char16_t unit[4];
            char* outp = reinterpret_cast<char*>(unit);
            size_t outLeft = sizeof unit;
            iconv(ToWide, nullptr, nullptr, nullptr, nullptr);
            if (iconv(ToWide, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) &&
                errno == EINVAL) {
                Lead[b] = true;
                DoubleByte = true;
            }
        }
    }

    zel_uint CodePage = 0;
    bool Ready = false;
};

tIconvPair* Converter(zel_uint codePage)
{
    thread_local tIconvPair pair;
    if (codePage == 0) codePage = ZELDefaultNarrowCodePage;
    return pair.Select(codePage) ? &pair : nullptr;
}

constexpr tZELCodePageResult kInvalid{tZELCodePageStatus::Invalid, 0};

// Appends one code unit to the output (or only counts it when measuring).
struct tWideSink
{
    zel_char* Out;
    size_t Cap;
    size_t Count = 0;
    bool Overflow = false;

    void Put(zel_char c)
    {
        if (Out) {
            if (Count >= Cap) {
                Overflow = true;
                return;
            }
            Out[Count] = c;
        }
        ++Count;
    }
};

} // namespace

tZELCodePageResult ZELCodePageToWide(zel_uint codePage, const zel_nchar* in, size_t inLen,
                                     zel_char* out, size_t outCap, bool strict)
{
    tIconvPair* cv = Converter(codePage);
    if (!cv) return kInvalid;
    iconv(cv->ToWide, nullptr, nullptr, nullptr, nullptr);
    // The lenient substitute, as the system's tables have it: the katakana
    // middle dot for double-byte code pages, a question mark for the others.
    const zel_char substitute = cv->DoubleByte ? u'\u30FB' : u'?';

    tWideSink sink{out, outCap};
    char* inp = const_cast<char*>(in);
    size_t inLeft = inLen;
    while (inLeft && !sink.Overflow) {
        char16_t chunk[64];
        char* outp = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof chunk;
        size_t rc = iconv(cv->ToWide, &inp, &inLeft, &outp, &outLeft);
        int err = rc == static_cast<size_t>(-1) ? errno : 0;
        size_t produced = (sizeof chunk - outLeft) / sizeof(char16_t);
        for (size_t i = 0; i < produced; ++i)
            sink.Put(chunk[i]);
        if (err == 0 || err == E2BIG) continue;
        // An invalid or incomplete sequence.
        if (strict) return kInvalid;
        auto lead = static_cast<zel_uint8>(*inp);
        size_t skip = (cv->Lead[lead] && inLeft >= 2 && inp[1] != 0) ? 2 : 1;
        inp += skip;
        inLeft -= skip;
        sink.Put(substitute);
        iconv(cv->ToWide, nullptr, nullptr, nullptr, nullptr);
    }
    if (sink.Overflow) return {tZELCodePageStatus::BufferTooSmall, 0};
    return {tZELCodePageStatus::Ok, sink.Count};
}

tZELCodePageResult ZELCodePageFromWide(zel_uint codePage, const zel_char* in, size_t inLen,
                                       zel_nchar* out, size_t outCap, bool exact)
{
    tIconvPair* cv = Converter(codePage);
    if (!cv) return kInvalid;
    iconv(cv->FromWide, nullptr, nullptr, nullptr, nullptr);

    size_t count = 0;
    bool overflow = false;
    auto put = [&](const char* bytes, size_t n) {
        if (out) {
            if (count + n > outCap) {
                overflow = true;
                return;
            }
            std::memcpy(out + count, bytes, n);
        }
        count += n;
    };

    char* inp = reinterpret_cast<char*>(const_cast<zel_char*>(in));
    size_t inLeft = inLen * sizeof(zel_char);
    while (inLeft && !overflow) {
        char chunk[128];
        char* outp = chunk;
        size_t outLeft = sizeof chunk;
        size_t rc = iconv(cv->FromWide, &inp, &inLeft, &outp, &outLeft);
        int err = rc == static_cast<size_t>(-1) ? errno : 0;
        put(chunk, sizeof chunk - outLeft);
        if (err == 0 || err == E2BIG) continue;
        // A character without a narrow form, or a lone surrogate.
        if (exact) return kInvalid;
        zel_char unit;
        std::memcpy(&unit, inp, sizeof unit);
        size_t skip = sizeof(zel_char);
        if (unit >= 0xD800 && unit < 0xDC00 && inLeft >= 2 * sizeof(zel_char)) {
            zel_char next;
            std::memcpy(&next, inp + sizeof(zel_char), sizeof next);
            if (next >= 0xDC00 && next < 0xE000) skip *= 2;
        }
        inp += skip;
        inLeft -= skip;
        put("?", 1);
        iconv(cv->FromWide, nullptr, nullptr, nullptr, nullptr);
    }
    if (overflow) return {tZELCodePageStatus::BufferTooSmall, 0};
    return {tZELCodePageStatus::Ok, count};
}

bool ZELCodePageIsLeadByte(zel_uint codePage, zel_uint8 byte)
{
    tIconvPair* cv = Converter(codePage);
    return cv && cv->Lead[byte];
}

} // namespace ZEL
