// The phase-vocoder kernels with SSE2: four floats a register, two complex
// values a register in the transform. They follow the formulas of the
// portable kernels (MOXPhaseVocoderKernels.h tells where they may differ);
// integer lanes use SSE2 in place of MMX, so no MMX state is left behind.

#include "core/sound/MOXPhaseVocoderKernels.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace MOX {

namespace {

// How far ahead of the read position the next lines are fetched.
constexpr int kPrefetchFloats = 64;

inline bool Aligned(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

template <bool A>
inline __m128 Load(const float* p)
{
    if constexpr (A)
        return _mm_load_ps(p);
    else
        return _mm_loadu_ps(p);
}

template <bool A>
inline void Store(float* p, __m128 v)
{
    if constexpr (A)
        _mm_store_ps(p, v);
    else
        _mm_storeu_ps(p, v);
}

inline void Prefetch(const float* p)
{
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

inline __m128 SignMask(bool l0, bool l1, bool l2, bool l3)
{
    return _mm_castsi128_ps(_mm_set_epi32(l3 ? INT32_MIN : 0, l2 ? INT32_MIN : 0,
                                          l1 ? INT32_MIN : 0, l0 ? INT32_MIN : 0));
}

// ----- windowed transfers: eight variants by the alignment of destination
// (4), source (2) and window (1), each block loop followed by the portable
// formula for the samples left.

template <bool AD, bool AS, bool AW>
zel_uint32 DeinterleaveMonoBlocks(float* d, const float* s, const float* w, zel_uint32 n)
{
    zel_uint32 j = 0;
    for (; n - j >= 8; j += 8) {
        Prefetch(s + j + kPrefetchFloats);
        Store<AD>(d + j, _mm_mul_ps(Load<AS>(s + j), Load<AW>(w + j)));
        Store<AD>(d + j + 4, _mm_mul_ps(Load<AS>(s + j + 4), Load<AW>(w + j + 4)));
    }
    return j;
}

template <bool AD, bool AS, bool AW>
zel_uint32 DeinterleaveStereoBlocks(float* l, float* r, const float* s, const float* w,
                                    zel_uint32 n)
{
    zel_uint32 j = 0;
    for (; n - j >= 4; j += 4) {
        Prefetch(s + 2 * j + kPrefetchFloats);
        const __m128 win = Load<AW>(w + j);
        const __m128 p0 = _mm_mul_ps(Load<AS>(s + 2 * j), _mm_unpacklo_ps(win, win));
        const __m128 p1 = _mm_mul_ps(Load<AS>(s + 2 * j + 4), _mm_unpackhi_ps(win, win));
        Store<AD>(l + j, _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
        Store<AD>(r + j, _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return j;
}

template <bool AD, bool AS, bool AW>
zel_uint32 OverlapAddMonoBlocks(float* d, const float* s, const float* w, zel_uint32 n)
{
    zel_uint32 j = 0;
    for (; n - j >= 8; j += 8) {
        Prefetch(s + j + kPrefetchFloats);
        Prefetch(d + j + kPrefetchFloats);
        Store<AD>(d + j, _mm_add_ps(Load<AD>(d + j), _mm_mul_ps(Load<AS>(s + j), Load<AW>(w + j))));
        Store<AD>(d + j + 4, _mm_add_ps(Load<AD>(d + j + 4),
                                        _mm_mul_ps(Load<AS>(s + j + 4), Load<AW>(w + j + 4))));
    }
    return j;
}

template <bool AD, bool AS, bool AW>
zel_uint32 OverlapAddStereoBlocks(float* d, const float* l, const float* r, const float* w,
                                  zel_uint32 n)
{
    zel_uint32 j = 0;
    for (; n - j >= 4; j += 4) {
        Prefetch(d + 2 * j + kPrefetchFloats);
        const __m128 win = Load<AW>(w + j);
        const __m128 pl = _mm_mul_ps(Load<AS>(l + j), win);
        const __m128 pr = _mm_mul_ps(Load<AS>(r + j), win);
        Store<AD>(d + 2 * j, _mm_add_ps(Load<AD>(d + 2 * j), _mm_unpacklo_ps(pl, pr)));
        Store<AD>(d + 2 * j + 4, _mm_add_ps(Load<AD>(d + 2 * j + 4), _mm_unpackhi_ps(pl, pr)));
    }
    return j;
}

#define MOX_VARIANT_TABLE(name)                                                                    \
    {                                                                                              \
        name<true, true, true>, name<true, true, false>, name<true, false, true>,                  \
                name<true, false, false>, name<false, true, true>, name<false, true, false>,       \
                name<false, false, true>, name<false, false, false>                                \
    }

using tMonoBlocks = zel_uint32 (*)(float*, const float*, const float*, zel_uint32);
using tDeinterleaveStereo = zel_uint32 (*)(float*, float*, const float*, const float*, zel_uint32);
using tOverlapAddStereo = zel_uint32 (*)(float*, const float*, const float*, const float*,
                                         zel_uint32);

inline int Variant(bool destUnaligned, bool srcUnaligned, bool winUnaligned)
{
    return (destUnaligned ? 4 : 0) | (srcUnaligned ? 2 : 0) | (winUnaligned ? 1 : 0);
}

} // namespace

void LumoDeinterleaveWindowed_sse(float* const* dest, const float* src, const float* win,
                                  zel_uint32 channels, zel_uint32 start, zel_uint32 n)
{
    zel_uint32 j = 0;
    if (channels == 1) {
        static const tMonoBlocks variants[8] = MOX_VARIANT_TABLE(DeinterleaveMonoBlocks);
        float* d = dest[0] + start;
        j = variants[Variant(!Aligned(d), !Aligned(src), !Aligned(win))](d, src, win, n);
        for (; j < n; ++j)
            d[j] = src[j] * win[j];
    } else if (channels == 2) {
        static const tDeinterleaveStereo variants[8] = MOX_VARIANT_TABLE(DeinterleaveStereoBlocks);
        float *l = dest[0] + start, *r = dest[1] + start;
        j = variants[Variant(!Aligned(l) || !Aligned(r), !Aligned(src), !Aligned(win))](l, r, src,
                                                                                        win, n);
        for (; j < n; ++j) {
            l[j] = src[2 * j] * win[j];
            r[j] = src[2 * j + 1] * win[j];
        }
    } else {
        for (; j < n; ++j)
            for (zel_uint32 c = 0; c < channels; ++c)
                dest[c][start + j] = src[j * channels + c] * win[j];
    }
}

void LumoOverlapAddInterleaved_sse(float* dest, const float* const* src, const float* win,
                                   zel_uint32 channels, zel_uint32 start, zel_uint32 n)
{
    zel_uint32 j = 0;
    if (channels == 1) {
        static const tMonoBlocks variants[8] = MOX_VARIANT_TABLE(OverlapAddMonoBlocks);
        const float* s = src[0] + start;
        j = variants[Variant(!Aligned(dest), !Aligned(s), !Aligned(win))](dest, s, win, n);
        for (; j < n; ++j)
            dest[j] += s[j] * win[j];
    } else if (channels == 2) {
        static const tOverlapAddStereo variants[8] = MOX_VARIANT_TABLE(OverlapAddStereoBlocks);
        const float *l = src[0] + start, *r = src[1] + start;
        j = variants[Variant(!Aligned(dest), !Aligned(l) || !Aligned(r), !Aligned(win))](dest, l, r,
                                                                                         win, n);
        for (; j < n; ++j) {
            dest[2 * j] += l[j] * win[j];
            dest[2 * j + 1] += r[j] * win[j];
        }
    } else {
        for (; j < n; ++j)
            for (zel_uint32 c = 0; c < channels; ++c)
                dest[j * channels + c] += src[c][start + j] * win[j];
    }
}

#undef MOX_VARIANT_TABLE

// ----- the real DFT, in the portable transform's steps; the complex steps
// and the bit reversal read tables of their own, made once per length

namespace {

// Two floats from anywhere as the low half of a register.
inline __m128 LoadTwo(const float* p)
{
    double d;
    std::memcpy(&d, p, 8);
    return _mm_castpd_ps(_mm_set_sd(d));
}

// Complex values of a block that the radix-4 steps finish at once (16 KiB).
constexpr zel_uint32 kCacheBlock = 2048;

// The twiddles of one radix-4 step over blocks of len complex values, made
// once per length and shared by every transform and direction: for each
// pair j, j + 1 (j even, below len/4) the powers w^j, w^2j and w^3j of
// w = e^(i 2 pi / len), each as two registers, the real parts (r r r' r')
// and the imaginary parts signed for the product (-i i -i' i'). Computed in
// double from the angle, none is a product of rounded others.
const __m128* StepTwiddles(zel_uint32 len)
{
    struct alignas(16) tFour
    {
        __m128 V;
    };
    // Never freed: a sound thread may still run a transform while the
    // program's statics are destroyed.
    static std::once_flag built[32];
    static std::vector<tFour>* tables[32];
    zel_uint32 log = 0;
    while ((2u << log) <= len)
        ++log;
    std::call_once(built[log], [len, log] {
        const zel_uint32 q = len / 4;
        auto& t = *(tables[log] = new std::vector<tFour>(q * 3));
        for (zel_uint32 j = 0; j < q; j += 2)
            for (zel_uint32 power = 1; power <= 3; ++power) {
                float re[2], im[2];
                for (zel_uint32 lane = 0; lane < 2; ++lane) {
                    const double angle = kMOXTwoPi * static_cast<double>(power * (j + lane)) / len;
                    re[lane] = static_cast<float>(std::cos(angle));
                    im[lane] = static_cast<float>(std::sin(angle));
                }
                tFour* at = &t[(j / 2) * 6 + (power - 1) * 2];
                at[0].V = _mm_set_ps(re[1], re[1], re[0], re[0]);
                at[1].V = _mm_set_ps(im[1], -im[1], im[0], -im[0]);
            }
    });
    return &tables[log]->data()->V;
}

// v times the two twiddles whose parts are wr and wi (see StepTwiddles).
inline __m128 TwiddleMul(__m128 v, __m128 wr, __m128 wi)
{
    return _mm_add_ps(_mm_mul_ps(v, wr),
                      _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), wi));
}

// One radix-4 step over every block of len complex values (len >= 8) of
// the m at a. conj flips the twiddles' imaginary parts for the inverse.
void Radix4Step(float* a, zel_uint32 m, zel_uint32 len, __m128 iMask, __m128 conj)
{
    const zel_uint32 q = len / 4;
    const __m128* tw = StepTwiddles(len);
    for (zel_uint32 j = 0; j < q; j += 2, tw += 6) {
        const __m128 wr1 = tw[0], wi1 = _mm_xor_ps(tw[1], conj);
        const __m128 wr2 = tw[2], wi2 = _mm_xor_ps(tw[3], conj);
        const __m128 wr3 = tw[4], wi3 = _mm_xor_ps(tw[5], conj);
        for (zel_uint32 s = 0; s < m; s += len) {
            float* p = a + 2 * (s + j);
            const __m128 x0 = _mm_load_ps(p), x1 = _mm_load_ps(p + 2 * q),
                         x2 = _mm_load_ps(p + 4 * q), x3 = _mm_load_ps(p + 6 * q);
            const __m128 t0 = _mm_add_ps(x0, x2), t1 = _mm_sub_ps(x0, x2);
            const __m128 t2 = _mm_add_ps(x1, x3), t3 = _mm_sub_ps(x1, x3);
            const __m128 it3 = _mm_xor_ps(_mm_shuffle_ps(t3, t3, _MM_SHUFFLE(2, 3, 0, 1)), iMask);
            _mm_store_ps(p, _mm_add_ps(t0, t2));
            _mm_store_ps(p + 2 * q, TwiddleMul(_mm_sub_ps(t0, t2), wr2, wi2));
            _mm_store_ps(p + 4 * q, TwiddleMul(_mm_add_ps(t1, it3), wr1, wi1));
            _mm_store_ps(p + 6 * q, TwiddleMul(_mm_sub_ps(t1, it3), wr3, wi3));
        }
    }
}

// The steps without twiddles that end the transform: blocks of four, or of
// two where the power of two is odd.
void LastStep(float* a, zel_uint32 m, zel_uint32 len, int sign)
{
    const __m128 lowHigh = SignMask(false, false, true, true);
    if (len == 4) {
        const __m128 plusMinus =
                sign > 0 ? SignMask(true, false, false, true) : SignMask(false, true, true, false);
        for (zel_uint32 s = 0; s < m; s += 4) {
            float* p = a + 2 * s;
            const __m128 v0 = _mm_load_ps(p), v1 = _mm_load_ps(p + 4);
            const __m128 t = _mm_add_ps(v0, v1), u = _mm_sub_ps(v0, v1);
            const __m128 y01 =
                    _mm_add_ps(_mm_movelh_ps(t, t), _mm_xor_ps(_mm_movehl_ps(t, t), lowHigh));
            const __m128 it3 = _mm_xor_ps(_mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 2, 3)), plusMinus);
            _mm_store_ps(p, y01);
            _mm_store_ps(p + 4, _mm_add_ps(_mm_movelh_ps(u, u), it3));
        }
    } else if (len == 2) {
        for (zel_uint32 s = 0; s < m; s += 2) {
            float* p = a + 2 * s;
            const __m128 v = _mm_load_ps(p);
            _mm_store_ps(p,
                         _mm_add_ps(_mm_movelh_ps(v, v), _mm_xor_ps(_mm_movehl_ps(v, v), lowHigh)));
        }
    }
}

void ComplexDIF(zel_uint32 m, float* a, int sign)
{
    // i times (re, im) is (-im, re); -i times it is (im, -re).
    const __m128 iMask =
            sign > 0 ? SignMask(true, false, true, false) : SignMask(false, true, false, true);
    const __m128 conj = sign > 0 ? _mm_setzero_ps() : SignMask(true, true, true, true);
    zel_uint32 len = m;
    // Steps over more than fits the first-level cache run over the whole
    // array; then each block goes through all its remaining steps.
    for (; len >= 8 && len > kCacheBlock; len >>= 2)
        Radix4Step(a, m, len, iMask, conj);
    const zel_uint32 block = len;
    for (zel_uint32 b = 0; b < m; b += block) {
        float* p = a + 2 * b;
        zel_uint32 l = block;
        for (; l >= 8; l >>= 2)
            Radix4Step(p, block, l, iMask, conj);
        LastStep(p, block, l, sign);
    }
}

// Bit reversal in blocks: with m = 2^k, the complex values 2i, 2i + 1,
// 2i + m/2 and 2i + m/2 + 1 (i below m/4) go to r, r + m/2, r + 1 and
// r + m/2 + 1 for r twice the (k - 2)-bit reversal of i, so two registers
// move as a transposed 2 x 2 block. The pairs (i, r/2) with i <= r/2 are
// listed once per length.
const zel_uint32* BitReversePairs(zel_uint32 m, zel_uint32& count)
{
    static std::once_flag built[32]; // never freed, as the twiddles
    static std::vector<zel_uint32>* tables[32];
    zel_uint32 log = 0;
    while ((2u << log) <= m)
        ++log;
    std::call_once(built[log], [m, log] {
        const zel_uint32 bits = log - 2, quarter = m / 4;
        auto& t = *(tables[log] = new std::vector<zel_uint32>);
        for (zel_uint32 i = 0; i < quarter; ++i) {
            zel_uint32 r = 0;
            for (zel_uint32 b = 0; b < bits; ++b)
                r |= ((i >> b) & 1u) << (bits - 1 - b);
            if (i <= r) {
                t.push_back(i);
                t.push_back(r);
            }
        }
    });
    count = static_cast<zel_uint32>(tables[log]->size() / 2);
    return tables[log]->data();
}

void BitReverse(zel_uint32 m, float* a)
{
    if (m < 4) return;
    zel_uint32 count = 0;
    const zel_uint32* pairs = BitReversePairs(m, count);
    for (zel_uint32 k = 0; k < count; ++k, pairs += 2) {
        float* pi = a + 4 * pairs[0];
        float* pr = a + 4 * pairs[1];
        const __m128 x = _mm_load_ps(pi), y = _mm_load_ps(pi + m);
        if (pi == pr) {
            _mm_store_ps(pi, _mm_movelh_ps(x, y));
            _mm_store_ps(pi + m, _mm_movehl_ps(y, x));
        } else {
            const __m128 u = _mm_load_ps(pr), v = _mm_load_ps(pr + m);
            _mm_store_ps(pr, _mm_movelh_ps(x, y));
            _mm_store_ps(pr + m, _mm_movehl_ps(y, x));
            _mm_store_ps(pi, _mm_movelh_ps(u, v));
            _mm_store_ps(pi + m, _mm_movehl_ps(v, u));
        }
    }
}

// One pair of the real split, k and m - k, in single precision.
inline void SplitScalar(float* a, zel_uint32 k, zel_uint32 m, float cr, float ci, int direction)
{
    const float ar = a[2 * k], ai = a[2 * k + 1], br = a[2 * (m - k)], bi = a[2 * (m - k) + 1];
    const float er = (ar + br) * 0.5f, ei = (ai - bi) * 0.5f;
    const float dr = (ar - br) * 0.5f, di = (ai + bi) * 0.5f;
    if (direction >= 0) {
        const float wr = cr * dr - ci * di, wi = cr * di + ci * dr;
        a[2 * k] = er + wi;
        a[2 * k + 1] = ei - wr;
        a[2 * (m - k)] = er - wi;
        a[2 * (m - k) + 1] = -(ei + wr);
    } else {
        const float orr = cr * dr + ci * di, oi = cr * di - ci * dr;
        a[2 * k] = er - oi;
        a[2 * k + 1] = ei + orr;
        a[2 * (m - k)] = er + oi;
        a[2 * (m - k) + 1] = -(ei - orr);
    }
}

void Split(float* a, zel_uint32 m, const float* c, zel_uint32 cs, int direction)
{
    const zel_uint32 q = m / 2; // n/4
    if (1 < m - 1) SplitScalar(a, 1, m, c[cs], c[(q - 1) * cs], direction);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 conjMask = SignMask(false, true, false, true);
    const __m128 reMask = SignMask(true, false, true, false);
    for (zel_uint32 k = 2; k + 2 <= m / 2; k += 2) {
        float* pk = a + 2 * k;
        float* pm = a + 2 * (m - k - 1);
        const __m128 zk = _mm_load_ps(pk);
        __m128 zm = _mm_loadu_ps(pm);
        zm = _mm_shuffle_ps(zm, zm, _MM_SHUFFLE(1, 0, 3, 2)); // (m-k, m-k-1)
        const __m128 czm = _mm_xor_ps(zm, conjMask);
        const __m128 e = _mm_mul_ps(_mm_add_ps(zk, czm), half);
        const __m128 d = _mm_mul_ps(_mm_sub_ps(zk, czm), half);
        __m128 wr, wi;
        if (cs == 1) {
            // (c[k], c[k+1]) and (c[q-k-1], c[q-k]) as 8-byte loads.
            const __m128 cos2 = LoadTwo(c + k);
            const __m128 sin2 = LoadTwo(c + q - k - 1);
            wr = _mm_unpacklo_ps(cos2, cos2);
            wi = _mm_shuffle_ps(sin2, sin2, _MM_SHUFFLE(0, 0, 1, 1));
        } else {
            const float c0 = c[k * cs], c1 = c[(k + 1) * cs];
            const float s0 = c[(q - k) * cs], s1 = c[(q - k - 1) * cs];
            wr = _mm_set_ps(c1, c1, c0, c0);
            wi = _mm_set_ps(s1, s1, s0, s0);
        }
        const __m128 dSwapped = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1));
        __m128 xk, xm;
        if (direction >= 0) {
            // W D, then t = -i W D: X[k] = E + t, X[m-k] = conj(E - t).
            const __m128 wd =
                    _mm_add_ps(_mm_mul_ps(d, wr), _mm_xor_ps(_mm_mul_ps(dSwapped, wi), reMask));
            const __m128 t = _mm_xor_ps(_mm_shuffle_ps(wd, wd, _MM_SHUFFLE(2, 3, 0, 1)), conjMask);
            xk = _mm_add_ps(e, t);
            xm = _mm_xor_ps(_mm_sub_ps(e, t), conjMask);
        } else {
            // O = conj(W) D', t = i O: Z[k] = E + t, Z[m-k] = conj(E - t).
            const __m128 o =
                    _mm_sub_ps(_mm_mul_ps(d, wr), _mm_xor_ps(_mm_mul_ps(dSwapped, wi), reMask));
            const __m128 t = _mm_xor_ps(_mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 3, 0, 1)), reMask);
            xk = _mm_add_ps(e, t);
            xm = _mm_xor_ps(_mm_sub_ps(e, t), conjMask);
        }
        _mm_store_ps(pk, xk);
        _mm_storeu_ps(pm, _mm_shuffle_ps(xm, xm, _MM_SHUFFLE(1, 0, 3, 2)));
    }
}

} // namespace

