// The one seam between the engine's narrow-text routines and the platform's
// code-page converter: the system's calls on Windows, iconv elsewhere. The
// routines of ZELCharUtils build their measuring, strictness and fallback
// rules on these three calls alone.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

enum class tZELCodePageStatus
{
    Ok,
    Invalid,        // a sequence that does not convert (or, when asked, not exactly)
    BufferTooSmall, // out was given and the whole result does not fit
};

struct tZELCodePageResult
{
    tZELCodePageStatus Status;
    size_t Count; // units written (or measured) when Ok
};

// Converts inLen bytes of narrow text (a 0 byte among them converts to 0).
// A null out measures. strict: an invalid sequence fails; otherwise it
// becomes the code page's default character.
tZELCodePageResult ZELCodePageToWide(zel_uint codePage, const zel_nchar* in, size_t inLen,
                                     zel_char* out, size_t outCap, bool strict);

// Converts inLen code units to narrow text. A null out measures. A character
// without a narrow form becomes the code page's substitute (best fit where the
// platform has one); exact: such a character fails instead.
tZELCodePageResult ZELCodePageFromWide(zel_uint codePage, const zel_char* in, size_t inLen,
                                       zel_nchar* out, size_t outCap, bool exact);

// Whether the byte starts a two-byte character in the code page.
bool ZELCodePageIsLeadByte(zel_uint codePage, zel_uint8 byte);

// The code page that 0 selects where the platform has no system code page.
inline constexpr zel_uint ZELDefaultNarrowCodePage = 932;

} // namespace ZEL
