// The system's structures that bitmaps and fonts carry, in their Windows
// layout, so that the portable code can fill them and the Windows code can
// hand them to the system as they are (win32/MOXPlatformTypesCheck.cpp holds
// the layouts against the system's headers).

#pragma once

#include "script/runtime/ZELTypes.h"

// The system's window handle type is a pointer to this never-defined
// structure, so the alias below is HWND itself on Windows and an opaque
// pointer elsewhere, with no system header included.
struct HWND__;

namespace MOX {

// A window of the system (HWND).
using tMOXWindowHandle = HWND__*;

// BITMAPINFOHEADER.
struct tMOXBitmapInfoHeader
{
    zel_uint32 biSize;
    zel_int32 biWidth;
    zel_int32 biHeight;
    zel_uint16 biPlanes;
    zel_uint16 biBitCount;
    zel_uint32 biCompression;
    zel_uint32 biSizeImage;
    zel_int32 biXPelsPerMeter;
    zel_int32 biYPelsPerMeter;
    zel_uint32 biClrUsed;
    zel_uint32 biClrImportant;
};
static_assert(sizeof(tMOXBitmapInfoHeader) == 40);

// RGBQUAD.
struct tMOXPaletteEntry
{
    zel_uint8 rgbBlue;
    zel_uint8 rgbGreen;
    zel_uint8 rgbRed;
    zel_uint8 rgbReserved;
};

// BITMAPINFO with a full palette of 256 entries: the form of 8-bit images;
// 32-bit images use the header alone.
struct tMOXBitmapInfo
{
    tMOXBitmapInfoHeader bmiHeader;
    tMOXPaletteEntry bmiColors[256];
};
static_assert(sizeof(tMOXBitmapInfo) == 1064);

// LOGFONTA: the system's font description with a narrow face name.
struct tMOXLogFont
{
    zel_int32 lfHeight;
    zel_int32 lfWidth;
    zel_int32 lfEscapement;
    zel_int32 lfOrientation;
    zel_int32 lfWeight;
    zel_uint8 lfItalic;
    zel_uint8 lfUnderline;
    zel_uint8 lfStrikeOut;
    zel_uint8 lfCharSet;
    zel_uint8 lfOutPrecision;
    zel_uint8 lfClipPrecision;
    zel_uint8 lfQuality;
    zel_uint8 lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(tMOXLogFont) == 60);

} // namespace MOX
