// Fills, masks and colour keys: filling a row with one pixel, one colour
// (alpha kept) or one alpha (colour kept), moving the alpha or the colour
// channels between rows, binding an 8-bit mask row as alpha, and turning a
// colour key into alpha. These are the portable versions, one per slot.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// The length in pixels from which the processor fills stream past the
// cache: half the largest cache, counted as 32 MB at most and as 8 MB when
// the processor does not tell, found once. Tests put in a length of their own
// (tMOXPixelOverrides).
zel_int MOXLargeFillPixels();

// dest = value.
void MOXFillARGB_portable(zel_uint32* dest, zel_int len, zel_uint32 value);
// dest = value, for memory that is not read back soon (the same here).
void MOXFillARGB_NC_portable(zel_uint32* dest, zel_int len, zel_uint32 value);
// Colour replaced by color's low 24 bits, alpha kept.
void MOXFillColor_portable(zel_uint32* dest, zel_int len, zel_uint32 color);
// Alpha replaced by mask's low byte, colour kept.
void MOXFillMask_portable(zel_uint32* dest, zel_int len, zel_uint32 mask);
// The alpha of src, the colour of dest. Rows may overlap: the result is that
// of reading all of src before writing dest.
void MOXCopyMask_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// The colour of src, the alpha of dest; rows may overlap as for CopyMask.
void MOXCopyColor_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// Alpha = the mask byte, colour kept.
void MOXBindMaskToMain_portable(zel_uint32* dest, const zel_uint8* src, zel_int len);
// Colour kept; alpha 0 where the pixel's 24-bit colour equals the whole
// 32-bit key, else 255 (a key above 0x00FFFFFF matches nothing).
void MOXMakeAlphaFromKey_portable(zel_uint32* dest, zel_int len, zel_uint32 key);

} // namespace MOX
