// The SSE2 vector of four samples for the templated sample kernels
// (MOXSampleKernelsX86.h). Internal linkage, as the pixel library's vectors:
// each instruction set's file gets its own copy of the kernels.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <emmintrin.h>

namespace MOX {
namespace {

struct tMOXSampleVector128
{
    using F = __m128;  // four floats
    using I = __m128i; // four 32-bit or eight 16-bit integers
    static constexpr int kFloats = 4;

    static F SetF(float v) { return _mm_set1_ps(v); }
    static F LoadAlignedF(const float* p) { return _mm_load_ps(p); }
    static void StoreAlignedF(float* p, F v) { _mm_store_ps(p, v); }
    static I Load16(const zel_int16* p) { return _mm_loadu_si128(reinterpret_cast<const I*>(p)); }
    static void Store16(zel_int16* p, I v) { _mm_storeu_si128(reinterpret_cast<I*>(p), v); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    // A NaN lane becomes 0.
    static F NaNToZero(F v) { return _mm_and_ps(v, _mm_cmpord_ps(v, v)); }
    // Rounded as the SSE control register says.
    static I ToInt32(F v) { return _mm_cvtps_epi32(v); }
    static F ToFloat(I v) { return _mm_cvtepi32_ps(v); }
    // Two vectors of 32-bit integers as eight 16-bit ones, saturated.
    static I Pack16(I lo, I hi) { return _mm_packs_epi32(lo, hi); }
    // The low and high four 16-bit lanes sign-extended to 32 bits.
    static I Widen16Lo(I v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
    static I Widen16Hi(I v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }
    static void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_NTA); }
    static void SetRoundNearest() { _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST); }
};

} // namespace
} // namespace MOX
