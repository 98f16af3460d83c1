// The processor versions of the pixel routines, as the installation table
// names them. A version is named after the arithmetic it reproduces (the
// slot's name with _mmx, _sse, _cmov ...) and, where the same arithmetic is
// written for more than one instruction set, after the instructions its code
// uses (_sse2, _avx2). The EMMX versions give exactly the bytes of the MMX
// versions, so one code serves both rows.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// Alpha blending rows, with the arithmetic, pixel grouping and shortcuts of
// the MMX versions (see MOXAlphaBlendKernels.h).
#define MOX_ALPHA_BLEND_X86(isa)                                                                   \
    void MOXAlphaBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);            \
    void MOXAlphaBlend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,           \
                                   zel_int opa);                                                   \
    void MOXAlphaBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);        \
    void MOXAdditiveAlphaBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);    \
    void MOXAdditiveAlphaBlend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,   \
                                           zel_int opa);                                           \
    void MOXAdditiveAlphaBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src,              \
                                             zel_int len);                                         \
    void MOXConstAlphaBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,        \
                                      zel_int opa);                                                \
    void MOXConstAlphaBlend_SD_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,                 \
                                         const zel_uint32* src2, zel_int len, zel_int opa);
MOX_ALPHA_BLEND_X86(sse2)
MOX_ALPHA_BLEND_X86(avx2)
#undef MOX_ALPHA_BLEND_X86

// Its table lookups leave nothing for wider registers to gain.
void MOXAlphaBlend_d_mmx_sse2(zel_uint32* dest, const zel_uint32* src, zel_int len);

// Fills, with the bytes of the portable fills (the order of their stores:
// MOXFillOrder.h).
void MOXFillARGB_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 value);
void MOXFillARGB_mmx_avx2(zel_uint32* dest, zel_int len, zel_uint32 value);
void MOXFillColor_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 color);
void MOXFillColor_mmx_avx2(zel_uint32* dest, zel_int len, zel_uint32 color);
// With the SSE instructions alone, as on a processor whose MMX is forbidden.
void MOXFillARGB_sse(zel_uint32* dest, zel_int len, zel_uint32 value);
// With stores that bypass the cache.
void MOXFillARGB_NC_sse(zel_uint32* dest, zel_int len, zel_uint32 value);

// Compares only the low 24 bits of the key.
void MOXMakeAlphaFromKey_cmov(zel_uint32* dest, zel_int len, zel_uint32 key);

} // namespace MOX
