// Windows and OS/2 bitmap files: the reader of ".bmp" and ".dib" and the
// writer of uncompressed Windows bitmaps (Layer.saveLayerImage).
//
// The reader takes headers of 12 bytes (OS/2: 16-bit sizes, 3-byte palette
// entries) and 40 bytes (Windows: signed sizes, a negative height for rows
// stored top-down, 4-byte palette entries), uncompressed rows of 1, 4, 8, 15,
// 16 (5-5-5), 24 and 32 bits; a 32-bit file's alpha byte is kept as stored.
// Everything else, and sizes or palettes out of range, is refused with
// MOXImageLoadError before any pixel is made.

#pragma once

#include "core/visual/MOXImageReader.h"

namespace MOX {

// The information header as the pixel-row reader needs it; an OS/2 header
// has Size 12 (no compression, 2 to the bit count palette entries of 3
// bytes).
struct tMOXBMPInfoHeader
{
    zel_uint32 Size = 40;
    zel_int32 Width = 0;
    zel_int32 Height = 0;
    zel_uint16 Planes = 1;
    zel_uint16 BitCount = 0;
    zel_uint32 Compression = 0;
    zel_uint32 SizeImage = 0;
    zel_int32 XPelsPerMeter = 0;
    zel_int32 YPelsPerMeter = 0;
    zel_uint32 ClrUsed = 0;
    zel_uint32 ClrImportant = 0;
};

// What becomes of a 32-bit row's alpha byte: every pixel opaque, the byte
// kept as stored, or additive alpha converted to plain alpha.
enum tMOXBMPAlphaType
{
    batNone = 0,
    batMulAlpha = 1,
    batAddAlpha = 2,
};

// The palette entries that follow the header: ClrUsed, or 2 to the bit count
// when that is 0 (always for OS/2); none above 8 bits. Raises
// MOXImageLoadError for a header the rows cannot be read by.
zel_uint MOXGetBMPPaletteCount(const tMOXBMPInfoHeader& header, tMOXGraphicLoadMode mode);

// The image reader of ".bmp" and ".dib".
void MOXLoadBMP(void* formatdata, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                tMOXGraphicScanLineCallback scanlinecallback,
                tMOXGraphicMetaInfoPushCallback metainfopushcallback, ZEL::tZELBinaryStream* src,
                zel_int keyidx, tMOXGraphicLoadMode mode);

// The rows, from a stream at the first stored row; palette holds the entries
// MOXGetBMPPaletteCount counts (3 or 4 bytes each). Shared with the readers
// that receive a bitmap in memory.
void MOXInternalLoadBMP(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                        tMOXGraphicScanLineCallback scanlinecallback,
                        const tMOXBMPInfoHeader& header, const zel_uint8* palette,
                        ZEL::tZELBinaryStream* src, zel_int keyidx, tMOXBMPAlphaType alphatype,
                        tMOXGraphicLoadMode mode);

// Writes a 32-bit bitmap as "bmp32" or "bmp" (4 bytes a pixel), "bmp24" or
// "bmp8" (dithered to the pixel library's 256-colour palette), rows padded
// with zeros, after emptying the image cache. An 8-bit bitmap raises
// MOXInternalError, another type MOXInvalidImageSaveType.
void MOXSaveAsBMP(const ZEL::tZELString& name, const ZEL::tZELString& type,
                  const tMOXBaseBitmap* bitmap);

void MOXWriteInt16LE(ZEL::tZELBinaryStream* stream, zel_uint16 value);
void MOXWriteInt32LE(ZEL::tZELBinaryStream* stream, zel_uint32 value);

} // namespace MOX
