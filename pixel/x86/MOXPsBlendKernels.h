// The layer blend modes with the arithmetic of the MMX versions, for any
// vector width (traits as in MOXAlphaBlendKernels.h and MOXBlendVectors.h).
//
// All four bytes of a pixel are channels, in 16-bit lanes. The weight has 7
// bits: w = floor(A / 2) for the source alpha A, times opa / 256 (floored)
// in the _o forms. Each channel moves from d to the mode's target T by
// floor((T - d) w / 128), and the packing limits it to 0-255; the alpha
// channel's weight is 0 in the _HDA forms, so they keep the destination's.
// The targets are those of the portable modes (MOXPsBlend.h), applied to the
// alpha bytes as well, except:
//   Overlay    floor(s d / 128) where d < 128, else 2 (s + d) - floor(s d /
//              128) - 255 (no table);
//   HardLight  the same with the condition on s;
//   SoftLight, ColorDodge, ColorBurn: their tables for the colour channels
//              (dodge and burn through the tables' formulas, soft light
//              through lookups), the source alpha itself as the alpha's
//              target.
// The 5 modes scale the four source bytes to s' = floor(s w / 128):
// ColorDodge5 writes the dodge table's [s'][d] to the colour channels and
// s' of the alpha (the destination's in the _HDA forms); Diff5 writes
// |s' - d| to all four, with an alpha s' of 0 in the _HDA forms.
//
// Every pixel follows the same rule, whatever its place in the row.

#pragma once

#include <cstring>

#include "pixel/MOXPsBlend.h"
#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXBlendVectors.h"

namespace MOX {
namespace {

// T - d of an arithmetic mode, on 16-bit lanes of s and d.
template <class V, tMOXPsMode M>
typename V::T MOXPsStep(typename V::T s, typename V::T d)
{
    using T = typename V::T;
    const T k255 = V::Set16(255);
    if constexpr (M == tMOXPsMode::Alpha) {
        return V::Sub16(s, d);
    } else if constexpr (M == tMOXPsMode::Add) {
        return V::Sub16(V::Min16(V::Add16(s, d), k255), d);
    } else if constexpr (M == tMOXPsMode::Sub) {
        return V::Sub16(V::Max16(V::Sub16(V::Add16(s, d), k255), V::Zero()), d);
    } else if constexpr (M == tMOXPsMode::Mul) {
        return V::Sub16(V::Shr16(V::Mul16(s, d), 8), d);
    } else if constexpr (M == tMOXPsMode::Screen) {
        return V::Sub16(s, V::Shr16(V::Mul16(s, d), 8));
    } else if constexpr (M == tMOXPsMode::Overlay || M == tMOXPsMode::HardLight) {
        const T product = V::Shr16(V::Mul16(s, d), 7);
        const T screen = V::Sub16(V::Sub16(V::Shl16(V::Add16(s, d), 1), product), k255);
        const T low = V::Greater16(V::Set16(128), M == tMOXPsMode::Overlay ? d : s);
        return V::Sub16(tMOXAlphaRows<V>::Select(low, product, screen), d);
    } else if constexpr (M == tMOXPsMode::Lighten) {
        return V::Sub16(V::Max16(s, d), d);
    } else if constexpr (M == tMOXPsMode::Darken) {
        return V::Sub16(V::Min16(s, d), d);
    } else if constexpr (M == tMOXPsMode::Diff) {
        return V::Sub16(V::Sub16(V::Max16(s, d), V::Min16(s, d)), d);
    } else {
        static_assert(M == tMOXPsMode::Exclusion);
        return V::Sub16(s, V::Shr16(V::Mul16(s, d), 7));
    }
}

// floor(255 x lift / q) in 32-bit lanes holding x and q shifted up by the
// same number of bits, where 1 <= q and x <= q (so the quotient is at most
// 255 lift), for a lift of 1 or 2^16. Both parts of the quotient are whole
// numbers below 2^24 times a power of two, exact in single precision, and
// the division is rounded once: a whole quotient comes out as it is, and any
// other lies at least lift / q below the next whole multiple of lift, farther
// than the rounding reaches whatever the rounding mode; so truncation gives
// the floor, with no division by zero and no lane out of range.
inline __m128i MOXPsDodgeQuotients(__m128i q, __m128i x, float lift)
{
    const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(x), _mm_set1_ps(255.0f * lift));
    return _mm_cvttps_epi32(_mm_div_ps(n, _mm_cvtepi32_ps(q)));
}

#ifdef __AVX2__
inline __m256i MOXPsDodgeQuotients(__m256i q, __m256i x, float lift)
{
    const __m256 n = _mm256_mul_ps(_mm256_cvtepi32_ps(x), _mm256_set1_ps(255.0f * lift));
    return _mm256_cvttps_epi32(_mm256_div_ps(n, _mm256_cvtepi32_ps(q)));
}
#endif

// The dodge table's entries [s][d] of the three colour channels of each
// pixel, from q = 255 - s and d bytewise. The entry is 255 where d is at or
// above q (q = 0 included), so it is 255 d' / q' for d' = min(d, q) and q' =
// max(q, 1), but d' = 1 where q = 0: bytewise, d' = q' - (q - d saturated at
// 0), and no entry needs limiting. Blue's and green's entries come out in
// the low bytes of their lanes, red's 2^16 times as large, so that bits 16
// to 23 of its lane hold it.
template <class V>
[[gnu::always_inline]] inline void MOXPsDodgeEntries(typename V::T q, typename V::T d,
                                                     typename V::T (&entries)[3])
{
    using T = typename V::T;
    const T divisors = V::Max8(q, V::Set8(1));
    const T dividends = V::Sub8(divisors, V::SubSaturate8(q, d));
    for (int c = 0; c < 3; ++c) {
        const T mask = V::Set32(0xFFu << 8 * c);
        entries[c] = MOXPsDodgeQuotients(V::And(divisors, mask), V::And(dividends, mask),
                                         c == 2 ? 65536.0f : 1.0f);
    }
}

template <class V, tMOXPsMode M, bool kOpacity, bool kHold>
struct tMOXPsKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static_assert(M != tMOXPsMode::SoftLight && M != tMOXPsMode::ColorDodge &&
                          M != tMOXPsMode::ColorBurn,
                  "soft light, dodge and burn run through their own kernels");
    T Opa, Lanes; // the opacity; all lanes, or the colour lanes only

