// The alpha blending rows with the arithmetic of the MMX versions, written
// once for any vector width. A file compiled for one instruction set defines
// a traits type V (the register type T, its width in pixels kPixels, and the
// operations below on bytes, 16-bit lanes and 32-bit lanes) and instantiates
// these templates with it. Everything here has internal linkage, so code
// compiled for AVX2 is never shared with an SSE2 caller.
//
// blend(d, s, w) = d + floor((s - d) w / 256) is computed on 16-bit lanes as
// (256 d + (s - d) w) >> 8: the sum lies in 0-65280, so the wrap-around of
// the 16-bit products cancels out and a logical shift gives the floor.
//
// The MMX versions took their pixels alone or in pairs (two pixels, one
// 64-bit register), and some of their shortcuts apply to whole pairs only:
//   MOXAlphaBlend: the first pixel alone when there are more than 4 and the
//     destination is not 8-byte aligned, pairs while more than 4 pixels
//     remain, then single pixels. A pair whose two source alphas are 255 is
//     copied, a single pixel of alpha 255 too; every other pixel is blended
//     in all four channels, so a pixel of alpha 255 beside one of less is
//     blended with 255 (s - 1 where s > d).
//   MOXAlphaBlend_o: the same order with 2 for 4. A pair's weight is
//     floor(sa opa / 256); a single pixel's is the upper 32 bits of s * opa,
//     which can be one more.
//   MOXAdditiveAlphaBlend (and _a): the order of _o. A pair whose two source
//     alphas are 255 is copied; every other pixel, single ones included,
//     gets min(255, d - floor(d sa / 256) + s) in all four channels.
//   MOXAlphaBlend_d: pairs from the first pixel, a last odd pixel alone
//     with the portable arithmetic. A pair of two opaque sources is copied,
//     one of two transparent sources left as it is; other pixels get
//     colour = blend(d, s, OO[sa][da]) and alpha 255 - floor((255 - sa)
//     (255 - da) / 256).
// Here the pairs of a group lie side by side in the vector's 32-bit lanes
// (0 and 1, 2 and 3, ...), so a pair's shortcut is a per-lane choice. Whole
// vectors of transparent or opaque sources take the shortcut at once; the
// bytes are those of the pair-by-pair order.

#pragma once

#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <emmintrin.h>
#include <type_traits>

namespace MOX {
namespace {

template <class V>
struct tMOXAlphaRows
{
    using T = typename V::T;
    static constexpr int N = V::kPixels;

    // blend(d, s, w) on 16-bit lanes.
    static T Blend16(T d, T s, T w)
    {
        return V::Shr16(V::Add16(V::Shl16(d, 8), V::Mul16(V::Sub16(s, d), w)), 8);
    }

    // blend(d, s, w) in all four channels, w being each pixel's weight in
    // its four 16-bit lanes (the low and the high half of the pixels).
    static T BlendAll(T d, T s, T wLo, T wHi)
    {
        return V::Pack(Blend16(V::Lo(d), V::Lo(s), wLo), Blend16(V::Hi(d), V::Hi(s), wHi));
    }

    // Each pixel's 32-bit lane w (0-256) in both of its 16-bit lanes.
    static T Spread(T w) { return V::Or(w, V::Shl32(w, 16)); }
    // Each pixel's alpha in both of its 16-bit lanes, from the odd bytes
    // that BlendBytes shifts down anyway.
    static T AlphaWeights(T s) { return V::Upper16(V::Shr16(s, 8)); }

    // blend(d, s, w) in all four channels without unpacking: each pixel's
    // even bytes (blue, red) and odd ones (green, alpha) in its two 16-bit
    // lanes, weighted by wEven and wOdd in those lanes (0-256; 256 gives s,
    // 0 leaves d). The odd bytes' results stay in place as the high bytes
    // of their sums.
    static T BlendBytes(T d, T s, T wEven, T wOdd)
    {
        const T even = V::Set32(0x00FF00FF), odd = V::Set32(0xFF00FF00);
        const T de = V::And(d, even);
        const T lo = V::Shr16(
                V::Add16(V::Shl16(d, 8), V::Mul16(V::Sub16(V::And(s, even), de), wEven)), 8);
        const T hi =
                V::Add16(V::And(d, odd), V::Mul16(V::Sub16(V::Shr16(s, 8), V::Shr16(d, 8)), wOdd));
        return V::Or(lo, V::And(hi, odd));
    }

    // min(255, d - floor(d * sa / 256) + s) in all four channels, without
    // unpacking: floor(d sa / 256) is the high half of (256 d) sa, each
    // pixel's even bytes shifted up in its 16-bit lanes and its odd ones
    // masked in place; each lies below its byte, so the bytes subtract
    // without borrows.
    static T Additive(T d, T s)
    {
        const T a = Spread(V::Shr32(s, 24));
        const T even = V::MulHiU16(V::Shl16(d, 8), a);
        const T odd = V::MulHiU16(V::And(d, V::Set32(0xFF00FF00)), a);
        return V::AddSaturate8(V::Sub8(d, V::Or(even, V::Shl16(odd, 8))), s);
    }

    // blend(d, s, 255) in all four channels: s - 1 where s > d, else s.
    static T BlendOpaque(T d, T s)
    {
        return V::Sub8(s, V::Min8(V::SubSaturate8(s, d), V::Set8(1)));
    }

