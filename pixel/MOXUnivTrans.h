// The universal transition's rows: a rule row (one grey byte a pixel) picks
// each pixel's mix of two source rows through a 256-entry weight table that
// the transition fills once a frame for its phase (the threshold moving over
// the rule values) and vague (the soft width around it). src1 shows where the
// weight is 0 (rule values at or above the phase), src2 where it is 255 (rule
// values below phase - vague).
//
// The portable table holds 32-bit weights w of src2. A processor blend reads
// the table of its own layout, which its table routine writes into the same
// buffer (MOXPixelX86.h); both go into their slots together, so a caller that
// fills a table through the one slot and blends through the other always
// gets a matching pair. These are the portable versions, one per slot.
//
// In the formulas r is the pixel's rule value, w = table[r], s1 and s2 the
// source pixels, blend(d, s, w) = d + floor((s - d) w / 256), OO and CA as in
// MOXPixelTables.h. The _switch forms copy s1 unchanged where r >= src1lv and
// s2 where r < src2lv (the transition passes the phase and phase - vague, so
// exactly where the table holds 0 and 255).

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// Entry r: 255 below phase - vague, 0 from phase on, and 255 - floor((r -
// phase + vague) 255 / vague) between (limited to 0-255).
void MOXInitUnivTransBlendTable_portable(zel_uint32* table, zel_int phase, zel_int vague);
// The same table for the _d and _a blends.
void MOXInitUnivTransBlendTable_d_portable(zel_uint32* table, zel_int phase, zel_int vague);
void MOXInitUnivTransBlendTable_a_portable(zel_uint32* table, zel_int phase, zel_int vague);

// colour = blend(s1, s2, w); alpha 0.
void MOXUnivTransBlend_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                const zel_uint8* rule, const zel_uint32* table, zel_int len);
void MOXUnivTransBlend_switch_portable(zel_uint32* dest, const zel_uint32* src1,
                                       const zel_uint32* src2, const zel_uint8* rule,
                                       const zel_uint32* table, zel_int len, zel_int src1lv,
                                       zel_int src2lv);
// k = OO[floor(w s2a / 256)][floor((256 - w) s1a / 256)]; colour = blend(s1,
// s2, k); alpha = s1a + floor((s2a - s1a) w / 256).
void MOXUnivTransBlend_d_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                  const zel_uint8* rule, const zel_uint32* table, zel_int len);
// As _d where it mixes, but alpha = CA at the same indices.
void MOXUnivTransBlend_switch_d_portable(zel_uint32* dest, const zel_uint32* src1,
                                         const zel_uint32* src2, const zel_uint8* rule,
                                         const zel_uint32* table, zel_int len, zel_int src1lv,
                                         zel_int src2lv);
// blend(s1, s2, w) in all four channels.
void MOXUnivTransBlend_a_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                  const zel_uint8* rule, const zel_uint32* table, zel_int len);
void MOXUnivTransBlend_switch_a_portable(zel_uint32* dest, const zel_uint32* src1,
                                         const zel_uint32* src2, const zel_uint8* rule,
                                         const zel_uint32* table, zel_int len, zel_int src1lv,
                                         zel_int src2lv);

// The portable weight w of rule value r (0-255).
zel_uint32 MOXUnivTransWeight(zel_int r, zel_int phase, zel_int vague);

} // namespace MOX
