#include "pixel/MOXUnivTrans.h"

#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"

#include <type_traits>

namespace MOX {

zel_uint32 MOXUnivTransWeight(zel_int r, zel_int phase, zel_int vague)
{
    // 64 bits: phase and vague come from scripts unchecked.
    const zel_int64 lo = zel_int64(phase) - vague;
    if (r < lo) return 255;
    if (r >= phase) return 0;
    // Here lo <= r < phase, so vague > 0.
    const zel_int64 w = 255 - (r - lo) * 255 / vague;
    return zel_uint32(w < 0 ? 0 : w > 255 ? 255 : w);
}

void MOXInitUnivTransBlendTable_portable(zel_uint32* table, zel_int phase, zel_int vague)
{
    for (zel_int r = 0; r < 256; ++r)
        table[r] = MOXUnivTransWeight(r, phase, vague);
}

void MOXInitUnivTransBlendTable_d_portable(zel_uint32* table, zel_int phase, zel_int vague)
{
    MOXInitUnivTransBlendTable_portable(table, phase, vague);
}

void MOXInitUnivTransBlendTable_a_portable(zel_uint32* table, zel_int phase, zel_int vague)
{
    MOXInitUnivTransBlendTable_portable(table, phase, vague);
}

namespace {

// The plain forms take a row in groups of 16 pixels: a group whose rule
// values all lie where the table holds its first entry, or all where it
// holds its last (the two ends of a frame, most of it), takes that weight
// for every pixel without reading the table.
constexpr zel_int kGroup = 16;

struct tRuleSpan
{
    zel_uint32 Lowest = 255, Highest = 0;
};

tRuleSpan SpanOf(const zel_uint8* rule)
{
    tRuleSpan span;
    for (zel_int k = 0; k < kGroup; ++k) {
        span.Lowest = rule[k] < span.Lowest ? rule[k] : span.Lowest;
        span.Highest = rule[k] > span.Highest ? rule[k] : span.Highest;
    }
    return span;
}

// Rule values below Low have the weight of entry 0, those at or above
// High that of entry 255.
struct tWeightEnds
{
    zel_uint32 Low = 1, High = 255;
    explicit tWeightEnds(const zel_uint32* table)
    {
        while (Low < 256 && table[Low] == table[0])
            ++Low;
        while (High > 0 && table[High - 1] == table[255])
            --High;
    }
};

// A weight known when compiling.
template <zel_uint32 kW>
using tWeight = std::integral_constant<zel_uint32, kW>;

// n pixels of one weight; 0 and 255 as constants (tWeight), which f then
// simplifies.
template <class F>
void Weighted(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2, zel_int n,
              zel_uint32 w, F f)
{
    if (w == 0) {
        for (zel_int i = 0; i < n; ++i)
            dest[i] = f(src1[i], src2[i], tWeight<0>{});
    } else if (w == 255) {
        for (zel_int i = 0; i < n; ++i)
            dest[i] = f(src1[i], src2[i], tWeight<255>{});
    } else {
        for (zel_int i = 0; i < n; ++i)
            dest[i] = f(src1[i], src2[i], w);
    }
}

template <class F>
void Mix(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2, const zel_uint8* rule,
         const zel_uint32* table, zel_int len, F f)
{
    const tWeightEnds ends(table);
    zel_int i = 0;
    for (; i + kGroup <= len; i += kGroup) {
        const tRuleSpan span = SpanOf(rule + i);
        if (span.Highest < ends.Low) {
            Weighted(dest + i, src1 + i, src2 + i, kGroup, table[0], f);
        } else if (span.Lowest >= ends.High) {
            Weighted(dest + i, src1 + i, src2 + i, kGroup, table[255], f);
        } else {
            for (zel_int k = i; k < i + kGroup; ++k)
                dest[k] = f(src1[k], src2[k], table[rule[k]]);
        }
    }
    for (; i < len; ++i)
        dest[i] = f(src1[i], src2[i], table[rule[i]]);
}

// The copies of the _switch forms, and f where neither applies. (Groups
// would not help here: the copies cost no more than a test, and between
// them the weights change from pixel to pixel.)
template <class F>
void MixOrCopy(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
               const zel_uint8* rule, const zel_uint32* table, zel_int len, zel_int src1lv,
               zel_int src2lv, F f)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_int r = rule[i];
        if (r >= src1lv)
            dest[i] = src1[i];
        else if (r < src2lv)
            dest[i] = src2[i];
        else
            dest[i] = f(src1[i], src2[i], table[r]);
    }
}

