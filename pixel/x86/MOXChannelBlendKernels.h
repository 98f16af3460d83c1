// The per-channel blend modes with the arithmetic of the MMX versions, for
// any vector width (traits as in MOXAlphaBlendKernels.h and
// MOXBlendVectors.h). Their bytes are those of the portable versions but for
// the alpha of four: the plain and _o forms of Mul and Screen apply the rule
// to the alpha bytes too ((d_a s_a) >> 8 and (d_a s'_a) >> 8 for Mul, the
// screen of both alphas for Screen) where the portable ones write 0 and 255.
// Add and Sub have one _o routine, which keeps the destination alpha, for
// both the _o and the _HDA_o slots.

#pragma once

#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXBlendVectors.h"
#include "pixel/x86/MOXColorMapKernels.h"

namespace MOX {
namespace {

enum class tMOXChannelOp
{
    Add,
    AddHDA,
    AddO, // both _o slots
    Sub,
    SubHDA,
    SubO, // both _o slots
    Mul,
    MulHDA,
    MulO,
    MulHDAO,
    Darken,
    DarkenHDA,
    Lighten,
    LightenHDA,
    Screen,
    ScreenHDA,
    ScreenO,
    ScreenHDAO,
};

template <class V, tMOXChannelOp Op>
struct tMOXChannelKernel
{
    using T = typename V::T;
    static constexpr bool kHold = Op == tMOXChannelOp::MulHDA || Op == tMOXChannelOp::MulHDAO ||
                                  Op == tMOXChannelOp::ScreenHDA || Op == tMOXChannelOp::ScreenHDAO;
    T Opa; // the opacity in every lane, or in the colour lanes only

    explicit tMOXChannelKernel(zel_int opa)
    {
        const bool colourOnly = Op == tMOXChannelOp::AddO || Op == tMOXChannelOp::SubO;
        Opa = colourOnly ? V::Lo(V::Set32(zel_uint32(opa) * 0x010101)) : V::Set16(zel_uint32(opa));
    }

    static T Ones() { return V::Set32(0xFFFFFFFF); }
    static T ColourBytes() { return V::Set32(kMOXColorMask); }

    // (a b) >> 8 on 16-bit lanes, for the complemented or plain source
    // lanes b; the held forms put 256 in the source's alpha lane.
    static T Product(T a, T b)
    {
        if constexpr (kHold) b = V::Or(V::And(b, V::Lo(ColourBytes())), MOXAlphaLane256<V>());
        return V::Shr16(V::Mul16(a, b), 8);
    }

    // 255 - ((o x) >> 8), as (65535 XOR o x) >> 8, on 16-bit lanes.
    T ComplementScaled(T x) const
    {
        return V::Shr16(V::Xor(V::Mul16(x, Opa), V::Set16(0xFFFF)), 8);
    }

