// The box blur rows of the MMX and SSE arithmetic, with SSE2. A 16-bit sum
// entry is 64 bits (two entries a register), a 32-bit one a whole register.

#include "pixel/MOXBoxBlur.h"
#include "pixel/MOXPixelTables.h"
#include "pixel/x86/MOXGeometryX86.h"

#include <emmintrin.h>

namespace MOX {

namespace {

// Computes box blurs from running sums, four channel sums per pixel. The vertical routines add an
// entering pixel row to the column sums and subtract a leaving one; the averaging routines slide a
// window along such sums, divide by the pixel count n and write the pixels. The weighted variants
// scale colours by alpha on the way into the sums, and FromMeans undoes this by the mean alpha on
// the way out. Both directions must therefore use the same kWeighted. Sums are updated in place,
// so each call continues from the state the last one left.
__m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

void Store(void* p, __m128i v)
{
    // The unaligned form is needed because callers pass addresses in the middle of a row and plain
    // stack arrays.
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The counts of two pixels (on 16-bit lanes) as they enter the sums: their
// channels, or for the _d forms the colours times the raised alpha and the
// alpha times 256, each shifted back by 8.
template <bool kWeighted>
__m128i Counts16(__m128i pixels)
{
    if constexpr (!kWeighted) {
        return pixels;
    } else {
        // 0xFF selects lane 3 of each half four times, which copies each pixel's alpha over its
        // own four lanes.
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
        // Adding the top bit raises 128..255 by one, so 255 becomes 256 and an opaque pixel keeps
        // its colours exactly after the shift by 8; 127 and below stay as they are.
        const __m128i raised = _mm_add_epi16(alpha, _mm_srli_epi16(alpha, 7));
        const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        // Alpha gets the weight 256, so the shift gives it back unchanged.
        const __m128i weight = _mm_or_si128(_mm_andnot_si128(alphaLanes, raised),
                                            _mm_and_si128(alphaLanes, _mm_set1_epi16(256)));
        // No product exceeds 255 * 256 = 65280, so the low 16 bits are the whole product, and the
        // shift must be the logical one. A colour of 200 at alpha 128 gives 200 * 129 = 25800, and
        // 25800 >> 8 = 100.
        return _mm_srli_epi16(_mm_mullo_epi16(pixels, weight), 8);
    }
}

// Four pixels at a time through four(sums, entering, leaving); the last one
// to three through a copy padded with empty pixels.
template <class T, class tFour>
void InFours(T* sums, const zel_uint32* entering, const zel_uint32* leaving, zel_int len,
             const tFour& four)
{
    zel_int i = 0;
    for (; i + 4 <= len; i += 4)
        four(sums + 4 * i, entering + i, leaving + i);
    // A len of zero or less also ends here, with nothing read or written.
    if (i >= len) return;
    const zel_int rest = len - i;
    // The copies keep the four-pixel step from touching memory beyond len. Zero sums with zero
    // pixels entering and leaving stay zero in the unused places.
    T s[16] = {};
    zel_uint32 in[4] = {}, out[4] = {};
    for (zel_int k = 0; k < rest; ++k) {
        in[k] = entering[i + k];
        out[k] = leaving[i + k];
        for (int c = 0; c < 4; ++c)
            s[4 * k + c] = sums[4 * (i + k) + c];
    }
    four(s, in, out);
    // Only the entries of the real pixels go back; the padding is dropped.
    for (zel_int k = 0; k < 4 * rest; ++k)
        sums[4 * i + k] = s[k];
}

template <bool kWeighted>
void AddSubVertSum16(zel_uint16* sums, const zel_uint32* entering, const zel_uint32* leaving,
                     zel_int len)
{
    InFours(sums, entering, leaving, len,
            [](zel_uint16* s, const zel_uint32* in, const zel_uint32* out) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i a = Load(in), b = Load(out);
                // Pairs of counters as 32-bit numbers: a borrow or a carry
                // would cross from blue to green and from red to alpha.
                const __m128i first = _mm_sub_epi32(
                        _mm_add_epi32(Load(s), Counts16<kWeighted>(_mm_unpacklo_epi8(a, zero))),
                        Counts16<kWeighted>(_mm_unpacklo_epi8(b, zero)));
                // The 32-bit lanes give the right pair as long as both final sums fit 0..65535,
                // since a carry from the addition is taken back by the subtraction. If blue would
                // end at -1, it becomes 65535 and green loses one.
                const __m128i second = _mm_sub_epi32(
                        _mm_add_epi32(Load(s + 8), Counts16<kWeighted>(_mm_unpackhi_epi8(a, zero))),
                        Counts16<kWeighted>(_mm_unpackhi_epi8(b, zero)));
                Store(s, first);
                Store(s + 8, second);
            });
}

// Widens the counts to 32 bits, so one register holds the four sums of a single pixel and no
// channel can disturb its neighbour.
template <bool kWeighted>
void AddSubVertSum32(zel_uint32* sums, const zel_uint32* entering, const zel_uint32* leaving,
                     zel_int len)
{
    InFours(sums, entering, leaving, len,
            [](zel_uint32* s, const zel_uint32* in, const zel_uint32* out) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i a = Load(in), b = Load(out);
                const __m128i a16[2] = {Counts16<kWeighted>(_mm_unpacklo_epi8(a, zero)),
                                        Counts16<kWeighted>(_mm_unpackhi_epi8(a, zero))};
                const __m128i b16[2] = {Counts16<kWeighted>(_mm_unpacklo_epi8(b, zero)),
                                        Counts16<kWeighted>(_mm_unpackhi_epi8(b, zero))};
                for (int k = 0; k < 4; ++k) {
                    // Pixel k lies in register k / 2, in the low half for even k and the high half
                    // for odd k.
                    const __m128i add = k % 2 ? _mm_unpackhi_epi16(a16[k / 2], zero)
                                              : _mm_unpacklo_epi16(a16[k / 2], zero);
                    const __m128i sub = k % 2 ? _mm_unpackhi_epi16(b16[k / 2], zero)
                                              : _mm_unpacklo_epi16(b16[k / 2], zero);
                    Store(s + 4 * k, _mm_sub_epi32(_mm_add_epi32(Load(s + 4 * k), add), sub));
                }
            });
}

// A pixel written from its four means (bytes, blue first): as they are, or
// the colours through MOXDivisionTable by the mean alpha.
template <bool kWeighted>
zel_uint32 FromMeans(zel_uint32 means)
{
    if constexpr (!kWeighted) {
        return means;
    } else {
        const zel_uint32 a = means >> 24;
        const zel_uint8* div = MOXDivisionTable[a];
        // Alpha is written as it is; only the colours go through the table row, and an alpha of 0
        // takes row 0 like any other value.
        return (a << 24) | (zel_uint32(div[(means >> 16) & 0xFF]) << 16) |
               (zel_uint32(div[(means >> 8) & 0xFF]) << 8) | div[means & 0xFF];
    }
}

// The two products differ only when an operand has its top bit set. With n below 128, a sum of n
// bytes plus half is at most 127 * 255 + 63 = 32448, which keeps that bit clear.
enum class tProduct
{
    MMX, // signed for 3 <= n < 128, unsigned otherwise
    SSE  // unsigned
};

// The 16-bit averages: two pixels a step, the window sums of both formed
// from the first one's and the first difference.
template <bool kWeighted, tProduct kProduct>
void Average16(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
               const zel_uint16* leaving, zel_int n, zel_int len)
{
    if (len <= 0) return;
    // Truncated to an integer, so n must not be 0. For n = 9 this is 7281, and a sum of 900 gives
    // (900 + 4) * 7281 >> 16 = 100.
    const int r = int(65536 / zel_uint32(n));
    const bool identity = n == 1; // 65536 leaves the sum as it is
    const bool isSigned = kProduct == tProduct::MMX && n >= 3 && n < 128;
    const __m128i half = _mm_set1_epi16(short(n >> 1));
    const __m128i reciprocal = _mm_set1_epi16(short(r));
    const auto mean = [&](__m128i w) {
        if (identity) return w;
        const __m128i v = _mm_add_epi16(w, half);
        return isSigned ? _mm_mulhi_epi16(v, reciprocal) : _mm_mulhi_epu16(v, reciprocal);
    };
    __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum));
    // Both halves start with the window sum of the first pixel.
    w = _mm_unpacklo_epi64(w, w);
    zel_int i = 0;
    for (; i + 2 <= len; i += 2) {
        const __m128i step = _mm_sub_epi16(Load(entering + 4 * i), Load(leaving + 4 * i));
        // Moving the first difference to the upper half leaves w below and w plus that difference
        // above: the windows of pixels i and i + 1.
        const __m128i both = _mm_add_epi16(w, _mm_slli_si128(step, 8));
        const __m128i m = mean(both);
        const __m128i means = _mm_packus_epi16(m, m);
        dest[i] = FromMeans<kWeighted>(zel_uint32(_mm_cvtsi128_si32(means)));
        dest[i + 1] = FromMeans<kWeighted>(zel_uint32(_mm_cvtsi128_si32(_mm_srli_si128(means, 4))));
        // The upper half now has both differences added, which is the window of pixel i + 2.
        const __m128i next = _mm_add_epi16(both, step);
        w = _mm_unpackhi_epi64(next, next);
    }
    if (i < len) {
        const __m128i m = mean(w);
        const __m128i means = _mm_packus_epi16(m, m);
        dest[i] = FromMeans<kWeighted>(zel_uint32(_mm_cvtsi128_si32(means)));
        // Loads just the four entries of the last pixel, eight bytes, since a full register would
        // read past the row.
        const __m128i step =
                _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering + 4 * i)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving + 4 * i)));
        w = _mm_add_epi16(w, step);
    }
    // The stored sum has already moved past the last pixel written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(sum), w);
}

