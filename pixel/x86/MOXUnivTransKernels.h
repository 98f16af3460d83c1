// The universal transition with the arithmetic of the MMX versions, for any
// vector width (traits as in MOXAlphaBlendKernels.h and MOXBlendVectors.h).
//
// Their table holds, in 16-bit entries in the first 512 bytes of the
// caller's buffer, T = (255 - w) x 128 for the portable weight w of src2:
// the weight of src1 with 7 bits of precision. A pixel becomes s2 + 2
// floor((s1 - s2) T / 65536) in all four channels (the high half of the
// signed product, doubled), limited to 0-255; so T = 0x7F80 gives s1 within
// 2 (255 over 0 gives 254) and T = 0 gives s2 exactly.
//
// The _switch form takes the pixels in pairs from the first while two
// remain: a pair whose two rule values are at or above src1lv is copied from
// src1, one whose two are below src2lv from src2, any other pair is mixed,
// and a last odd pixel is always mixed.
//
// The _d and _a forms keep the portable arithmetic and table (32-bit weights
// w of src2) and give its bytes, pixel by pixel: tMOXUnivTransPlainKernel.

#pragma once

#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXBlendVectors.h"

#include <cstring>
#include <iterator>

namespace MOX {
namespace {

inline zel_uint32 MOXUnivTransEntry(const zel_uint32* table, zel_uint8 r)
{
    zel_uint16 t;
    std::memcpy(&t, reinterpret_cast<const char*>(table) + 2 * r, 2);
    return t;
}

inline zel_uint32 MOXUnivTransMixPixel(zel_uint32 s1, zel_uint32 s2, zel_uint32 t)
{
    zel_uint32 r = 0;
    for (int k = 0; k < 32; k += 8) {
        const zel_int a = zel_int((s1 >> k) & 0xFF), b = zel_int((s2 >> k) & 0xFF);
        const zel_int v = b + 2 * (((a - b) * zel_int(t)) >> 16);
        r |= zel_uint32(v < 0 ? 0 : v > 255 ? 255 : v) << k;
    }
    return r;
}

template <class V>
struct tMOXUnivTransKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    const zel_uint32* Table;
    T Level1, Level2; // src1lv - 1 and src2lv, limited to -1-256

