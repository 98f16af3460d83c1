// The fills of the MMX versions, with AVX2 stores.

#include "pixel/MOXPixelMath.h"
#include "pixel/x86/MOXFillOrder.h"
#include "pixel/x86/MOXPixelX86.h"

#include <immintrin.h>

namespace MOX {

void MOXFillARGB_mmx_avx2(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
    MOXFillInVectors<8>(
            dest, len, [value](zel_uint32) { return value; },
            [v](zel_uint32* p) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); });
}

void MOXFillColor_mmx_avx2(zel_uint32* dest, zel_int len, zel_uint32 color)
{
    const zel_uint32 c = color & kMOXColorMask;
    const __m256i vc = _mm256_set1_epi32(static_cast<int>(c));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kMOXAlphaMask));
    MOXFillInVectors<8>(
            dest, len, [c](zel_uint32 d) { return (d & kMOXAlphaMask) | c; },
            [vc, alpha](zel_uint32* p) {
                __m256i* v = reinterpret_cast<__m256i*>(p);
                _mm256_storeu_si256(
                        v, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(v), alpha), vc));
            });
}

} // namespace MOX