void LumoRealDFT_sse(zel_uint32 n, int direction, float* a, zel_int32* ip, float* w)
{
    LumoBuildDFTTables(n, ip, w);
    const zel_uint32 nw = static_cast<zel_uint32>(ip[0]);
    const float* c = w + nw;
    const zel_uint32 cs = static_cast<zel_uint32>(ip[1]) * 4 / n;
    const zel_uint32 m = n / 2;
    if (direction >= 0) {
        ComplexDIF(m, a, 1);
        BitReverse(m, a);
        Split(a, m, c, cs, 1);
        const float r = a[0], i = a[1];
        a[0] = r + i;
        a[1] = r - i;
    } else {
        const float r0 = a[0], rn = a[1];
        a[0] = (r0 + rn) * 0.5f;
        a[1] = (r0 - rn) * 0.5f;
        Split(a, m, c, cs, -1);
        ComplexDIF(m, a, -1);
        BitReverse(m, a);
    }
}

// ----- approximations and the spectral step, four bins a step

namespace {

// Made where they are used: a static vector would run SSE2 code at start-up.
inline __m128 AbsMask()
{
    return _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
}
inline __m128 SignBits()
{
    return _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
}

inline void SinCos4(__m128 p, __m128& cosines, __m128& sines)
{
    const __m128 t = _mm_mul_ps(p, _mm_set1_ps(0.159154937f));
    // Nearest integer, ties to even, under the rounding mode set on entry.
    const __m128 x = _mm_sub_ps(t, _mm_cvtepi32_ps(_mm_cvtps_epi32(t)));
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.00460757501f), x2), _mm_set1_ps(0.0796819776f));
    s = _mm_sub_ps(_mm_mul_ps(s, x2), _mm_set1_ps(0.645963609f));
    s = _mm_add_ps(_mm_mul_ps(s, x2), _mm_set1_ps(1.57079637f));
    s = _mm_mul_ps(s, x);
    __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.0204391629f), x2), _mm_set1_ps(0.253608614f));
    c = _mm_sub_ps(_mm_mul_ps(c, x2), _mm_set1_ps(1.23369777f));
    c = _mm_add_ps(_mm_mul_ps(c, x2), _mm_set1_ps(1.0f));
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 c2 = _mm_sub_ps(_mm_mul_ps(c, c), _mm_mul_ps(s, s));
    const __m128 s2 = _mm_mul_ps(_mm_mul_ps(two, s), c);
    const __m128 cc = _mm_mul_ps(c2, c2), ss = _mm_mul_ps(s2, s2);
    const __m128 g = _mm_sub_ps(two, _mm_add_ps(cc, ss));
    cosines = _mm_mul_ps(_mm_sub_ps(cc, ss), g);
    sines = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(two, s2), c2), g);
}

