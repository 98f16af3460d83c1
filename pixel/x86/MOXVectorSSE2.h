// The SSE2 vector of four pixels for the templated row code. Internal
// linkage: see MOXAlphaBlendKernels.h.

#pragma once

#include "pixel/MOXPixelTypes.h"

#include <emmintrin.h>

namespace MOX {
namespace {

struct tMOXVector128
{
    using T = __m128i;
    static constexpr int kPixels = 4;
    // Bits() of a vector whose every byte is set.
    static constexpr int kAllBits = 0xFFFF;

    static T Load(const zel_uint32* p) { return _mm_loadu_si128(reinterpret_cast<const T*>(p)); }
    static void Store(zel_uint32* p, T v) { _mm_storeu_si128(reinterpret_cast<T*>(p), v); }
    // An aligned store that bypasses the cache.
    static void Stream(zel_uint32* p, T v) { _mm_stream_si128(reinterpret_cast<T*>(p), v); }
    static T Zero() { return _mm_setzero_si128(); }
    static T Set32(zel_uint32 v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T Set16(zel_uint32 v) { return _mm_set1_epi16(static_cast<short>(v)); }
    // Bytes of the low and the high half of the pixels as 16-bit lanes, and back.
    static T Lo(T v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static T Hi(T v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static T Pack(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T Sub32(T a, T b) { return _mm_sub_epi32(a, b); }
    static T Mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
    // The high 16 bits of the unsigned products.
    static T MulHiU16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T Shl16(T v, int n) { return _mm_slli_epi16(v, n); }
    static T Shr16(T v, int n) { return _mm_srli_epi16(v, n); }
    static T Shl32(T v, int n) { return _mm_slli_epi32(v, n); }
    static T Shr32(T v, int n) { return _mm_srli_epi32(v, n); }
    static T Shl64(T v, int n) { return _mm_slli_epi64(v, n); }
    static T Shr64(T v, int n) { return _mm_srli_epi64(v, n); }
    // The 64-bit products of the low 32 bits of each 64-bit lane.
    static T MulEvenU32(T a, T b) { return _mm_mul_epu32(a, b); }
    // Each pixel's alpha lane (the fourth of its 16-bit lanes) in all four.
    static T Alpha16(T v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
    // Each 32-bit lane's upper 16 bits in both of its 16-bit lanes.
    static T Upper16(T v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xF5), 0xF5); }
    static T AddSaturate8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T SubSaturate8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
    static T Min8(T a, T b) { return _mm_min_epu8(a, b); }
    static T Max8(T a, T b) { return _mm_max_epu8(a, b); }
    static T Set8(zel_uint8 v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    // ~a & b.
    static T AndNot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T Eq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    // Pixels 0 and 1, 2 and 3 exchanged.
    static T SwapPairs(T v) { return _mm_shuffle_epi32(v, 0xB1); }
    // The top bit of every byte.
    static int Bits(T v) { return _mm_movemask_epi8(v); }
    // The alpha bytes of the pixels of kGroup vectors in one vector, and
    // for each of those vectors the bits of Bits() that stand for its pixels;
    // on the way the alphas are packed into 16-bit lanes (words), from
    // which AlphaWords gives each vector's.
    static constexpr int kGroup = 4;
    static constexpr unsigned kGroupBits[kGroup] = {0xF, 0xF0, 0xF00, 0xF000};
    static T GroupAlphas(const T* s, T* words)
    {
        words[0] = _mm_packs_epi32(_mm_srli_epi32(s[0], 24), _mm_srli_epi32(s[1], 24));
        words[1] = _mm_packs_epi32(_mm_srli_epi32(s[2], 24), _mm_srli_epi32(s[3], 24));
        return _mm_packus_epi16(words[0], words[1]);
    }
    // Vector k's alphas, each in both 16-bit lanes of its pixel.
    static T AlphaWords(const T* words, int k)
    {
        return k % 2 ? _mm_unpackhi_epi16(words[k / 2], words[k / 2])
                     : _mm_unpacklo_epi16(words[k / 2], words[k / 2]);
    }
    static T Eq8(T a, T b) { return _mm_cmpeq_epi8(a, b); }
};

} // namespace
} // namespace MOX
