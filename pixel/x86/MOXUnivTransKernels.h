// The universal transition with the arithmetic of the MMX versions, for any
// vector width (traits as in MOXAlphaBlendKernels.h and MOXBlendVectors.h).
//
// Their table holds, in 16-bit entries in the first 512 bytes of the
// caller's buffer, T = (255 - w) x 128 for the portable weight w of src2:
// the weight of src1 with 7 bits of precision. A pixel becomes s2 + 2
// floor((s1 - s2) T / 65536) in all four channels (the high half of the
// signed product, doubled), limited to 0-255; so T = 0x7F80 gives s1 within
// 2 (255 over 0 gives 254) and T = 0 gives s2 exactly.
//
// The _switch form takes the pixels in pairs from the first while two
// remain: a pair whose two rule values are at or above src1lv is copied from
// src1, one whose two are below src2lv from src2, any other pair is mixed,
// and a last odd pixel is always mixed.
//
// A row goes in groups of as many pixels as a vector has bytes (16 with
// SSE2, 32 with AVX2), whose rule bytes are tested in one register: groups
// of copies, and groups whose rule values all fall where the table holds
// its first or its last entry (the two ends of a frame, most of it), skip
// the table; other groups read an entry for each pixel.

#pragma once

#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXBlendVectors.h"

#include <bit>
#include <cstring>

namespace MOX {
namespace {

inline zel_uint32 MOXUnivTransEntry(const zel_uint32* table, zel_uint8 r)
{
    zel_uint16 t;
    std::memcpy(&t, reinterpret_cast<const char*>(table) + 2 * r, 2);
    return t;
}

inline zel_uint32 MOXUnivTransMixPixel(zel_uint32 s1, zel_uint32 s2, zel_uint32 t)
{
    zel_uint32 r = 0;
    for (int k = 0; k < 32; k += 8) {
        const zel_int a = zel_int((s1 >> k) & 0xFF), b = zel_int((s2 >> k) & 0xFF);
        const zel_int v = b + 2 * (((a - b) * zel_int(t)) >> 16);
        r |= zel_uint32(v < 0 ? 0 : v > 255 ? 255 : v) << k;
    }
    return r;
}

inline zel_int MOXLimitLevel(zel_int level)
{
    return level < -1 ? -1 : level > 256 ? 256 : level;
}

// The rule values at both ends of the table whose entries equal the first
// and the last: Low, the number of entries from the first that equal it, and
// High, the first of the entries to the end that equal the last one.
template <class V>
void MOXUnivTransEnds(const zel_uint32* table, zel_int& low, zel_int& high)
{
    constexpr zel_int E = 2 * V::kPixels; // entries a vector
    const unsigned all = unsigned(V::kAllBits);
    const typename V::T first = V::Set16(MOXUnivTransEntry(table, 0));
    const typename V::T last = V::Set16(MOXUnivTransEntry(table, 255));
    low = 256;
    for (zel_int i = 0; i < 256; i += E) {
        const unsigned other = unsigned(V::Bits(V::Eq8(V::Load(table + i / 2), first))) ^ all;
        if (other) {
            low = i + zel_int(std::countr_zero(other)) / 2;
            break;
        }
    }
    high = 0;
    for (zel_int i = 256 - E; i >= 0; i -= E) {
        const unsigned other = unsigned(V::Bits(V::Eq8(V::Load(table + i / 2), last))) ^ all;
        if (other) {
            high = i + (31 - zel_int(std::countl_zero(other))) / 2 + 1;
            break;
        }
    }
}

// The bits (one a pixel, as a byte mask) of a vector of rule values at or
// above a level of -1 to 256.
template <class V>
class tMOXRuleLevel
{
public:
    static constexpr unsigned kAll = unsigned(V::kAllBits);
    explicit tMOXRuleLevel(zel_int level)
    {
        // Levels beyond the byte values pass every rule value or none.
        Fixed = level <= 0 ? 1 : level >= 256 ? 0 : -1;
        Bound = V::Set8(zel_uint8(Fixed < 0 ? level : 1));
    }
    unsigned AtOrAbove(typename V::T rule) const
    {
        if (Fixed >= 0) return Fixed ? kAll : 0;
        // Bound - rule saturates to 0 just where rule >= Bound.
        return unsigned(V::Bits(V::Eq8(V::SubSaturate8(Bound, rule), V::Zero())));
    }
    unsigned Below(typename V::T rule) const { return AtOrAbove(rule) ^ kAll; }

private:
    typename V::T Bound;
    int Fixed; // 1 or 0: all rule values pass or none, whatever they are; or -1
};

// The pixels whose pair (bits 0 and 1, 2 and 3, ...) has both bits set.
inline unsigned MOXBothOfPairBits(unsigned bits)
{
    const unsigned both = bits & (bits >> 1) & 0x55555555u;
    return both | (both << 1);
}

template <class V>
struct tMOXUnivTransKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr zel_int N = V::kPixels;
    // Pixels a group: as many as a vector has bytes.
    static constexpr zel_int kGroup = 4 * N;
    using tLevel = tMOXRuleLevel<V>;
    const zel_uint16* Table;
    // Rule values below Low take the table's first entry, those at or
    // above High its last: a group of either takes one entry for all its
    // pixels (the ends of the table, where a transition spends most of its
    // frame), and an entry of 0 gives s2.
    tLevel Low, High;
    T FirstEntry, LastEntry; // in every 16-bit lane
    bool FirstZero, LastZero;
    // The copies of the switch form: src1 at or above Level1, src2 below
    // Level2; in 32-bit lanes for a vector of both copies and mixing.
    tLevel Level1, Level2;
    T Level1Less1, Level2Lanes;