    explicit tMOXPsKernel(zel_int opa)
        : Opa(V::Set16(zel_uint32(opa))),
          Lanes(kHold ? V::Lo(V::Set32(kMOXColorMask)) : V::Set32(0xFFFFFFFF))
    {}

    T Weights(T sHalf) const
    {
        T w = V::Shr16(V::Alpha16(sHalf), 1);
        if constexpr (kOpacity) w = V::Shr16(V::Mul16(w, Opa), 8);
        return w;
    }

    T Weighted(T d, T s) const
    {
        const T dLo = V::Lo(d), dHi = V::Hi(d), sLo = V::Lo(s), sHi = V::Hi(s);
        T wLo, wHi, stepLo, stepHi;
        wLo = V::And(Weights(sLo), Lanes);
        wHi = V::And(Weights(sHi), Lanes);
        stepLo = MOXPsStep<V, M>(sLo, dLo);
        stepHi = MOXPsStep<V, M>(sHi, dHi);
        return V::Pack(V::Add16(dLo, V::Sra16(V::Mul16(stepLo, wLo), 7)),
                       V::Add16(dHi, V::Sra16(V::Mul16(stepHi, wHi), 7)));
    }

    // |s' - d| in all four bytes; the _HDA forms take an alpha s' of 0.
    T Diff5(T d, T s) const
    {
        auto half = [&](T dh, T sh) {
            const T scaled = V::And(V::Shr16(V::Mul16(sh, Weights(sh)), 7), Lanes);
            return V::Sub16(V::Max16(scaled, dh), V::Min16(scaled, dh));
        };
        return V::Pack(half(V::Lo(d), V::Lo(s)), half(V::Hi(d), V::Hi(s)));
    }

    // The dodge table's [s'][d] in the colour bytes; s' of the alpha byte,
    // or the destination's in the _HDA forms. s' is scaled on the even and
    // the odd bytes in the halves of each 32-bit lane (s w < 2^15), without
    // unpacking: the shuffles are what the divisions leave least room for.
    T Dodge5(T d, T s) const
    {
        T w = V::Shr32(s, 25);
        if constexpr (kOpacity) w = V::Shr16(V::Mul16(w, Opa), 8);
        const T both = V::Or(w, V::Shl32(w, 16)), low = V::Set32(0x00FF00FF);
        const T even = V::Shr16(V::Mul16(V::And(s, low), both), 7);
        const T odd = V::Shr16(V::Mul16(V::Shr16(s, 8), both), 7);
        const T scaled = V::Or(even, V::Shl16(odd, 8));
        T e[3];
        MOXPsDodgeEntries<V>(V::Xor(scaled, V::Set32(0xFFFFFFFF)), d, e);
        return V::Or(V::Or(e[0], V::Shl32(e[1], 8)),
                     V::Or(V::And(e[2], V::Set32(0x00FF0000)),
                           V::And(kHold ? d : scaled, V::Set32(kMOXAlphaMask))));
    }

