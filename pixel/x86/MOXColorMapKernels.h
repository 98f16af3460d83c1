// Coverage maps and constant colour with the arithmetic of the MMX
// versions, written once for any vector width (see MOXAlphaBlendKernels.h for
// the traits type V; MOXBlendVectors.h adds to it).
//
//   MOXApplyColorMap65: d + floor((color - d) c / 64) in all four channels,
//     the alpha taken towards color's alpha byte. A pair of coverage bytes
//     255 gets color and a pair of 0 is left alone, which is what the
//     arithmetic gives, a coverage above 64 counting as 64; so every pixel
//     follows one rule.
//   MOXApplyColorMap65_d: the portable arithmetic, in pairs from the first
//     pixel: a pair of two bytes 255 gets color with alpha 255, one of two
//     bytes 0 stays as it is; a last odd pixel alone with the portable
//     arithmetic.
//   MOXApplyColorMap65_a: min(255, dx - floor(dx c / 64) + floor(sx c / 64))
//     in all four channels, sx being color's colour channels and 256 for
//     alpha. The first pixel alone when there are more than 2 and the
//     destination is not 8-byte aligned, pairs while more than 2 remain, then
//     single pixels; a pair of two bytes 255 gets color unchanged.
//   MOXConstColorAlphaBlend: the portable arithmetic.
//   MOXConstColorAlphaBlend_d: colour as the portable version, alpha
//     CA[opa][da].
//   MOXConstColorAlphaBlend_a: o' = opa + (opa >> 7), the source
//     floor(cc o' / 256) with alpha min(o', 255), and in all four channels
//     min(255, dx - floor(dx o' / 256) + sx).

#pragma once

#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"
#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXBlendVectors.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace MOX {
namespace {

// 256 in the alpha lane of every pixel, 0 in the others (16-bit lanes).
template <class V>
typename V::T MOXAlphaLane256()
{
    return V::Shl16(V::Lo(V::Set32(0x01000000)), 8);
}

template <class V>
bool MOXCoverageIs(const zel_uint8* c, zel_uint8 value)
{
    // One compare of the vector's bytes at once.
    using tWord = std::conditional_t<V::kPixels == 8, zel_uint64, zel_uint32>;
    tWord word;
    std::memcpy(&word, c, sizeof word);
    return word == tWord(value) * (~tWord(0) / 255);
}

// n pixels (a whole number of pairs when the kernel works in pairs) through
// whole vectors, the rest through one window that ends where they end (its
// first pixels, already done, written back as they are; a vector's width is
// even, so its lane pairs stay the pixels' pairs), or through copies padded
// with zero coverage when n is less than a vector. The kernel leaves pixels
// of coverage 0 as they are.
template <class V, class tKernel>
void MOXCoverageVectors(zel_uint32* dest, const zel_uint8* cov, zel_int n, const tKernel& kernel)
{
    constexpr zel_int N = V::kPixels;
    const bool window = n >= N;
    for (; n >= N; n -= N, dest += N, cov += N) {
        // Coverage 0 leaves a pixel as it is: text rows have long runs of
        // it, and out of the cache the stores are what costs.
        if (MOXCoverageIs<V>(cov, 0)) continue;
        V::Store(dest, kernel.Pixels(V::Load(dest), cov));
    }
    if (n <= 0) return;
    if (window) {
        const zel_int at = n - N;
        const auto d = V::Load(dest + at);
        V::Store(dest + at,
                 tMOXAlphaRows<V>::Select(MOXKeepFirst<V>(N - n), d, kernel.Pixels(d, cov + at)));
        return;
    }
    alignas(32) zel_uint32 d[N] = {};
    alignas(32) zel_uint8 c[N] = {};
    std::memcpy(d, dest, size_t(n) * 4);
    std::memcpy(c, cov, size_t(n));
    V::Store(d, kernel.Pixels(V::Load(d), c));
    std::memcpy(dest, d, size_t(n) * 4);
}

// A row of the destination alone: whole vectors, then one window at the
// row's end that writes back the pixels already done, or a padded copy.
template <class V, class tKernel>
void MOXDestRow(zel_uint32* dest, zel_int len, const tKernel& kernel)
{
    constexpr zel_int N = V::kPixels;
    if (len <= 0) return;
    if (len < N) {
        alignas(32) zel_uint32 d[N] = {};
        std::memcpy(d, dest, size_t(len) * 4);
        V::Store(d, kernel.Pixels(V::Load(d)));
        std::memcpy(dest, d, size_t(len) * 4);
        return;
    }
    zel_int i = 0;
    for (; i + N <= len; i += N)
        V::Store(dest + i, kernel.Pixels(V::Load(dest + i)));
    if (i < len) {
        const zel_int at = len - N;
        const auto done = V::Load(dest + at);
        V::Store(dest + at,
                 tMOXAlphaRows<V>::Select(MOXKeepFirst<V>(i - at), done, kernel.Pixels(done)));
    }
}

template <class V>
struct tMOXColorMap65Kernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    T Color, ColorLo;

