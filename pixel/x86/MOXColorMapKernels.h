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
#include "pixel/x86/MOXRowWayHint.h"

#include <x86intrin.h>

#include <bit>
#include <cstdint>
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

template <class V, int kVectors = 1>
bool MOXCoverageIs(const zel_uint8* c, zel_uint8 value)
{
    // The bytes compared in words at once: one of 32 bits for four bytes,
    // else 64-bit ones.
    constexpr int kBytes = V::kPixels * kVectors;
    if constexpr (kBytes == 4) {
        zel_uint32 word;
        std::memcpy(&word, c, sizeof word);
        return word == value * 0x01010101u;
    } else {
        zel_uint64 words[kBytes / 8];
        std::memcpy(words, c, sizeof words);
        const zel_uint64 all = value * (~zel_uint64(0) / 255);
        zel_uint64 differ = 0;
        for (const zel_uint64 w : words)
            differ |= w ^ all;
        return differ == 0;
    }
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

// The entries of MOXShareAlphaTable65 for a piece of a row, in two steps.
// Indices works out the indices c * 256 + da of 2N pixels in vectors (row
// 65 where the pixel's pair has two bytes 0), keeps the greatest coverage
// byte, and gives a bit for each of its two vectors that has coverage.
// Weights reads the entries of N pixels
// with scalar reads and word inserts (the processor's gather is slower than
// them), and gives each pixel's 256 - share in both 16-bit lanes and its
// alpha in the alpha byte. tWord holds the coverage bytes of N pixels;
// OpaqueShares gives 256 - floor(255 c / 64) for 2N pixels as Weights gives
// its shares.
// The share-and-alpha entries of the first N keys (4 or 8), read one by one
// into the 16-bit lanes of one register: scalar reads beat a gather here.
// Always inlined: left to the compiler, it became a call from the rows'
// loops, which then built their constants again for every vector.
template <int N>
[[gnu::always_inline]] inline __m128i ShareAlphaEntries(const zel_uint16* k)
{
    static_assert(N == 4 || N == 8, "a register holds 4 or 8 of the lanes' entries");
    const zel_uint16* t = MOXShareAlphaTable65[0];
    __m128i e = _mm_cvtsi32_si128(t[k[0]]);
    e = _mm_insert_epi16(e, t[k[1]], 1);
    e = _mm_insert_epi16(e, t[k[2]], 2);
    e = _mm_insert_epi16(e, t[k[3]], 3);
    if constexpr (N == 8) {
        e = _mm_insert_epi16(e, t[k[4]], 4);
        e = _mm_insert_epi16(e, t[k[5]], 5);
        e = _mm_insert_epi16(e, t[k[6]], 6);
        e = _mm_insert_epi16(e, t[k[7]], 7);
    }
    return e;
}

template <class V>
struct tMOXMapLanes;

template <>
struct tMOXMapLanes<tMOXBlendVector128>
{
    using T = __m128i;
    using tWord = zel_uint32;
    static unsigned Indices(const zel_uint32* dest, const zel_uint8* cov, zel_uint16* k, T& most)
    {
        const T c = _mm_loadl_epi64(reinterpret_cast<const T*>(cov));
        const T da = _mm_packs_epi32(
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const T*>(dest)), 24),
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const T*>(dest + 4)), 24));
        // Both bytes of a pair of two bytes 0 read row 65.
        const T row = _mm_or_si128(
                c, _mm_and_si128(_mm_cmpeq_epi16(c, _mm_setzero_si128()), _mm_set1_epi8(65)));
        _mm_store_si128(reinterpret_cast<T*>(k),
                        _mm_or_si128(da, _mm_unpacklo_epi8(_mm_setzero_si128(), row)));
        most = _mm_max_epu8(most, c);
        const T empty = _mm_cmpeq_epi32(c, _mm_setzero_si128());
        return ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(empty))) & 3;
    }
    static void OpaqueShares(const zel_uint8* cov, T& s0, T& s1)
    {
        const T c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const T*>(cov)),
                                      _mm_setzero_si128());
        const T s = _mm_sub_epi16(_mm_set1_epi16(256),
                                  _mm_srli_epi16(_mm_sub_epi16(_mm_slli_epi16(c, 8), c), 6));
        s0 = _mm_unpacklo_epi16(s, s);
        s1 = _mm_unpackhi_epi16(s, s);
    }
    static void Weights(const zel_uint16* k, T& share, T& alpha24)
    {
        const T e = ShareAlphaEntries<4>(k);
        const T x = _mm_unpacklo_epi16(e, e);
        share = _mm_sub_epi16(_mm_set1_epi16(256), _mm_and_si128(x, _mm_set1_epi32(kMOXLanes)));
        alpha24 = _mm_and_si128(x, _mm_set1_epi32(static_cast<int>(kMOXAlphaMask)));
    }
};

