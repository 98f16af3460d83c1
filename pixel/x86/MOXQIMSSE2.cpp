// The QIM routines of the MMX, EMMX and SSE versions, with SSE2: the QIM5
// compose routines, the Golomb decoders that fill zero runs with vector
// stores (and prefetch the stream), and the QIM6 line decoders for whole
// blocks.

#include "pixel/MOXQIMKernels.h"
#include "pixel/x86/MOXDecodeX86.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace MOX {

namespace {

// ---- QIM5 compose --------------------------------------------------------------------

// The running sums of four pixels' channel differences (in the pixels'
// byte order), carried on from the sums before them, which every lane of
// carry holds; carry becomes the sums of the last pixel.
inline __m128i RunningSums(__m128i diffs, __m128i& carry)
{
    diffs = _mm_add_epi8(diffs, _mm_slli_si128(diffs, 4));
    diffs = _mm_add_epi8(diffs, _mm_slli_si128(diffs, 8));
    diffs = _mm_add_epi8(diffs, carry);
    carry = _mm_shuffle_epi32(diffs, 0xFF);
    return diffs;
}

// Blue, green, red and alpha differences of the pixels (bytes of four
// channel vectors) as pixels: green is added into blue and red.
inline void Interleave(__m128i c0, __m128i c1, __m128i c2, __m128i c3, __m128i pixels[4])
{
    const __m128i blue = _mm_add_epi8(c0, c1), red = _mm_add_epi8(c2, c1);
    const __m128i bgLo = _mm_unpacklo_epi8(blue, c1), bgHi = _mm_unpackhi_epi8(blue, c1);
    const __m128i raLo = _mm_unpacklo_epi8(red, c3), raHi = _mm_unpackhi_epi8(red, c3);
    pixels[0] = _mm_unpacklo_epi16(bgLo, raLo);
    pixels[1] = _mm_unpackhi_epi16(bgLo, raLo);
    pixels[2] = _mm_unpacklo_epi16(bgHi, raHi);
    pixels[3] = _mm_unpackhi_epi16(bgHi, raHi);
}

inline __m128i Load4(const zel_uint8* p)
{
    zel_uint32 v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <int Channels>
void Compose(zel_uint8* dest, const zel_uint8* prev, zel_uint8* const* channels, zel_int width)
{
    const zel_uint8 *c0 = channels[0], *c1 = channels[1], *c2 = channels[2];
    const zel_uint8* c3 = Channels == 4 ? channels[3] : nullptr;
    // Three channels: the alpha sums are never used, alpha is set.
    const __m128i alpha = _mm_set1_epi32(Channels == 4 ? 0 : static_cast<int>(0xFF000000));
    auto finish = [&](__m128i sums, zel_int x) {
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 4 * x),
                         _mm_or_si128(_mm_add_epi8(sums, above), alpha));
    };
    __m128i carry = _mm_setzero_si128();
    zel_int x = 0;
    for (; x + 16 <= width; x += 16) {
        auto load = [x](const zel_uint8* c) {
            return c ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x))
                     : _mm_setzero_si128();
        };
        __m128i pixels[4];
        Interleave(load(c0), load(c1), load(c2), load(c3), pixels);
        for (int k = 0; k < 4; ++k)
            finish(RunningSums(pixels[k], carry), x + 4 * k);
    }
    for (; x + 4 <= width; x += 4) {
        __m128i pixels[4];
        Interleave(Load4(c0 + x), Load4(c1 + x), Load4(c2 + x),
                   c3 ? Load4(c3 + x) : _mm_setzero_si128(), pixels);
        finish(RunningSums(pixels[0], carry), x);
    }
    // The last one to three pixels one at a time, from the sums so far.
    const zel_uint32 sums = static_cast<zel_uint32>(_mm_cvtsi128_si32(carry));
    zel_uint8 s0 = zel_uint8(sums), s1 = zel_uint8(sums >> 8), s2 = zel_uint8(sums >> 16),
              s3 = zel_uint8(sums >> 24);
    for (; x < width; ++x) {
        s0 = zel_uint8(s0 + c0[x] + c1[x]);
        s1 = zel_uint8(s1 + c1[x]);
        s2 = zel_uint8(s2 + c2[x] + c1[x]);
        zel_uint8* d = dest + 4 * x;
        const zel_uint8* p = prev + 4 * x;
        d[0] = zel_uint8(s0 + p[0]);
        d[1] = zel_uint8(s1 + p[1]);
        d[2] = zel_uint8(s2 + p[2]);
        if (c3) {
            s3 = zel_uint8(s3 + c3[x]);
            d[3] = zel_uint8(s3 + p[3]);
        } else {
            d[3] = 0xFF;
        }
    }
}

