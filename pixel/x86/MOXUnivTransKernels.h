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

#pragma once

#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXBlendVectors.h"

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

template <class V>
struct tMOXUnivTransKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    const zel_uint32* Table;
    T Level1, Level2; // src1lv - 1 and src2lv, limited to -1-256

    static T Half(T a, T b, T t) { return V::Add16(b, V::Shl16(V::MulHi16(V::Sub16(a, b), t), 1)); }
    T Mix(T s1, T s2, const zel_uint8* rule) const
    {
        const T t = V::Entries16(reinterpret_cast<const zel_uint16*>(Table), rule);
        return V::Pack(Half(V::Lo(s1), V::Lo(s2), V::SpreadLo(t)),
                       Half(V::Hi(s1), V::Hi(s2), V::SpreadHi(t)));
    }
    // Pairs of pixels whose rule values both pass a threshold are copied;
    // most of a frame is, so whole vectors of copies skip the mixing.
    T Switch(T s1, T s2, const zel_uint8* rule) const
    {
        const T r = V::LoadBytes(rule);
        const T copy1 = R::BothOfPair(V::Greater32(r, Level1));
        if (V::Bits(copy1) == V::kAllBits) return s1;
        const T copy2 = R::BothOfPair(V::Greater32(Level2, r));
        if (V::Bits(copy2) == V::kAllBits) return s2;
        return R::Select(copy1, s1, R::Select(copy2, s2, Mix(s1, s2, rule)));
    }
};

// n pixels through whole vectors, the rest through padded copies.
template <class V, bool kSwitch>
void MOXUnivTransVectors(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                         const zel_uint8* rule, zel_int n, const tMOXUnivTransKernel<V>& kernel)
{
    constexpr zel_int N = V::kPixels;
    auto run = [&](const zel_uint32* a, const zel_uint32* b, const zel_uint8* r) {
        return kSwitch ? kernel.Switch(V::Load(a), V::Load(b), r)
                       : kernel.Mix(V::Load(a), V::Load(b), r);
    };
    for (; n >= N; n -= N, dest += N, src1 += N, src2 += N, rule += N)
        V::Store(dest, run(src1, src2, rule));
    if (n <= 0) return;
    alignas(32) zel_uint32 a[N] = {}, b[N] = {}, d[N];
    alignas(32) zel_uint8 r[N] = {};
    std::memcpy(a, src1, size_t(n) * 4);
    std::memcpy(b, src2, size_t(n) * 4);
    std::memcpy(r, rule, size_t(n));
    V::Store(d, run(a, b, r));
    std::memcpy(dest, d, size_t(n) * 4);
}

inline zel_int MOXLimitLevel(zel_int level)
{
    return level < -1 ? -1 : level > 256 ? 256 : level;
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
        tMOXUnivTransKernel<V> kernel{table, V::Zero(), V::Zero()};                                \
        MOXUnivTransVectors<V, false>(dest, src1, src2, rule, len, kernel);                        \
    }                                                                                              \
    void MOXUnivTransBlend_switch_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,              \
                                            const zel_uint32* src2, const zel_uint8* rule,         \
                                            const zel_uint32* table, zel_int len, zel_int src1lv,  \
                                            zel_int src2lv)                                        \
    {                                                                                              \
        if (len <= 0) return;                                                                      \
        const tMOXUnivTransKernel<V> kernel{table,                                                 \
                                            V::Set32(zel_uint32(MOXLimitLevel(src1lv) - 1)),       \
                                            V::Set32(zel_uint32(MOXLimitLevel(src2lv)))};          \
        const zel_int n = len & ~1;                                                                \
        MOXUnivTransVectors<V, true>(dest, src1, src2, rule, n, kernel);                           \
        if (n < len)                                                                               \
            dest[n] = MOXUnivTransMixPixel(src1[n], src2[n], MOXUnivTransEntry(table, rule[n]));   \
    }
