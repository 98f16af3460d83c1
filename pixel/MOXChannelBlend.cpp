#include "pixel/MOXChannelBlend.h"

#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"

namespace MOX {

namespace {

// 0xFF in every byte whose sum x + y reaches 256.
zel_uint32 CarryMask(zel_uint32 x, zel_uint32 y)
{
    const zel_uint32 c = ((x & y) + (((x ^ y) >> 1) & 0x7F7F7F7F)) & 0x80808080;
    return (c << 1) - (c >> 7);
}

zel_uint32 AddSaturate(zel_uint32 d, zel_uint32 s)
{
    const zel_uint32 m = CarryMask(d, s);
    return (d + s - m) | m;
}

// max(0, d + s - 255) in each byte.
zel_uint32 SubComplement(zel_uint32 d, zel_uint32 s)
{
    const zel_uint32 m = CarryMask(d, s);
    return (d + s - m) & m;
}

zel_uint32 Darken(zel_uint32 d, zel_uint32 s)
{
    return d ^ ((s ^ d) & CarryMask(d, ~s));
}

zel_uint32 Lighten(zel_uint32 d, zel_uint32 s)
{
    return d ^ ((s ^ d) & CarryMask(s, ~d));
}

// floor(c o / 256) in the three colour channels; alpha 0.
zel_uint32 ScaleColor(zel_uint32 v, zel_uint32 o)
{
    return ((((v & kMOXLanes) * o) >> 8) & kMOXLanes) | ((((v & 0xFF00) * o) >> 8) & 0xFF00);
}

// Each colour channel by f(dc, sc); alpha 0.
template <class F>
zel_uint32 EachColor(zel_uint32 d, zel_uint32 s, F f)
{
    return (f((d >> 16) & 0xFF, (s >> 16) & 0xFF) << 16) |
           (f((d >> 8) & 0xFF, (s >> 8) & 0xFF) << 8) | f(d & 0xFF, s & 0xFF);
}

zel_uint32 Multiply(zel_uint32 d, zel_uint32 s)
{
    return EachColor(d, s, [](zel_uint32 dc, zel_uint32 sc) { return (dc * sc) >> 8; });
}

zel_uint32 Dodge(zel_uint32 d, zel_uint32 s)
{
    return EachColor(d, s, [](zel_uint32 dc, zel_uint32 sc) {
        const zel_uint32 v = (dc * MOXRecipTable32[255 - sc]) >> 8;
        return v > 255 ? 255 : v;
    });
}

zel_uint32 Screen(zel_uint32 d, zel_uint32 s)
{
    return ~Multiply(~d, ~s) & kMOXColorMask;
}

// d + floor((m - d) o / 256) in the colour channels, two lanes a multiply.
zel_uint32 Towards(zel_uint32 d, zel_uint32 m, zel_uint32 o)
{
    return MOXBlendColor(d, m, o);
}

// The row loop: f(d, s) gives the colour (and, where the form keeps it, the
// alpha) of the plain rule; Hold keeps the destination alpha.
template <bool kHold, class F>
void Row(zel_uint32* dest, const zel_uint32* src, zel_int len, F f)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        const zel_uint32 r = f(d, src[i]);
        dest[i] = kHold ? (r & kMOXColorMask) | (d & kMOXAlphaMask) : r;
    }
}

// The modes: Plain(d, s) is the plain form's pixel, Opacity(d, s, o) the _o
// form's; the _HDA forms put the destination alpha back.
struct tAdd
{
    static zel_uint32 Plain(zel_uint32 d, zel_uint32 s) { return AddSaturate(d, s); }
    // The scaled source has alpha 0, so the sum keeps the destination alpha.
    static zel_uint32 Opacity(zel_uint32 d, zel_uint32 s, zel_uint32 o)
    {
        return AddSaturate(d, ScaleColor(s, o));
    }
};

struct tSub
{
    static zel_uint32 Plain(zel_uint32 d, zel_uint32 s) { return SubComplement(d, s); }
    // s' = 255 - floor((255 - s) o / 256), with the alpha byte 255 so that
    // the destination alpha stays.
    static zel_uint32 Opacity(zel_uint32 d, zel_uint32 s, zel_uint32 o)
    {
        return SubComplement(d, ~ScaleColor(~s, o));
    }
};

struct tMul
{
    static zel_uint32 Plain(zel_uint32 d, zel_uint32 s) { return Multiply(d, s); }
    static zel_uint32 Opacity(zel_uint32 d, zel_uint32 s, zel_uint32 o)
    {
        return Multiply(d, ~ScaleColor(~s, o));
    }
};

struct tColorDodge
{
    static zel_uint32 Plain(zel_uint32 d, zel_uint32 s) { return Dodge(d, s); }
    static zel_uint32 Opacity(zel_uint32 d, zel_uint32 s, zel_uint32 o)
    {
        return Dodge(d, ScaleColor(s, o));
    }
};

struct tDarken
{
    static zel_uint32 Plain(zel_uint32 d, zel_uint32 s) { return Darken(d, s); }
    static zel_uint32 Opacity(zel_uint32 d, zel_uint32 s, zel_uint32 o)
    {
        return Towards(d, Darken(d, s), o);
    }
};

struct tLighten
{
    static zel_uint32 Plain(zel_uint32 d, zel_uint32 s) { return Lighten(d, s); }
    static zel_uint32 Opacity(zel_uint32 d, zel_uint32 s, zel_uint32 o)
    {
        return Towards(d, Lighten(d, s), o);
    }
};

struct tScreen
{
    static zel_uint32 Plain(zel_uint32 d, zel_uint32 s) { return Screen(d, s) | kMOXAlphaMask; }
    static zel_uint32 Opacity(zel_uint32 d, zel_uint32 s, zel_uint32 o)
    {
        return Screen(d, ScaleColor(s, o)) | kMOXAlphaMask;
    }
};

template <class tMode, bool kHold>
void OpacityRow(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<kHold>(dest, src, len, [o](zel_uint32 d, zel_uint32 s) { return tMode::Opacity(d, s, o); });
}

} // namespace

#define MOX_CHANNEL_DEFINE(mode)                                                                   \
    void MOX##mode##Blend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)           \
    {                                                                                              \
        Row<false>(dest, src, len, t##mode::Plain);                                                \
    }                                                                                              \
    void MOX##mode##Blend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)       \
    {                                                                                              \
        Row<true>(dest, src, len, t##mode::Plain);                                                 \
    }                                                                                              \
    void MOX##mode##Blend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,         \
                                     zel_int opa)                                                  \
    {                                                                                              \
        OpacityRow<t##mode, false>(dest, src, len, opa);                                           \
    }                                                                                              \
    void MOX##mode##Blend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,     \
                                         zel_int opa)                                              \
    {                                                                                              \
        OpacityRow<t##mode, true>(dest, src, len, opa);                                            \
    }
MOX_CHANNEL_MODES(MOX_CHANNEL_DEFINE)
#undef MOX_CHANNEL_DEFINE

} // namespace MOX