zel_uint32 MixColor(zel_uint32 s1, zel_uint32 s2, zel_uint32 w)
{
    return MOXBlendColor(s1, s2, w);
}

zel_uint32 MixAll(zel_uint32 s1, zel_uint32 s2, zel_uint32 w)
{
    return MOXBlendAll(s1, s2, w);
}

// The share of s2 in the colour, from both alphas weighed.
zel_uint32 PlainShareRow(zel_uint32 s1, zel_uint32 s2, zel_uint32 w, zel_uint32& a1, zel_uint32& a2)
{
    a1 = ((256 - w) * MOXAlphaOf(s1)) >> 8;
    a2 = (w * MOXAlphaOf(s2)) >> 8;
    return MOXOpacityOnOpacityTable[a2][a1];
}

// The weights at the table's ends give a2 = 0 (w 0) or a1 = 0 (w 255),
// where the table holds 255 for a1 = 0 and else 0 for a2 = 0: known without
// a read, a group of one of them becomes plain arithmetic.
zel_uint32 PlainShareRow(zel_uint32 s1, zel_uint32, tWeight<0>, zel_uint32& a1, zel_uint32& a2)
{
    a1 = MOXAlphaOf(s1);
    a2 = 0;
    return a1 == 0 ? 255 : 0;
}

zel_uint32 PlainShareRow(zel_uint32, zel_uint32 s2, tWeight<255>, zel_uint32& a1, zel_uint32& a2)
{
    a1 = 0;
    a2 = (255 * MOXAlphaOf(s2)) >> 8;
    return 255;
}

template <class W>
zel_uint32 MixPlain(zel_uint32 s1, zel_uint32 s2, W w)
{
    zel_uint32 a1, a2;
    const zel_uint32 k = PlainShareRow(s1, s2, w, a1, a2);
    const zel_int sa1 = zel_int(MOXAlphaOf(s1)), sa2 = zel_int(MOXAlphaOf(s2));
    // The alpha moves from s1's towards s2's; the shift floors a negative step.
    const zel_uint32 alpha = zel_uint32(sa1 + (((sa2 - sa1) * zel_int(w)) >> 8));
    return MOXBlendColor(s1, s2, k) | (alpha << 24);
}

zel_uint32 MixPlainCombined(zel_uint32 s1, zel_uint32 s2, zel_uint32 w)
{
    zel_uint32 a1, a2;
    const zel_uint32 k = PlainShareRow(s1, s2, w, a1, a2);
    return MOXBlendColor(s1, s2, k) | (zel_uint32(MOXCombinedAlphaTable[a2][a1]) << 24);
}

} // namespace

void MOXUnivTransBlend_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                const zel_uint8* rule, const zel_uint32* table, zel_int len)
{
    Mix(dest, src1, src2, rule, table, len,
        [](zel_uint32 a, zel_uint32 b, zel_uint32 w) { return MixColor(a, b, w); });
}

void MOXUnivTransBlend_switch_portable(zel_uint32* dest, const zel_uint32* src1,
                                       const zel_uint32* src2, const zel_uint8* rule,
                                       const zel_uint32* table, zel_int len, zel_int src1lv,
                                       zel_int src2lv)
{
    MixOrCopy(dest, src1, src2, rule, table, len, src1lv, src2lv, MixColor);
}

void MOXUnivTransBlend_d_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                  const zel_uint8* rule, const zel_uint32* table, zel_int len)
{
    Mix(dest, src1, src2, rule, table, len,
        [](zel_uint32 a, zel_uint32 b, auto w) { return MixPlain(a, b, w); });
}

void MOXUnivTransBlend_switch_d_portable(zel_uint32* dest, const zel_uint32* src1,
                                         const zel_uint32* src2, const zel_uint8* rule,
                                         const zel_uint32* table, zel_int len, zel_int src1lv,
                                         zel_int src2lv)
{
    MixOrCopy(dest, src1, src2, rule, table, len, src1lv, src2lv, MixPlainCombined);
}

void MOXUnivTransBlend_a_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                  const zel_uint8* rule, const zel_uint32* table, zel_int len)
{
    Mix(dest, src1, src2, rule, table, len,
        [](zel_uint32 a, zel_uint32 b, zel_uint32 w) { return MixAll(a, b, w); });
}

void MOXUnivTransBlend_switch_a_portable(zel_uint32* dest, const zel_uint32* src1,
                                         const zel_uint32* src2, const zel_uint8* rule,
                                         const zel_uint32* table, zel_int len, zel_int src1lv,
                                         zel_int src2lv)
{
    MixOrCopy(dest, src1, src2, rule, table, len, src1lv, src2lv, MixAll);
}

} // namespace MOX