// ---- Golomb decoders --------------------------------------------------------------------

// Zero runs of whole words sixteen bytes a store (the short ones as
// MOXQIMKernels.h says).
struct tVectorWordStore : tMOXWordStore
{
    using tMOXWordStore::tMOXWordStore;
    void Zeros(size_t j, size_t n) const
    {
        zel_int8* p = Band + 4 * j;
        const __m128i zero = _mm_setzero_si128();
        if (n <= 8 && Count - j >= 8) n = 8;
        for (; n >= 4; n -= 4, p += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), zero);
        std::memset(p, 0, 4 * n);
    }
};

// Long zero runs of one channel byte four words a step (the other bytes
// written back as they were); a step reads up to three bytes of the next
// word, so it runs only while that word is part of the run.
struct tVectorByteStore : tMOXByteStore
{
    using tMOXByteStore::tMOXByteStore;
    void Zeros(size_t j, size_t n) const
    {
        if (n <= 8) return tMOXByteStore::Zeros(j, n);
        zel_int8* p = Channel + 4 * j;
        const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFFFFFF00));
        for (; n >= 5; n -= 4, p += 16) {
            __m128i* v = reinterpret_cast<__m128i*>(p);
            _mm_storeu_si128(v, _mm_and_si128(_mm_loadu_si128(v), keep));
        }
        for (; n > 0; --n, p += 4)
            *p = 0;
    }
};

struct tPrefetch32
{
    static void Ahead(const zel_uint8* stream, size_t byte)
    {
        // An address past the stream's end is harmless to a prefetch.
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(stream) + byte + 32;
        _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    }
};

template <class tPrefetch, bool Bounded>
tMOXQIMStatus ForFirst(zel_int8* band, zel_int count, const zel_uint8* stream, size_t size)
{
    return MOXDecodeGolomb<tMOXBitScan, tPrefetch, Bounded, tVectorWordStore>(band, count, stream,
                                                                              size);
}

template <class tPrefetch, bool Bounded>
tMOXQIMStatus Channel(zel_int8* channel, zel_int count, const zel_uint8* stream, size_t size)
{
    return MOXDecodeGolomb<tMOXBitScan, tPrefetch, Bounded, tVectorByteStore>(channel, count,
                                                                              stream, size);
}

// ---- QIM6 line decoding -----------------------------------------------------------------

inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The predictors of the SSE versions: byte minimum, maximum and average.
struct tSSEPredictors
{
    static __m128i Median(__m128i l, __m128i u, __m128i ul)
    {
        const __m128i lo = _mm_min_epu8(l, u), hi = _mm_max_epu8(l, u);
        const __m128i atLeastHi = _mm_cmpeq_epi8(_mm_max_epu8(ul, hi), ul);
        const __m128i atMostLo = _mm_cmpeq_epi8(_mm_min_epu8(ul, lo), ul);
        const __m128i gradient = _mm_sub_epi8(_mm_add_epi8(l, u), ul);
        return Select(atLeastHi, lo, Select(atMostLo, hi, gradient));
    }
    static __m128i Average(__m128i l, __m128i u) { return _mm_avg_epu8(l, u); }
};

