// Code-page conversion through the system's calls. Code page 0 is the
// system's ANSI code page.

#include "script/runtime/ZELCodePage.h"

#include <windows.h>

#include <climits>

namespace ZEL {

namespace {

constexpr tZELCodePageResult kInvalid{tZELCodePageStatus::Invalid, 0};

UINT Resolve(zel_uint codePage)
{
    // The callers compare the result with CP_UTF8, so 0 has to become the real number first: where
    // GetACP() gives 65001, code page 0 then takes the UTF-8 branches.
    return codePage == 0 ? GetACP() : codePage;
}

// Call it right after the failed conversion: it reads the thread's last error, which another
// system call may replace.
tZELCodePageResult Failure()
{
    return {GetLastError() == ERROR_INSUFFICIENT_BUFFER ? tZELCodePageStatus::BufferTooSmall
                                                        : tZELCodePageStatus::Invalid,
            0};
}

} // namespace

tZELCodePageResult ZELCodePageToWide(zel_uint codePage, const zel_nchar* in, size_t inLen,
                                     zel_char* out, size_t outCap, bool strict)
{
    // The system's calls fail on a length of 0, so empty input is answered here.
    if (inLen == 0) return {tZELCodePageStatus::Ok, 0};
    if (inLen > INT_MAX) return kInvalid;
    UINT cp = Resolve(codePage);
    // UTF-8 and some other code pages refuse MB_PRECOMPOSED.
    DWORD flags = (cp == CP_UTF8 || cp >= 50000) ? 0 : MB_PRECOMPOSED;
    if (strict) flags |= MB_ERR_INVALID_CHARS;
    int cap = out ? static_cast<int>(outCap > INT_MAX ? INT_MAX : outCap) : 0;
    // A capacity of 0 asks the system for the needed length, which is what a null out wants. A
    // real buffer without room must not get there, or the length query would come back as Ok.
    if (out && cap == 0) return {tZELCodePageStatus::BufferTooSmall, 0};
    int n = MultiByteToWideChar(cp, flags, in, static_cast<int>(inLen),
                                reinterpret_cast<wchar_t*>(out), cap);
    if (n <= 0) return Failure();
    return {tZELCodePageStatus::Ok, static_cast<size_t>(n)};
}

tZELCodePageResult ZELCodePageFromWide(zel_uint codePage, const zel_char* in, size_t inLen,
                                       zel_nchar* out, size_t outCap, bool exact)
{
    if (inLen == 0) return {tZELCodePageStatus::Ok, 0};
    if (inLen > INT_MAX) return kInvalid;
    UINT cp = Resolve(codePage);
    int cap = out ? static_cast<int>(outCap > INT_MAX ? INT_MAX : outCap) : 0;
    if (out && cap == 0) return {tZELCodePageStatus::BufferTooSmall, 0};
    auto* wide = reinterpret_cast<const wchar_t*>(in);
    int n;
    BOOL usedDefault = FALSE;
    if (!exact) {
        n = WideCharToMultiByte(cp, 0, wide, static_cast<int>(inLen), out, cap, nullptr, nullptr);
    } else if (cp == CP_UTF8) {
        n = WideCharToMultiByte(cp, WC_ERR_INVALID_CHARS, wide, static_cast<int>(inLen), out, cap,
                                nullptr, nullptr);
    } else {
        n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(inLen), out, cap,
                                nullptr, &usedDefault);
    }
    if (n <= 0) return Failure();
    // The call succeeds even when it put the default character in place of one that the code page
    // lacks; an exact conversion must refuse that.
    if (usedDefault) return kInvalid;
    return {tZELCodePageStatus::Ok, static_cast<size_t>(n)};
}

bool ZELCodePageIsLeadByte(zel_uint codePage, zel_uint8 byte)
{
    return IsDBCSLeadByteEx(Resolve(codePage), byte) != FALSE;
}

} // namespace ZEL
