// The stretched and affine rows of the MMX arithmetic, with SSE2: four pixels
// a register.

#include "pixel/MOXStretch.h"
#include "pixel/x86/MOXGeometryX86.h"
#include "pixel/x86/MOXStretchKernels.h"
#include "pixel/x86/MOXVectorSSE2.h"

namespace MOX {

namespace {

struct tMOXStretchVector128 : tMOXVector128
{
    static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
    static T Shr32(T v, int n) { return _mm_srli_epi32(v, n); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T Set8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
    static T Avg8(T a, T b) { return _mm_avg_epu8(a, b); }
    static void Spread(T w, T& lo, T& hi)
    {
        const T twice = _mm_packs_epi32(w, w);
        const T pairs = _mm_unpacklo_epi16(twice, twice);
        lo = _mm_unpacklo_epi32(pairs, pairs);
        hi = _mm_unpackhi_epi32(pairs, pairs);
    }
    static T Gather(const zel_uint32* const* at)
    {
        return _mm_set_epi32(int(*at[3]), int(*at[2]), int(*at[1]), int(*at[0]));
    }
    static void GatherPairs(const zel_uint32* const* at, T& left, T& right)
    {
        MOXPairs4(at, left, right);
    }
};

using S = tMOXStretchVector128;

// src[k] and its average with the pixel after it, for four k at once, while
// the last of them, src[k + 4], is still one to read (k + 4 <= m); the
// portable routine does the rest. step is 1 rightwards, -1 leftwards.
template <int step>
zel_int DoubleVectors(zel_uint32* dest, zel_int destlen, const zel_uint32* src)
{
    if (destlen < 1) return 0;
    const zel_int m = (destlen - 1) / 2;
    zel_int k = 0;
    for (; k + 4 <= m; k += 4) {
        __m128i a, b;
        if constexpr (step > 0) {
            a = S::Load(src + k);
            b = S::Load(src + k + 1);
        } else {
            // Lanes src[-k], src[-k - 1], ... and one further left.
            a = _mm_shuffle_epi32(S::Load(src - k - 3), 0x1B);
            b = _mm_shuffle_epi32(S::Load(src - k - 4), 0x1B);
        }
        const __m128i average = MOXFloorAverage<S>(a, b);
        S::Store(dest + 2 * k, _mm_unpacklo_epi32(a, average));
        S::Store(dest + 2 * k + 4, _mm_unpackhi_epi32(a, average));
    }
    return k;
}

} // namespace

MOX_DEFINE_STRETCH_X86(S, sse2)

void MOXFastLinearInterpH2F_mmx_sse2(zel_uint32* dest, zel_int destlen, const zel_uint32* src)
{
    const zel_int k = DoubleVectors<1>(dest, destlen, src);
    MOXFastLinearInterpH2F_portable(dest + 2 * k, destlen - 2 * k, src + k);
}

void MOXFastLinearInterpH2B_mmx_sse2(zel_uint32* dest, zel_int destlen, const zel_uint32* src)
{
    const zel_int k = DoubleVectors<-1>(dest, destlen, src);
    MOXFastLinearInterpH2B_portable(dest + 2 * k, destlen - 2 * k, src - k);
}

} // namespace MOX
