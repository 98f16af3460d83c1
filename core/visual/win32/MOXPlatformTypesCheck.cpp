// The portable copies of the system's structures (MOXPlatformTypes.h) against
// the system's own headers, checked in every Windows build.

#include "core/visual/MOXPlatformTypes.h"

#include <windows.h>

#include <cstddef>
#include <type_traits>

namespace MOX {

// The portable handle must be the very same type, so that it passes to system calls without a
// cast.
static_assert(std::is_same_v<tMOXWindowHandle, HWND>);

// Equal sizes alone would not reveal swapped fields, so the fields are compared one by one as
// well.
static_assert(sizeof(tMOXBitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
// Compares a field's offset and size but not its type: a signed field against an unsigned one of
// equal width would pass.
#define MOX_SAME_FIELD(ours, theirs, field)                                                        \
    static_assert(offsetof(ours, field) == offsetof(theirs, field));                               \
    static_assert(sizeof(ours::field) == sizeof(theirs::field))
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biSize);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biWidth);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biHeight);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biPlanes);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biBitCount);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biCompression);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biSizeImage);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biXPelsPerMeter);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biYPelsPerMeter);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biClrUsed);
MOX_SAME_FIELD(tMOXBitmapInfoHeader, BITMAPINFOHEADER, biClrImportant);

// BITMAPINFO declares one palette entry; the 8-bit form carries 256.
static_assert(offsetof(tMOXBitmapInfo, bmiColors) == offsetof(BITMAPINFO, bmiColors));
// That is 40 + 256 * 4 = 1064 bytes, with no padding allowed between header and palette or at the
// end.
static_assert(sizeof(tMOXBitmapInfo) == sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
// The order of the colour bytes matters: swapping red and blue would keep the size and still be
// wrong.
MOX_SAME_FIELD(tMOXPaletteEntry, RGBQUAD, rgbBlue);
MOX_SAME_FIELD(tMOXPaletteEntry, RGBQUAD, rgbGreen);
MOX_SAME_FIELD(tMOXPaletteEntry, RGBQUAD, rgbRed);
MOX_SAME_FIELD(tMOXPaletteEntry, RGBQUAD, rgbReserved);

// Fields of LOGFONTA not listed below are covered only by this total and by the offsets of their
// neighbours.
static_assert(sizeof(tMOXLogFont) == sizeof(LOGFONTA));
MOX_SAME_FIELD(tMOXLogFont, LOGFONTA, lfHeight);
MOX_SAME_FIELD(tMOXLogFont, LOGFONTA, lfWeight);
MOX_SAME_FIELD(tMOXLogFont, LOGFONTA, lfItalic);
MOX_SAME_FIELD(tMOXLogFont, LOGFONTA, lfCharSet);
MOX_SAME_FIELD(tMOXLogFont, LOGFONTA, lfPitchAndFamily);
MOX_SAME_FIELD(tMOXLogFont, LOGFONTA, lfFaceName);
#undef MOX_SAME_FIELD

} // namespace MOX