    static T Half(T a, T b, T t) { return V::Add16(b, V::Shl16(V::MulHi16(V::Sub16(a, b), t), 1)); }
    T Mix(T s1, T s2, const zel_uint8* rule) const
    {
        const T t = V::Entries16(reinterpret_cast<const zel_uint16*>(Table), rule);
        return V::Pack(Half(V::Lo(s1), V::Lo(s2), V::SpreadLo(t)),
                       Half(V::Hi(s1), V::Hi(s2), V::SpreadHi(t)));
    }
    // Pairs of pixels whose rule values both pass a threshold are copied;
    // most of a frame is, so whole vectors of copies skip the mixing.
    T Switch(T s1, T s2, const zel_uint8* rule) const
    {
        const T r = V::LoadBytes(rule);
        const T copy1 = R::BothOfPair(V::Greater32(r, Level1));
        if (V::Bits(copy1) == V::kAllBits) return s1;
        const T copy2 = R::BothOfPair(V::Greater32(Level2, r));
        if (V::Bits(copy2) == V::kAllBits) return s2;
        return R::Select(copy1, s1, R::Select(copy2, s2, Mix(s1, s2, rule)));
    }
};

// n pixels through whole vectors, the rest through padded copies.
template <class V, bool kSwitch, class tKernel>
void MOXUnivTransVectors(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                         const zel_uint8* rule, zel_int n, const tKernel& kernel)
{
    constexpr zel_int N = V::kPixels;
    auto run = [&](const zel_uint32* a, const zel_uint32* b, const zel_uint8* r) {
        return kSwitch ? kernel.Switch(V::Load(a), V::Load(b), r)
                       : kernel.Mix(V::Load(a), V::Load(b), r);
    };
    for (; n >= N; n -= N, dest += N, src1 += N, src2 += N, rule += N)
        V::Store(dest, run(src1, src2, rule));
    if (n <= 0) return;
    alignas(32) zel_uint32 a[N] = {}, b[N] = {}, d[N];
    alignas(32) zel_uint8 r[N] = {};
    std::memcpy(a, src1, size_t(n) * 4);
    std::memcpy(b, src2, size_t(n) * 4);
    std::memcpy(r, rule, size_t(n));
    V::Store(d, run(a, b, r));
    std::memcpy(dest, d, size_t(n) * 4);
}

inline zel_int MOXLimitLevel(zel_int level)
{
    return level < -1 ? -1 : level > 256 ? 256 : level;
}

// The portable weights table[rule[i]], one to each pixel's 32-bit lane;
// the 32-bit lanes of a and b interleaved (as Lo and Hi unpack pixels); and
// floor(65025 a / d) in 32-bit lanes for 0 <= a < 256 and 0 < d < 65536 (the
// single-precision quotient of two exact integers lies nearer to it than to
// the next integer, so truncating it gives the floor).
inline __m128i MOXUnivTransWeights(const zel_uint32* table, const zel_uint8* rule, __m128i)
{
    return _mm_setr_epi32(int(table[rule[0]]), int(table[rule[1]]), int(table[rule[2]]),
                          int(table[rule[3]]));
}
inline __m128i MOXUnpack32Lo(__m128i a, __m128i b)
{
    return _mm_unpacklo_epi32(a, b);
}
inline __m128i MOXUnpack32Hi(__m128i a, __m128i b)
{
    return _mm_unpackhi_epi32(a, b);
}
inline __m128i MOXQuotientOf65025(__m128i a, __m128i d)
{
    const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(a), _mm_set1_ps(65025.0f));
    return _mm_cvttps_epi32(_mm_div_ps(n, _mm_cvtepi32_ps(d)));
}
#ifdef __AVX2__
// Inserts: the processor's gather is slower than them.
inline __m256i MOXUnivTransWeights(const zel_uint32* table, const zel_uint8* rule, __m256i)
{
    return _mm256_inserti128_si256(
            _mm256_castsi128_si256(MOXUnivTransWeights(table, rule, __m128i())),
            MOXUnivTransWeights(table, rule + 4, __m128i()), 1);
}
inline __m256i MOXUnpack32Lo(__m256i a, __m256i b)
{
    return _mm256_unpacklo_epi32(a, b);
}
inline __m256i MOXUnpack32Hi(__m256i a, __m256i b)
{
    return _mm256_unpackhi_epi32(a, b);
}
inline __m256i MOXQuotientOf65025(__m256i a, __m256i d)
{
    const __m256 n = _mm256_mul_ps(_mm256_cvtepi32_ps(a), _mm256_set1_ps(65025.0f));
    return _mm256_cvttps_epi32(_mm256_div_ps(n, _mm256_cvtepi32_ps(d)));
}
#endif

// The portable _d and _a blends (MOXUnivTrans.h), pixel by pixel. With
// a2 = floor(w s2a / 256) and a1 = floor((256 - w) s1a / 256), the share
// k = OO[a2][a1] is computed, not read: floor(255 * 255 a2 / (255 a2 + a1
// (255 - a2))), 255 where a1 is 0, the entries kMOXOpacityOnOpacityLowered
// one lower; the combined alpha CA[a2][a1] = 255 - floor((255 - a2)
// (255 - a1) / 255). Vectors whose pixels all take a copy of the _switch
// forms skip the mixing, and vectors whose a1 are all 0 (src1 transparent
// or fully outweighed) or whose a2 are all 0 (the same of src2) skip the
// division.
enum class tMOXUnivTransAlpha
{
    Interpolated, // _d: the colour by the share, the alpha by w
    Combined,     // _switch_d: the colour by the share, the combined alpha
    All           // _a: all four channels by w
};

