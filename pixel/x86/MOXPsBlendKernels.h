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

// The dodge table's entry [s][d] as a formula, min(255, floor(255 d / q))
// with q = 255 - s, in 32-bit lanes holding q and d shifted up by k bits (k
// = 0, 8 or 16), whose 255 is full = 255 2^k: scaling both parts of the
// quotient by 2^k changes nothing, and every value stays exact in single
// precision. The quotient is taken of (255 d + 1/2) / max(q, 2^-10): the
// half leaves the floor as it is for every divisor of 1 or more and lifts a
// divisor of 0 (s = 255) to a quotient above 255, so no lane divides by 0
// (a host may unmask that exception). The single-precision quotient lies
// within 2^-16 of the true one whatever the rounding mode, and the true one
// lies at least 1/510 from the next whole number, so truncation gives the
// floor. The quotient stays below 2^27 (at most 65,025.5 2^10), so the
// integer holds it; the packing that follows limits it to 255.
inline __m128i MOXPsDodgeLanes(__m128i q, __m128i d, float full)
{
    const float scale = full / 255.0f;
    const __m128 n = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(d), _mm_set1_ps(255.0f)),
                                _mm_set1_ps(0.5f * scale));
    const __m128 divisor = _mm_max_ps(_mm_cvtepi32_ps(q), _mm_set1_ps(scale / 1024));
    return _mm_cvttps_epi32(_mm_div_ps(n, divisor));
}

#ifdef __AVX2__
inline __m256i MOXPsDodgeLanes(__m256i q, __m256i d, float full)
{
    const float scale = full / 255.0f;
    const __m256 n = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(d), _mm256_set1_ps(255.0f)),
                                   _mm256_set1_ps(0.5f * scale));
    const __m256 divisor = _mm256_max_ps(_mm256_cvtepi32_ps(q), _mm256_set1_ps(scale / 1024));
    return _mm256_cvttps_epi32(_mm256_div_ps(n, divisor));
}

#endif

// Packing and interleaving within each 128-bit half, for either width.
inline __m128i MOXPacks32(__m128i a, __m128i b)
{
    return _mm_packs_epi32(a, b);
}
inline __m128i MOXPackUs16(__m128i a, __m128i b)
{
    return _mm_packus_epi16(a, b);
}
inline __m128i MOXSubSaturateU16(__m128i a, __m128i b)
{
    return _mm_subs_epu16(a, b);
}
inline __m128i MOXUpperHalves(__m128i v)
{
    return _mm_srli_si128(v, 8);
}
inline __m128i MOXInterleave8(__m128i a, __m128i b)
{
    return _mm_unpacklo_epi8(a, b);
}
inline __m128i MOXInterleaveLo16(__m128i a, __m128i b)
{
    return _mm_unpacklo_epi16(a, b);
}
inline __m128i MOXInterleaveHi16(__m128i a, __m128i b)
{
    return _mm_unpackhi_epi16(a, b);
}
inline __m128i MOXInterleaveLo32(__m128i a, __m128i b)
{
    return _mm_unpacklo_epi32(a, b);
}
inline __m128i MOXInterleaveHi32(__m128i a, __m128i b)
{
    return _mm_unpackhi_epi32(a, b);
}
#ifdef __AVX2__
inline __m256i MOXPacks32(__m256i a, __m256i b)
{
    return _mm256_packs_epi32(a, b);
}
inline __m256i MOXPackUs16(__m256i a, __m256i b)
{
    return _mm256_packus_epi16(a, b);
}
inline __m256i MOXSubSaturateU16(__m256i a, __m256i b)
{
    return _mm256_subs_epu16(a, b);
}
inline __m256i MOXUpperHalves(__m256i v)
{
    return _mm256_srli_si256(v, 8);
}
inline __m256i MOXInterleave8(__m256i a, __m256i b)
{
    return _mm256_unpacklo_epi8(a, b);
}
inline __m256i MOXInterleaveLo16(__m256i a, __m256i b)
{
    return _mm256_unpacklo_epi16(a, b);
}
inline __m256i MOXInterleaveHi16(__m256i a, __m256i b)
{
    return _mm256_unpackhi_epi16(a, b);
}
inline __m256i MOXInterleaveLo32(__m256i a, __m256i b)
{
    return _mm256_unpacklo_epi32(a, b);
}
inline __m256i MOXInterleaveHi32(__m256i a, __m256i b)
{
    return _mm256_unpackhi_epi32(a, b);
}
#endif