    explicit tMOXColorMap65Kernel(zel_uint32 color)
        : Color(V::Set32(color)), ColorLo(V::Lo(V::Set32(color)))
    {}
    T Half(T d, T w) const { return V::Add16(d, V::Sra16(V::Mul16(V::Sub16(ColorLo, d), w), 6)); }
    T Pixels(T d, const zel_uint8* c) const
    {
        if (MOXCoverageIs<V>(c, 0)) return d;
        if (MOXCoverageIs<V>(c, 64)) return Color;
        const T w = V::Min16(V::LoadBytes(c), V::Set32(64));
        return V::Pack(Half(V::Lo(d), V::SpreadLo(w)), Half(V::Hi(d), V::SpreadHi(w)));
    }
};

// Per-pixel values of two vectors of pixels in one vector of 16-bit lanes:
// Narrow packs the 32-bit lanes of the two vectors, UnpackLo16 and
// UnpackHi16 give the first and the second vector's lanes back, and
// Coverage16 loads the two vectors' coverage bytes in Narrow's order (on
// AVX2 each 128-bit half packs its own pixels: 0-3, 8-11, 4-7, 12-15).
template <class V>
struct tMOXMapLanes;

template <>
struct tMOXMapLanes<tMOXBlendVector128>
{
    using T = __m128i;
    static T Eq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T SubSaturate16(T a, T b) { return _mm_subs_epu16(a, b); }
    // Whether the two vectors' coverage bytes are all 0.
    static bool Empty(const zel_uint8* p)
    {
        zel_uint64 w;
        std::memcpy(&w, p, 8);
        return w == 0;
    }
    static T Narrow(T a, T b) { return _mm_packs_epi32(a, b); }
    static T UnpackLo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T Coverage16(const zel_uint8* p)
    {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const T*>(p)),
                                 _mm_setzero_si128());
    }
};

#ifdef __AVX2__
template <>
struct tMOXMapLanes<tMOXBlendVector256>
{
    using T = __m256i;
    static T Eq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    static T SubSaturate16(T a, T b) { return _mm256_subs_epu16(a, b); }
    static bool Empty(const zel_uint8* p)
    {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_testz_si128(c, c) != 0;
    }
    static T Narrow(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T Coverage16(const zel_uint8* p)
    {
        const T c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        return _mm256_permute4x64_epi64(c, 0xD8);
    }
};
#endif

// colour = blend(d, color, OO65[c][da]), alpha = CA65[c][da], in pairs: a
// pair of two bytes 0 stays, one of two bytes 255 gets color with alpha 255.
// The tables' entries are computed, not read, for two vectors of pixels at
// once in 16-bit lanes. With s = min(c, 64) the alpha is 255 - floor((255 -
// min(4s, 255)) (255 - da) / 255) and the share the quotient floor(255 * 255
// s / (64 da + s (255 - da))), which is 255 s / 64 on an opaque destination,
// 0 where s is 0 and 255 where s is 64 or da is 0; only where both s and da
// are 0 is the divisor 0 (share 255 there, unless the pair's two bytes are
// 0). A few whole quotients (kMOXOpacityOnOpacity65Lowered) are one lower
// in the tables, so only a vector with a whole one of 1-254 looks for them.
template <class V>
struct tMOXColorMap65DKernel
{
    using L = tMOXMapLanes<V>;
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr int N = V::kPixels;
    T ColorEven, ColorOdd, FullOdd, Full, C255, C64;
    // Constants of the first step, which the compiler would otherwise
    // build again from immediates inside the loop (it runs out of vector
    // registers there): an empty asm hides their values, so they stay in
    // registers or are read from the kernel as operands.
    T C1 = Kept(V::Set16(1)), C254 = Kept(V::Set16(254)), C65025 = Kept(V::Set16(255 * 255)),
      C8081 = Kept(V::Set16(0x8081));
    static T Kept(T v)
    {
        asm("" : "+x"(v));
        return v;
    }