#ifdef __AVX2__
template <>
struct tMOXMapLanes<tMOXBlendVector256>
{
    using T = __m256i;
    using tWord = zel_uint64;
    static unsigned Indices(const zel_uint32* dest, const zel_uint8* cov, zel_uint16* k,
                            __m128i& most)
    {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov));
        const T da = _mm256_permute4x64_epi64(
                _mm256_packs_epi32(
                        _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const T*>(dest)), 24),
                        _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const T*>(dest + 8)),
                                          24)),
                0xD8);
        // Both bytes of a pair of two bytes 0 read row 65.
        const __m128i row = _mm_or_si128(
                c, _mm_and_si128(_mm_cmpeq_epi16(c, _mm_setzero_si128()), _mm_set1_epi8(65)));
        _mm256_store_si256(reinterpret_cast<T*>(k),
                           _mm256_or_si256(da, _mm256_slli_epi16(_mm256_cvtepu8_epi16(row), 8)));
        most = _mm_max_epu8(most, c);
        const __m128i empty = _mm_cmpeq_epi64(c, _mm_setzero_si128());
        return ~unsigned(_mm_movemask_pd(_mm_castsi128_pd(empty))) & 3;
    }
    static void OpaqueShares(const zel_uint8* cov, T& s0, T& s1)
    {
        const T c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cov)));
        // The quarters in the order 0, 2, 1, 3, so that the interleavings
        // within each half give pixels 0-7 and 8-15.
        const T s = _mm256_permute4x64_epi64(
                _mm256_sub_epi16(
                        _mm256_set1_epi16(256),
                        _mm256_srli_epi16(_mm256_sub_epi16(_mm256_slli_epi16(c, 8), c), 6)),
                0xD8);
        s0 = _mm256_unpacklo_epi16(s, s);
        s1 = _mm256_unpackhi_epi16(s, s);
    }
    static void Weights(const zel_uint16* k, T& share, T& alpha24)
    {
        const __m128i e = ShareAlphaEntries<8>(k);
        const T x = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(_mm256_castsi128_si256(e), 0x50),
                                        _mm256_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7,
                                                         6, 7, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13,
                                                         12, 13, 14, 15, 14, 15));
        share = _mm256_sub_epi16(_mm256_set1_epi16(256),
                                 _mm256_and_si256(x, _mm256_set1_epi32(kMOXLanes)));
        alpha24 = _mm256_and_si256(x, _mm256_set1_epi32(static_cast<int>(kMOXAlphaMask)));
    }
};
#endif

// colour = blend(d, color, OO65[c][da]), alpha = CA65[c][da], in pairs: a
// pair of two bytes 0 stays, one of two bytes 255 gets color with alpha 255.
// Each pixel reads its share and alpha from one 16-bit entry
// (MOXShareAlphaTable65); the scalar reads run beside the vector blends,
// where dividing in every lane held the blends up. A pair of two bytes 0
// reads row 65, whose share 0 and alpha da keep its pixels as they are. A
// piece of the row has its indices worked out first, in vectors; a piece
// with a byte above 64 is rare (65-level maps hold 0-64) and goes pair by
// pair, and opaque pixels need no table.
template <class V>
struct tMOXColorMap65DKernel
{
    using L = tMOXMapLanes<V>;
    using T = typename V::T;
    using tWord = typename L::tWord;
    static constexpr int N = V::kPixels, G = 2 * N, kPiece = 128;
    zel_uint32 Color;
    // The colour's blue and red, green and alpha (alpha 255 in FullOdd) in
    // 16-bit lanes, and the same times 256.
    T ColorEven, ColorOdd, FullOdd, ColorEven8, ColorOdd8, FullOdd8;