    static T AlphaMask() { return V::Set32(kMOXAlphaMask); }
    static T Select(T mask, T a, T b) { return V::Or(V::And(mask, a), V::AndNot(mask, b)); }
    // The lanes where both pixels of the lane's pair are in the mask.
    static T BothOfPair(T mask) { return V::And(mask, V::SwapPairs(mask)); }
};

// A kernel computes vectors: Pairs(d, s) the pixels of a vector taken in
// pairs (lanes 0 and 1, 2 and 3, ...), Singles(d, s) each taken alone when
// kVectorSingles is set, else Single(d, s) one pixel; a kernel whose pixels
// do not depend on their neighbours only has Pairs.

// A kernel's optional flag: Trait<tKernel>::value is tKernel::Flag where the
// kernel names it, else the default.
#define MOX_KERNEL_FLAG(Trait, Flag, Default)                                                      \
    template <class tKernel, class = void>                                                         \
    struct Trait                                                                                   \
    {                                                                                              \
        static constexpr bool value = Default;                                                     \
    };                                                                                             \
    template <class tKernel>                                                                       \
    struct Trait<tKernel, std::void_t<decltype(tKernel::Flag)>>                                    \
    {                                                                                              \
        static constexpr bool value = tKernel::Flag;                                               \
    };

// A kernel with kSprites set returns d for a vector of transparent sources
// (alphas all 0, or with kEmptyWords whole words 0: an additive source of
// alpha 0 still adds its colour), Opaque(d, s) for one whose alphas are all
// 255 (with kEmptyWords, or kSingleShortcuts unset, only where its pixels
// are taken in pairs), and Translucent(d, s) for one without an alpha of
// 255 (random alphas: the pairs' opaque shortcut cannot apply; with
// kSingleShortcuts unset, in pairs only too); whole groups of such sources
// (sprites are mostly made of them) then cost a load and a compare, and
// transparent ones no store.
MOX_KERNEL_FLAG(tMOXHasSprites, kSprites, false)

// A kernel with kLastTwoAlone set takes a row whose last two pixels are
// single ones in pairs throughout (MOXLastTwoAloneRow), so that the row's
// last group keeps its pairs' shortcuts.
MOX_KERNEL_FLAG(tMOXLastTwoAlone, kLastTwoAlone, false)
MOX_KERNEL_FLAG(tMOXSingleShortcuts, kSingleShortcuts, true)

// A kernel with kByteExtremes set (as kEmptyWords kernels are) has its
// groups tested by their least, most and ored bytes.
MOX_KERNEL_FLAG(tMOXByteExtremes, kByteExtremes, tKernel::kEmptyWords)

// A kernel with kTranslucentGroups unset has no cheaper Translucent than
// Pairs, so that its groups are not tested for it.
MOX_KERNEL_FLAG(tMOXTranslucentGroups, kTranslucentGroups, true)

// A kernel with kAlphaWords set takes Pairs(d, s, a) and Translucent(d, s,
// a) with each source's alpha in both 16-bit lanes of its pixel (a), which
// a group's test has worked out on its way.
MOX_KERNEL_FLAG(tMOXAlphaWords, kAlphaWords, false)

// A kernel with kSortedGroups set (and kAlphaWords, PairWeights and
// Weighted) has a row's groups of pairs sorted by kind before any is
// blended (MOXSortedGroups).
MOX_KERNEL_FLAG(tMOXSortedGroups, kSortedGroups, false)
#undef MOX_KERNEL_FLAG

// The bits of every pixel of a group in a mask of its packed alphas.
template <class V>
constexpr unsigned MOXAllGroupBits()
{
    unsigned all = 0;
    for (const unsigned bits : V::kGroupBits)
        all |= bits;
    return all;
}

// Lanes 0 to k - 1 set: the pixels of a window that are already done.
template <class V>
typename V::T MOXKeepFirst(int k)
{
    static const zel_uint32 kMasks[16] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                          0,   0,   0,   0,   0,   0,   0,   0};
    return V::Load(kMasks + 8 - k);
}

// Up to 64 whole groups of pairs, sorted by kind before any is blended: a
// first pass over the sources marks each group transparent, opaque,
// without an opaque pixel, or mixed in one bit mask of each kind, and
// works out the pairs' weights (kernel.PairWeights) while it waits on the
// sources' loads; opaque groups are then copied in one loop and the groups
// of the last two kinds, which those weights blend alike, in another
// (kernel.Weighted). A frame's sprites change kind every few groups
// at random, and a branch on the kind of each group guessed wrong at most
// changes, each time waiting on the group's loads; here only the loops'
// ends are guessed. The pixels depend on their own source and destination
// only, so any order gives the same bytes when the rows do not overlap.
template <class V, class tKernel>
[[gnu::noinline]] int MOXSortedGroups(zel_uint32* dest, const zel_uint32* src, int groups,
                                      const tKernel& kernel)
{
    constexpr int G = V::kGroup, N = V::kPixels, W = G / 2 > 0 ? G / 2 : 1;
    constexpr unsigned kAll = MOXAllGroupBits<V>();
    using T = typename V::T;
    const T zero = V::Zero(), full = V::Set32(~0u);
    // The first pass keeps each group's weight words for the second and
    // its transparent and opaque pixels' bits, which are then sorted four
    // groups a step.
    alignas(16) unsigned clear[64], opaque[64];
    T words[64][W];
    for (int g = 0; g < groups; ++g) {
        const zel_uint32* sg = src + g * G * N;
        // Every line of the sources 8 KB ahead: the blends of these
        // groups come between this pass and the next one, and the lines
        // arrive meanwhile instead of while the next pass waits on them.
        for (int line = 0; line < G * N; line += 16)
            __builtin_prefetch(sg + 2048 + line);
        __builtin_prefetch(dest + g * G * N + 256, 1);
        T s[G];
        for (int k = 0; k < G; ++k)
            s[k] = V::Load(sg + k * N);
        const T alphas = V::GroupAlphas(s, words[g]);
        for (int w = 0; w < W; ++w)
            words[g][w] = kernel.PairWeights(words[g][w]);
        clear[g] = unsigned(V::Bits(V::Eq8(alphas, zero))) & kAll;
        opaque[g] = unsigned(V::Bits(V::Eq8(alphas, full))) & kAll;
    }
    for (int g = groups; g % 4 != 0; ++g)
        clear[g] = kAll, opaque[g] = 0;
    std::uint64_t opaqueGroups = 0, translucentGroups = 0, mixedGroups = 0;
    const __m128i all = _mm_set1_epi32(int(kAll)), none = _mm_setzero_si128();
    for (int g = 0; g < groups; g += 4) {
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(clear + g));
        const __m128i o = _mm_load_si128(reinterpret_cast<const __m128i*>(opaque + g));
        const __m128i isOpaque = _mm_cmpeq_epi32(o, all), noOpaque = _mm_cmpeq_epi32(o, none);
        const auto bits = [](__m128i v) {
            return std::uint64_t(unsigned(_mm_movemask_ps(_mm_castsi128_ps(v))));
        };
        opaqueGroups |= bits(isOpaque) << g;
        translucentGroups |= bits(_mm_andnot_si128(_mm_cmpeq_epi32(c, all), noOpaque)) << g;
        mixedGroups |= (bits(_mm_or_si128(isOpaque, noOpaque)) ^ 15) << g;
    }
    const std::uint64_t changed = (opaqueGroups ^ (opaqueGroups << 1)) |
                                  (translucentGroups ^ (translucentGroups << 1)) |
                                  (mixedGroups ^ (mixedGroups << 1));
    const std::uint64_t inside = groups < 64 ? (std::uint64_t(1) << groups) - 1 : ~std::uint64_t(0);
    const int changes = __builtin_popcountll(changed & inside & ~std::uint64_t(1));
    // Each group of a mask through one of the kernel's blends, blend(d, s,
    // group, vector).
    const auto blendEach = [&](std::uint64_t mask, const auto& blend) {
        for (; mask != 0; mask &= mask - 1) {
            const int g = __builtin_ctzll(mask), at = g * G * N;
            for (int k = 0; k < G; ++k)
                V::Store(dest + at + k * N,
                         blend(V::Load(dest + at + k * N), V::Load(src + at + k * N), g, k));
        }
    };
    blendEach(opaqueGroups, [&](T d, T s, int, int) { return kernel.Opaque(d, s); });
    blendEach(translucentGroups | mixedGroups, [&](T d, T s, int g, int k) {
        return kernel.Weighted(d, s, V::AlphaWords(words[g], k));
    });
    return changes;
}