    T Pairs(T d, T s) const
    {
        if constexpr (M == tMOXPsMode::Diff5)
            return Diff5(d, s);
        else if constexpr (M == tMOXPsMode::ColorDodge5)
            return Dodge5(d, s);
        else
            return Weighted(d, s);
    }
};

// Dodge and burn. A pixel is a 32-bit lane: its even bytes (blue, red) and
// odd ones (green, alpha) move towards their targets in the halves of the
// lane, without unpacking the pixels into 16-bit lanes, whose shuffles left
// no room beside the divisions. The targets' colour comes from the formulas
// (MOXPsDodgeEntries), their alpha is the source's. Burn takes the dodge
// entries of the complements (the divisor s itself, the dividend 255 - d)
// and complements them.
template <class V, bool kBurn, bool kOpacity, bool kHold>
struct tMOXPsDodgeBurnKernel
{
    using T = typename V::T;
    T Opa;

    explicit tMOXPsDodgeBurnKernel(zel_int opa) : Opa(V::Set16(zel_uint32(opa))) {}

    [[gnu::always_inline]] void Targets(T d, T s, T& even, T& odd) const
    {
        const T ones = V::Set32(0xFFFFFFFF);
        T e[3];
        MOXPsDodgeEntries<V>(kBurn ? s : V::Xor(s, ones), kBurn ? V::Xor(d, ones) : d, e);
        even = V::Or(e[0], V::And(e[2], V::Set32(0x00FF0000)));
        // The _HDA forms' alpha weight is 0, so their alpha target is left 0.
        odd = e[1];
        if constexpr (!kHold)
            odd = V::Or(odd, V::And(V::MulHiU16(s, V::Set16(256)), V::Set32(0xFFFF0000)));
        if constexpr (kBurn) {
            even = V::Xor(even, V::Set32(0x00FF00FF));
            odd = V::Xor(odd, V::Set32(0x000000FF));
        }
    }

    // d + floor((t - d) w / 128): on the even bytes shifted down in their
    // 16-bit lanes, and on the odd ones as the upper byte of 256 d + (t - d)
    // 2w, which lies in 0-65535.
    [[gnu::always_inline]] T Towards(T d, T s, T even, T odd) const
    {
        T w = V::Shr32(s, 25);
        if constexpr (kOpacity) w = V::Shr16(V::Mul16(w, Opa), 8);
        const T both = V::Or(w, V::Shl32(w, 16)), wOdd = kHold ? w : both;
        const T evenMask = V::Set32(0x00FF00FF), oddMask = V::Set32(0xFF00FF00);
        const T de = V::And(d, evenMask);
        const T re = V::Add16(de, V::Sra16(V::Mul16(V::Sub16(even, de), both), 7));
        const T ro = V::Add16(V::And(d, oddMask),
                              V::Mul16(V::Sub16(odd, V::Shr16(d, 8)), V::Add16(wOdd, wOdd)));
        return V::Or(re, V::And(ro, oddMask));
    }

    // Inlined into the rows, with its two steps: left to itself, the
    // compiler called them from the row loops of some forms.
    [[gnu::always_inline]] T Pairs(T d, T s) const
    {
        T even, odd;
        Targets(d, s, even, odd);
        return Towards(d, s, even, odd);
    }
};

// Soft light's targets: the table's entries for the colour bytes, the
// source alpha for the alpha byte. With SSE2, the 16-bit indices s 256 + d
// of n pixels are formed in vectors, four pixels at a time, beside a copy of
// the sources; then each entry is read and stored as a byte on its own
// (gathers, or inserting the entries into vector lanes, take longer). A
// row goes in pieces of 32 pixels: rows of 64 pixels already take two.
constexpr zel_int kMOXPsChunk = 32;

inline void MOXPsSoftLightIndices(zel_uint16* index, zel_uint32* out, const zel_uint32* dest,
                                  const zel_uint32* src, zel_int n)
{
    zel_int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * i), _mm_unpacklo_epi8(d, s));
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * i + 8), _mm_unpackhi_epi8(d, s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
    }
    for (; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            index[4 * i + c] =
                    zel_uint16((((src[i] >> 8 * c) & 0xFF) << 8) | ((dest[i] >> 8 * c) & 0xFF));
        out[i] = src[i];
    }
}