    explicit tMOXColorMap65DKernel(zel_uint32 color)
        : Color(color), ColorEven(V::Set32(color & kMOXLanes)),
          ColorOdd(V::Set32((color >> 8) & kMOXLanes)),
          FullOdd(V::Set32(((color | kMOXAlphaMask) >> 8) & kMOXLanes)),
          ColorEven8(V::Shl16(ColorEven, 8)), ColorOdd8(V::Shl16(ColorOdd, 8)),
          FullOdd8(V::Shl16(FullOdd, 8))
    {}
    // blend(d, color, w) = floor((d (256 - w) + color w) / 256), which is
    // floor(((d - color) k + 256 color) / 256) with k = 256 - w: the sum is
    // 0-65280, so it comes out exact in 16-bit lanes whatever they wrap to
    // on the way, and d needs no shift. k in both 16-bit lanes of each
    // pixel; blend in the colour channels, the alpha from alpha24.
    T Blend(T d, T k, T alpha24) const
    {
        return V::Or(
                V::Or(Even(d, k), V::And(Odd(d, k, ColorOdd, ColorOdd8), V::Set32(0x0000FF00))),
                alpha24);
    }
    // Blue and red in place.
    T Even(T d, T k) const
    {
        return V::Shr16(V::Add16(V::Mul16(V::Sub16(V::And(d, V::Set32(kMOXLanes)), ColorEven), k),
                                 ColorEven8),
                        8);
    }
    // Green and alpha in the high bytes of the 16-bit lanes.
    static T Odd(T d, T k, T odd, T odd8)
    {
        return V::Add16(V::Mul16(V::Sub16(V::Shr16(d, 8), odd), k), odd8);
    }
    // Opaque pixels: blending towards the colour with alpha 255 at
    // floor(255 c / 64) gives both the colour and the alpha.
    T Opaque(T d, T k) const
    {
        return V::Or(Even(d, k), V::And(Odd(d, k, FullOdd, FullOdd8), V::Set32(0xFF00FF00)));
    }
    // n pixels (up to kPiece), a whole number of groups of 2N. Text on an
    // opaque layer needs no table (the share is 255 c / 64 and the alpha
    // stays 255): the piece's groups go that way while their pixels are
    // opaque, and the rest through the table.
    template <bool kMasked>
    void Piece(zel_uint32* dest, const zel_uint8* cov, zel_int n) const
    {
        constexpr tWord kBytes = ~tWord(0) / 255;
        zel_int j = 0;
        // A group of 2N at a time: an empty one is left without reading its
        // destination, and one test finds both vectors opaque.
        for (; j < n; j += G) {
            tWord w0, w1;
            std::memcpy(&w0, cov + j, sizeof w0);
            std::memcpy(&w1, cov + j + N, sizeof w1);
            const tWord w = w0 | w1;
            if (((w0 + 0x3F * kBytes) | (w1 + 0x3F * kBytes) | w) & (0x80 * kBytes)) break;
            if (w == 0) continue;
            const T d0 = V::Load(dest + j), d1 = V::Load(dest + j + N);
            if (V::Bits(V::Eq32(V::Or(V::And(d0, d1), V::Set32(kMOXColorMask)),
                                V::Set32(0xFFFFFFFF))) != V::kAllBits)
                break;
            T s0, s1;
            L::OpaqueShares(cov + j, s0, s1);
            V::Store(dest + j, Opaque(d0, s0));
            V::Store(dest + j + N, Opaque(d1, s1));
        }
        if (j == n) return;
        Table<kMasked>(dest, cov, n, j);
    }
    // The pixels from j to n through the table.
    template <bool kMasked>
    [[gnu::always_inline]] void Table(zel_uint32* dest, const zel_uint8* cov, zel_int n,
                                      zel_int j) const
    {
        alignas(sizeof(T)) zel_uint16 k[kPiece];
        __m128i most = _mm_setzero_si128();
        std::uint32_t live = 0;
        for (zel_int i = j; i < n; i += G)
            live |= L::Indices(dest + i, cov + i, k + i, most) << (i / N);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(most, _mm_set1_epi8(64)), most)) !=
            0xFFFF)
            return Pairs(dest + j, cov + j, n - j);
        // Coverage 0 leaves a pixel as it is: text rows have long runs of
        // it, and out of the cache the stores are what costs. The vectors
        // with coverage come from their mask, or from a test of each.
        if constexpr (kMasked) {
            for (; live != 0; live &= live - 1) {
                const zel_int at = __builtin_ctz(live) * N;
                T share, alpha24;
                L::Weights(k + at, share, alpha24);
                V::Store(dest + at, Blend(V::Load(dest + at), share, alpha24));
            }
        } else {
            // Two vectors a pass: half the loop's own steps.
#pragma GCC unroll 2
            for (; j < n; j += N) {
                tWord w;
                std::memcpy(&w, cov + j, sizeof w);
                if (w == 0) continue;
                T share, alpha24;
                L::Weights(k + j, share, alpha24);
                V::Store(dest + j, Blend(V::Load(dest + j), share, alpha24));
            }
        }
    }
    // A row of less than a piece, one way for all of it: the opaque
    // stretch's when its first group is opaque, else the table's from its
    // first pixel. A row that varies where its opaque stretch ends has its
    // loops end at a different count each time, which the processor guesses
    // wrong, and a short row has few pixels to spread that over.
    [[gnu::always_inline]] void Short(zel_uint32* dest, const zel_uint8* cov, zel_int len) const
    {
        const zel_int whole = len / G * G;
        if (whole > 0) {
            const T d0 = V::Load(dest), d1 = V::Load(dest + N);
            if (V::Bits(V::Eq32(V::Or(V::And(d0, d1), V::Set32(kMOXColorMask)),
                                V::Set32(0xFFFFFFFF))) == V::kAllBits)
                Piece<false>(dest, cov, whole);
            else
                Table<false>(dest, cov, whole, 0);
        }
        if (whole < len) Last(dest + whole, cov + whole, len - whole, Color);
    }
    // The last pixels of a row, fewer than a group, in a group of their own; out
    // of line, so that a short row keeps its constants in registers.
    [[gnu::noinline]] static void Last(zel_uint32* dest, const zel_uint8* cov, zel_int rest,
                                       zel_uint32 color)
    {
        alignas(32) zel_uint32 d[G] = {};
        alignas(32) zel_uint8 c[G] = {};
        std::memcpy(d, dest, size_t(rest) * 4);
        std::memcpy(c, cov, size_t(rest));
        if (rest % 2) c[rest] = 1;
        tMOXColorMap65DKernel(color).template Piece<false>(d, c, G);
        std::memcpy(dest, d, size_t(rest) * 4);
    }
    // One pair at a time, the bytes above 64 counting as 64.
    void Pairs(zel_uint32* dest, const zel_uint8* cov, zel_int n) const
    {
        for (int k = 0; k < n; k += 2) {
            if (cov[k] == 0 && cov[k + 1] == 0) continue;
            if (cov[k] == 255 && cov[k + 1] == 255) {
                dest[k] = dest[k + 1] = Color | kMOXAlphaMask;
                continue;
            }
            for (int i = k; i < k + 2; ++i) {
                const zel_uint32 e =
                        MOXShareAlphaTable65[cov[i] > 64 ? 64 : cov[i]][MOXAlphaOf(dest[i])];
                dest[i] = MOXBlendColor(dest[i], Color, e & 0xFF) | (e >> 8) << 24;
            }
        }
    }
    // Pairs from the first pixel; a last odd pixel alone with the portable
    // arithmetic (beside a byte that takes no pair's shortcut).
    template <bool kMasked>
    [[gnu::always_inline]] void Row(zel_uint32* dest, const zel_uint8* cov, zel_int len) const
    {
        const zel_int whole = len / G * G;
        for (zel_int i = 0; i < whole; i += kPiece)
            Piece<kMasked>(dest + i, cov + i, whole - i < kPiece ? whole - i : kPiece);
        if (whole < len) Last(dest + whole, cov + whole, len - whole, Color);
    }
};