// The arc tangent without branches (see the header for its signed zeros).
inline __m128 Atan2(__m128 y, __m128 x)
{
    const __m128 xSign = _mm_and_ps(x, SignBits());
    const __m128 ay =
            _mm_or_ps(_mm_add_ps(_mm_and_ps(y, AbsMask()), _mm_set1_ps(1.00000001e-10f)), xSign);
    const __m128 ratio = _mm_xor_ps(_mm_div_ps(_mm_sub_ps(x, ay), _mm_add_ps(x, ay)), xSign);
    const __m128 positive = _mm_cmpgt_ps(x, _mm_setzero_ps());
    const __m128 base = _mm_or_ps(_mm_and_ps(positive, _mm_set1_ps(0.785398185f)),
                                  _mm_andnot_ps(positive, _mm_set1_ps(2.3561945f)));
    const __m128 a = _mm_sub_ps(base, _mm_mul_ps(_mm_set1_ps(0.785398185f), ratio));
    return _mm_xor_ps(a, _mm_and_ps(y, SignBits()));
}

// d - k pi with k = trunc(d / pi), odd k one step further from zero.
inline __m128 Unwrap(__m128 d)
{
    __m128i k = _mm_cvttps_epi32(_mm_mul_ps(d, _mm_set1_ps(0.318309873f)));
    const __m128i odd = _mm_and_si128(k, _mm_set1_epi32(1));
    const __m128i negative = _mm_srai_epi32(k, 31);
    k = _mm_add_epi32(k, _mm_sub_epi32(_mm_xor_si128(odd, negative), negative));
    return _mm_sub_ps(d, _mm_mul_ps(_mm_cvtepi32_ps(k), _mm_set1_ps(3.14159274f)));
}