// The entries of pixels `from` to `to` - 1.
inline void MOXPsSoftLightLookups(zel_uint32* out, const zel_uint16* index, zel_int from,
                                  zel_int to)
{
    const zel_uint8* table = &MOXPsSoftLightTable[0][0];
    zel_uint8* bytes = reinterpret_cast<zel_uint8*>(out);
    for (zel_int i = from; i < to; ++i) {
        const zel_uint16* k = index + 4 * i;
        zel_uint8* b = bytes + 4 * i;
        b[0] = table[k[0]];
        b[1] = table[k[1]];
        b[2] = table[k[2]];
    }
}

// Moves each byte d of the destination towards the byte t of the targets
// (whose alpha bytes are the source's) as the normal mode moves it towards
// the source's, d + floor((t - d) w / 128): that is the alpha blend's
// d + floor((t - d) 2w / 256), taken on the even and the odd bytes without
// unpacking them (tMOXAlphaRows::BlendBytes), with the weight 0 for the
// alpha byte in the _HDA forms.
template <class V, bool kOpacity, bool kHold>
struct tMOXPsTowardsKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    T Opa;

    explicit tMOXPsTowardsKernel(zel_int opa) : Opa(V::Set16(zel_uint32(opa))) {}

    T Pairs(T d, T t) const
    {
        T w = R::AlphaWeights(t);
        if constexpr (kOpacity)
            w = V::Shl16(V::Shr16(V::Mul16(V::Shr16(w, 1), Opa), 8), 1);
        else
            w = V::And(w, V::Set16(0xFE));
        return R::BlendBytes(d, t, w, kHold ? V::And(w, V::Set32(0xFFFF)) : w);
    }
};

// Soft light moves each byte towards its target as the normal mode moves it
// towards the source's: the rows go through that blend with the targets in
// place of the source, a piece at a time; the last piece takes in a short
// remainder, so that every piece fills a vector. The table reads of a piece
// go along with the blend of the piece before, a vector's worth of pixels
// beside each vector, so that the scalar reads and the vector arithmetic
// run side by side.
template <class V, bool kOpacity, bool kHold>
void MOXPsSoftLightRow(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    constexpr zel_int C = kMOXPsChunk, N = V::kPixels;
    if (len <= 0) return;
    const tMOXPsTowardsKernel<V, kOpacity, kHold> kernel(opa);
    alignas(32) zel_uint32 targets[2][C + N];
    alignas(16) zel_uint16 index[4 * (C + N)];
    zel_int n = len < C + N ? len : C;
    MOXPsSoftLightIndices(index, targets[0], dest, src, n);
    MOXPsSoftLightLookups(targets[0], index, 0, n);
    for (int cur = 0;; cur ^= 1) {
        if (n == len) return MOXPlainRow<V>(dest, targets[cur], n, kernel);
        // A piece of C pixels with more to come.
        const zel_int rest = len - C, next = rest < C + N ? rest : C;
        zel_uint32* const ahead = targets[cur ^ 1];
        MOXPsSoftLightIndices(index, ahead, dest + C, src + C, next);
        for (zel_int i = 0; i < C; i += N) {
            if (i + N <= next)
                MOXPsSoftLightLookups(ahead, index, i, i + N);
            else if (i < next)
                MOXPsSoftLightLookups(ahead, index, i, next);
            V::Store(dest + i, kernel.Pairs(V::Load(dest + i), V::Load(targets[cur] + i)));
        }
        if (next > C) MOXPsSoftLightLookups(ahead, index, C, next);
        dest += C, src += C, len -= C, n = next;
    }
}

#ifdef __AVX2__
// Soft light with AVX2 takes its targets straight into vectors: each entry
// is read from the table into its byte of the source's pixels (a byte
// insert, which SSE2 lacks), so the source alpha stays in place. The scalar
// part is then one read of the table an entry, and the indices of a pixel
// come out of one 64-bit word; writing the entries out and reading them
// back, as SSE2 does, left the reads well behind the blends, which AVX2
// takes twice as fast.

// Pixel P's entries into its colour bytes of t, its indices the 64-bit word
// at k + 4P (the byte selectors must be constants).
template <int P>
__m128i MOXPsSoftLightPixel(__m128i t, const zel_uint16* k)
{
    const zel_uint8* table = &MOXPsSoftLightTable[0][0];
    zel_uint64 word;
    std::memcpy(&word, k + 4 * P, 8);
    const zel_uint32 low = zel_uint32(word);
    t = _mm_insert_epi8(t, table[low & 0xFFFF], 4 * P);
    t = _mm_insert_epi8(t, table[low >> 16], 4 * P + 1);
    return _mm_insert_epi8(t, table[zel_uint32(word >> 32)], 4 * P + 2);
}

