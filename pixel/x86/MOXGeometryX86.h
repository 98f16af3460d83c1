// The processor versions of the stretched and affine rows, the box blur and
// the premultiplied gamma, named as MOXPixelX86.h describes.

#pragma once

#include "pixel/MOXColorAdjust.h"
#include "pixel/MOXPixelTypes.h"

namespace MOX {

// Stretched and affine rows with the arithmetic of the MMX versions
// (MOXStretchKernels.h).
#define MOX_STRETCH_X86(isa)                                                                       \
    void MOXStretchCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,            \
                                  zel_int srcstart, zel_int srcstep);                              \
    void MOXStretchAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,      \
                                        zel_int srcstart, zel_int srcstep);                        \
    void MOXStretchConstAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src, \
                                             zel_int srcstart, zel_int srcstep, zel_int opa);      \
    void MOXStretchAdditiveAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len,                     \
                                                const zel_uint32* src, zel_int srcstart,           \
                                                zel_int srcstep);                                  \
    void MOXLinTransCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,           \
                                   zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,           \
                                   zel_int srcpitch);                                              \
    void MOXLinTransConstAlphaBlend_mmx_##isa(                                                     \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch, zel_int opa);                          \
    void MOXInterpStretchCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src1,     \
                                        const zel_uint32* src2, zel_int blend_y, zel_int srcstart, \
                                        zel_int srcstep);                                          \
    void MOXInterpStretchConstAlphaBlend_mmx_##isa(                                                \
            zel_uint32* dest, zel_int len, const zel_uint32* src1, const zel_uint32* src2,         \
            zel_int blend_y, zel_int srcstart, zel_int srcstep, zel_int opa);                      \
    void MOXInterpStretchAdditiveAlphaBlend_mmx_##isa(                                             \
            zel_uint32* dest, zel_int len, const zel_uint32* src1, const zel_uint32* src2,         \
            zel_int blend_y, zel_int srcstart, zel_int srcstep);                                   \
    void MOXInterpStretchAdditiveAlphaBlend_o_mmx_##isa(                                           \
            zel_uint32* dest, zel_int len, const zel_uint32* src1, const zel_uint32* src2,         \
            zel_int blend_y, zel_int srcstart, zel_int srcstep, zel_int opa);                      \
    void MOXInterpLinTransCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,     \
                                         zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,     \
                                         zel_int srcpitch);                                        \
    void MOXInterpLinTransConstAlphaBlend_mmx_##isa(                                               \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch, zel_int opa);                          \
    void MOXInterpLinTransAdditiveAlphaBlend_mmx_##isa(                                            \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch);                                       \
    void MOXInterpLinTransAdditiveAlphaBlend_o_mmx_##isa(                                          \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch, zel_int opa);                          \
    void MOXFastLinearInterpV2_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src1,    \
                                         const zel_uint32* src2);
// Each use of the macro declares the same fifteen rows, with the argument pasted onto the names,
// so this line gives MOXStretchCopy_mmx_sse2 and the next one MOXStretchCopy_mmx_avx2. The
// signatures match between the two sets, so either version fits the same function pointer. A row
// added to the list is declared for both sets at once and needs a definition in each set that uses
// it.
MOX_STRETCH_X86(sse2)
MOX_STRETCH_X86(avx2)
#undef MOX_STRETCH_X86

// The doubling rows gain nothing from wider registers.
void MOXFastLinearInterpH2F_mmx_sse2(zel_uint32* dest, zel_int destlen, const zel_uint32* src);
// The length counts destination pixels. As the row doubles its source, a count of source pixels
// passed here would cover only half of the destination.
void MOXFastLinearInterpH2B_mmx_sse2(zel_uint32* dest, zel_int destlen, const zel_uint32* src);

// Box blur (MOXBoxBlurSSE2.cpp). The MMX column steps of 16-bit counters
// add and subtract the blue-green and red-alpha pairs as 32-bit numbers; the
// 16-bit averages multiply by the reciprocal, the MMX ones signed for
// 3 <= n < 128, the SSE ones unsigned (the same bytes for every window the
// column steps make); the 32-bit MMX averages multiply by floor(2^32 / n)
// and can come out one lower than the exact mean.
void MOXAddSubVertSum16_mmx_sse2(zel_uint16* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len);
// Taking a pair as one 32-bit number does no harm while both final counters lie in 0-65535, since
// a carry into the upper counter is undone by the matching borrow. With a lower counter of 10, 12
// leaving and 5 entering, subtracting first borrows 1 from the upper counter and adding 5 gives it
// back, leaving 3. A counter holds at most 257 bytes of 255 (257 x 255 = 65535); one more would
// spill into its neighbour.
void MOXAddSubVertSum16_d_mmx_sse2(zel_uint16* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len);
// For columns too tall for 16-bit counters: 258 x 255 = 65790 no longer fits 16 bits, while 32
// bits have room for more than 16 million bytes of 255.
void MOXAddSubVertSum32_mmx_sse2(zel_uint32* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len);
void MOXAddSubVertSum32_d_mmx_sse2(zel_uint32* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len);
// The entering and leaving rows here have the element type of the column steps' sums, not of
// pixels. The running sum is not const, so a caller must not count on its old value after the
// call. The bounds on n suit signed 16-bit lanes: 65536 / 3 = 21845 fits where 65536 / 2 = 32768
// does not, and 127 x 255 = 32385 stays below 32768.
void MOXDoBoxBlurAvg16_mmx_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                const zel_uint16* leaving, zel_int n, zel_int len);
void MOXDoBoxBlurAvg16_d_mmx_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                  const zel_uint16* leaving, zel_int n, zel_int len);
// Unsigned lanes carry windows beyond the signed limit: for n = 200 a sum can reach 200 x 255 =
// 51000, which a signed 16-bit lane would read as negative.
void MOXDoBoxBlurAvg16_sse_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                const zel_uint16* leaving, zel_int n, zel_int len);
void MOXDoBoxBlurAvg16_d_sse_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                  const zel_uint16* leaving, zel_int n, zel_int len);
// The low result comes from flooring the reciprocal. For n = 3 it is 1431655765, and a sum of 765
// times that, divided by 2^32, falls just under 255 and truncates to 254 if no rounding term is
// added. For n = 4 the reciprocal is exact, and 1020 gives 255.
void MOXDoBoxBlurAvg32_mmx_sse2(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                const zel_uint32* leaving, zel_int n, zel_int len);
// Pixels and sums share one element type here, so the compiler does not notice if dest and sum are
// swapped, nor n and len; the order of the arguments needs care.
void MOXDoBoxBlurAvg32_d_mmx_sse2(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                  const zel_uint32* leaving, zel_int n, zel_int len);

// Premultiplied gamma, three channels at once; the portable bytes.
void MOXAdjustGamma_a_mmx_sse2(zel_uint32* row, zel_int len, tMOXGLGammaAdjustTempData* temp);

} // namespace MOX