// Whole groups of V::kGroup vectors from the start of `total` pixels (a
// multiple of the vector's width is left for the caller): the first n
// pixels as kernel.Pairs gives them, the rest as kernel.Singles. The
// group's alpha bytes, packed into one vector, tell which pixels are
// transparent and which opaque: whole groups of either take their shortcut,
// and so do groups without an opaque pixel (random alphas, or transparent
// pixels beside edges: Translucent's weight 0 leaves the destination, and
// pairs and single pixels blend alike); the others go through Pairs without
// a further branch, which costs less than a guess of the branches on each
// vector would. Returns the pixels done.
// With kPairsOnly every pixel is taken in pairs (n is total).
template <class V, bool kPairsOnly = false, class tKernel>
zel_int MOXSpriteGroups(zel_uint32* dest, const zel_uint32* src, zel_int n, zel_int total,
                        const tKernel& kernel)
{
    constexpr bool kSingles = tMOXSingleShortcuts<tKernel>::value;
    constexpr int G = V::kGroup, N = V::kPixels;
    constexpr unsigned kAll = MOXAllGroupBits<V>();
    using T = typename V::T;
    const T zero = V::Zero(), full = V::Set32(~0u);
    const unsigned alphaBits = unsigned(V::Bits(tMOXAlphaRows<V>::AlphaMask()));
    zel_int i = 0;
    for (; i + G * N <= total; i += G * N) {
        // A frame's rows come from memory: asking for them a few groups
        // ahead keeps the loads going while a branch waits for its pixels.
        __builtin_prefetch(src + i + 512);
        __builtin_prefetch(dest + i + 256, 1);
        T s[G];
        for (int k = 0; k < G; ++k)
            s[k] = V::Load(src + i + k * N);
        zel_uint32* d = dest + i;
        T words[G / 2 > 0 ? G / 2 : 1];
        // Vector k through Pairs or Translucent, with the alphas that the
        // group's test has worked out where the kernel takes them.
        const auto pairs = [&](int k, T dk) {
            if constexpr (tMOXAlphaWords<tKernel>::value)
                return kernel.Pairs(dk, s[k], V::AlphaWords(words, k));
            else
                return kernel.Pairs(dk, s[k]);
        };
        const auto translucent = [&](int k, T dk) {
            if constexpr (tMOXAlphaWords<tKernel>::value)
                return kernel.Translucent(dk, s[k], V::AlphaWords(words, k));
            else
                return kernel.Translucent(dk, s[k]);
        };
        if constexpr (tMOXByteExtremes<tKernel>::value) {
            // The group's bytes at their least, most and ored together:
            // no packing of the alpha bytes, which would wait on the same
            // port as the kernel's own shuffles. Opaque groups are taken
            // in pairs only.
            T least = s[0], most = s[0], any = s[0];
            for (int k = 1; k < G; ++k) {
                least = V::Min8(least, s[k]);
                most = V::Max8(most, s[k]);
                any = V::Or(any, s[k]);
            }
            if constexpr (tKernel::kEmptyWords) {
                if (V::Bits(V::Eq8(any, zero)) == V::kAllBits) continue;
            } else {
                if ((unsigned(V::Bits(V::Eq8(most, zero))) & alphaBits) == alphaBits) continue;
            }
            if ((unsigned(V::Bits(V::Eq8(least, full))) & alphaBits) == alphaBits &&
                (kPairsOnly || i + G * N <= n)) {
                for (int k = 0; k < G; ++k)
                    V::Store(d + k * N, kernel.Opaque(V::Load(d + k * N), s[k]));
                continue;
            }
            if constexpr (tMOXTranslucentGroups<tKernel>::value) {
                if ((unsigned(V::Bits(V::Eq8(most, full))) & alphaBits) == 0 &&
                    (kPairsOnly || kSingles || i + G * N <= n)) {
                    for (int k = 0; k < G; ++k)
                        V::Store(d + k * N, kernel.Translucent(V::Load(d + k * N), s[k]));
                    continue;
                }
            }
        } else {
            const T alphas = V::GroupAlphas(s, words);
            const unsigned clear = unsigned(V::Bits(V::Eq8(alphas, zero))) & kAll;
            if (clear == kAll) continue;
            const unsigned opaque = unsigned(V::Bits(V::Eq8(alphas, full))) & kAll;
            const bool shortcuts = kPairsOnly || kSingles || i + G * N <= n;
            if (opaque == kAll && shortcuts) {
                for (int k = 0; k < G; ++k)
                    V::Store(d + k * N, kernel.Opaque(V::Load(d + k * N), s[k]));
                continue;
            }
            if (opaque == 0 && shortcuts) {
                for (int k = 0; k < G; ++k)
                    V::Store(d + k * N, translucent(k, V::Load(d + k * N)));
                continue;
            }
        }
        if (kPairsOnly || i + G * N <= n) {
            if constexpr (tMOXSortedGroups<tKernel>::value && G > 2) {
                // The pairs' weights once for a group of more than two
                // vectors, as the sorted groups take them, instead of each
                // vector's own (AVX2's groups of two measured no faster).
                T weights[G / 2];
                for (int w = 0; w < G / 2; ++w)
                    weights[w] = kernel.PairWeights(words[w]);
                for (int k = 0; k < G; ++k)
                    V::Store(d + k * N,
                             kernel.Weighted(V::Load(d + k * N), s[k], V::AlphaWords(weights, k)));
            } else {
                for (int k = 0; k < G; ++k)
                    V::Store(d + k * N, pairs(k, V::Load(d + k * N)));
            }
            continue;
        }
        if constexpr (tKernel::kVectorSingles && !kPairsOnly) {
            // The row's last group: its single pixels from lane n - (i + kN) on.
            for (int k = 0; k < G; ++k) {
                const T dk = V::Load(d + k * N);
                const int paired = int(std::min<zel_int>(std::max<zel_int>(n - i - k * N, 0), N));
                const T inPairs = MOXKeepFirst<V>(paired);
                if constexpr (tMOXAlphaWords<tKernel>::value)
                    V::Store(d + k * N,
                             kernel.PairsThenSingles(dk, s[k], V::AlphaWords(words, k), inPairs));
                else
                    V::Store(d + k * N, tMOXAlphaRows<V>::Select(inPairs, kernel.Pairs(dk, s[k]),
                                                                 kernel.Singles(dk, s[k])));
            }
        }
    }
    return i;
}