// The targets of four pixels.
inline __m128i MOXPsSoftLightTargets(__m128i s, __m128i d)
{
    // The indices s 256 + d of the colour bytes in 16-bit lanes, 0 in the
    // alpha's lane, so that the third is the word's upper half.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i sc = _mm_and_si128(s, colour), dc = _mm_and_si128(d, colour);
    alignas(16) zel_uint16 index[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_unpacklo_epi8(dc, sc));
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), _mm_unpackhi_epi8(dc, sc));
    __m128i t = MOXPsSoftLightPixel<0>(s, index);
    t = MOXPsSoftLightPixel<1>(t, index);
    t = MOXPsSoftLightPixel<2>(t, index);
    return MOXPsSoftLightPixel<3>(t, index);
}

// Soft light with AVX2, eight pixels at a time; a last group of fewer goes
// through a padded copy.
template <bool kOpacity, bool kHold>
void MOXPsSoftLightInsertRow(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    using V = tMOXBlendVector256;
    const tMOXPsTowardsKernel<V, kOpacity, kHold> kernel(opa);
    const auto eight = [&kernel](zel_uint32* d, const zel_uint32* s) {
        const auto half = [&](int at) {
            return MOXPsSoftLightTargets(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)));
        };
        const __m256i t = _mm256_inserti128_si256(_mm256_castsi128_si256(half(0)), half(4), 1);
        V::Store(d, kernel.Pairs(V::Load(d), t));
    };
    for (; len >= 8; len -= 8, dest += 8, src += 8)
        eight(dest, src);
    if (len > 0) {
        alignas(32) zel_uint32 d[8] = {}, s[8] = {};
        std::memcpy(d, dest, size_t(len) * sizeof *d);
        std::memcpy(s, src, size_t(len) * sizeof *s);
        eight(d, s);
        std::memcpy(dest, d, size_t(len) * sizeof *d);
    }
}
#endif

} // namespace

// Soft light's rows, in files of their own (MOXPsSoftLightSSE2.cpp and
// MOXPsSoftLightAVX2.cpp): beside the other modes' kernels the compiler
// left their index and lookup steps out of line, and forcing the SSE2 ones
// inline cost colour dodge and burn a quarter of their speed.
template <bool kOpacity, bool kHold>
void MOXPsSoftLightRowSSE2(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa);
template <bool kOpacity, bool kHold>
void MOXPsSoftLightRowAVX2(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa);

namespace {

template <class V, tMOXPsMode M, bool kOpacity, bool kHold>
void MOXPsRow(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    if constexpr (M == tMOXPsMode::SoftLight) {
        if constexpr (V::kPixels == 8)
            MOXPsSoftLightRowAVX2<kOpacity, kHold>(dest, src, len, opa);
        else
            MOXPsSoftLightRowSSE2<kOpacity, kHold>(dest, src, len, opa);
    } else if constexpr (M == tMOXPsMode::ColorDodge || M == tMOXPsMode::ColorBurn) {
        MOXPlainRow<V>(dest, src, len,
                       tMOXPsDodgeBurnKernel<V, M == tMOXPsMode::ColorBurn, kOpacity, kHold>(opa));
    } else
        MOXPlainRow<V>(dest, src, len, tMOXPsKernel<V, M, kOpacity, kHold>(opa));
}

} // namespace
} // namespace MOX

#define MOX_PS_DEFINE_X86_MODE(V, isa, mode)                                                       \
    void MOXPs##mode##Blend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)        \
    {                                                                                              \
        MOXPsRow<V, tMOXPsMode::mode, false, false>(dest, src, len, 0);                            \
    }                                                                                              \
    void MOXPs##mode##Blend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,      \
                                        zel_int opa)                                               \
    {                                                                                              \
        MOXPsRow<V, tMOXPsMode::mode, true, false>(dest, src, len, opa);                           \
    }                                                                                              \
    void MOXPs##mode##Blend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)    \
    {                                                                                              \
        MOXPsRow<V, tMOXPsMode::mode, false, true>(dest, src, len, 0);                             \
    }                                                                                              \
    void MOXPs##mode##Blend_HDA_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,  \
                                            zel_int opa)                                           \
    {                                                                                              \
        MOXPsRow<V, tMOXPsMode::mode, true, true>(dest, src, len, opa);                            \
    }
