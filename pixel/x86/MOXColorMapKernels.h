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

// colour = blend(d, color, OO65[c][da]), alpha = CA65[c][da], in pairs: a
// pair of two bytes 0 stays, one of two bytes 255 gets color with alpha 255.
// The tables' entries are computed, not read: with s = min(c, 64) the share
// is floor(255 * 255 s / (255 s + da (64 - s))) (255 where da is 0, and the
// few entries kMOXOpacityOnOpacity65Lowered one lower), the alpha
// 255 - floor((255 - min(4s, 255)) (255 - da) / 255). Text mostly lies on
// opaque destinations, where the share is floor(255 s / 64) and the alpha
// 255, or on transparent ones, where they are 255 and min(4 s, 255): vectors
// of those alone skip the division.
template <class V>
struct tMOXColorMap65DKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr int kLowered = int(std::size(kMOXOpacityOnOpacity65Lowered));
    T Color, Full, AlphaMask, Share255, Lowered[kLowered];

    explicit tMOXColorMap65DKernel(zel_uint32 color)
        : Color(V::Set32(color)), Full(V::Set32(color | kMOXAlphaMask)),
          AlphaMask(V::Set32(kMOXAlphaMask)), Share255(V::Set16(255))
    {
        for (int k = 0; k < kLowered; ++k)
            Lowered[k] = V::Set32(zel_uint32(kMOXOpacityOnOpacity65Lowered[k].Row * 256 +
                                             kMOXOpacityOnOpacity65Lowered[k].Column));
    }
    // The tables' share and alpha of each pixel, in its 32-bit lane.
    void Entries(T d, T s, T& share, T& alpha) const
    {
        const T c255 = V::Set32(255);
        const T da = V::Shr32(d, 24), s255 = V::Mul16(s, c255);
        const T daZero = V::Eq32(da, V::Zero());
        // At most 32640; a transparent destination's share is 255 whatever
        // the quotient, and its divisor is kept above 0.
        const T divisor = V::Or(V::Add16(s255, V::Mul16(da, V::Sub16(V::Set32(64), s))),
                                V::And(daZero, V::Set32(1)));
        share = V::Or(V::Quotient32(V::Madd16(s255, c255), divisor), V::And(daZero, c255));
        const T key = V::Or(V::Shl32(s, 8), da);
        T lowered = V::Eq32(key, Lowered[0]);
        for (int k = 1; k < kLowered; ++k)
            lowered = V::Or(lowered, V::Eq32(key, Lowered[k]));
        share = V::Add32(share, lowered);
        // floor(x / 255) = (x * 0x8081) >> 23 for every x below 65536.
        const T rest = V::Mul16(V::Sub16(c255, V::Min16(V::Shl32(s, 2), c255)), V::Sub16(c255, da));
        alpha = V::Sub16(c255, V::Shr16(V::MulHiU16(rest, V::Set32(0x8081)), 7));
    }
    T Pixels(T d, const zel_uint8* cov) const
    {
        if (MOXCoverageIs<V>(cov, 64))
            return V::Or(R::BlendAll(d, Color, Share255, Share255), AlphaMask);
        const T bytes = V::LoadBytes(cov);
        const T s = V::Min16(bytes, V::Set32(64));
        const T is255 = V::Eq32(bytes, V::Set32(255));
        const T dAlpha = V::And(d, AlphaMask);
        const T daFull = V::Eq32(dAlpha, AlphaMask);
        if (V::Bits(daFull) == V::kAllBits) {
            // Opaque destinations: column 255 is a share of floor(255 s / 64)
            // and an alpha of 255, which leaves a pixel of coverage 0 as it
            // is; so only pairs of bytes 255 differ from the arithmetic.
            const T shares = V::Shr16(V::Mul16(s, V::Set32(255)), 6);
            const T result = V::Or(R::BlendAll(d, Color, V::SpreadLo(shares), V::SpreadHi(shares)),
                                   AlphaMask);
            if (V::Bits(is255) == 0) return result;
            return R::Select(R::BothOfPair(is255), Full, result);
        }
        const T daZero = V::Eq32(dAlpha, V::Zero());
        T share, alpha;
        if (V::Bits(V::Or(daZero, daFull)) == V::kAllBits) {
            // Text on a layer: transparent and opaque destinations only.
            // Column 0 is a share of 255 and the alpha min(4 s, 255), column
            // 255 as above; no entry of either is lowered.
            const T c255 = V::Set32(255);
            share = R::Select(daZero, c255, V::Shr16(V::Mul16(s, c255), 6));
            alpha = R::Select(daZero, V::Min16(V::Shl32(s, 2), c255), c255);
        } else {
            Entries(d, s, share, alpha);
        }
        T result = R::Select(AlphaMask, V::Shl32(alpha, 24),
                             R::BlendAll(d, Color, V::SpreadLo(share), V::SpreadHi(share)));
        result = R::Select(R::BothOfPair(V::Eq32(bytes, V::Zero())), d, result);
        return R::Select(R::BothOfPair(is255), Full, result);
    }
    // A pixel alone, with the portable arithmetic: its pair's other byte
    // is one that takes no pair's shortcut.
    zel_uint32 Single(zel_uint32 d, zel_uint8 c) const
    {
        alignas(32) zel_uint32 dp[V::kPixels] = {d};
        alignas(32) zel_uint8 cp[V::kPixels] = {c, zel_uint8(c == 0)};
        V::Store(dp, Pixels(V::Load(dp), cp));
        return dp[0];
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
    T Pixels(T d, const zel_uint8* c) const
    {
        if (MOXCoverageIs<V>(c, 0)) return d;
        const T bytes = V::LoadBytes(c);
        const T w = V::Min16(bytes, V::Set32(64));
        const T mixed = V::Pack(Half(V::Lo(d), V::SpreadLo(w)), Half(V::Hi(d), V::SpreadHi(w)));
        // Bytes 255 are rare: 65-level maps hold 0-64.
        const T is255 = V::Eq32(bytes, V::Set32(255));
        if (V::Bits(is255) == 0) return mixed;
        return R::Select(R::BothOfPair(is255), Color, mixed);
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
        using K = tMOXColorMap65DKernel<V>;                                                        \
        if (len <= 0) return;                                                                      \
        const K kernel(color);                                                                     \
        const zel_int n = len & ~1;                                                                \
        MOXCoverageVectors<V>(dest, src, n, kernel);                                               \
        if (n < len) dest[n] = kernel.Single(dest[n], src[n]);                                     \
    }                                                                                              \
    void MOXApplyColorMap65_a_mmx_##isa(zel_uint32* dest, const zel_uint8* src, zel_int len,       \
                                        zel_uint32 color)                                          \
    {                                                                                              \
        using K = tMOXColorMap65AKernel<V>;                                                        \
        if (len <= 0) return;                                                                      \
        if (len > 2 && (reinterpret_cast<std::uintptr_t>(dest) & 7) != 0) {                        \
            *dest = K::Single(*dest, *src, color);                                                 \
            ++dest, ++src, --len;                                                                  \
        }                                                                                          \
        const zel_int pairs = len > 2 ? (len - 1) / 2 : 0;                                         \
        MOXCoverageVectors<V>(dest, src, 2 * pairs, K(color));                                     \
        for (zel_int i = 2 * pairs; i < len; ++i)                                                  \
            dest[i] = K::Single(dest[i], src[i], color);                                           \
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