// One vector outside the groups, as kernel.Pairs gives it: for a sprite
// kernel, a vector of transparent sources is left and one of opaque sources
// takes Opaque, so the ends of short sprite rows skip the arithmetic too.
template <class V, class tKernel>
[[gnu::always_inline]] inline typename V::T MOXPairsOf(typename V::T d, typename V::T s,
                                                       const tKernel& kernel)
{
    if constexpr (tMOXHasSprites<tKernel>::value) {
        const auto mask = tMOXAlphaRows<V>::AlphaMask();
        const auto sa = V::And(s, mask);
        if (V::Bits(V::Eq32(tKernel::kEmptyWords ? s : sa, V::Zero())) == V::kAllBits) return d;
        const int opaque = V::Bits(V::Eq32(sa, mask));
        if (opaque == V::kAllBits) return kernel.Opaque(d, s);
        if (opaque == 0) return kernel.Translucent(d, s);
    }
    return kernel.Pairs(d, s);
}

// The last pixels of a row through one vector that ends where they end: its
// first `keep` pixels, already done, are written back as they are.
template <class V, bool kSingles, class tKernel>
void MOXWindow(zel_uint32* dest, const zel_uint32* src, int keep, const tKernel& kernel)
{
    const auto d = V::Load(dest), s = V::Load(src);
    auto result = d;
    if constexpr (kSingles)
        result = kernel.Singles(d, s);
    else
        result = MOXPairsOf<V>(d, s, kernel);
    V::Store(dest, tMOXAlphaRows<V>::Select(MOXKeepFirst<V>(keep), d, result));
}

