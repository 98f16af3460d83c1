// The resampler's inner loop with SSE2: a line's four sums in two registers
// of two doubles.

#include "pixel/x86/MOXResampleKernels.h"
#include "pixel/x86/MOXResampleX86.h"

namespace MOX {

namespace {

// Supplies the SSE2 arithmetic for the shared line loop, which the function below instantiates
// with these traits. Add widens a pixel's four bytes to doubles, scales them by a weight and adds
// them to a running sum; Floats narrows a sum to four floats in one register.
struct tTraitsSSE2
{
    static constexpr int kGroup = 4;
    struct tSum
    {
        __m128d Low, High;
    };
    static tSum Zero() { return {_mm_setzero_pd(), _mm_setzero_pd()}; }
    static __m128d Weight(double w) { return _mm_set1_pd(w); }
    static tSum Add(tSum s, zel_uint32 p, __m128d w)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_cvtsi32_si128(int(p));
        const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        const __m128d low = _mm_cvtepi32_pd(words);
        // The conversion reads only the two lower 32-bit lanes, so the shuffle first brings lanes
        // 2 and 3 down. Low thus sums bytes 0 and 1 of the pixel, High bytes 2 and 3.
        const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(words, _MM_SHUFFLE(3, 2, 3, 2)));
        // Each sum rounded to single precision after the step.
        s.Low = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(s.Low, _mm_mul_pd(low, w))));
        s.High = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(s.High, _mm_mul_pd(high, w))));
        return s;
    }
    static __m128 Floats(tSum s)
    {
        return _mm_movelh_ps(_mm_cvtpd_ps(s.Low), _mm_cvtpd_ps(s.High));
    }
};

} // namespace

void MOXResampleLines_sse2(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                           std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                           const tMOXResampleTap* taps, zel_int count)
{
    ResampleKernels::Lines<tTraitsSSE2>(out, outStep, base, lineStep, tapStep, lines, taps, count);
}

} // namespace MOX