// The predictors of the MMX versions: comparisons by saturating subtraction,
// the average from or, xor and a shift.
struct tMMXPredictors
{
    static __m128i Median(__m128i l, __m128i u, __m128i ul)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i over = _mm_subs_epu8(l, u);
        const __m128i lo = _mm_sub_epi8(l, over), hi = _mm_add_epi8(u, over);
        const __m128i atLeastHi = _mm_cmpeq_epi8(_mm_subs_epu8(hi, ul), zero);
        const __m128i atMostLo = _mm_cmpeq_epi8(_mm_subs_epu8(ul, lo), zero);
        const __m128i gradient = _mm_sub_epi8(_mm_add_epi8(l, u), ul);
        return Select(atLeastHi, lo, Select(atMostLo, hi, gradient));
    }
    static __m128i Average(__m128i l, __m128i u)
    {
        const __m128i half =
                _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(l, u), 1), _mm_set1_epi8(0x7F));
        return _mm_sub_epi8(_mm_or_si128(l, u), half);
    }
};

// The colour transform of four residual words at once.
template <int T>
__m128i TransformResiduals(__m128i v)
{
    for (int i = 0; i < kMOXQIM6Transforms[T].Count; ++i) {
        const tMOXTransformStep& s = kMOXQIM6Transforms[T].Steps[i];
        const __m128i count =
                _mm_cvtsi32_si128(8 * (s.To > s.From ? s.To - s.From : s.From - s.To));
        __m128i from = s.To > s.From ? _mm_sll_epi32(v, count) : _mm_srl_epi32(v, count);
        from = _mm_and_si128(from, _mm_set1_epi32(0xFF << (8 * s.To)));
        if (s.Times == 2) from = _mm_add_epi8(from, from);
        v = _mm_add_epi8(v, from);
    }
    return v;
}

// One pixel: the prediction from the left, upper and upper-left neighbours
// (low lanes) plus the residual.
template <class P, int F>
inline __m128i Pixel(__m128i residual, __m128i u, __m128i& l, __m128i& ul)
{
    const __m128i p = (F & 1) ? P::Average(l, u) : P::Median(l, u, ul);
    const __m128i x = _mm_add_epi8(p, residual);
    l = x;
    ul = u;
    return x;
}

template <class P, int F>
__m128i FourPixels(__m128i residuals, __m128i above, __m128i& l, __m128i& ul)
{
    const __m128i x0 = Pixel<P, F>(residuals, above, l, ul);
    const __m128i x1 = Pixel<P, F>(_mm_srli_si128(residuals, 4), _mm_srli_si128(above, 4), l, ul);
    const __m128i x2 = Pixel<P, F>(_mm_srli_si128(residuals, 8), _mm_srli_si128(above, 8), l, ul);
    const __m128i x3 = Pixel<P, F>(_mm_srli_si128(residuals, 12), _mm_srli_si128(above, 12), l, ul);
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(x0, x1), _mm_unpacklo_epi32(x2, x3));
}

// The left and upper-left neighbours of the next pixel, in the low lanes.
struct tNeighbours
{
    __m128i Left, UpperLeft;
};

using tBlockDecoder = void (*)(const zel_uint32* prev, zel_uint32* cur, const zel_uint32* first,
                               bool forward, tNeighbours& at);

// A block of eight pixels under filter code F; its first pixel's residual
// at first, the others following it forward or backward.
template <class P, int F>
void DecodeBlock(const zel_uint32* prev, zel_uint32* cur, const zel_uint32* first, bool forward,
                 tNeighbours& at)
{
    __m128i& l = at.Left;
    __m128i& ul = at.UpperLeft;
    auto load = [](const zel_uint32* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i r0, r1;
    if (forward) {
        r0 = load(first);
        r1 = load(first + 4);
    } else {
        r0 = _mm_shuffle_epi32(load(first - 3), 0x1B);
        r1 = _mm_shuffle_epi32(load(first - 7), 0x1B);
    }
    r0 = TransformResiduals<(F >> 1)>(r0);
    r1 = TransformResiduals<(F >> 1)>(r1);
    const __m128i x0 = FourPixels<P, F>(r0, load(prev), l, ul);
    const __m128i x1 = FourPixels<P, F>(r1, load(prev + 4), l, ul);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cur), x0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + 4), x1);
}