struct tBins
{
    __m128 Re, Im;
};

inline tBins LoadBins(const float* p)
{
    const __m128 v0 = _mm_load_ps(p), v1 = _mm_load_ps(p + 4);
    return {_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline void StoreBins(float* p, __m128 re, __m128 im)
{
    _mm_store_ps(p, _mm_unpacklo_ps(re, im));
    _mm_store_ps(p + 4, _mm_unpackhi_ps(re, im));
}

// Magnitudes and unwrapped phase differences of bins b..b+3; P takes the
// new phases.
inline void Analyse(const float* A, float* P, __m128 bins, __m128 step, __m128& mag, __m128& d)
{
    const tBins x = LoadBins(A);
    mag = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x.Re, x.Re), _mm_mul_ps(x.Im, x.Im)));
    const __m128 ph = Atan2(x.Im, x.Re);
    d = Unwrap(_mm_sub_ps(_mm_sub_ps(_mm_load_ps(P), ph), _mm_mul_ps(bins, step)));
    _mm_store_ps(P, ph);
}

} // namespace

void LumoApproxSinCos4_sse(const float* p, float* cosines, float* sines)
{
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    __m128 c, s;
    SinCos4(_mm_loadu_ps(p), c, s);
    _mm_storeu_ps(cosines, c);
    _mm_storeu_ps(sines, s);
}

