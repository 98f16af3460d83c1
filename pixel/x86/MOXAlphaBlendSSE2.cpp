// The alpha blending rows of the MMX arithmetic, with SSE2: four pixels a
// register.

#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXPixelX86.h"
#include "pixel/x86/MOXVectorSSE2.h"

namespace MOX {

namespace {

using V = tMOXVector128;

// MOXAlphaBlend_d in pairs of two pixels: a vector holds two pairs.
struct tMOXAlphaBlendDKernel : tMOXAlphaRows<V>
{
    using R = tMOXAlphaRows<V>;
    __m128i Pairs(__m128i d, __m128i s) const
    {
        const __m128i sa = V::And(s, R::AlphaMask());
        const __m128i opaque = V::Eq32(sa, R::AlphaMask());
        const __m128i transparent = V::Eq32(sa, V::Zero());
        if (V::Bits(opaque) == V::kAllBits) return s;
        if (V::Bits(transparent) == V::kAllBits) return d;
        alignas(16) zel_uint32 dp[4], sp[4];
        V::Store(dp, d);
        V::Store(sp, s);
        zel_uint16 w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = MOXOpacityOnOpacityTable[MOXAlphaOf(sp[i])][MOXAlphaOf(dp[i])];
        const __m128i wLo = _mm_set_epi16(w[1], w[1], w[1], w[1], w[0], w[0], w[0], w[0]);
        const __m128i wHi = _mm_set_epi16(w[3], w[3], w[3], w[3], w[2], w[2], w[2], w[2]);
        const __m128i color = R::BlendAll(d, s, wLo, wHi);
        // 255 - floor((255 - sa)(255 - da) / 256); the product fits the low
        // 16 bits of each 32-bit lane.
        const __m128i full = _mm_set1_epi32(255);
        const __m128i keep = _mm_mullo_epi16(_mm_sub_epi32(full, _mm_srli_epi32(s, 24)),
                                             _mm_sub_epi32(full, _mm_srli_epi32(d, 24)));
        const __m128i alpha = _mm_slli_epi32(_mm_sub_epi32(full, _mm_srli_epi32(keep, 8)), 24);
        __m128i result = R::Select(R::AlphaMask(), alpha, color);
        result = R::Select(R::BothOfPair(opaque), s, result);
        return R::Select(R::BothOfPair(transparent), d, result);
    }
};

} // namespace

MOX_DEFINE_ALPHA_BLEND_X86(V, sse2)

void MOXAlphaBlend_d_mmx_sse2(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    if (len <= 0) return;
    const tMOXAlphaBlendDKernel kernel;
    zel_int n = len & ~1;
    for (; n >= V::kPixels; n -= V::kPixels, len -= V::kPixels) {
        V::Store(dest, kernel.Pairs(V::Load(dest), V::Load(src)));
        dest += V::kPixels, src += V::kPixels;
    }
    if (n > 0) {
        MOXPaddedPairs<V>(dest, src, n, kernel);
        dest += n, src += n, len -= n;
    }
    if (len > 0) {
        // The last odd pixel: the portable arithmetic.
        const zel_uint32 d = *dest, s = *src, sa = MOXAlphaOf(s), da = MOXAlphaOf(d);
        *dest = MOXBlendColor(d, s, MOXOpacityOnOpacityTable[sa][da]) |
                (zel_uint32(MOXCombinedAlphaTable[sa][da]) << 24);
    }
}

} // namespace MOX