    explicit tMOXColorMap65DKernel(zel_uint32 color)
        : ColorEven(V::Set32(color & kMOXLanes)), ColorOdd(V::Set32((color >> 8) & kMOXLanes)),
          FullOdd(V::Set32(((color | kMOXAlphaMask) >> 8) & kMOXLanes)),
          Full(V::Set32(color | kMOXAlphaMask)), C255(V::Set16(255)), C64(V::Set16(64))
    {}
    // The share of s and da (16-bit lanes), and 255 - da in keep.
    T Share(T c, T s, T da, T& keep) const
    {
        keep = V::Sub16(C255, da);
        // At most 16320; 0 only where s and da are.
        const T divisor = V::Add16(V::Shl16(da, 6), V::Mul16(s, keep));
        const T one = V::Max16(divisor, C1);
        // 255 * 255 s in 32-bit lanes.
        const T lo = V::Mul16(s, C65025), hi = V::MulHiU16(s, C65025);
        T q = L::Narrow(V::Quotient32(L::UnpackLo16(lo, hi), L::UnpackLo16(one, V::Zero())),
                        V::Quotient32(L::UnpackHi16(lo, hi), L::UnpackHi16(one, V::Zero())));
        // The rest n - q d lies below 2^16, so the quotient is whole where
        // the low 16 bits of q d are those of n; taken with q kept within
        // 1-254, the quotients 0 and 255 (s 0 or 64, da 0) leave a rest of
        // d or -d instead, and only whole quotients of 1-254 are found.
        const T within = V::Min16(V::Max16(q, C1), C254);
        // The divisor 0 is as rare on most layers, and one test finds both.
        const T none = L::Eq16(divisor, V::Zero());
        if (V::Bits(V::Or(L::Eq16(V::Mul16(within, one), lo), none)) != 0) {
            const T key = V::Or(V::Shl16(s, 8), da);
            T lowered = V::Zero();
            for (const tMOXTableEntry& e : kMOXOpacityOnOpacity65Lowered)
                lowered =
                        V::Or(lowered, L::Eq16(key, V::Set16(zel_uint32(e.Row * 256 + e.Column))));
            q = V::Add16(q, lowered);
            q = V::Or(q, V::And(V::AndNot(V::Eq32(c, V::Zero()), none), C255));
        }
        return q;
    }
    // blend(d, color, w) in the colour channels (w in both 16-bit lanes of
    // each pixel), the alpha from alpha24.
    T Blend(T d, T w, T alpha24) const
    {
        return V::Or(V::Or(Even(d, w), V::And(Odd(d, w, ColorOdd), V::Set32(0x0000FF00))), alpha24);
    }
    // blend(d, s, w) in blue and red, and in green and alpha (odd: s's
    // green and alpha bytes in the low bytes of its 16-bit lanes), each in
    // its place; above them the odd lanes hold what remains of the sums.
    T Even(T d, T w) const
    {
        const T de = V::And(d, V::Set32(kMOXLanes));
        return V::Shr16(V::Add16(V::Shl16(d, 8), V::Mul16(V::Sub16(ColorEven, de), w)), 8);
    }
    static T Odd(T d, T w, T odd)
    {
        return V::Add16(V::And(d, V::Set32(0xFF00FF00)),
                        V::Mul16(V::Sub16(odd, V::Shr16(d, 8)), w));
    }
    // Opaque pixels: blending towards the colour with alpha 255 at
    // floor(255 s / 64) gives both the colour and the alpha.
    T Opaque(T d, T w) const
    {
        return V::Or(Even(d, w), V::And(Odd(d, w, FullOdd), V::Set32(0xFF00FF00)));
    }
    // The first step for 2N pixels from an even one: pixels on an opaque
    // destination are blended at once (true); otherwise their shares and
    // alphas (shifted up by 8) go to w[0] and w[N] in 16-bit lanes (false).
    bool Weights(zel_uint32* dest, const zel_uint8* cov, zel_uint32* w) const
    {
        const T d0 = V::Load(dest), d1 = V::Load(dest + N);
        const T c = L::Coverage16(cov);
        const T s = V::Min16(c, C64);
        const T da = L::Narrow(V::Shr32(d0, 24), V::Shr32(d1, 24));
        const int full = V::Bits(L::Eq16(c, C255));
        if (V::Bits(L::Eq16(da, C255)) == V::kAllBits && full == 0) {
            const T shares = V::Shr16(V::Mul16(s, C255), 6);
            V::Store(dest, Opaque(d0, L::UnpackLo16(shares, shares)));
            V::Store(dest + N, Opaque(d1, L::UnpackHi16(shares, shares)));
            return true;
        }
        T keep;
        V::Store(w, Share(c, s, da, keep));
        // floor(x / 255) = (x * 0x8081) >> 23 for every x below 65536.
        const T rest = V::Mul16(L::SubSaturate16(C255, V::Shl16(s, 2)), keep);
        V::Store(w + N, V::Shl16(V::Sub16(C255, V::Shr16(V::MulHiU16(rest, C8081), 7)), 8));
        // Bytes 255 are rare (65-level maps hold 0-64): their groups are
        // finished at once, and the second step need not look for them.
        if (full == 0) return false;
        Apply<true>(dest, cov, w);
        return true;
    }
    // The second: the same pixels blended with their shares and alphas
    // (kFull: pairs of coverage bytes 255 get color with alpha 255).
    template <bool kFull>
    void Apply(zel_uint32* dest, const zel_uint8* cov, const zel_uint32* w) const
    {
        const T share = V::Load(w), alpha8 = V::Load(w + N);
        T r0 = Blend(V::Load(dest), L::UnpackLo16(share, share), L::UnpackLo16(V::Zero(), alpha8));
        T r1 = Blend(V::Load(dest + N), L::UnpackHi16(share, share),
                     L::UnpackHi16(V::Zero(), alpha8));
        if (kFull) {
            const T pairs = V::Eq32(L::Coverage16(cov), V::Set32(0x00FF00FF));
            r0 = R::Select(L::UnpackLo16(pairs, pairs), Full, r0);
            r1 = R::Select(L::UnpackHi16(pairs, pairs), Full, r1);
        }
        V::Store(dest, r0);
        V::Store(dest + N, r1);
    }
    // Pairs from the first pixel; a last odd pixel alone with the portable
    // arithmetic (beside a byte that takes no pair's shortcut). A piece of
    // the row has all its shares and alphas worked out before its pixels
    // are blended: each group's division then overlaps the next groups'
    // work instead of holding up its own blend.
    void Row(zel_uint32* dest, const zel_uint8* cov, zel_int len) const
    {
        constexpr zel_int G = 2 * N, kPiece = 8 * G;
        alignas(32) zel_uint32 w[kPiece / G][2 * N];
        const zel_int whole = (len & ~1) / G * G;
        for (zel_int i = 0; i < whole; i += kPiece) {
            const zel_int n = whole - i < kPiece ? whole - i : kPiece;
            // The groups left for the second step, one bit each.
            unsigned later = 0;
            for (zel_int k = 0; k < n; k += G) {
                // Coverage 0 leaves a pixel as it is: text rows have long
                // runs of it, and out of the cache the stores are what costs.
                if (!L::Empty(cov + i + k) && !Weights(dest + i + k, cov + i + k, w[k / G]))
                    later |= 1u << (k / G);
            }
            for (; later != 0; later &= later - 1) {
                const zel_int k = std::countr_zero(later);
                Apply<false>(dest + i + k * G, cov + i + k * G, w[k]);
            }
        }
        const zel_int rest = len - whole;
        if (rest <= 0) return;
        alignas(32) zel_uint32 d[G] = {};
        alignas(32) zel_uint8 c[G] = {};
        std::memcpy(d, dest + whole, size_t(rest) * 4);
        std::memcpy(c, cov + whole, size_t(rest));
        if (rest % 2) c[rest] = 1;
        if (!Weights(d, c, w[0])) Apply<false>(d, c, w[0]);
        std::memcpy(dest + whole, d, size_t(rest) * 4);
    }
};

template <class V>
struct tMOXColorMap65AKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    T Color, Source; // the source's four 16-bit lanes: blue, green, red, 256