// Rows shorter than a vector: n pixels through a copy padded with zeros.
// Out of line: its aligned copies would otherwise give every row the
// frame of an aligned stack.
template <class V, class tKernel>
[[gnu::noinline]] void MOXPaddedPairs(zel_uint32* dest, const zel_uint32* src, zel_int n,
                                      const tKernel& kernel)
{
    alignas(32) zel_uint32 d[V::kPixels] = {};
    alignas(32) zel_uint32 s[V::kPixels] = {};
    for (zel_int i = 0; i < n; ++i) {
        d[i] = dest[i];
        s[i] = src[i];
    }
    V::Store(d, kernel.Pairs(V::Load(d), V::Load(s)));
    for (zel_int i = 0; i < n; ++i)
        dest[i] = d[i];
}

// A row of at least one vector whose last two pixels are taken alone: every
// group takes its pixels in pairs, the last two too, and where the kernel
// says those two differ alone (SinglesDiffer), their bytes, worked out
// first from the row as it was, are written over them at the end. Each
// pixel depends on its own source and destination only, so this gives the
// bytes of the order unless the destination lies within the source's row
// above its start, where a later pixel reads what an earlier one wrote.
template <class V, class tKernel>
void MOXLastTwoAloneRow(zel_uint32* dest, const zel_uint32* src, zel_int len, const tKernel& kernel)
{
    constexpr zel_int N = V::kPixels;
    zel_uint32* const last = dest + len - N;
    const bool alone = kernel.SinglesDiffer(src[len - 2], src[len - 1]);
    typename V::T singles = V::Zero();
    if (alone) singles = kernel.Singles(V::Load(last), V::Load(src + len - N));
    const zel_int done = MOXSpriteGroups<V, true>(dest, src, len, len, kernel);
    for (zel_int i = done; i + N <= len; i += N)
        V::Store(dest + i, MOXPairsOf<V>(V::Load(dest + i), V::Load(src + i), kernel));
    if (len % N != 0) MOXWindow<V, false>(last, src + len - N, int(N - len % N), kernel);
    if (alone)
        V::Store(last, tMOXAlphaRows<V>::Select(MOXKeepFirst<V>(N - 2), V::Load(last), singles));
}

// Sorting a row's groups by kind (MOXSortedGroups) pays where the kind
// changes every other group or so and a branch on it is guessed wrong at
// most changes, but costs a pass over the sources where the kinds come in
// long runs, or repeat so that the processor has learnt them. Nothing in a
// row tells the two apart before it is read, so the rows before it tell:
// a sorted row gives the share of its groups where the kind changes, kept
// as a running mean, and rows are sorted while the mean is high; a row in
// every kTrial that are not is sorted to take the share again. Each
// instruction set's routine keeps its own; a lost update between threads
// only costs time.
template <class V, class tKernel>
struct tMOXSortHint
{
    // The mean share in 64ths (low 8 bits), and the rows taken in order
    // since the last sorted one (above them).
    static constexpr unsigned kTrial = 256, kSortAbove = 29, kRows = 256;
    static inline std::atomic<unsigned> Hint{kTrial * kRows};

    // Whether to sort this row; a row taken in order is counted.
    static bool Sort()
    {
        const unsigned h = Hint.load(std::memory_order_relaxed);
        if (h % kRows >= kSortAbove || h >= kTrial * kRows) return true;
        Hint.store(h + kRows, std::memory_order_relaxed);
        return false;
    }
    static void Sorted(int changes, int groups)
    {
        const unsigned h = Hint.load(std::memory_order_relaxed);
        const unsigned share = unsigned(changes) * 64 / unsigned(groups);
        Hint.store((3 * (h % kRows) + share) / 4, std::memory_order_relaxed);
    }
};

// Whether a row is sorted: not rows of a few groups, nor rows that overlap
// (but for one row blended over itself), which keep the groups' order.
template <class V, class tKernel>
[[gnu::always_inline]] inline bool MOXSortsRow(const zel_uint32* dest, const zel_uint32* src,
                                               zel_int len, zel_int threshold)
{
    return __builtin_expect(len >= 4 * V::kGroup * V::kPixels + threshold + 2, 0) &&
           (dest == src || dest + len <= src || src + len <= dest) &&
           tMOXSortHint<V, tKernel>::Sort();
}

// A row sorted: its first pixel as MOXGroupedRow takes it, its whole groups
// of pairs by kind, and the rest through the routine again (as a row of its
// own, the same pairs and single pixels: the groups are whole pairs from an
// aligned destination, and too few are left to be sorted).
using tMOXRow = void (*)(zel_uint32* dest, const zel_uint32* src, zel_int len);
template <class V, class tKernel>
[[gnu::noinline]] void MOXSortedRow(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                    zel_int threshold, tMOXRow rest, const tKernel& kernel)
{
    constexpr zel_int G = V::kGroup * V::kPixels;
    if ((reinterpret_cast<std::uintptr_t>(dest) & 7) != 0) {
        *dest = kernel.Single(*dest, *src);
        ++dest, ++src, --len;
    }
    const zel_int n = 2 * ((len - threshold + 1) / 2);
    int changes = 0;
    zel_int done = 0;
    for (zel_int groups; (groups = std::min<zel_int>((n - done) / G, 64)) > 0; done += groups * G)
        changes += MOXSortedGroups<V>(dest + done, src + done, int(groups), kernel);
    tMOXSortHint<V, tKernel>::Sorted(changes, int(done / G));
    rest(dest + done, src + done, len - done);
}