template <class V, tMOXUnivTransAlpha kAlpha>
struct tMOXUnivTransPlainKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr int kLowered = int(std::size(kMOXOpacityOnOpacityLowered));
    static constexpr zel_uint32 kLoweredRows[] = {30, 51, 102};
    static constexpr bool InLoweredRows(int k)
    {
        return k == kLowered ||
               ((zel_uint32(kMOXOpacityOnOpacityLowered[k].Row) == kLoweredRows[0] ||
                 zel_uint32(kMOXOpacityOnOpacityLowered[k].Row) == kLoweredRows[1] ||
                 zel_uint32(kMOXOpacityOnOpacityLowered[k].Row) == kLoweredRows[2]) &&
                InLoweredRows(k + 1));
    }
    static_assert(InLoweredRows(0), "every lowered entry lies in one of the rows tested");
    const zel_uint32* Table;
    T Level1, Level2; // src1lv - 1 and src2lv, limited to -1-256
    T Lowered[kLowered];

    tMOXUnivTransPlainKernel(const zel_uint32* table, zel_int src1lv, zel_int src2lv)
        : Table(table), Level1(V::Set32(zel_uint32(MOXLimitLevel(src1lv) - 1))),
          Level2(V::Set32(zel_uint32(MOXLimitLevel(src2lv))))
    {
        for (int k = 0; k < kLowered; ++k)
            Lowered[k] = V::Set32(zel_uint32(kMOXOpacityOnOpacityLowered[k].Row * 256 +
                                             kMOXOpacityOnOpacityLowered[k].Column));
    }

    T Mix(T s1, T s2, const zel_uint8* rule) const
    {
        const T w = MOXUnivTransWeights(Table, rule, T());
        if constexpr (kAlpha == tMOXUnivTransAlpha::All) {
            const T ww = V::Or(w, V::Shl32(w, 16));
            return R::BlendAll(s1, s2, MOXUnpack32Lo(ww, ww), MOXUnpack32Hi(ww, ww));
        }
        const T c255 = V::Set32(255);
        const T a1 = V::Shr32(V::Mul16(V::Sub16(V::Set32(256), w), V::Shr32(s1, 24)), 8);
        const T a2 = V::Shr32(V::Mul16(w, V::Shr32(s2, 24)), 8);
        const T a1Zero = V::Eq32(a1, V::Zero());
        T share;
        if (V::Bits(a1Zero) == V::kAllBits) {
            share = c255;
        } else if (V::Bits(V::Eq32(a2, V::Zero())) == V::kAllBits) {
            // Row 0: 0 but where a1 is 0 too.
            share = V::And(a1Zero, c255);
        } else {
            // At most 65025; where a1 is 0 the share is 255 whatever the
            // quotient, and the divisor is kept above 0.
            const T divisor = V::Or(V::Add16(V::Mul16(a2, c255), V::Mul16(a1, V::Sub16(c255, a2))),
                                    V::And(a1Zero, V::Set32(1)));
            share = V::Or(MOXQuotientOf65025(a2, divisor), V::And(a1Zero, c255));
            // The lowered entries lie in three rows; most vectors meet none.
            const T rows = V::Or(V::Or(V::Eq32(a2, V::Set32(kLoweredRows[0])),
                                       V::Eq32(a2, V::Set32(kLoweredRows[1]))),
                                 V::Eq32(a2, V::Set32(kLoweredRows[2])));
            if (V::Bits(rows) != 0) {
                const T key = V::Or(V::Shl32(a2, 8), a1);
                T lowered = V::Eq32(key, Lowered[0]);
                for (int k = 1; k < kLowered; ++k)
                    lowered = V::Or(lowered, V::Eq32(key, Lowered[k]));
                share = V::Add32(share, lowered);
            }
        }
        if constexpr (kAlpha == tMOXUnivTransAlpha::Interpolated) {
            const T lo = V::Or(share, V::Shl32(share, 16)), hi = V::Or(share, V::Shl32(w, 16));
            return R::BlendAll(s1, s2, MOXUnpack32Lo(lo, hi), MOXUnpack32Hi(lo, hi));
        }
        // floor(x / 255) = (x * 0x8081) >> 23 for every x below 65536.
        const T rest = V::Mul16(V::Sub16(c255, a2), V::Sub16(c255, a1));
        const T alpha = V::Sub16(c255, V::Shr16(V::MulHiU16(rest, V::Set32(0x8081)), 7));
        const T ss = V::Or(share, V::Shl32(share, 16));
        return R::Select(R::AlphaMask(), V::Shl32(alpha, 24),
                         R::BlendAll(s1, s2, MOXUnpack32Lo(ss, ss), MOXUnpack32Hi(ss, ss)));
    }
    // Pixels whose rule values pass a threshold are copied; whole vectors
    // of copies skip the mixing.
    T Switch(T s1, T s2, const zel_uint8* rule) const
    {
        const T r = V::LoadBytes(rule);
        const T copy1 = V::Greater32(r, Level1);
        const T copy2 = V::Greater32(Level2, r);
        if (V::Bits(copy1) == V::kAllBits) return s1;
        if (V::Bits(V::Or(copy1, copy2)) == V::kAllBits) return R::Select(copy1, s1, s2);
        return R::Select(copy1, s1, R::Select(copy2, s2, Mix(s1, s2, rule)));
    }
};

} // namespace
} // namespace MOX