    struct tEnds
    {
        zel_int Low, High;
    };
    static tEnds Ends(const zel_uint32* table)
    {
        tEnds ends;
        MOXUnivTransEnds<V>(table, ends.Low, ends.High);
        return ends;
    }
    tMOXUnivTransKernel(const zel_uint32* table, zel_int src1lv, zel_int src2lv)
        : tMOXUnivTransKernel(table, Ends(table), MOXLimitLevel(src1lv), MOXLimitLevel(src2lv))
    {}
    tMOXUnivTransKernel(const zel_uint32* table, tEnds ends, zel_int level1, zel_int level2)
        : Table(reinterpret_cast<const zel_uint16*>(table)), Low(ends.Low), High(ends.High),
          Level1(level1), Level2(level2)
    {
        const zel_uint32 first = MOXUnivTransEntry(table, 0), last = MOXUnivTransEntry(table, 255);
        FirstEntry = V::Set16(first);
        LastEntry = V::Set16(last);
        FirstZero = first == 0;
        LastZero = last == 0;
        Level1Less1 = V::Set32(zel_uint32(level1 - 1));
        Level2Lanes = V::Set32(zel_uint32(level2));
    }

    // s2 + 2 floor((s1 - s2) t / 65536) with the even bytes (blue, red) and
    // the odd bytes (green, alpha) in 16-bit lanes; t holds each pixel's
    // entry in both of its lanes. For entries below 0x8000 the result lies
    // between s1 and s2 or is -1, which the maximum raises to 0.
    static T Blend(T s1, T s2, T t)
    {
        const T lanes = V::Set32(0x00FF00FF);
        const T even2 = V::And(s2, lanes), odd2 = V::Shr16(s2, 8);
        const T even = V::MulHi16(V::Sub16(V::And(s1, lanes), even2), t);
        const T odd = V::MulHi16(V::Sub16(V::Shr16(s1, 8), odd2), t);
        return V::Or(V::Max16(V::Add16(even2, V::Add16(even, even)), V::Zero()),
                     V::Shl16(V::Max16(V::Add16(odd2, V::Add16(odd, odd)), V::Zero()), 8));
    }
    static T Half(T a, T b, T t) { return V::Add16(b, V::Shl16(V::MulHi16(V::Sub16(a, b), t), 1)); }
    // One entry for a vector of pixels.
    static T Constant(T s1, T s2, T t, bool zero) { return zero ? s2 : Blend(s1, s2, t); }
    // The copies of the switch form in a vector, where a pair's two rule
    // values pass a threshold.
    T Copies(T s1, T s2, T mixed, const zel_uint8* rule) const
    {
        const T r = V::LoadBytes(rule);
        return R::Select(R::BothOfPair(V::Greater32(r, Level1Less1)), s1,
                         R::Select(R::BothOfPair(V::Greater32(Level2Lanes, r)), s2, mixed));
    }