void LumoProcessChannel_sse(const tLumoSpectralStep& step, float* A, float* S, float* P, float* Q)
{
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    const zel_uint32 n = step.WindowSize, bins = n / 2;
    LumoRealDFT_sse(n, 1, A, step.DFTBitReverse, step.DFTTrig);
    A[1] = 0;
    const __m128 phaseStep = _mm_set1_ps(step.HopPhaseStep);
    const __m128 hopRatio = _mm_set1_ps(step.HopRatio);
    const __m128 laneOffsets = _mm_set_ps(3, 2, 1, 0);
    const __m128 four = _mm_set1_ps(4);
    if (step.PitchRatio == 1.0f) {
        __m128 b = laneOffsets;
        for (zel_uint32 i = 0; i < bins; i += 4, b = _mm_add_ps(b, four)) {
            __m128 mag, d;
            Analyse(A + 2 * i, P + i, b, phaseStep, mag, d);
            const __m128 q =
                    _mm_sub_ps(_mm_load_ps(Q + i),
                               _mm_mul_ps(_mm_add_ps(d, _mm_mul_ps(b, phaseStep)), hopRatio));
            _mm_store_ps(Q + i, q);
            __m128 c, s;
            SinCos4(q, c, s);
            StoreBins(S + 2 * i, _mm_mul_ps(mag, c), _mm_mul_ps(mag, s));
        }
    } else {
        const __m128 stepInverse = _mm_set1_ps(step.HopPhaseStepInverse);
        const __m128 binWidth = _mm_set1_ps(step.BinWidth);
        __m128 b = laneOffsets;
        for (zel_uint32 i = 0; i < bins; i += 4, b = _mm_add_ps(b, four)) {
            __m128 mag, d;
            Analyse(A + 2 * i, P + i, b, phaseStep, mag, d);
            StoreBins(A + 2 * i, mag,
                      _mm_mul_ps(_mm_add_ps(b, _mm_mul_ps(d, stepInverse)), binWidth));
        }
        // The remap bin by bin, as the portable step does.
        const long double inverse = 1.0L / step.PitchRatio;
        for (zel_uint32 i = 0; i < bins; ++i) {
            const long double x = i * inverse;
            const auto whole = static_cast<zel_int64>(x);
            const auto g = static_cast<zel_uint32>(whole);
            const auto f = static_cast<float>(x - static_cast<long double>(whole));
            if (g + 1 < bins) {
                S[2 * i] = A[2 * g] + (A[2 * g + 2] - A[2 * g]) * f;
                S[2 * i + 1] = (A[2 * g + 1] + (A[2 * g + 3] - A[2 * g + 1]) * f) * step.PitchRatio;
            } else if (g < bins) {
                S[2 * i] = A[2 * g];
                S[2 * i + 1] = step.PitchRatio * A[2 * g + 1];
            } else {
                S[2 * i] = S[2 * i + 1] = 0;
            }
        }
        const __m128 binWidthInverse = _mm_set1_ps(step.BinWidthInverse);
        b = laneOffsets;
        for (zel_uint32 i = 0; i < bins; i += 4, b = _mm_add_ps(b, four)) {
            const tBins x = LoadBins(S + 2 * i);
            const __m128 advance = _mm_mul_ps(
                    _mm_mul_ps(_mm_add_ps(b, _mm_sub_ps(_mm_mul_ps(binWidthInverse, x.Im), b)),
                               phaseStep),
                    hopRatio);
            const __m128 q = _mm_sub_ps(_mm_load_ps(Q + i), advance);
            _mm_store_ps(Q + i, q);
            __m128 c, s;
            SinCos4(q, c, s);
            StoreBins(S + 2 * i, _mm_mul_ps(x.Re, c), _mm_mul_ps(x.Re, s));
        }
    }
    S[1] = 0;
    LumoRealDFT_sse(n, -1, S, step.DFTBitReverse, step.DFTTrig);
}

const tLumoVocoderKernels* MOXVocoderSIMDKernels()
{
    static const tLumoVocoderKernels sse{"sse", LumoDeinterleaveWindowed_sse,
                                         LumoOverlapAddInterleaved_sse, LumoProcessChannel_sse,
                                         LumoRealDFT_sse};
    return &sse;
}

} // namespace MOX
