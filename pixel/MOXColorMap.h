// Coverage maps, constant colour and opacity removal: one colour laid on a
// row through a coverage row (a glyph image, one byte a pixel, 0-255 or, in
// the 65 forms, 0-64), one colour laid with one opacity on a whole row, and
// the destination's alpha lowered by a constant or through a coverage row.
// These are the portable versions, one per slot.
//
// In the formulas, d is the destination pixel, dc and da a colour channel and
// its alpha, c the pixel's coverage byte, cc a colour channel of `color` (its
// alpha byte takes no part unless said), blend(d, s, w) = d + floor((s - d) w
// / 256), blend64(d, s, c) = d + floor((s - d) c / 64), mix(t) = t - (t >> 8).
// OO, CA are MOXOpacityOnOpacityTable and MOXCombinedAlphaTable, OO65 and CA65
// their 65-level forms.
//
// Coverage bytes come from font files, so a 65-level routine may see one
// above 64: the tables have rows for every byte (rows 65-255 repeat row 64),
// and the arithmetic forms count such a byte as 64 too.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// colour = blend(d, color, c); alpha 0.
void MOXApplyColorMap_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                               zel_uint32 color);
// c' = floor(c * opa / 256); colour = blend(d, color, c'); alpha 0.
void MOXApplyColorMap_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color, zel_int opa);
// colour = blend64(d, color, c); alpha 0.
void MOXApplyColorMap65_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color);
// c' = floor(c * opa / 256); colour = blend64(d, color, c'); alpha 0.
void MOXApplyColorMap65_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color, zel_int opa);
// The four above with alpha = da.
void MOXApplyColorMap_HDA_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color);
void MOXApplyColorMap_HDA_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                     zel_uint32 color, zel_int opa);
void MOXApplyColorMap65_HDA_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                     zel_uint32 color);
void MOXApplyColorMap65_HDA_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                       zel_uint32 color, zel_int opa);
// Onto plain alpha: colour = blend(d, color, OO[c][da]); alpha = CA[c][da].
void MOXApplyColorMap_d_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color);
// colour = blend(d, color, OO65[c][da]); alpha = CA65[c][da].
void MOXApplyColorMap65_d_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color);
// Onto additive alpha: channel = min(255, floor(cc c / 256) + floor(dc (255 -
// c) / 256)); alpha = mix(c + da - floor(c da / 256)).
void MOXApplyColorMap_a_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color);
// o = 4c - (4c >> 8); channel = min(255, floor(cc c / 64) + floor(dc (255 - o)
// / 256)); alpha = mix(o + da - floor(o da / 256)).
void MOXApplyColorMap65_a_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color);
// _d with r = floor(c * opa / 256) (opa's low 16 bits) for c.
void MOXApplyColorMap_do_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                  zel_uint32 color, zel_int opa);
void MOXApplyColorMap65_do_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                    zel_uint32 color, zel_int opa);
// _a with u = floor(c * opa / 256) for c.
void MOXApplyColorMap_ao_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                  zel_uint32 color, zel_int opa);
// u = floor(c * opa / 256), o = 4u; channel = min(255, floor(cc u / 64) +
// floor(dc (255 - o) / 256)); alpha = mix(o + da - floor(o da / 256)).
void MOXApplyColorMap65_ao_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                    zel_uint32 color, zel_int opa);

// channel = floor((dc (255 - opa) + cc opa) / 256); alpha = da. The
// destination weighs 255 - opa, so opa 0 still takes one step off.
void MOXConstColorAlphaBlend_portable(zel_uint32* dest, zel_int len, zel_uint32 color, zel_int opa);
// colour = blend(d, color, OO[opa][da]); alpha = 255 - floor((255 - da) (255 -
// opa) / 256).
void MOXConstColorAlphaBlend_d_portable(zel_uint32* dest, zel_int len, zel_uint32 color,
                                        zel_int opa);
// channel = min(255, floor(cc opa / 256) + floor(dc (255 - opa) / 256));
// alpha = mix(opa + da - floor(opa da / 256)).
void MOXConstColorAlphaBlend_a_portable(zel_uint32* dest, zel_int len, zel_uint32 color,
                                        zel_int opa);

// Colour channels unchanged; alpha = floor(da (255 - strength) / 256).
void MOXRemoveConstOpacity_portable(zel_uint32* dest, zel_int len, zel_int strength);
// alpha = floor(da (255 - c) / 256).
void MOXRemoveOpacity_portable(zel_uint32* dest, const zel_uint8* src, zel_int len);
// s' = strength + 1 above 127; alpha = floor(da (65535 - s' c) / 65536).
void MOXRemoveOpacity_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_int strength);
// alpha = floor(da (64 - c) / 64).
void MOXRemoveOpacity65_portable(zel_uint32* dest, const zel_uint8* src, zel_int len);
// s' as in _o; alpha = floor(da (16384 - s' c) / 16384).
void MOXRemoveOpacity65_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_int strength);

} // namespace MOX