// The vectors of a text row change between coverage 0 and more at about
// every third one. A test of each costs nothing where the processor has
// learnt the rows (rows drawn again while they are in the cache), but is
// guessed wrong at many changes where it has not (a frame of fresh rows); the
// mask of a piece's vectors, taken bit by bit, is guessed wrong at its end
// alone, but costs more than tests guessed right. Nothing in a row tells the
// two apart, so the clock does (tMOXRowWayHint: the tests are its plain way,
// the mask the other). Each instruction set's routine keeps its own word.
template <class V>
struct tMOXColorMap65DWays;

// Each way in one place, so that a timed row takes the same branches as the
// others, whose outcomes the processor may have learnt.
template <class V, bool kMasked>
[[gnu::noinline]] void MOXColorMap65DWay(zel_uint32* dest, const zel_uint8* cov, zel_int len,
                                         zel_uint32 color)
{
    tMOXColorMap65DKernel<V>(color).template Row<kMasked>(dest, cov, len);
}

// A row of a trial, or timed.
template <class V>
[[gnu::noinline]] void MOXHintedColorMap65DRow(zel_uint32* dest, const zel_uint8* cov, zel_int len,
                                               zel_uint32 color, std::uint64_t h)
{
    using H = tMOXRowWayHint;
    auto& word = tMOXRowWayState<tMOXColorMap65DWays<V>>::Word;
    const H::tWay way = H::Way(h);
    const auto take = way.Other ? MOXColorMap65DWay<V, true> : MOXColorMap65DWay<V, false>;
    if (!way.Timed) {
        word.store(H::After(h, way), std::memory_order_relaxed);
        return take(dest, cov, len, color);
    }
    const std::uint64_t t0 = __rdtsc();
    take(dest, cov, len, color);
    const std::uint64_t cycles = (__rdtsc() - t0) * 64 / std::uint64_t(len);
    word.store(H::After(h, way, cycles), std::memory_order_relaxed);
}