    // A group of one source.
    static void Copy(zel_uint32* dest, const zel_uint32* from)
    {
        for (zel_int i = 0; i < kGroup; i += N)
            V::Store(dest + i, V::Load(from + i));
    }

    // Every stream a group reads or writes is asked for kAhead pixels
    // ahead: the processor's own prefetch falls behind four streams at once
    // and loses one that pauses (rows go from copies of one source to mixing
    // and back), and a frame runs out of the cache.
    static constexpr zel_int kAhead = 512;
    static void Ahead(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                      const zel_uint8* rule)
    {
        for (zel_int i = 0; i < kGroup; i += 16) {
            _mm_prefetch(reinterpret_cast<const char*>(src1 + kAhead + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(src2 + kAhead + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dest + kAhead + i), _MM_HINT_T0);
        }
        _mm_prefetch(reinterpret_cast<const char*>(rule + kAhead), _MM_HINT_T0);
    }

#ifdef __AVX2__
    // A group whose rule values lie within 16 neighbouring values, as most
    // groups of a smooth rule image between the table's ends do, takes its
    // entries from those 16 held in registers, a byte shuffle for all 32
    // pixels, where each pixel's own read and insert cost the most of such
    // a group. False for a group of a wider spread.
    bool Narrow(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                const zel_uint8* rule, T r, bool copies) const
    {
        // From the lesser of the group's first and last values: the least of
        // a rising or a falling run (a vector's reduction, through a general
        // register, held up the table reads more than the arithmetic took).
        const zel_int first = rule[0] < rule[kGroup - 1] ? rule[0] : rule[kGroup - 1];
        const zel_int base = first > 240 ? 240 : first;
        // A value below base wraps to 16 or more.
        const T index = _mm256_sub_epi8(r, _mm256_set1_epi8(char(base)));
        if (!_mm256_testz_si256(index, _mm256_set1_epi8(char(0xF0)))) return false;
        // The 16 entries from base on, their low and high bytes apart.
        const __m128i e0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Table + base));
        const __m128i e1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Table + base + 8));
        const __m128i bytes = _mm_set1_epi16(0xFF);
        const T low = _mm256_broadcastsi128_si256(
                _mm_packus_epi16(_mm_and_si128(e0, bytes), _mm_and_si128(e1, bytes)));
        const T high = _mm256_broadcastsi128_si256(
                _mm_packus_epi16(_mm_srli_epi16(e0, 8), _mm_srli_epi16(e1, 8)));
        // Lane 0 takes the pixels 0-3, 8-11, 16-19 and 24-27, lane 1 the four
        // after each, so that the unpacking below gives them in order.
        const T at = _mm256_permutevar8x32_epi32(index, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        const T lo = _mm256_shuffle_epi8(low, at), hi = _mm256_shuffle_epi8(high, at);
        const T w0 = _mm256_unpacklo_epi8(lo, hi), w1 = _mm256_unpackhi_epi8(lo, hi);
        // Each pixel's entry in both of its 16-bit lanes, eight pixels a vector.
        const T t[4] = {_mm256_unpacklo_epi16(w0, w0), _mm256_unpackhi_epi16(w0, w0),
                        _mm256_unpacklo_epi16(w1, w1), _mm256_unpackhi_epi16(w1, w1)};
        for (zel_int k = 0; k < 4; ++k) {
            const zel_int i = N * k;
            const T s1 = V::Load(src1 + i), s2 = V::Load(src2 + i);
            const T mixed = Blend(s1, s2, t[k]);
            V::Store(dest + i, copies ? Copies(s1, s2, mixed, rule + i) : mixed);
        }
        return true;
    }
