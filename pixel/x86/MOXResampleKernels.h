// The resampler's inner loop for one instruction set: tSum holds the four
// double-precision sums of one line (traits: Zero, Add, Floats). Lines go in
// groups of kGroup so that their chains of dependent sums overlap; each line
// keeps the arithmetic of MOXResampleLines_portable exactly.

#pragma once

#include "pixel/MOXResample.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace MOX::ResampleKernels {

inline zel_uint32 Load(const std::uint8_t* at)
{
    zel_uint32 p;
    std::memcpy(&p, at, 4);
    return p;
}

inline void Store(std::uint8_t* at, zel_uint32 p)
{
    std::memcpy(at, &p, 4);
}

// Four single-precision sums rounded half away from zero (they are never
// negative), as 32-bit integers; sums of 512 and more stay above 255, where
// they clamp.
inline __m128i Round(__m128 v)
{
    v = _mm_min_ps(v, _mm_set1_ps(512.0f));
    const __m128i t = _mm_cvttps_epi32(v);
    const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(t));
    return _mm_sub_epi32(t, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
}

// The clamped bytes of rounded sums (four lines' pixels); a byte whose taps
// all agreed is first's.
inline __m128i Select(__m128i words, __m128i first, __m128i differ)
{
    const __m128i same = _mm_cmpeq_epi8(differ, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(same, first), _mm_andnot_si128(same, words));
}

inline zel_uint32 Finish(__m128 v, zel_uint32 first, zel_uint32 differ)
{
    const __m128i t = Round(v);
    const __m128i words = _mm_packs_epi32(t, t);
    return zel_uint32(
            _mm_cvtsi128_si32(Select(_mm_packus_epi16(words, words), _mm_cvtsi32_si128(int(first)),
                                     _mm_cvtsi32_si128(int(differ)))));
}

inline __m128i Lanes(const zel_uint32* v)
{
    return _mm_set_epi32(int(v[3]), int(v[2]), int(v[1]), int(v[0]));
}

template <class tTraits, int kGroup>
void Group(std::uint8_t* target, std::ptrdiff_t outStep, const std::uint8_t* line,
           std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, const tMOXResampleTap* taps,
           zel_int count)
{
    using tSum = typename tTraits::tSum;
    const std::uint8_t* at[kGroup];
    zel_uint32 first[kGroup], differ[kGroup];
    tSum sum[kGroup];
    const std::ptrdiff_t head = std::ptrdiff_t(taps[0].Pixel) * tapStep;
    for (int j = 0; j < kGroup; ++j) {
        at[j] = line + j * lineStep;
        first[j] = Load(at[j] + head);
        differ[j] = 0;
        sum[j] = tTraits::Zero();
    }
    for (zel_int t = count - 1; t >= 0; --t) {
        const std::ptrdiff_t offset = std::ptrdiff_t(taps[t].Pixel) * tapStep;
        const auto w = tTraits::Weight(double(taps[t].Weight));
        for (int j = 0; j < kGroup; ++j) {
            const zel_uint32 p = Load(at[j] + offset);
            differ[j] |= p ^ first[j];
            sum[j] = tTraits::Add(sum[j], p, w);
        }
    }
    if constexpr (kGroup == 4) {
        const __m128i low =
                _mm_packs_epi32(Round(tTraits::Floats(sum[0])), Round(tTraits::Floats(sum[1])));
        const __m128i high =
                _mm_packs_epi32(Round(tTraits::Floats(sum[2])), Round(tTraits::Floats(sum[3])));
        __m128i r = Select(_mm_packus_epi16(low, high), Lanes(first), Lanes(differ));
        if (outStep == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target), r);
        } else {
            for (int j = 0; j < 4; ++j, r = _mm_srli_si128(r, 4))
                Store(target + j * outStep, zel_uint32(_mm_cvtsi128_si32(r)));
        }
    } else {
        for (int j = 0; j < kGroup; ++j)
            Store(target + j * outStep, Finish(tTraits::Floats(sum[j]), first[j], differ[j]));
    }
}

template <class tTraits>
void Lines(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base, std::ptrdiff_t lineStep,
           std::ptrdiff_t tapStep, zel_int lines, const tMOXResampleTap* taps, zel_int count)
{
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out);
    const std::uint8_t* line = reinterpret_cast<const std::uint8_t*>(base);
    if (count <= 0) {
        for (zel_int n = 0; n < lines; ++n)
            Store(target + n * outStep, 0);
        return;
    }
    constexpr int kGroup = tTraits::kGroup;
    zel_int n = 0;
    for (; n + kGroup <= lines; n += kGroup)
        Group<tTraits, kGroup>(target + n * outStep, outStep, line + n * lineStep, lineStep,
                               tapStep, taps, count);
    for (; n < lines; ++n)
        Group<tTraits, 1>(target + n * outStep, outStep, line + n * lineStep, lineStep, tapStep,
                          taps, count);
}

} // namespace MOX::ResampleKernels