// A row by the way the hint gives. Rows of less than a piece have few tests
// to guess wrong, and vectors of eight pixels are seldom all of coverage 0,
// so their tests are guessed wrong seldom: those keep the tests, which the
// hint's own steps would only slow down. The way most rows take falls
// through, since a taken branch would push the rows' own tests out of the
// processor's record of the branches before.
template <class V>
[[gnu::always_inline]] inline void MOXColorMap65DRow(zel_uint32* dest, const zel_uint8* cov,
                                                     zel_int len, zel_uint32 color)
{
    using H = tMOXRowWayHint;
    if (len < tMOXColorMap65DKernel<V>::kPiece) {
        tMOXColorMap65DKernel<V>(color).Short(dest, cov, len);
    } else if (V::kPixels > 4) {
        tMOXColorMap65DKernel<V>(color).template Row<false>(dest, cov, len);
    } else {
        auto& word = tMOXRowWayState<tMOXColorMap65DWays<V>>::Word;
        const std::uint64_t h = word.load(std::memory_order_relaxed);
        if (__builtin_expect(H::Special(h), 0))
            return MOXHintedColorMap65DRow<V>(dest, cov, len, color, h);
        word.store(H::After(h, {false, false}), std::memory_order_relaxed);
        if (__builtin_expect(H::OtherCheaper(h), 0))
            return MOXColorMap65DWay<V, true>(dest, cov, len, color);
        MOXColorMap65DWay<V, false>(dest, cov, len, color);
    }
}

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
    // Two vectors of four pixels whose coverage bytes are all 0-64: the
    // eight bytes widened once for both.
    void Group(zel_uint32* dest, const zel_uint8* cov) const
    {
        const T w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const T*>(cov)),
                                      _mm_setzero_si128());
        const T w03 = _mm_unpacklo_epi16(w, w), w47 = _mm_unpackhi_epi16(w, w);
        const T d0 = V::Load(dest), d1 = V::Load(dest + 4);
        V::Store(dest, V::Pack(Half(V::Lo(d0), _mm_unpacklo_epi32(w03, w03)),
                               Half(V::Hi(d0), _mm_unpackhi_epi32(w03, w03))));
        V::Store(dest + 4, V::Pack(Half(V::Lo(d1), _mm_unpacklo_epi32(w47, w47)),
                                   Half(V::Hi(d1), _mm_unpackhi_epi32(w47, w47))));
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
        for (; i + 2 * N <= len; i += 2 * N) {
            // Coverage 0 leaves a pixel as it is.
            if constexpr (N == 4) {
                constexpr zel_uint64 kBytes = ~zel_uint64(0) / 255;
                zel_uint64 w;
                std::memcpy(&w, cov + i, sizeof w);
                if (w == 0) continue;
                // No byte above 64 (65-level maps hold 0-64), so none takes
                // the pairs' shortcut or needs limiting.
                if ((((w + 0x3F * kBytes) | w) & (0x80 * kBytes)) == 0) {
                    Group(dest + i, cov + i);
                    continue;
                }
            } else {
                if (MOXCoverageIs<V, 2>(cov + i, 0)) continue;
            }
            V::Store(dest + i, Pixels(V::Load(dest + i), cov + i, paired - i));
            V::Store(dest + i + N, Pixels(V::Load(dest + i + N), cov + i + N, paired - i - N));
        }
        for (; i + N <= len; i += N) {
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
        if (len > 0) MOXColorMap65DRow<V>(dest, src, len, color);                                  \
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