// The MMX order: the first pixel alone when there are more than `threshold`
// pixels and the destination is not 8-byte aligned, pairs while more than
// `threshold` pixels remain, then single pixels. The pairs' last pixels and
// the single pixels each go through one window at their end.
template <class V, class tKernel>
void MOXGroupedRow(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int threshold,
                   const tKernel& kernel)
{
    constexpr zel_int N = V::kPixels;
    if (len <= 0) return;
    const bool windows = len >= N;
    zel_uint32* const start = dest;
    if constexpr (tMOXSortedGroups<tKernel>::value) {
        // Rows of pairs fall through: with the sorting test before it, the
        // compiler otherwise laid out their way as a jump, which short rows
        // felt.
        if (__builtin_expect(len > threshold, 1) &&
            (reinterpret_cast<std::uintptr_t>(dest) & 7) != 0) {
            *dest = kernel.Single(*dest, *src);
            ++dest, ++src, --len;
        }
    } else if (len > threshold && (reinterpret_cast<std::uintptr_t>(dest) & 7) != 0) {
        *dest = kernel.Single(*dest, *src);
        ++dest, ++src, --len;
    }
    const zel_int pairs = len > threshold ? (len - threshold + 1) / 2 : 0;
    zel_int n = 2 * pairs;
    zel_int singles = len - n;
    if constexpr (tMOXLastTwoAlone<tKernel>::value) {
        // Not for a destination a few pixels above its own source: there
        // the last two pixels read what the row before them wrote.
        const std::uintptr_t above =
                reinterpret_cast<std::uintptr_t>(dest) - reinterpret_cast<std::uintptr_t>(src);
        if (len >= N && singles == 2 && (above == 0 || above >= std::uintptr_t(len) * sizeof *dest))
            return MOXLastTwoAloneRow<V>(dest, src, len, kernel);
    }
    if constexpr (tMOXHasSprites<tKernel>::value) {
        // The groups run on into the single pixels; they take whole
        // vectors, so the pairs left still lie on lane pairs.
        const zel_int done = MOXSpriteGroups<V>(dest, src, n, len, kernel);
        if (done > n)
            singles -= done - n, n = 0;
        else
            n -= done;
        dest += done, src += done;
    }
    for (; n >= N; n -= N, dest += N, src += N)
        V::Store(dest, MOXPairsOf<V>(V::Load(dest), V::Load(src), kernel));
    if constexpr (tKernel::kVectorSingles) {
        // The last pairs and the single pixels through one window when the
        // pairs lie on the window's lane pairs: no second window reads what
        // the first has just written.
        if (n > 0 && singles > 0 && singles % 2 == 0 && n + singles <= N &&
            (dest - start) + n + singles >= N) {
            const zel_int at = n + singles - N;
            const auto d = V::Load(dest + at), s = V::Load(src + at);
            const auto result = tMOXAlphaRows<V>::Select(MOXKeepFirst<V>(N - singles),
                                                         kernel.Pairs(d, s), kernel.Singles(d, s));
            V::Store(dest + at, tMOXAlphaRows<V>::Select(MOXKeepFirst<V>(-at), d, result));
            return;
        }
    }
    if (n > 0) {
        if ((dest - start) + n >= N)
            MOXWindow<V, false>(dest + n - N, src + n - N, N - n, kernel);
        else
            MOXPaddedPairs<V>(dest, src, n, kernel);
        dest += n, src += n;
    }
    if constexpr (tKernel::kVectorSingles) {
        if (windows && singles > 0) {
            MOXWindow<V, true>(dest + singles - N, src + singles - N, N - singles, kernel);
            return;
        }
    }
    for (zel_int i = 0; i < singles; ++i)
        dest[i] = kernel.Single(dest[i], src[i]);
}

// Pixels that are independent of each other: whole vectors, then one window
// at the row's end.
template <class V, class tKernel>
void MOXPlainRow(zel_uint32* dest, const zel_uint32* src, zel_int len, const tKernel& kernel)
{
    constexpr zel_int N = V::kPixels;
    if (len <= 0) return;
    if (len < N) return MOXPaddedPairs<V>(dest, src, len, kernel);
    if constexpr (tMOXHasSprites<tKernel>::value) {
        const zel_int done = MOXSpriteGroups<V>(dest, src, len, len, kernel);
        len -= done, dest += done, src += done;
    }
    if constexpr (!tMOXHasSprites<tKernel>::value) {
        // Two vectors a pass, both loaded before either is stored: a loop
        // of a load, a store and an instruction or two waits on its own
        // counting otherwise.
        for (; len >= 2 * N; len -= 2 * N, dest += 2 * N, src += 2 * N) {
            const auto s0 = V::Load(src), s1 = V::Load(src + N);
            const auto d0 = V::Load(dest), d1 = V::Load(dest + N);
            V::Store(dest, kernel.Pairs(d0, s0));
            V::Store(dest + N, kernel.Pairs(d1, s1));
        }
    }
    for (; len >= N; len -= N, dest += N, src += N)
        V::Store(dest, MOXPairsOf<V>(V::Load(dest), V::Load(src), kernel));
    if (len > 0) MOXWindow<V, false>(dest + len - N, src + len - N, N - len, kernel);
}