// The exported forms of the templates for one instruction set.
#define MOX_DEFINE_UNIV_TRANS_X86(V, isa)                                                          \
    void MOXUnivTransBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,                     \
                                     const zel_uint32* src2, const zel_uint8* rule,                \
                                     const zel_uint32* table, zel_int len)                         \
    {                                                                                              \
        if (len <= 0) return;                                                                      \
        tMOXUnivTransKernel<V> kernel{table, V::Zero(), V::Zero()};                                \
        MOXUnivTransVectors<V, false>(dest, src1, src2, rule, len, kernel);                        \
    }                                                                                              \
    void MOXUnivTransBlend_switch_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,              \
                                            const zel_uint32* src2, const zel_uint8* rule,         \
                                            const zel_uint32* table, zel_int len, zel_int src1lv,  \
                                            zel_int src2lv)                                        \
    {                                                                                              \
        if (len <= 0) return;                                                                      \
        const tMOXUnivTransKernel<V> kernel{table,                                                 \
                                            V::Set32(zel_uint32(MOXLimitLevel(src1lv) - 1)),       \
                                            V::Set32(zel_uint32(MOXLimitLevel(src2lv)))};          \
        const zel_int n = len & ~1;                                                                \
        MOXUnivTransVectors<V, true>(dest, src1, src2, rule, n, kernel);                           \
        if (n < len)                                                                               \
            dest[n] = MOXUnivTransMixPixel(src1[n], src2[n], MOXUnivTransEntry(table, rule[n]));   \
    }                                                                                              \
    MOX_DEFINE_UNIV_TRANS_PLAIN_X86(V, isa, _d, Interpolated, Combined)                            \
    MOX_DEFINE_UNIV_TRANS_PLAIN_X86(V, isa, _a, All, All)

// The portable forms of one alpha kind: the blend and its _switch form.
#define MOX_DEFINE_UNIV_TRANS_PLAIN_X86(V, isa, kind, mixing, switching)                           \
    void MOXUnivTransBlend##kind##_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,             \
                                             const zel_uint32* src2, const zel_uint8* rule,        \
                                             const zel_uint32* table, zel_int len)                 \
    {                                                                                              \
        if (len <= 0) return;                                                                      \
        const tMOXUnivTransPlainKernel<V, tMOXUnivTransAlpha::mixing> kernel(table, 0, 0);         \
        MOXUnivTransVectors<V, false>(dest, src1, src2, rule, len, kernel);                        \
    }                                                                                              \
    void MOXUnivTransBlend_switch##kind##_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,      \
                                                    const zel_uint32* src2, const zel_uint8* rule, \
                                                    const zel_uint32* table, zel_int len,          \
                                                    zel_int src1lv, zel_int src2lv)                \
    {                                                                                              \
        if (len <= 0) return;                                                                      \
        const tMOXUnivTransPlainKernel<V, tMOXUnivTransAlpha::switching> kernel(table, src1lv,     \
                                                                                src2lv);           \
        MOXUnivTransVectors<V, true>(dest, src1, src2, rule, len, kernel);                         \
    }
