// More operations on the vectors of MOXVectorSSE2.h and MOXVectorAVX2.h, for
// the coverage maps, transitions and blend modes: signed 16-bit arithmetic,
// byte minimum, maximum and saturation, and per-pixel values spread to a
// pixel's four 16-bit lanes. The AVX2 vector exists only in files compiled
// for AVX2. Internal linkage: see MOXAlphaBlendKernels.h.

#pragma once

#include "pixel/x86/MOXVectorSSE2.h"

#include <cstring>

#ifdef __AVX2__
#include "pixel/x86/MOXVectorAVX2.h"
#endif

namespace MOX {
namespace {

struct tMOXBlendVector128 : tMOXVector128
{
    static T Sra16(T v, int n) { return _mm_srai_epi16(v, n); }
    // The high 16 bits of the signed products.
    static T MulHi16(T a, T b) { return _mm_mulhi_epi16(a, b); }
    static T Min16(T a, T b) { return _mm_min_epi16(a, b); }
    static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
    static T Greater16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    static T Greater32(T a, T b) { return _mm_cmpgt_epi32(a, b); }
    static T Min8(T a, T b) { return _mm_min_epu8(a, b); }
    static T Max8(T a, T b) { return _mm_max_epu8(a, b); }
    static T SubSaturate8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
    // Pairs of signed 16-bit products summed into 32-bit lanes.
    static T Madd16(T a, T b) { return _mm_madd_epi16(a, b); }
    // floor(n / d) in 32-bit lanes, for 0 <= n < 2^24 and 0 < d < 2^16: the
    // single-precision quotient of two exact integers lies nearer to it than
    // to the next integer, so truncating it gives the floor.
    static T Quotient32(T n, T d)
    {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
    }
    // kPixels bytes, one to each pixel's 32-bit lane.
    static T LoadBytes(const zel_uint8* p)
    {
        int v;
        std::memcpy(&v, p, 4);
        const T b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
        return _mm_unpacklo_epi16(b, _mm_setzero_si128());
    }
    // Each pixel's 32-bit lane, holding a value below 65536, into the four
    // 16-bit lanes of that pixel, for the low and the high half of the
    // pixels (as Lo and Hi unpack them).
    // The 16-bit entries table[rule[i]] of a table of 256, one to each
    // pixel's 32-bit lane.
    static T Entries16(const zel_uint16* table, const zel_uint8* rule)
    {
        T v = _mm_cvtsi32_si128(table[rule[0]]);
        v = _mm_insert_epi16(v, table[rule[1]], 2);
        v = _mm_insert_epi16(v, table[rule[2]], 4);
        return _mm_insert_epi16(v, table[rule[3]], 6);
    }
    static T SpreadLo(T v)
    {
        const T w = _mm_or_si128(v, _mm_slli_epi32(v, 16));
        return _mm_unpacklo_epi32(w, w);
    }
    static T SpreadHi(T v)
    {
        const T w = _mm_or_si128(v, _mm_slli_epi32(v, 16));
        return _mm_unpackhi_epi32(w, w);
    }
};

#ifdef __AVX2__
struct tMOXBlendVector256 : tMOXVector256
{
    static T Sra16(T v, int n) { return _mm256_srai_epi16(v, n); }
    static T MulHi16(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
    static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
    static T Greater16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    static T Greater32(T a, T b) { return _mm256_cmpgt_epi32(a, b); }
    static T Min8(T a, T b) { return _mm256_min_epu8(a, b); }
    static T Max8(T a, T b) { return _mm256_max_epu8(a, b); }
    static T SubSaturate8(T a, T b) { return _mm256_subs_epu8(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
    static T Quotient32(T n, T d)
    {
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
    }
    static T LoadBytes(const zel_uint8* p)
    {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // Word inserts: the processor's gather is slower than them.
    static T Entries16(const zel_uint16* table, const zel_uint8* rule)
    {
        return _mm256_inserti128_si256(
                _mm256_castsi128_si256(tMOXBlendVector128::Entries16(table, rule)),
                tMOXBlendVector128::Entries16(table, rule + 4), 1);
    }
    static T SpreadLo(T v)
    {
        const T w = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
        return _mm256_unpacklo_epi32(w, w);
    }
    static T SpreadHi(T v)
    {
        const T w = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
        return _mm256_unpackhi_epi32(w, w);
    }
};
#endif

} // namespace
} // namespace MOX
