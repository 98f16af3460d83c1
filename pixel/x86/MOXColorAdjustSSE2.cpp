// The premultiplied gamma of the MMX version, with SSE2: the three colour
// channels of a pixel on 16-bit lanes at once, the table lookups one by one.

#include "pixel/MOXPixelTables.h"
#include "pixel/x86/MOXGeometryX86.h"

#include <emmintrin.h>

namespace MOX {

void MOXAdjustGamma_a_mmx_sse2(zel_uint32* row, zel_int len, tMOXGLGammaAdjustTempData* temp)
{
    const tMOXGLGammaAdjustTempData& t = *temp;
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(255);
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = row[i], a = p >> 24;
        const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero);
        const __m128i alpha = _mm_set1_epi16(short(a));
        const __m128i r = _mm_set1_epi16(short(MOXRecipTable16[a]));
        // (v * r) >> 8 from the product's two halves, at most 255; 255 where
        // the channel holds more than its alpha.
        const __m128i scaled = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(v, r), 8),
                                            _mm_srli_epi16(_mm_mullo_epi16(v, r), 8));
        const __m128i over = _mm_and_si128(_mm_cmpgt_epi16(v, alpha), top);
        const __m128i index = _mm_or_si128(_mm_min_epi16(scaled, top), over);
        alignas(16) zel_uint16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
        const __m128i looked =
                _mm_set_epi16(0, 0, 0, 0, 0, t.R[lanes[2]], t.G[lanes[1]], t.B[lanes[0]]);
        const __m128i kept =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_set1_epi16(short(a + (a >> 7))), looked), 8);
        const __m128i excess = _mm_subs_epu16(v, alpha);
        const __m128i result = _mm_packus_epi16(_mm_add_epi16(kept, excess), zero);
        row[i] = (p & 0xFF000000) | (zel_uint32(_mm_cvtsi128_si32(result)) & 0x00FFFFFF);
    }
}

} // namespace MOX
