// Row format conversions: one source row of the image readers (1, 4 or 8
// bits through a palette, 15-, 24- or 32-bit colour, 8-bit grey) into one
// bitmap row of 32-bit pixels or 8-bit values. These are the portable
// versions, one per slot.
//
// Packed rows hold their first pixel in the most significant bits of a byte;
// an odd 4-bit row ends with a high nibble. Palettes are 32-bit pixels: the
// 8BitPal forms store an entry's low byte, the 32BitPal forms the whole
// entry. Grey levels are (19 B + 183 G + 54 R) >> 8.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

void MOXBLExpand1BitTo8BitPal_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                       const zel_uint32* palette);
// The bit itself, 0 or 1.
void MOXBLExpand1BitTo8Bit_portable(zel_uint8* dest, const zel_uint8* src, zel_int len);
void MOXBLExpand1BitTo32BitPal_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                        const zel_uint32* palette);
void MOXBLExpand4BitTo8BitPal_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                       const zel_uint32* palette);
// The nibble itself, 0-15.
void MOXBLExpand4BitTo8Bit_portable(zel_uint8* dest, const zel_uint8* src, zel_int len);
void MOXBLExpand4BitTo32BitPal_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                        const zel_uint32* palette);
void MOXBLExpand8BitTo8BitPal_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                       const zel_uint32* palette);
void MOXBLExpand8BitTo32BitPal_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                        const zel_uint32* palette);
// 0xFF000000 + g * 0x010101.
void MOXExpand8BitTo32BitGray_portable(zel_uint32* dest, const zel_uint8* src, zel_int len);
// 15-bit words (blue in bits 0-4, green 5-9, red 10-14): the grey
// (r5 * 0xE000 + g5 * 0x2EC00 + b5 * 0x5400) >> 15, or each field x widened
// to (x << 3) + (x >> 2) with alpha 0xFF.
void MOXBLConvert15BitTo8Bit_portable(zel_uint8* dest, const zel_uint16* src, zel_int len);
void MOXBLConvert15BitTo32Bit_portable(zel_uint32* dest, const zel_uint16* src, zel_int len);
// Bytes blue, green, red.
void MOXBLConvert24BitTo8Bit_portable(zel_uint8* dest, const zel_uint8* src, zel_int len);
// Alpha 0xFF. MOXConvert24BitTo32Bit's slot holds the same routine.
void MOXBLConvert24BitTo32Bit_portable(zel_uint32* dest, const zel_uint8* src, zel_int len);
void MOXBLConvert32BitTo8Bit_portable(zel_uint8* dest, const zel_uint32* src, zel_int len);
// Alpha 0xFF.
void MOXBLConvert32BitTo32Bit_NoneAlpha_portable(zel_uint32* dest, const zel_uint32* src,
                                                 zel_int len);
// Unchanged.
void MOXBLConvert32BitTo32Bit_MulAddAlpha_portable(zel_uint32* dest, const zel_uint32* src,
                                                   zel_int len);
// Premultiplied to plain alpha: alpha a kept, each colour c becomes
// MOXDivisionTable[a][c] (0 for a = 0).
void MOXBLConvert32BitTo32Bit_AddAlpha_portable(zel_uint32* dest, const zel_uint32* src,
                                                zel_int len);

} // namespace MOX
