// The AVX2 vector of eight pixels for the templated row code. Internal
// linkage: see MOXAlphaBlendKernels.h.

#pragma once

#include "pixel/MOXPixelTypes.h"

#include <immintrin.h>

namespace MOX {
namespace {

// The unpacking, packing and shuffles work within each 128-bit half, which
// keeps every pixel's bytes in their place and the pairs side by side.
struct tMOXVector256
{
    using T = __m256i;
    static constexpr int kPixels = 8;
    static constexpr int kAllBits = -1;

    static T Load(const zel_uint32* p) { return _mm256_loadu_si256(reinterpret_cast<const T*>(p)); }
    static void Store(zel_uint32* p, T v) { _mm256_storeu_si256(reinterpret_cast<T*>(p), v); }
    static void Stream(zel_uint32* p, T v) { _mm256_stream_si256(reinterpret_cast<T*>(p), v); }
    static T Zero() { return _mm256_setzero_si256(); }
    static T Set32(zel_uint32 v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T Set16(zel_uint32 v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static T Lo(T v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static T Hi(T v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static T Pack(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T Mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    // The high 16 bits of the unsigned products.
    static T MulHiU16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T Shl16(T v, int n) { return _mm256_slli_epi16(v, n); }
    static T Shr16(T v, int n) { return _mm256_srli_epi16(v, n); }
    static T Shl32(T v, int n) { return _mm256_slli_epi32(v, n); }
    static T Shr32(T v, int n) { return _mm256_srli_epi32(v, n); }
    static T Shl64(T v, int n) { return _mm256_slli_epi64(v, n); }
    static T Shr64(T v, int n) { return _mm256_srli_epi64(v, n); }
    // The 64-bit products of the low 32 bits of each 64-bit lane.
    static T MulEvenU32(T a, T b) { return _mm256_mul_epu32(a, b); }
    static T Alpha16(T v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
    static T Upper16(T v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xF5), 0xF5); }
    static T AddSaturate8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T SubSaturate8(T a, T b) { return _mm256_subs_epu8(a, b); }
    static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
    static T Min8(T a, T b) { return _mm256_min_epu8(a, b); }
    static T Max8(T a, T b) { return _mm256_max_epu8(a, b); }
    static T Set8(zel_uint8 v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T AndNot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T Eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T SwapPairs(T v) { return _mm256_shuffle_epi32(v, 0xB1); }
    static int Bits(T v) { return _mm256_movemask_epi8(v); }
    // Each 128-bit half packs its own pixels: the first vector's pixels are
    // bytes 0-3 and 16-19, the second's 4-7 and 20-23.
    static constexpr int kGroup = 2;
    static constexpr unsigned kGroupBits[kGroup] = {0x000F000F, 0x00F000F0};
    static T GroupAlphas(const T* s, T* words)
    {
        words[0] = _mm256_packs_epi32(_mm256_srli_epi32(s[0], 24), _mm256_srli_epi32(s[1], 24));
        return _mm256_packus_epi16(words[0], words[0]);
    }
    static T AlphaWords(const T* words, int k)
    {
        return k ? _mm256_unpackhi_epi16(words[0], words[0])
                 : _mm256_unpacklo_epi16(words[0], words[0]);
    }
    static T Eq8(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
};

} // namespace
} // namespace MOX
