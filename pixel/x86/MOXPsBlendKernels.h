// The layer blend modes with the arithmetic of the MMX versions, for any
// vector width (traits as in MOXAlphaBlendKernels.h and MOXBlendVectors.h).
//
// All four bytes of a pixel are channels, in 16-bit lanes. The weight has 7
// bits: w = floor(A / 2) for the source alpha A, times opa / 256 (floored)
// in the _o forms. Each channel moves from d to the mode's target T by
// floor((T - d) w / 128), and the packing limits it to 0-255; the alpha
// channel's weight is 0 in the _HDA forms, so they keep the destination's.
// The targets are those of the portable modes (MOXPsBlend.h), applied to the
// alpha bytes as well, except:
//   Overlay    floor(s d / 128) where d < 128, else 2 (s + d) - floor(s d /
//              128) - 255 (no table);
//   HardLight  the same with the condition on s;
//   SoftLight, ColorDodge, ColorBurn: their tables for the colour channels,
//              the source alpha itself as the alpha's target.
// The 5 modes scale the four source bytes to s' = floor(s w / 128):
// ColorDodge5 writes the dodge table's [s'][d] to the colour channels and
// s' of the alpha (the destination's in the _HDA forms); Diff5 writes
// |s' - d| to all four, with an alpha s' of 0 in the _HDA forms.
//
// Every pixel follows the same rule, whatever its place in the row.

#pragma once

#include "pixel/MOXPsBlend.h"
#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXBlendVectors.h"

namespace MOX {
namespace {

// T - d of an arithmetic mode, on 16-bit lanes of s and d.
template <class V, tMOXPsMode M>
typename V::T MOXPsStep(typename V::T s, typename V::T d)
{
    using T = typename V::T;
    const T k255 = V::Set16(255);
    if constexpr (M == tMOXPsMode::Alpha) {
        return V::Sub16(s, d);
    } else if constexpr (M == tMOXPsMode::Add) {
        return V::Sub16(V::Min16(V::Add16(s, d), k255), d);
    } else if constexpr (M == tMOXPsMode::Sub) {
        return V::Sub16(V::Max16(V::Sub16(V::Add16(s, d), k255), V::Zero()), d);
    } else if constexpr (M == tMOXPsMode::Mul) {
        return V::Sub16(V::Shr16(V::Mul16(s, d), 8), d);
    } else if constexpr (M == tMOXPsMode::Screen) {
        return V::Sub16(s, V::Shr16(V::Mul16(s, d), 8));
    } else if constexpr (M == tMOXPsMode::Overlay || M == tMOXPsMode::HardLight) {
        const T product = V::Shr16(V::Mul16(s, d), 7);
        const T screen = V::Sub16(V::Sub16(V::Shl16(V::Add16(s, d), 1), product), k255);
        const T low = V::Greater16(V::Set16(128), M == tMOXPsMode::Overlay ? d : s);
        return V::Sub16(tMOXAlphaRows<V>::Select(low, product, screen), d);
    } else if constexpr (M == tMOXPsMode::Lighten) {
        return V::Sub16(V::Max16(s, d), d);
    } else if constexpr (M == tMOXPsMode::Darken) {
        return V::Sub16(V::Min16(s, d), d);
    } else if constexpr (M == tMOXPsMode::Diff) {
        return V::Sub16(V::Sub16(V::Max16(s, d), V::Min16(s, d)), d);
    } else {
        static_assert(M == tMOXPsMode::Exclusion);
        return V::Sub16(s, V::Shr16(V::Mul16(s, d), 7));
    }
}

template <tMOXPsMode M>
constexpr const zel_uint8 (*MOXPsTableOf())[256]
{
    if constexpr (M == tMOXPsMode::SoftLight) return MOXPsSoftLightTable;
    if constexpr (M == tMOXPsMode::ColorBurn) return MOXPsColorBurnTable;
    return MOXPsColorDodgeTable;
}

// The 7-bit weight of a source alpha byte.
inline zel_uint32 MOXPsWeight(zel_uint32 a, bool opacity, zel_uint32 opa)
{
    const zel_uint32 w = a >> 1;
    return opacity ? (w * opa) >> 8 : w;
}

template <class V, tMOXPsMode M, bool kOpacity, bool kHold>
struct tMOXPsKernel
{
    using R = tMOXAlphaRows<V>;
    using T = typename V::T;
    static constexpr bool kTable =
            M == tMOXPsMode::SoftLight || M == tMOXPsMode::ColorDodge || M == tMOXPsMode::ColorBurn;
    zel_uint32 OpaValue;
    T Opa, Lanes; // the opacity; all lanes, or the colour lanes only