    explicit tMOXColorMap65AKernel(zel_uint32 color)
        : Color(V::Set32(color)),
          Source(V::Or(V::Lo(V::Set32(color & kMOXColorMask)), MOXAlphaLane256<V>()))
    {}
    T Half(T d, T w) const
    {
        const T kept = V::Sub16(d, V::Shr16(V::Mul16(d, w), 6));
        return V::Add16(kept, V::Shr16(V::Mul16(Source, w), 6));
    }
    // The pixels from lane `paired` on are single ones, which take no
    // pair's shortcut.
    T Pixels(T d, const zel_uint8* c, zel_int paired) const
    {
        const T bytes = V::LoadBytes(c);
        const T w = V::Min16(bytes, V::Set32(64));
        const T mixed = V::Pack(Half(V::Lo(d), V::SpreadLo(w)), Half(V::Hi(d), V::SpreadHi(w)));
        // Bytes 255 are rare: 65-level maps hold 0-64.
        const T is255 = V::Eq32(bytes, V::Set32(255));
        if (V::Bits(is255) == 0) return mixed;
        T pairs = R::BothOfPair(is255);
        if (paired < V::kPixels) pairs = V::And(pairs, MOXKeepFirst<V>(paired < 0 ? 0 : paired));
        return R::Select(pairs, Color, mixed);
    }
    // The first pixel alone when there are more than 2 and the destination
    // is not 8-byte aligned, pairs while more than 2 remain, then single
    // pixels: all of them but the first through whole vectors, and the
    // row's last pixels through a copy padded with coverage 0.
    void Row(zel_uint32* dest, const zel_uint8* cov, zel_int len, zel_uint32 color) const
    {
        constexpr zel_int N = V::kPixels;
        if (len > 2 && (reinterpret_cast<std::uintptr_t>(dest) & 7) != 0) {
            *dest = Single(*dest, *cov, color);
            ++dest, ++cov, --len;
        }
        const zel_int paired = len > 2 ? (len - 1) / 2 * 2 : 0;
        zel_int i = 0;
        for (; i + N <= len; i += N) {
            // Coverage 0 leaves a pixel as it is.
            if (MOXCoverageIs<V>(cov + i, 0)) continue;
            V::Store(dest + i, Pixels(V::Load(dest + i), cov + i, paired - i));
        }
        const zel_int rest = len - i;
        if (rest <= 0) return;
        alignas(32) zel_uint32 d[N] = {};
        alignas(32) zel_uint8 c[N] = {};
        std::memcpy(d, dest + i, size_t(rest) * 4);
        std::memcpy(c, cov + i, size_t(rest));
        V::Store(d, Pixels(V::Load(d), c, paired - i));
        std::memcpy(dest + i, d, size_t(rest) * 4);
    }
    static zel_uint32 Single(zel_uint32 d, zel_uint8 coverage, zel_uint32 color)
    {
        const zel_uint32 c = coverage > 64 ? 64 : coverage;
        zel_uint32 r = 0;
        for (int k = 0; k < 4; ++k) {
            const zel_uint32 dx = (d >> (8 * k)) & 0xFF;
            const zel_uint32 sx = k == 3 ? 256 : (color >> (8 * k)) & 0xFF;
            const zel_uint32 v = dx - ((dx * c) >> 6) + ((sx * c) >> 6);
            r |= (v > 255 ? 255 : v) << (8 * k);
        }
        return r;
    }
};