// The 32-bit averages: the upper half of (w + h) * floor(2^32 / n), which
// needs n >= 3 (for n of 1 and 2 the exact mean is the same thing).
template <bool kWeighted>
void Average32(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
               const zel_uint32* leaving, zel_int n, zel_int len)
{
    if (len <= 0) return;
    // For n = 1 the quotient 2^32 would be cut to 0, so callers must keep such counts away.
    const auto reciprocal = zel_uint32((zel_uint64(1) << 32) / zel_uint32(n));
    const __m128i r = _mm_set1_epi32(int(reciprocal));
    const __m128i half = _mm_set1_epi32(n >> 1);
    const __m128i oddLanes = _mm_set_epi32(-1, 0, -1, 0);
    __m128i w = Load(sum);
    for (zel_int i = 0; i < len; ++i) {
        const __m128i v = _mm_add_epi32(w, half);
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(v, r), 32);
        // The multiply takes only even lanes, so the odd ones are shifted down first. The upper
        // halves of their products already lie in the odd lanes, and the mask removes the lower
        // halves.
        const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(v, 32), r), oddLanes);
        const __m128i q = _mm_or_si128(even, odd);
        const __m128i means = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
        dest[i] = FromMeans<kWeighted>(zel_uint32(_mm_cvtsi128_si32(means)));
        // The window moves only after its mean is written, so the first pixel uses the sum as
        // passed in.
        w = _mm_sub_epi32(_mm_add_epi32(w, Load(entering + 4 * i)), Load(leaving + 4 * i));
    }
    Store(sum, w);
}

} // namespace