template <class V>
struct tMOXAlphaBlendKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr bool kVectorSingles = true;
    static constexpr bool kSprites = true;
    static constexpr bool kEmptyWords = false;
    T Opaque(T, T s) const { return s; }

    // Opaque pixels are copied (in pairs when both are opaque, alone
    // always) through the weight 256 (the all-ones mask subtracted from
    // both 16-bit lanes); no branch, so mixed rows cost the same whatever
    // their alphas.
    template <bool kPairs>
    T Blend(T d, T s, T a) const
    {
        const T opaque = V::Eq32(a, V::Set32(0x00FF00FF));
        const T w = V::Sub16(a, kPairs ? R::BothOfPair(opaque) : opaque);
        return R::BlendBytes(d, s, w, w);
    }
    // The lanes of inPairs taken in pairs, the others alone.
    T PairsThenSingles(T d, T s, T a, T inPairs) const
    {
        const T opaque = V::Eq32(a, V::Set32(0x00FF00FF));
        const T w = V::Sub16(a, R::Select(inPairs, R::BothOfPair(opaque), opaque));
        return R::BlendBytes(d, s, w, w);
    }
    T Pairs(T d, T s) const { return Blend<true>(d, s, R::AlphaWeights(s)); }
    T Pairs(T d, T s, T a) const { return Blend<true>(d, s, a); }
    T Singles(T d, T s) const { return Blend<false>(d, s, R::AlphaWeights(s)); }
    T Translucent(T d, T s) const { return Translucent(d, s, R::AlphaWeights(s)); }
    static constexpr bool kAlphaWords = true;
    static constexpr bool kSortedGroups = true;
    T Translucent(T d, T s, T a) const { return R::BlendBytes(d, s, a, a); }
    // Packed alpha words (each pair of pixels in a 32-bit lane) as the
    // pairs' weights: 256 for both pixels of a pair of opaque sources.
    static T PairWeights(T words) { return V::Sub16(words, V::Eq32(words, V::Set32(0x00FF00FF))); }
    // Each pixel blended by the weight in both of its 16-bit lanes.
    T Weighted(T d, T s, T w) const { return R::BlendBytes(d, s, w, w); }
    zel_uint32 Single(zel_uint32 d, zel_uint32 s) const
    {
        const zel_uint32 sa = MOXAlphaOf(s);
        return sa == 255 ? s : MOXBlendAll(d, s, sa);
    }
};

template <class V>
struct tMOXAlphaBlendOKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr bool kVectorSingles = true;
    // Transparent sources leave the destination, paired or alone; opaque
    // ones take one weight, in pairs only (a single pixel's weight comes
    // from the whole word: see Single).
    static constexpr bool kSprites = true;
    static constexpr bool kEmptyWords = false;
    static constexpr bool kByteExtremes = true;
    static constexpr bool kSingleShortcuts = false;
    static constexpr bool kTranslucentGroups = false;
    static constexpr bool kLastTwoAlone = true;
    zel_uint32 Opa;

    T PairWeights(T s) const { return V::Shr16(V::Mul16(R::AlphaWeights(s), V::Set16(Opa)), 8); }
    // The upper 32 bits of each whole word times the opacity, in both
    // 16-bit lanes of the pixel.
    T SingleWeights(T s) const
    {
        const T opa = V::Set32(Opa);
        const T even = V::Shr64(V::MulEvenU32(s, opa), 32);
        const T odd = V::And(V::MulEvenU32(V::Shr64(s, 32), opa), V::Shl64(V::Set32(~0u), 32));
        return R::Spread(V::Or(even, odd));
    }
    T Opaque(T d, T s) const
    {
        const T w = V::Set16((255 * Opa) >> 8);
        return R::BlendBytes(d, s, w, w);
    }
    T Pairs(T d, T s) const
    {
        const T w = PairWeights(s);
        return R::BlendBytes(d, s, w, w);
    }
    T Translucent(T d, T s) const { return Pairs(d, s); }
    T Singles(T d, T s) const
    {
        const T w = SingleWeights(s);
        return R::BlendBytes(d, s, w, w);
    }
    // Alone, any source but a transparent one may take one more.
    static bool SinglesDiffer(zel_uint32 a, zel_uint32 b) { return MOXAlphaOf(a | b) != 0; }
    zel_uint32 Single(zel_uint32 d, zel_uint32 s) const
    {
        // The whole word times the opacity, upper half: floor(sa opa / 256)
        // or one more.
        const zel_uint32 w = zel_uint32((zel_uint64(s) * Opa) >> 32);
        return MOXBlendAll(d, s, w);
    }
};

template <class V>
struct tMOXAlphaBlendHDAKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr bool kVectorSingles = false;
    static constexpr bool kSprites = true;
    static constexpr bool kEmptyWords = false;
    // Its weights come from the sources themselves: the groups' alphas
    // tested by their least and most bytes, not packed (the packing measured
    // slower on sprite rows).
    static constexpr bool kByteExtremes = true;
    // blend(d, s, 255) in the colour bytes, s - 1 where s > d; the alpha
    // byte 255 - (255 - da) = da, in the same three instructions.
    T Opaque(T d, T s) const
    {
        return V::Sub8(s, V::Min8(V::SubSaturate8(s, d), V::Set32(0xFF010101)));
    }
    // The alpha lane weighted 0 keeps da.
    T Pairs(T d, T s) const
    {
        const T a = V::Shr32(s, 24);
        return R::BlendBytes(d, s, R::Spread(a), a);
    }
    T Translucent(T d, T s) const { return Pairs(d, s); }
};