#endif

    // A group: whole groups of copies, of rule values below Low or at or
    // above High take their shortcut, other groups look up every entry.
    template <bool kSwitch>
    void Group(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
               const zel_uint8* rule) const
    {
        Ahead(dest, src1, src2, rule);
        // A vector's bytes of rule values (Load reads any address).
        const T r = V::Load(reinterpret_cast<const zel_uint32*>(rule));
        bool copies = false;
        if (kSwitch) {
            const unsigned copy1 = MOXBothOfPairBits(Level1.AtOrAbove(r));
            const unsigned copy2 = MOXBothOfPairBits(Level2.Below(r));
            // Most of a frame is copied (src1 where a pair is copied from
            // both).
            if (copy1 == tLevel::kAll) {
                Copy(dest, src1);
                return;
            }
            if (copy2 == tLevel::kAll && copy1 == 0) {
                Copy(dest, src2);
                return;
            }
            copies = (copy1 | copy2) != 0;
        }
        const bool first = Low.Below(r) == tLevel::kAll;
        if (first || High.AtOrAbove(r) == tLevel::kAll) {
            const T t = first ? FirstEntry : LastEntry;
            const bool zero = first ? FirstZero : LastZero;
            if (zero && !copies) {
                Copy(dest, src2);
                return;
            }
            for (zel_int i = 0; i < kGroup; i += N) {
                const T s1 = V::Load(src1 + i), s2 = V::Load(src2 + i);
                const T mixed = Constant(s1, s2, t, zero);
                V::Store(dest + i, copies ? Copies(s1, s2, mixed, rule + i) : mixed);
            }
            return;
        }
#ifdef __AVX2__
        if constexpr (N == 8) {
            if (Narrow(dest, src1, src2, rule, r, copies)) return;
        }
#endif
        for (zel_int i = 0; i < kGroup; i += N) {
            const T s1 = V::Load(src1 + i), s2 = V::Load(src2 + i);
            const T t = V::Entries16(Table, rule + i);
            const T mixed = V::Pack(Half(V::Lo(s1), V::Lo(s2), V::SpreadLo(t)),
                                    Half(V::Hi(s1), V::Hi(s2), V::SpreadHi(t)));
            V::Store(dest + i, copies ? Copies(s1, s2, mixed, rule + i) : mixed);
        }
    }
};

// n pixels in groups, the rest through a padded group (one call of the
// group's code, which the compiler then keeps in the loop).
template <class V, bool kSwitch>
void MOXUnivTransVectors(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                         const zel_uint8* rule, zel_int n, const tMOXUnivTransKernel<V>& kernel)
{
    constexpr zel_int G = tMOXUnivTransKernel<V>::kGroup;
    alignas(32) zel_uint32 a[G] = {}, b[G] = {}, d[G];
    alignas(32) zel_uint8 r[G] = {};
    while (n > 0) {
        const bool whole = n >= G;
        if (!whole) {
            std::memcpy(a, src1, size_t(n) * 4);
            std::memcpy(b, src2, size_t(n) * 4);
            std::memcpy(r, rule, size_t(n));
        }
        kernel.template Group<kSwitch>(whole ? dest : d, whole ? src1 : a, whole ? src2 : b,
                                       whole ? rule : r);
        if (!whole) {
            std::memcpy(dest, d, size_t(n) * 4);
            return;
        }
        n -= G, dest += G, src1 += G, src2 += G, rule += G;
    }
}

} // namespace
} // namespace MOX

// The exported forms of the templates for one instruction set.
#define MOX_DEFINE_UNIV_TRANS_X86(V, isa)                                                          \
    void MOXUnivTransBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,                     \
                                     const zel_uint32* src2, const zel_uint8* rule,                \
                                     const zel_uint32* table, zel_int len)                         \
    {                                                                                              \
        if (len <= 0) return;                                                                      \
        const tMOXUnivTransKernel<V> kernel(table, 0, 0);                                          \
        MOXUnivTransVectors<V, false>(dest, src1, src2, rule, len, kernel);                        \
    }                                                                                              \
    void MOXUnivTransBlend_switch_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,              \
                                            const zel_uint32* src2, const zel_uint8* rule,         \
                                            const zel_uint32* table, zel_int len, zel_int src1lv,  \
                                            zel_int src2lv)                                        \
    {                                                                                              \
        if (len <= 0) return;                                                                      \
        const tMOXUnivTransKernel<V> kernel(table, src1lv, src2lv);                                \
        const zel_int n = len & ~1;                                                                \
        MOXUnivTransVectors<V, true>(dest, src1, src2, rule, n, kernel);                           \
        if (n < len)                                                                               \
            dest[n] = MOXUnivTransMixPixel(src1[n], src2[n], MOXUnivTransEntry(table, rule[n]));   \
    }
