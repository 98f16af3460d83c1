// The fills of the MMX versions, with SSE2 stores.

#include "pixel/MOXPixelMath.h"
#include "pixel/x86/MOXFillOrder.h"
#include "pixel/x86/MOXPixelX86.h"

#include <emmintrin.h>

namespace MOX {

void MOXFillARGB_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    MOXFillInVectors<4>(
            dest, len, [value](zel_uint32) { return value; },
            [v](zel_uint32* p) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); });
}

void MOXFillColor_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 color)
{
    const zel_uint32 c = color & kMOXColorMask;
    const __m128i vc = _mm_set1_epi32(static_cast<int>(c));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kMOXAlphaMask));
    MOXFillInVectors<4>(
            dest, len, [c](zel_uint32 d) { return (d & kMOXAlphaMask) | c; },
            [vc, alpha](zel_uint32* p) {
                __m128i* v = reinterpret_cast<__m128i*>(p);
                _mm_storeu_si128(v, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(v), alpha), vc));
            });
}

} // namespace MOX
