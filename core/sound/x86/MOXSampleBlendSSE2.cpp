// The 16-bit cross-fade with SSE2, eight samples a register, giving exactly
// the portable kernel's samples.
//
// Each term floor(x * r / 2^32) is built from 16-bit products: with
// r = rh * 2^16 + rl, floor(x * r / 2^32) = floor((x * rh + floor(x * rl / 2^16)) / 2^16).
// The first term is written as a - ceil(a * r / 2^32), since 2^32 - r does
// not fit in 32 bits.

#include "core/sound/x86/MOXSampleKernelsX86.h"

#include <emmintrin.h>

namespace MOX {

namespace {

// floor(x * u / 2^16) for signed x (its sign spread in sign) and unsigned u.
inline __m128i MulHighSignedUnsigned(__m128i x, __m128i sign, __m128i u)
{
    return _mm_sub_epi16(_mm_mulhi_epu16(x, u), _mm_and_si128(sign, u));
}

// floor(x * r / 2^32); s and xrl keep what tells whether it was exact.
inline __m128i FloorTerm(__m128i x, __m128i rl, __m128i rh, __m128i& s)
{
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i sign = _mm_srai_epi16(x, 15);
    const __m128i hi1 = MulHighSignedUnsigned(x, sign, rl);
    const __m128i lo = _mm_mullo_epi16(x, rh);
    const __m128i hi = MulHighSignedUnsigned(x, sign, rh);
    // lo (unsigned) + hi1 (signed) carries into hi by -1, 0 or +1.
    s = _mm_add_epi16(lo, hi1);
    const __m128i sx = _mm_xor_si128(s, bias), lx = _mm_xor_si128(lo, bias);
    const __m128i negative = _mm_srai_epi16(hi1, 15);
    const __m128i up = _mm_andnot_si128(negative, _mm_cmpgt_epi16(lx, sx));
    const __m128i down = _mm_and_si128(negative, _mm_cmpgt_epi16(sx, lx));
    return _mm_add_epi16(_mm_sub_epi16(hi, up), down);
}

inline __m128i Blend(__m128i a, __m128i b, __m128i rl, __m128i rh)
{
    __m128i sa, sb;
    const __m128i ta = FloorTerm(a, rl, rh, sa);
    const __m128i tb = FloorTerm(b, rl, rh, sb);
    // a * r is a multiple of 2^32 when its low 32 bits, sa * 2^16 plus the
    // low half of a * rl, are zero; else the ceiling is one above the floor.
    const __m128i zero = _mm_setzero_si128();
    const __m128i exact =
            _mm_and_si128(_mm_cmpeq_epi16(sa, zero), _mm_cmpeq_epi16(_mm_mullo_epi16(a, rl), zero));
    // a - ceil(a r / 2^32) stays within 16 bits; only the last sum can fall
    // one below, and saturates.
    const __m128i keepPart =
            _mm_sub_epi16(_mm_sub_epi16(a, ta), _mm_andnot_si128(exact, _mm_set1_epi16(1)));
    return _mm_adds_epi16(keepPart, tb);
}

// rl and rh of four 32-bit fractions, each spread over the two samples of a
// stereo frame.
inline void SplitStereo(__m128i r, __m128i& rl, __m128i& rh)
{
    rl = _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, _MM_SHUFFLE(2, 2, 0, 0)),
                             _MM_SHUFFLE(2, 2, 0, 0));
    rh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, _MM_SHUFFLE(3, 3, 1, 1)),
                             _MM_SHUFFLE(3, 3, 1, 1));
}

// rl and rh of eight 32-bit fractions, one per mono sample.
inline void SplitMono(__m128i r0, __m128i r1, __m128i& rl, __m128i& rh)
{
    const auto gather = [](__m128i r) {
        r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, _MM_SHUFFLE(3, 1, 2, 0)),
                                _MM_SHUFFLE(3, 1, 2, 0));
        return _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 1, 2, 0));
    };
    const __m128i g0 = gather(r0), g1 = gather(r1);
    rl = _mm_unpacklo_epi64(g0, g1);
    rh = _mm_unpackhi_epi64(g0, g1);
}

} // namespace

void MOXBlendInt16_sse(void* dest, const void* a, const void* b, zel_int frames, zel_int channels,
                       zel_uint32 r, zel_uint32 step)
{
    auto* d = static_cast<zel_uint8*>(dest);
    const auto* pa = static_cast<const zel_uint8*>(a);
    const auto* pb = static_cast<const zel_uint8*>(b);
    zel_int done = 0;
    const auto lane = [&](zel_uint32 k) { return static_cast<int>(r + k * step); };
    if (channels == 2) {
        __m128i rv = _mm_setr_epi32(lane(0), lane(1), lane(2), lane(3));
        const __m128i advance = _mm_set1_epi32(static_cast<int>(4 * step));
        for (; frames - done >= 4; done += 4, d += 16, pa += 16, pb += 16) {
            __m128i rl, rh;
            SplitStereo(rv, rl, rh);
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Blend(va, vb, rl, rh));
            rv = _mm_add_epi32(rv, advance);
        }
    } else if (channels == 1) {
        __m128i r0 = _mm_setr_epi32(lane(0), lane(1), lane(2), lane(3));
        __m128i r1 = _mm_setr_epi32(lane(4), lane(5), lane(6), lane(7));
        const __m128i advance = _mm_set1_epi32(static_cast<int>(8 * step));
        for (; frames - done >= 8; done += 8, d += 16, pa += 16, pb += 16) {
            __m128i rl, rh;
            SplitMono(r0, r1, rl, rh);
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Blend(va, vb, rl, rh));
            r0 = _mm_add_epi32(r0, advance);
            r1 = _mm_add_epi32(r1, advance);
        }
    }
    MOXBlendInt16(d, pa, pb, frames - done, channels, r + static_cast<zel_uint32>(done) * step,
                  step);
}

} // namespace MOX