    T Pairs(T d, T s) const
    {
        const T k255 = V::Set16(255);
        if constexpr (Op == tMOXChannelOp::Add) {
            return V::AddSaturate8(d, s);
        } else if constexpr (Op == tMOXChannelOp::AddHDA) {
            return V::AddSaturate8(d, V::And(s, ColourBytes()));
        } else if constexpr (Op == tMOXChannelOp::Sub) {
            return V::SubSaturate8(d, V::Xor(s, Ones()));
        } else if constexpr (Op == tMOXChannelOp::SubHDA) {
            return V::SubSaturate8(d, V::And(V::Xor(s, Ones()), ColourBytes()));
        } else if constexpr (Op == tMOXChannelOp::Darken) {
            return V::Min8(d, s);
        } else if constexpr (Op == tMOXChannelOp::DarkenHDA) {
            return V::Min8(d, V::Or(s, V::Set32(kMOXAlphaMask)));
        } else if constexpr (Op == tMOXChannelOp::Lighten) {
            return V::Max8(d, s);
        } else if constexpr (Op == tMOXChannelOp::LightenHDA) {
            return V::Max8(d, V::And(s, ColourBytes()));
        } else {
            auto half = [&](T dh, T sh) -> T {
                if constexpr (Op == tMOXChannelOp::AddO) {
                    return V::Add16(dh, V::Shr16(V::Mul16(sh, Opa), 8));
                } else if constexpr (Op == tMOXChannelOp::SubO) {
                    return V::Sub16(dh, V::Shr16(V::Mul16(V::Sub16(k255, sh), Opa), 8));
                } else if constexpr (Op == tMOXChannelOp::Mul || Op == tMOXChannelOp::MulHDA) {
                    return Product(dh, sh);
                } else if constexpr (Op == tMOXChannelOp::MulO || Op == tMOXChannelOp::MulHDAO) {
                    return Product(dh, ComplementScaled(V::Sub16(k255, sh)));
                } else if constexpr (Op == tMOXChannelOp::Screen ||
                                     Op == tMOXChannelOp::ScreenHDA) {
                    return V::Sub16(k255, Product(V::Sub16(k255, dh), V::Sub16(k255, sh)));
                } else {
                    static_assert(Op == tMOXChannelOp::ScreenO || Op == tMOXChannelOp::ScreenHDAO);
                    return V::Sub16(k255, Product(V::Sub16(k255, dh), ComplementScaled(sh)));
                }
            };
            return V::Pack(half(V::Lo(d), V::Lo(s)), half(V::Hi(d), V::Hi(s)));
        }
    }
};

// MOXAddBlend's row with SSE2. Its one instruction of arithmetic a vector
// leaves it to its loads and stores: from 128 pixels on it brings the
// destination to a 16-byte boundary first, so that none of them spans two
// cache lines (shorter rows lose more to the head than they gain), and from
// 1024 pixels on it takes eight vectors a pass, which keeps more lines in
// flight on rows from memory, where the plain row's two vectors a pass keep
// too few. It asks for nothing ahead: asking for the source helped rows
// from memory on some processors and cost them a fifth on others, and
// asking for the destination cost rows in the cache. The AVX2 row keeps
// enough in flight as it is.
template <class V, class tKernel>
void MOXAlignedEightRow(zel_uint32* dest, const zel_uint32* src, zel_int len, const tKernel& kernel)
{
    constexpr zel_int N = V::kPixels;
    // The pixels before the boundary are worked out from the row as it was
    // and written last, over the same values.
    zel_uint32* const start = dest;
    zel_int head = 0;
    typename V::T first{};
    if (len >= 32 * N) {
        head = zel_int((0 - reinterpret_cast<std::uintptr_t>(dest)) % 16 / 4);
        if (head > 0) {
            first = kernel.Pairs(V::Load(dest), V::Load(src));
            dest += head, src += head, len -= head;
        }
    }
    if (len >= 256 * N) {
        // Four vectors at a time, their sources loaded before any is stored
        // (a row may be blended in place): five registers, which the 32-bit
        // program keeps without spilling, where eight sources did not.
        const auto four = [&](zel_uint32* d, const zel_uint32* s) {
            const auto s0 = V::Load(s), s1 = V::Load(s + N), s2 = V::Load(s + 2 * N),
                       s3 = V::Load(s + 3 * N);
            V::Store(d, kernel.Pairs(V::Load(d), s0));
            V::Store(d + N, kernel.Pairs(V::Load(d + N), s1));
            V::Store(d + 2 * N, kernel.Pairs(V::Load(d + 2 * N), s2));
            V::Store(d + 3 * N, kernel.Pairs(V::Load(d + 3 * N), s3));
        };
        for (; len >= 8 * N; len -= 8 * N, dest += 8 * N, src += 8 * N) {
            four(dest, src);
            four(dest + 4 * N, src + 4 * N);
        }
        for (; len >= N; len -= N, dest += N, src += N)
            V::Store(dest, kernel.Pairs(V::Load(dest), V::Load(src)));
        if (len > 0) MOXWindow<V, false>(dest + len - N, src + len - N, N - len, kernel);
        len = 0;
    }
    MOXPlainRow<V>(dest, src, len, kernel);
    if (head > 0) V::Store(start, first);
}

} // namespace
} // namespace MOX

#define MOX_CHANNEL_DEFINE_X86_ROW(V, isa, name, op)                                               \
    void MOX##name##_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)               \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXChannelKernel<V, tMOXChannelOp::op>(0));                \
    }
#define MOX_CHANNEL_DEFINE_X86_ROW_O(V, isa, name, op)                                             \
    void MOX##name##_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)  \
    {                                                                                              \
        MOXPlainRow<V>(dest, src, len, tMOXChannelKernel<V, tMOXChannelOp::op>(opa));              \
    }
#define MOX_DEFINE_CHANNEL_BLEND_X86(V, isa)                                                       \
    void MOXAddBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len)               \
    {                                                                                              \
        const tMOXChannelKernel<V, tMOXChannelOp::Add> kernel(0);                                  \
        if constexpr (V::kPixels == 4)                                                             \
            MOXAlignedEightRow<V>(dest, src, len, kernel);                                         \
        else                                                                                       \
            MOXPlainRow<V>(dest, src, len, kernel);                                                \
    }                                                                                              \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, AddBlend_HDA, AddHDA)                                       \
    MOX_CHANNEL_DEFINE_X86_ROW_O(V, isa, AddBlend_HDA_o, AddO)                                     \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, SubBlend, Sub)                                              \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, SubBlend_HDA, SubHDA)                                       \
    MOX_CHANNEL_DEFINE_X86_ROW_O(V, isa, SubBlend_HDA_o, SubO)                                     \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, MulBlend, Mul)                                              \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, MulBlend_HDA, MulHDA)                                       \
    MOX_CHANNEL_DEFINE_X86_ROW_O(V, isa, MulBlend_o, MulO)                                         \
    MOX_CHANNEL_DEFINE_X86_ROW_O(V, isa, MulBlend_HDA_o, MulHDAO)                                  \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, DarkenBlend, Darken)                                        \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, DarkenBlend_HDA, DarkenHDA)                                 \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, LightenBlend, Lighten)                                      \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, LightenBlend_HDA, LightenHDA)                               \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, ScreenBlend, Screen)                                        \
    MOX_CHANNEL_DEFINE_X86_ROW(V, isa, ScreenBlend_HDA, ScreenHDA)                                 \
    MOX_CHANNEL_DEFINE_X86_ROW_O(V, isa, ScreenBlend_o, ScreenO)                                   \
    MOX_CHANNEL_DEFINE_X86_ROW_O(V, isa, ScreenBlend_HDA_o, ScreenHDAO)