template <class V>
struct tMOXConstColorKernel
{
    using T = typename V::T;
    T Keep, Add; // per lane: 255 - opa and 256 for alpha; color * opa and 0

    tMOXConstColorKernel(zel_uint32 color, zel_int opa)
    {
        const zel_uint32 o = zel_uint32(opa);
        Keep = V::Or(V::Lo(V::Set32((255 - o) * 0x010101)), MOXAlphaLane256<V>());
        Add = V::Mul16(V::Lo(V::Set32(color & kMOXColorMask)), V::Set16(o));
    }
    T Half(T d) const { return V::Shr16(V::Add16(V::Mul16(d, Keep), Add), 8); }
    T Pixels(T d) const { return V::Pack(Half(V::Lo(d)), Half(V::Hi(d))); }
};

template <class V>
struct tMOXConstColorAKernel
{
    using T = typename V::T;
    T Opa, Source;

    tMOXConstColorAKernel(zel_uint32 color, zel_int opa)
    {
        const zel_uint32 o = zel_uint32(opa + (opa >> 7));
        const zel_uint32 source =
                (MOXScaleAll(color, o) & kMOXColorMask) | ((o > 255 ? 255 : o) << 24);
        Opa = V::Set16(o);
        Source = V::Lo(V::Set32(source));
    }
    T Half(T d) const { return V::Add16(V::Sub16(d, V::Shr16(V::Mul16(d, Opa), 8)), Source); }
    T Pixels(T d) const { return V::Pack(Half(V::Lo(d)), Half(V::Hi(d))); }
};

} // namespace
} // namespace MOX

