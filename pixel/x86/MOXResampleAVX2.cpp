// The resampler's inner loop with AVX2: a line's four sums in one register
// of four doubles.

#include "pixel/x86/MOXResampleKernels.h"
#include "pixel/x86/MOXResampleX86.h"

#include <immintrin.h>

namespace MOX {

namespace {

struct tTraitsAVX2
{
    static constexpr int kGroup = 4;
    using tSum = __m256d;
    static tSum Zero() { return _mm256_setzero_pd(); }
    static __m256d Weight(double w) { return _mm256_set1_pd(w); }
    static tSum Add(tSum s, zel_uint32 p, __m256d w)
    {
        const __m256d bytes = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p))));
        // The sum rounded to single precision after the step.
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(s, _mm256_mul_pd(bytes, w))));
    }
    static __m128 Floats(tSum s) { return _mm256_cvtpd_ps(s); }
};

} // namespace

void MOXResampleLines_avx2(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                           std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                           const tMOXResampleTap* taps, zel_int count)
{
    ResampleKernels::Lines<tTraitsAVX2>(out, outStep, base, lineStep, tapStep, lines, taps, count);
}

} // namespace MOX
