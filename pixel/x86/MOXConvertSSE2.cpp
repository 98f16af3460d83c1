// The 24-bit conversion and the 16-bit dithers of the MMX versions, with
// SSE2.

#include "pixel/MOXDither.h"
#include "pixel/x86/MOXDecodeX86.h"

#include <emmintrin.h>

#include <cstring>

namespace MOX {

namespace {

// Four 3-byte pixels (bytes 0-11 of g; the rest is not read) as four 32-bit
// pixels with alpha 0xFF: each 64-bit half takes six bytes, pixels 0 and 1
// from bytes 0-7 and pixels 2 and 3 from bytes 6-13.
inline __m128i Widen4(__m128i g)
{
    const __m128i halves = _mm_unpacklo_epi64(g, _mm_srli_si128(g, 6));
    const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i odd = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    const __m128i pixels = _mm_or_si128(_mm_and_si128(halves, even),
                                        _mm_and_si128(_mm_slli_epi64(halves, 8), odd));
    return _mm_or_si128(pixels, _mm_set1_epi32(static_cast<int>(0xFF000000)));
}

inline void Store(zel_uint32* dest, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), v);
}

// The levels of eight channel values (16-bit lanes) in the given steps:
// floor(v N / 255), one more where 16 (v N mod 255) exceeds the lane's
// threshold times 255.
inline __m128i Levels(__m128i v, short steps, __m128i thresholds)
{
    const __m128i product = _mm_mullo_epi16(v, _mm_set1_epi16(steps));
    // floor(n / 255) = (n * 0x8081) >> 23 for every 16-bit n.
    const __m128i level =
            _mm_srli_epi16(_mm_mulhi_epu16(product, _mm_set1_epi16(short(0x8081))), 7);
    const __m128i rest = _mm_sub_epi16(product, _mm_mullo_epi16(level, _mm_set1_epi16(255)));
    return _mm_sub_epi16(level, _mm_cmpgt_epi16(_mm_slli_epi16(rest, 4), thresholds));
}

// Channel shift of eight pixels as 16-bit lanes.
inline __m128i ChannelOf(__m128i p0, __m128i p1, int shift)
{
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i count = _mm_cvtsi32_si128(shift);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(p0, count), mask),
                           _mm_and_si128(_mm_srl_epi32(p1, count), mask));
}

// Groups of four pixels take the columns x & 3 to (x & 3) + 3 without
// wrapping; a column past 3 is read from the next row of the levels table
// (MOXDitherLevels16 repeats its rows for this), whose thresholds these are.
template <bool Green6>
void Dither16(zel_uint16* dest, const zel_uint32* src, zel_int len, zel_int x, zel_int y)
{
    const zel_uint32 row = static_cast<zel_uint32>(y) & 3, c0 = static_cast<zel_uint32>(x) & 3;
    short five[8], six[8];
    for (zel_uint32 j = 0; j < 4; ++j) {
        const zel_uint32 r = (row + (c0 + j) / 4) & 3, c = (c0 + j) & 3;
        five[j] = five[j + 4] = short(255 * MOXDitherMatrix[r][c]);
        six[j] = six[j + 4] = short(255 * MOXDitherMatrix[(r + 1) % 2][(c + 1) % 2]);
    }
    const __m128i t5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(five));
    const __m128i t6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(six));
    auto eight = [&](__m128i p0, __m128i p1) {
        const __m128i b = Levels(ChannelOf(p0, p1, 0), 31, t5);
        const __m128i g = Green6 ? Levels(ChannelOf(p0, p1, 8), 63, t6)
                                 : Levels(ChannelOf(p0, p1, 8), 31, t5);
        const __m128i r = Levels(ChannelOf(p0, p1, 16), 31, t5);
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, Green6 ? 11 : 10), _mm_slli_epi16(g, 5)),
                            b);
    };
    auto load = [](const zel_uint32* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    zel_int k = 0;
    for (; len - k >= 8; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + k),
                         eight(load(src + k), load(src + k + 4)));
    if (len - k >= 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + k),
                         eight(load(src + k), _mm_setzero_si128()));
        k += 4;
    }
    // The last pixels as the portable version does them.
    const auto& levels = MOXDitherLevels16[row];
    for (; k < len; ++k) {
        const auto& at = levels[(static_cast<zel_uint32>(x) + static_cast<zel_uint32>(k)) & 3];
        const zel_uint32 p = src[k];
        const zel_uint32 g = Green6 ? at[1][p >> 8 & 0xFF] : at[0][p >> 8 & 0xFF];
        dest[k] = static_cast<zel_uint16>((at[0][p >> 16 & 0xFF] << (Green6 ? 11 : 10)) | (g << 5) |
                                          at[0][p & 0xFF]);
    }
}

} // namespace

void MOXBLConvert24BitTo32Bit_mmx_sse2(zel_uint32* dest, const zel_uint8* src, zel_int len)
{
    zel_int k = 0;
    for (; len - k >= 16; k += 16, src += 48) {
        auto load = [](const zel_uint8* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const __m128i l0 = load(src), l1 = load(src + 16), l2 = load(src + 32);
        Store(dest + k, Widen4(l0));
        Store(dest + k + 4, Widen4(_mm_or_si128(_mm_srli_si128(l0, 12), _mm_slli_si128(l1, 4))));
        Store(dest + k + 8, Widen4(_mm_or_si128(_mm_srli_si128(l1, 8), _mm_slli_si128(l2, 8))));
        Store(dest + k + 12, Widen4(_mm_srli_si128(l2, 4)));
    }
    for (; len - k >= 4; k += 4, src += 12) {
        zel_uint32 last;
        std::memcpy(&last, src + 8, 4);
        const __m128i g = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)),
                                             _mm_cvtsi32_si128(static_cast<int>(last)));
        Store(dest + k, Widen4(g));
    }
    for (; k < len; ++k, src += 3)
        dest[k] = 0xFF000000u | (zel_uint32(src[2]) << 16) | (zel_uint32(src[1]) << 8) | src[0];
}

void MOXDither32BitTo16Bit565_mmx_sse2(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y)
{
    Dither16<true>(dest, src, len, x, y);
}

void MOXDither32BitTo16Bit555_mmx_sse2(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y)
{
    Dither16<false>(dest, src, len, x, y);
}

} // namespace MOX
