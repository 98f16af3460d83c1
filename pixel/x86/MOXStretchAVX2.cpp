// The stretched and affine rows of the MMX arithmetic, with AVX2: eight
// pixels a register. Installed in place of the SSE2 code when the processor
// and the operating system run AVX2; the bytes are the same.

#include "pixel/MOXStretch.h"
#include "pixel/x86/MOXGeometryX86.h"
#include "pixel/x86/MOXStretchKernels.h"
#include "pixel/x86/MOXVectorAVX2.h"

namespace MOX {

namespace {

// The unpacking and packing work within each 128-bit half (pixels 0-3 and
// 4-7): Spread follows them.
struct tMOXStretchVector256 : tMOXVector256
{
    static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Shr32(T v, int n) { return _mm256_srli_epi32(v, n); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T Set8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
    static T Avg8(T a, T b) { return _mm256_avg_epu8(a, b); }
    static void Spread(T w, T& lo, T& hi)
    {
        const T twice = _mm256_packs_epi32(w, w);
        const T pairs = _mm256_unpacklo_epi16(twice, twice);
        lo = _mm256_unpacklo_epi32(pairs, pairs);
        hi = _mm256_unpackhi_epi32(pairs, pairs);
    }
    static T Gather(const zel_uint32* const* at)
    {
        return _mm256_set_epi32(int(*at[7]), int(*at[6]), int(*at[5]), int(*at[4]), int(*at[3]),
                                int(*at[2]), int(*at[1]), int(*at[0]));
    }
    static void GatherPairs(const zel_uint32* const* at, T& left, T& right)
    {
        __m128i left0, right0, left1, right1;
        MOXPairs4(at, left0, right0);
        MOXPairs4(at + 4, left1, right1);
        left = _mm256_set_m128i(left1, left0);
        right = _mm256_set_m128i(right1, right0);
    }
};

} // namespace

MOX_DEFINE_STRETCH_X86(tMOXStretchVector256, avx2)

} // namespace MOX