// The dodge table's entries [s][d] of the three colour channels, a channel
// a vector, one 32-bit lane a pixel, not yet limited to 255. The burn
// table's entries are the complements of the dodge table's at the
// complements of s and d: its divisor is s itself and its dividend the
// complement of d (the caller complements the limited entries).
template <class V, bool kBurn>
void MOXPsDodgeEntries(typename V::T s, typename V::T d, typename V::T (&entries)[3])
{
    using T = typename V::T;
    for (int c = 0; c < 3; ++c) {
        const T mask = V::Set32(0xFFu << 8 * c);
        const T q = kBurn ? V::And(s, mask) : V::AndNot(s, mask);
        const T dividend = kBurn ? V::AndNot(d, mask) : V::And(d, mask);
        entries[c] = MOXPsDodgeLanes(q, dividend, 255.0f * float(1 << 8 * c));
    }
}

// The dodge table's entries [s][d] in the colour bytes of packed pixels,
// the alpha bytes (below 256 in 32-bit lanes) in the alpha bytes: the
// saturating packs limit the entries to 255, and two interleavings put each
// pixel's bytes together.
template <class V>
typename V::T MOXPsDodgeBytes(typename V::T s, typename V::T d, typename V::T alphas)
{
    using T = typename V::T;
    T e[3];
    MOXPsDodgeEntries<V, false>(s, d, e);
    const T planes = MOXPackUs16(MOXPacks32(e[0], e[2]), MOXPacks32(e[1], alphas));
    const T pairs = MOXInterleave8(planes, MOXUpperHalves(planes));
    return MOXInterleaveLo16(pairs, MOXUpperHalves(pairs));
}

template <class V, tMOXPsMode M, bool kOpacity, bool kHold>
struct tMOXPsKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr bool kTable = M == tMOXPsMode::ColorDodge || M == tMOXPsMode::ColorBurn;
    static_assert(M != tMOXPsMode::SoftLight, "soft light runs through its own rows");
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

    // The weights of a vector's pixels, each in its pixel's four 16-bit
    // lanes (0 in the alpha's lane in the _HDA forms), for the low and the
    // high half of the pixels: formed once in 32-bit lanes and spread by two
    // interleavings, fewer steps than shuffling the unpacked halves.
    void WeightsOf(T s, T& lo, T& hi) const
    {
        T w = V::Shr32(s, 25);
        if constexpr (kOpacity) w = V::Shr16(V::Mul16(w, Opa), 8);
        const T both = V::Or(w, V::Shl32(w, 16)), upper = kHold ? w : both;
        lo = MOXInterleaveLo32(both, upper);
        hi = MOXInterleaveHi32(both, upper);
    }

    T Weighted(T d, T s) const
    {
        const T dLo = V::Lo(d), dHi = V::Hi(d), sLo = V::Lo(s), sHi = V::Hi(s);
        T wLo, wHi, stepLo, stepHi;
        if constexpr (kTable) {
            // Dodge and burn: colour from the formulas, alpha the source's,
            // packed and interleaved straight into 16-bit lanes. Burn takes
            // the complements 255 - min(255, e) of its entries as 255 - e
            // saturated at 0, and so packs the alpha's complement.
            constexpr bool kBurn = M == tMOXPsMode::ColorBurn;
            WeightsOf(s, wLo, wHi);
            T e[3];
            MOXPsDodgeEntries<V, kBurn>(s, d, e);
            const T alphas =
                    kBurn ? V::Shr32(V::AndNot(s, V::Set32(kMOXAlphaMask)), 24) : V::Shr32(s, 24);
            const T low = MOXPacks32(e[0], e[2]), high = MOXPacks32(e[1], alphas);
            const T ab = MOXInterleaveLo16(low, high), cd = MOXInterleaveHi16(low, high);
            const T top = V::Set16(255), lo = MOXInterleaveLo32(ab, cd),
                    hi = MOXInterleaveHi32(ab, cd);
            const T tLo = kBurn ? MOXSubSaturateU16(top, lo) : V::Min16(lo, top);
            const T tHi = kBurn ? MOXSubSaturateU16(top, hi) : V::Min16(hi, top);
            stepLo = V::Sub16(tLo, dLo);
            stepHi = V::Sub16(tHi, dHi);
        } else {
            wLo = V::And(Weights(sLo), Lanes);
            wHi = V::And(Weights(sHi), Lanes);
            stepLo = MOXPsStep<V, M>(sLo, dLo);
            stepHi = MOXPsStep<V, M>(sHi, dHi);
        }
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
    // or the destination's in the _HDA forms.
    T Dodge5(T d, T s) const
    {
        T wLo, wHi;
        WeightsOf(s, wLo, wHi);
        const T scaled =
                V::Pack(V::Shr16(V::Mul16(V::Lo(s), wLo), 7), V::Shr16(V::Mul16(V::Hi(s), wHi), 7));
        return MOXPsDodgeBytes<V>(scaled, d, V::Shr32(kHold ? d : scaled, 24));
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