    explicit tMOXPsKernel(zel_int opa)
        : OpaValue(zel_uint32(opa)), Opa(V::Set16(zel_uint32(opa))),
          Lanes(kHold ? V::Lo(V::Set32(kMOXColorMask)) : V::Set32(0xFFFFFFFF))
    {}

    T Weights(T sHalf) const
    {
        T w = V::Shr16(V::Alpha16(sHalf), 1);
        if constexpr (kOpacity) w = V::Shr16(V::Mul16(w, Opa), 8);
        return w;
    }

    // The table modes' targets: colour from the table, alpha the source's.
    T TableTargets(T d, T s) const
    {
        alignas(32) zel_uint32 dp[V::kPixels], sp[V::kPixels], tp[V::kPixels];
        V::Store(dp, d);
        V::Store(sp, s);
        const auto table = MOXPsTableOf<M>();
        for (int i = 0; i < V::kPixels; ++i) {
            const zel_uint32 a = dp[i], b = sp[i];
            tp[i] = (b & kMOXAlphaMask) |
                    (zel_uint32(table[(b >> 16) & 0xFF][(a >> 16) & 0xFF]) << 16) |
                    (zel_uint32(table[(b >> 8) & 0xFF][(a >> 8) & 0xFF]) << 8) |
                    table[b & 0xFF][a & 0xFF];
        }
        return V::Load(tp);
    }

    T Weighted(T d, T s) const
    {
        const T dLo = V::Lo(d), dHi = V::Hi(d), sLo = V::Lo(s), sHi = V::Hi(s);
        const T wLo = V::And(Weights(sLo), Lanes), wHi = V::And(Weights(sHi), Lanes);
        T stepLo, stepHi;
        if constexpr (kTable) {
            const T t = TableTargets(d, s);
            stepLo = V::Sub16(V::Lo(t), dLo);
            stepHi = V::Sub16(V::Hi(t), dHi);
        } else {
            stepLo = MOXPsStep<V, M>(sLo, dLo);
            stepHi = MOXPsStep<V, M>(sHi, dHi);
        }
        return V::Pack(V::Add16(dLo, V::Sra16(V::Mul16(stepLo, wLo), 7)),
                       V::Add16(dHi, V::Sra16(V::Mul16(stepHi, wHi), 7)));
    }

    // |s' - d| in all four bytes; the _HDA forms take an alpha s' of 0.
    T Diff5(T d, T s) const
    {
        auto half = [&](T dh, T sh) {
            const T scaled = V::And(V::Shr16(V::Mul16(sh, Weights(sh)), 7), Lanes);
            return V::Sub16(V::Max16(scaled, dh), V::Min16(scaled, dh));
        };
        return V::Pack(half(V::Lo(d), V::Lo(s)), half(V::Hi(d), V::Hi(s)));
    }

    T Dodge5(T d, T s) const
    {
        alignas(32) zel_uint32 dp[V::kPixels], sp[V::kPixels];
        V::Store(dp, d);
        V::Store(sp, s);
        for (int i = 0; i < V::kPixels; ++i) {
            const zel_uint32 a = dp[i], b = sp[i];
            const zel_uint32 w = MOXPsWeight(b >> 24, kOpacity, OpaValue);
            zel_uint32 r = kHold ? a & kMOXAlphaMask : (((b >> 24) * w) >> 7) << 24;
            for (int k = 0; k < 24; k += 8)
                r |= zel_uint32(MOXPsColorDodgeTable[(((b >> k) & 0xFF) * w) >> 7][(a >> k) & 0xFF])
                     << k;
            dp[i] = r;
        }
        return V::Load(dp);
    }

    T Pairs(T d, T s) const
    {
        if constexpr (M == tMOXPsMode::Diff5)
            return Diff5(d, s);
        else if constexpr (M == tMOXPsMode::ColorDodge5)
            return Dodge5(d, s);
        else
            return Weighted(d, s);
    }
};

} // namespace
} // namespace MOX

#define MOX_PS_DEFINE_X86_MODE(V, isa, mode)                                                       \
    void MOXPs##mode##Blend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)        \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXPsKernel<V, tMOXPsMode::mode, false, false>(0));        \
    }                                                                                              \
    void MOXPs##mode##Blend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,      \
                                        zel_int opa)                                               \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXPsKernel<V, tMOXPsMode::mode, true, false>(opa));       \
    }                                                                                              \
    void MOXPs##mode##Blend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)    \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXPsKernel<V, tMOXPsMode::mode, false, true>(0));         \
    }                                                                                              \
    void MOXPs##mode##Blend_HDA_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,  \
                                            zel_int opa)                                           \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXPsKernel<V, tMOXPsMode::mode, true, true>(opa));        \
    }
