// Blur of glyph coverage maps in 65 levels (one byte a pixel, 0 empty to 64
// fully covered): scaling a map row by a level (2^18 copies, L * 1024 scales
// by L / 256; results never pass 64), and the blurred copy of a whole map
// that the font rasteriser makes for blurred text. The portable versions,
// one per slot.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// dest[i] = min(64, (src[i] * level) >> 18); src may be dest.
void MOXChBlurMulCopy65_portable(zel_uint8* dest, const zel_uint8* src, zel_int len, zel_int level);
// dest[i] = min(64, dest[i] + ((src[i] * level) >> 18)).
void MOXChBlurAddMulCopy65_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                    zel_int level);

// An integer estimate of the length of the offset (x, y), about
// 0.961 max(|x|, |y|) + 0.398 min(|x|, |y|): (1, 1) gives 1, (3, 3) 4.
zel_int MOXChBlurDistance(zel_int x, zel_int y);

// Clears the destination map and adds the source into it once for every
// offset (x, y) of -radius to radius in each direction whose distance d is
// at most the radius, with the weight radius - d + 1 (a cone) out of the
// weights' sum and the level (0-255) as the strength: source row k goes to
// destination row k + y + radius from column x + radius on, through the slot
// of MOXChBlurAddMulCopy65. A destination of source width + 2 radius
// columns and source height + 2 radius rows takes all of it; anything beyond
// the destination width and height it is given is left out.
void MOXChBlurCopy65_portable(zel_uint8* dest, zel_int destpitch, zel_int destwidth,
                              zel_int destheight, const zel_uint8* src, zel_int srcpitch,
                              zel_int srcwidth, zel_int srcheight, zel_int radius, zel_int level);

} // namespace MOX
