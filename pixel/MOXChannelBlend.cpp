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

} // namespace

void MOXAddBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<false>(dest, src, len, AddSaturate);
}
void MOXAddBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<true>(dest, src, len, AddSaturate);
}
void MOXAddBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    // The scaled source has alpha 0, so the sum keeps the destination alpha.
    const zel_uint32 o = zel_uint32(opa);
    Row<false>(dest, src, len,
               [o](zel_uint32 d, zel_uint32 s) { return AddSaturate(d, ScaleColor(s, o)); });
}
void MOXAddBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    MOXAddBlend_o_portable(dest, src, len, opa);
}

void MOXSubBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<false>(dest, src, len, SubComplement);
}
void MOXSubBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<true>(dest, src, len, SubComplement);
}
void MOXSubBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    // s' = 255 - floor((255 - s) o / 256), with the alpha byte 255 so that
    // the destination alpha stays.
    const zel_uint32 o = zel_uint32(opa);
    Row<false>(dest, src, len,
               [o](zel_uint32 d, zel_uint32 s) { return SubComplement(d, ~ScaleColor(~s, o)); });
}
void MOXSubBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    MOXSubBlend_o_portable(dest, src, len, opa);
}

void MOXMulBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<false>(dest, src, len, Multiply);
}
void MOXMulBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<true>(dest, src, len, Multiply);
}
void MOXMulBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<false>(dest, src, len,
               [o](zel_uint32 d, zel_uint32 s) { return Multiply(d, ~ScaleColor(~s, o)); });
}
void MOXMulBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<true>(dest, src, len,
              [o](zel_uint32 d, zel_uint32 s) { return Multiply(d, ~ScaleColor(~s, o)); });
}

void MOXColorDodgeBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<false>(dest, src, len, Dodge);
}
void MOXColorDodgeBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<true>(dest, src, len, Dodge);
}
void MOXColorDodgeBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<false>(dest, src, len,
               [o](zel_uint32 d, zel_uint32 s) { return Dodge(d, ScaleColor(s, o)); });
}
void MOXColorDodgeBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                       zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<true>(dest, src, len,
              [o](zel_uint32 d, zel_uint32 s) { return Dodge(d, ScaleColor(s, o)); });
}

void MOXDarkenBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<false>(dest, src, len, Darken);
}
void MOXDarkenBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<true>(dest, src, len, Darken);
}
void MOXDarkenBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<false>(dest, src, len,
               [o](zel_uint32 d, zel_uint32 s) { return Towards(d, Darken(d, s), o); });
}
void MOXDarkenBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<true>(dest, src, len,
              [o](zel_uint32 d, zel_uint32 s) { return Towards(d, Darken(d, s), o); });
}

void MOXLightenBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<false>(dest, src, len, Lighten);
}
void MOXLightenBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<true>(dest, src, len, Lighten);
}
void MOXLightenBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<false>(dest, src, len,
               [o](zel_uint32 d, zel_uint32 s) { return Towards(d, Lighten(d, s), o); });
}
void MOXLightenBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                    zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<true>(dest, src, len,
              [o](zel_uint32 d, zel_uint32 s) { return Towards(d, Lighten(d, s), o); });
}

void MOXScreenBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<false>(dest, src, len,
               [](zel_uint32 d, zel_uint32 s) { return Screen(d, s) | kMOXAlphaMask; });
}
void MOXScreenBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    Row<true>(dest, src, len, Screen);
}
void MOXScreenBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<false>(dest, src, len, [o](zel_uint32 d, zel_uint32 s) {
        return Screen(d, ScaleColor(s, o)) | kMOXAlphaMask;
    });
}
void MOXScreenBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa)
{
    const zel_uint32 o = zel_uint32(opa);
    Row<true>(dest, src, len,
              [o](zel_uint32 d, zel_uint32 s) { return Screen(d, ScaleColor(s, o)); });
}

} // namespace MOX