// The exported forms of the templates for one instruction set.
#define MOX_DEFINE_COLOR_MAP_X86(V, isa)                                                           \
    void MOXApplyColorMap65_mmx_##isa(zel_uint32* dest, const zel_uint8* src, zel_int len,         \
                                      zel_uint32 color)                                            \
    {                                                                                              \
        if (len > 0) MOXCoverageVectors<V>(dest, src, len, tMOXColorMap65Kernel<V>(color));        \
    }                                                                                              \
    void MOXApplyColorMap65_d_mmx_##isa(zel_uint32* dest, const zel_uint8* src, zel_int len,       \
                                        zel_uint32 color)                                          \
    {                                                                                              \
        if (len > 0) tMOXColorMap65DKernel<V>(color).Row(dest, src, len);                          \
    }                                                                                              \
    void MOXApplyColorMap65_a_mmx_##isa(zel_uint32* dest, const zel_uint8* src, zel_int len,       \
                                        zel_uint32 color)                                          \
    {                                                                                              \
        if (len > 0) tMOXColorMap65AKernel<V>(color).Row(dest, src, len, color);                   \
    }                                                                                              \
    void MOXConstColorAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len, zel_uint32 color,        \
                                           zel_int opa)                                            \
    {                                                                                              \
        MOXDestRow<V>(dest, len, tMOXConstColorKernel<V>(color, opa));                             \
    }                                                                                              \
    void MOXConstColorAlphaBlend_a_mmx_##isa(zel_uint32* dest, zel_int len, zel_uint32 color,      \
                                             zel_int opa)                                          \
    {                                                                                              \
        MOXDestRow<V>(dest, len, tMOXConstColorAKernel<V>(color, opa));                            \
    }