template <class V>
struct tMOXAdditiveKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr bool kVectorSingles = true;
    static constexpr bool kSprites = true;
    static constexpr bool kEmptyWords = true;
    T Opaque(T, T s) const { return s; }
    T Translucent(T d, T s) const { return R::Additive(d, s); }

    // Pairs of opaque sources are copied; single pixels always get the sum
    // (an opaque one s, plus 1 in the channels where d is not 0). Whole
    // vectors of transparent or opaque sources never come here.
    T Pairs(T d, T s) const
    {
        const T opaque = V::Eq32(V::And(s, R::AlphaMask()), R::AlphaMask());
        return R::Select(R::BothOfPair(opaque), s, R::Additive(d, s));
    }
    T Singles(T d, T s) const { return R::Additive(d, s); }
    static constexpr bool kLastTwoAlone = true;
    // Alone, opaque sources are summed where a pair of them is copied.
    static bool SinglesDiffer(zel_uint32 a, zel_uint32 b) { return MOXAlphaOf(a & b) == 255; }
    zel_uint32 Single(zel_uint32 d, zel_uint32 s) const
    {
        return MOXAddSaturateAll(d - MOXScaleAll(d, MOXAlphaOf(s)), s);
    }
};

template <class V>
struct tMOXAdditiveOKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    zel_uint32 Opa; // 0-256: 255 is raised to 256
    T Pairs(T d, T s) const
    {
        if (V::Bits(V::Eq32(s, V::Zero())) == V::kAllBits) return d;
        const T opa = V::Set16(Opa);
        const T scaled =
                V::Pack(V::Shr16(V::Mul16(V::Lo(s), opa), 8), V::Shr16(V::Mul16(V::Hi(s), opa), 8));
        return R::Additive(d, scaled);
    }
};

template <class V>
struct tMOXAdditiveHDAKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    T Pairs(T d, T s) const
    {
        if (V::Bits(V::Eq32(s, V::Zero())) == V::kAllBits) return d;
        return R::Select(R::AlphaMask(), d, R::Additive(d, s));
    }
};

template <class V>
struct tMOXConstKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    zel_uint32 Opa;
    T Pairs(T d, T s) const
    {
        const T w = V::Set16(Opa);
        return R::BlendAll(d, s, w, w);
    }
};

// The two-source blend writes a third row: whole vectors, then one window at
// the row's end that writes back the pixels already done (the destination
// may be one of the sources), or pixel by pixel for rows shorter than a
// vector.
template <class V>
void MOXConstAlphaBlendSDRow(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                             zel_int len, zel_uint32 opa)
{
    using R = tMOXAlphaRows<V>;
    constexpr zel_int N = V::kPixels;
    if (len < N) {
        for (zel_int i = 0; i < len; ++i)
            dest[i] = MOXBlendAll(src1[i], src2[i], opa);
        return;
    }
    const auto w = V::Set16(opa);
    zel_int i = 0;
    for (; i + N <= len; i += N)
        V::Store(dest + i, R::BlendAll(V::Load(src1 + i), V::Load(src2 + i), w, w));
    if (i < len) {
        const zel_int at = len - N;
        const auto done = V::Load(dest + at);
        const auto blended = R::BlendAll(V::Load(src1 + at), V::Load(src2 + at), w, w);
        V::Store(dest + at, R::Select(MOXKeepFirst<V>(i - at), done, blended));
    }
}

} // namespace
} // namespace MOX

// The exported forms of the templates for one instruction set.
#define MOX_DEFINE_ALPHA_BLEND_X86(V, isa)                                                         \
    void MOXAlphaBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)             \
    {                                                                                              \
        const tMOXAlphaBlendKernel<V> kernel;                                                      \
        if (len > 0 && MOXSortsRow<V, tMOXAlphaBlendKernel<V>>(dest, src, len, 4))                 \
            return MOXSortedRow<V>(dest, src, len, 4, MOXAlphaBlend_mmx_##isa, kernel);            \
        MOXGroupedRow<V>(dest, src, len, 4, kernel);                                               \
    }                                                                                              \
    void MOXAlphaBlend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,           \
                                   zel_int opa)                                                    \
    {                                                                                              \
        tMOXAlphaBlendOKernel<V> kernel;                                                           \
        kernel.Opa = zel_uint32(opa);                                                              \
        MOXGroupedRow<V>(dest, src, len, 2, kernel);                                               \
    }                                                                                              \
    void MOXAlphaBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)         \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXAlphaBlendHDAKernel<V>{});                              \
    }                                                                                              \
    void MOXAdditiveAlphaBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)     \
    {                                                                                              \
        MOXGroupedRow<V>(dest, src, len, 2, tMOXAdditiveKernel<V>{});                              \
    }                                                                                              \
    void MOXAdditiveAlphaBlend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,   \
                                           zel_int opa)                                            \
    {                                                                                              \
        tMOXAdditiveOKernel<V> kernel;                                                             \
        kernel.Opa = zel_uint32(opa + (opa >> 7));                                                 \
        MOXPlainRow<V>(dest, src, len, kernel);                                                    \
    }                                                                                              \
    void MOXAdditiveAlphaBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len) \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXAdditiveHDAKernel<V>{});                                \
    }                                                                                              \
    void MOXConstAlphaBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,        \
                                      zel_int opa)                                                 \
    {                                                                                              \
        tMOXConstKernel<V> kernel;                                                                 \
        kernel.Opa = zel_uint32(opa);                                                              \
        MOXPlainRow<V>(dest, src, len, kernel);                                                    \
    }                                                                                              \
    void MOXConstAlphaBlend_SD_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,                 \
                                         const zel_uint32* src2, zel_int len, zel_int opa)         \
    {                                                                                              \
        MOXConstAlphaBlendSDRow<V>(dest, src1, src2, len, zel_uint32(opa));                        \
    }