template <class P, int... F>
constexpr std::array<tBlockDecoder, 32> BlockDecoders(std::integer_sequence<int, F...>)
{
    return {DecodeBlock<P, F>...};
}

template <class P>
void DecodeLine(zel_uint32* prev, zel_uint32* cur, zel_int blocks, const zel_uint8* filters,
                zel_int skip, const zel_uint32* residuals, zel_uint32 initial, zel_int oddSkip,
                zel_int direction)
{
    static constexpr std::array<tBlockDecoder, 32> decoders =
            BlockDecoders<P>(std::make_integer_sequence<int, 32>());
    const __m128i start = _mm_cvtsi32_si128(static_cast<int>(initial));
    tNeighbours neighbours{start, start};
    const bool forward = direction & 1;
    for (zel_int b = 0; b < blocks; ++b) {
        const zel_uint8 f = filters[b];
        if (f > 31) return;
        const tMOXBlockResiduals at = MOXBlockResidualsOf(b, 8, skip, oddSkip, forward);
        decoders[f](prev + 8 * b, cur + 8 * b, residuals + at.First, forward, neighbours);
    }
}

} // namespace

void MOXQIM5ComposeColors3To4_mmx_sse2(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width)
{
    Compose<3>(dest, prev, channels, width);
}

void MOXQIM5ComposeColors4To4_mmx_sse2(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width)
{
    Compose<4>(dest, prev, channels, width);
}

#define MOX_GOLOMB_SSE2(suffix, prefetch)                                                          \
    void MOXQIM6DecodeGolombValuesForFirst_##suffix(zel_int8* band, zel_int count,                 \
                                                    zel_uint8* stream)                             \
    {                                                                                              \
        (void)ForFirst<prefetch, false>(band, count, stream, 0);                                   \
    }                                                                                              \
    void MOXQIM6DecodeGolombValues_##suffix(zel_int8* channel, zel_int count, zel_uint8* stream)   \
    {                                                                                              \
        (void)Channel<prefetch, false>(channel, count, stream, 0);                                 \
    }                                                                                              \
    tMOXQIMStatus MOXQIM6DecodeGolombValuesForFirstBounded_##suffix(                               \
            zel_int8* band, zel_int count, const zel_uint8* stream, size_t size)                   \
    {                                                                                              \
        return ForFirst<prefetch, true>(band, count, stream, size);                                \
    }                                                                                              \
    tMOXQIMStatus MOXQIM6DecodeGolombValuesBounded_##suffix(zel_int8* channel, zel_int count,      \
                                                            const zel_uint8* stream, size_t size)  \
    {                                                                                              \
        return Channel<prefetch, true>(channel, count, stream, size);                              \
    }
MOX_GOLOMB_SSE2(mmx_sse2, tMOXNoPrefetch)
MOX_GOLOMB_SSE2(emmx_sse2, tPrefetch32)
#undef MOX_GOLOMB_SSE2

void MOXQIM6DecodeLine_mmx_sse2(zel_uint32* prev, zel_uint32* cur, zel_int, zel_int blocks,
                                zel_uint8* filters, zel_int skip, zel_uint32* residuals,
                                zel_uint32 initial, zel_int oddSkip, zel_int direction)
{
    DecodeLine<tMMXPredictors>(prev, cur, blocks, filters, skip, residuals, initial, oddSkip,
                               direction);
}

void MOXQIM6DecodeLine_sse_sse2(zel_uint32* prev, zel_uint32* cur, zel_int, zel_int blocks,
                                zel_uint8* filters, zel_int skip, zel_uint32* residuals,
                                zel_uint32 initial, zel_int oddSkip, zel_int direction)
{
    DecodeLine<tSSEPredictors>(prev, cur, blocks, filters, skip, residuals, initial, oddSkip,
                               direction);
}

} // namespace MOX