void MOXAddSubVertSum16_mmx_sse2(zel_uint16* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum16<false>(sums, entering, leaving, len);
}

void MOXAddSubVertSum16_d_mmx_sse2(zel_uint16* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum16<true>(sums, entering, leaving, len);
}

void MOXAddSubVertSum32_mmx_sse2(zel_uint32* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum32<false>(sums, entering, leaving, len);
}

void MOXAddSubVertSum32_d_mmx_sse2(zel_uint32* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum32<true>(sums, entering, leaving, len);
}

void MOXDoBoxBlurAvg16_mmx_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                const zel_uint16* leaving, zel_int n, zel_int len)
{
    Average16<false, tProduct::MMX>(dest, sum, entering, leaving, n, len);
}

void MOXDoBoxBlurAvg16_d_mmx_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                  const zel_uint16* leaving, zel_int n, zel_int len)
{
    Average16<true, tProduct::MMX>(dest, sum, entering, leaving, n, len);
}

void MOXDoBoxBlurAvg16_sse_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                const zel_uint16* leaving, zel_int n, zel_int len)
{
    Average16<false, tProduct::SSE>(dest, sum, entering, leaving, n, len);
}

void MOXDoBoxBlurAvg16_d_sse_sse2(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                  const zel_uint16* leaving, zel_int n, zel_int len)
{
    Average16<true, tProduct::SSE>(dest, sum, entering, leaving, n, len);
}

void MOXDoBoxBlurAvg32_mmx_sse2(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                const zel_uint32* leaving, zel_int n, zel_int len)
{
    // Counts of 1 and 2 go to the portable routine, because Average32 requires at least 3.
    if (n < 3) return MOXDoBoxBlurAvg32_portable(dest, sum, entering, leaving, n, len);
    Average32<false>(dest, sum, entering, leaving, n, len);
}

void MOXDoBoxBlurAvg32_d_mmx_sse2(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                  const zel_uint32* leaving, zel_int n, zel_int len)
{
    if (n < 3) return MOXDoBoxBlurAvg32_d_portable(dest, sum, entering, leaving, n, len);
    Average32<true>(dest, sum, entering, leaving, n, len);
}

} // namespace MOX
