// Alpha blending rows: laying a row on another by each source pixel's alpha
// (plain alpha), by one opacity for the whole row (Const), as premultiplied
// light (Additive), mixing two source rows into a third (_SD), flattening
// onto a matte colour, copying opaque images and converting between plain and
// additive alpha. These are the portable versions, one per slot; the slots
// (MOXPixelRoutines.h) hold them unless a processor version replaced them.
//
// In the formulas, d is the destination pixel before the call, s the source
// pixel, dc and sc a colour channel, da and sa the alpha bytes, and
// blend(d, s, w) = d + floor((s - d) w / 256) for each channel named.
// OO, CA and DIV are MOXOpacityOnOpacityTable, MOXCombinedAlphaTable and
// MOXDivisionTable.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// colour = blend(d, s, sa), alpha 0 (a source alpha of 255 gives s - 1 where
// s > d: nothing is copied).
void MOXAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// colour = blend(d, s, sa), alpha = da.
void MOXAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// colour = blend(d, s, floor(sa * opa / 256)), alpha 0.
void MOXAlphaBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa);
// As _o, alpha = da.
void MOXAlphaBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                  zel_int opa);
// Onto plain alpha: colour = blend(d, s, OO[sa][da]), alpha = CA[sa][da].
void MOXAlphaBlend_d_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// Onto additive alpha: colour = min(255, floor(sc * sa / 256) +
// floor(dc * (255 - sa) / 256)), alpha = mix(sa + da - floor(sa * da / 256)).
void MOXAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// _d with floor(sa * opa / 256) for sa (opa's low 16 bits).
void MOXAlphaBlend_do_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa);
// _a with floor(sa * opa / 256) for sa throughout.
void MOXAlphaBlend_ao_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa);
// Each pixel p flattened onto the colour c: colour = blend(c, p, pa), alpha 255.
void MOXAlphaColorMat_portable(zel_uint32* dest, const zel_uint32 color, zel_int len);

// Premultiplied source: colour = min(255, sc + floor(dc * (255 - sa) / 256)),
// alpha = sa.
void MOXAdditiveAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// As above, alpha = da.
void MOXAdditiveAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
// s' = floor(s * opa / 256) in all four channels, then as above with s'.
void MOXAdditiveAlphaBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                      zel_int opa);
void MOXAdditiveAlphaBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                          zel_int opa);
// Colour as above, alpha = mix(sa + da - floor(sa * da / 256)).
void MOXAdditiveAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);
void MOXAdditiveAlphaBlend_ao_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                       zel_int opa);

// In place: each colour channel c becomes DIV[a][c]; alpha kept.
void MOXConvertAdditiveAlphaToAlpha_portable(zel_uint32* dest, zel_int len);
// In place: each colour channel c becomes floor(c * a / 256); alpha kept.
void MOXConvertAlphaToAdditiveAlpha_portable(zel_uint32* dest, zel_int len);
// dest = src with alpha 255.
void MOXCopyOpaqueImage_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);

// colour = blend(d, s, opa), alpha 0.
void MOXConstAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa);
// As above, alpha = da.
void MOXConstAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                     zel_int opa);
// colour = blend(d, s, OO[opa][da]), alpha = CA[opa][da].
void MOXConstAlphaBlend_d_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa);
// colour = min(255, sc + floor(dc * (255 - opa) / 256)), the source colour
// added unscaled; alpha = mix(opa + da - floor(opa * da / 256)).
void MOXConstAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa);

// dest = blend(s1, s2, opa) in red, green and blue; alpha 0.
void MOXConstAlphaBlend_SD_portable(zel_uint32* dest, const zel_uint32* src1,
                                    const zel_uint32* src2, zel_int len, zel_int opa);
// dest = blend(s1, s2, opa) in all four channels.
void MOXConstAlphaBlend_SD_a_portable(zel_uint32* dest, const zel_uint32* src1,
                                      const zel_uint32* src2, zel_int len, zel_int opa);
// o = opa + 1 for opa > 127, else opa; colour = blend(s1, s2,
// OO[floor(s2a * o / 256)][floor(s1a * (256 - o) / 256)]);
// alpha = s1a + floor((s2a - s1a) * o / 256).
void MOXConstAlphaBlend_SD_d_portable(zel_uint32* dest, const zel_uint32* src1,
                                      const zel_uint32* src2, zel_int len, zel_int opa);

} // namespace MOX
