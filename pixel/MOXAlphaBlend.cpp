#include "pixel/MOXAlphaBlend.h"

#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"

namespace MOX {

namespace {

// min(255, sc + floor(dc * keep / 256)) in red, green and blue, for a
// premultiplied source laid on d with keep = 255 - the source's opacity.
zel_uint32 AdditiveColor(zel_uint32 d, zel_uint32 s, zel_uint32 keep)
{
    const zel_uint32 rb = MOXSaturateLanes((s & kMOXLanes) + MOXScaleLanes(d & kMOXLanes, keep));
    zel_uint32 g = ((s >> 8) & 0xFF) + ((((d >> 8) & 0xFF) * keep) >> 8);
    if (g > 255) g = 255;
    return rb | (g << 8);
}

// min(255, floor(sc * a / 256) + floor(dc * (255 - a) / 256)) in red, green
// and blue: a plain-alpha source of opacity a onto additive alpha.
zel_uint32 PlainOnAdditiveColor(zel_uint32 d, zel_uint32 s, zel_uint32 a)
{
    return AdditiveColor(d, MOXScaleAll(s, a) & kMOXColorMask, 255 - a);
}

// The row of OO and CA for a source of opacity a on a plain-alpha destination.
zel_uint32 PlainOnPlain(zel_uint32 d, zel_uint32 s, zel_uint32 a)
{
    const zel_uint32 da = MOXAlphaOf(d);
    return MOXBlendColor(d, s, MOXOpacityOnOpacityTable[a][da]) |
           (zel_uint32(MOXCombinedAlphaTable[a][da]) << 24);
}

zel_uint32 OpacityOf(zel_uint32 s, zel_int opa)
{
    return (MOXAlphaOf(s) * zel_uint32(opa)) >> 8;
}

} // namespace

void MOXAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendColor(dest[i], src[i], MOXAlphaOf(src[i]));
}

void MOXAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        dest[i] = MOXBlendColor(d, src[i], MOXAlphaOf(src[i])) | (d & kMOXAlphaMask);
    }
}

void MOXAlphaBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendColor(dest[i], src[i], OpacityOf(src[i], opa));
}

void MOXAlphaBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        dest[i] = MOXBlendColor(d, src[i], OpacityOf(src[i], opa)) | (d & kMOXAlphaMask);
    }
}

void MOXAlphaBlend_d_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = PlainOnPlain(dest[i], src[i], MOXAlphaOf(src[i]));
}

void MOXAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i], sa = MOXAlphaOf(s);
        dest[i] = PlainOnAdditiveColor(d, s, sa) | (MOXAdditiveAlpha(sa, MOXAlphaOf(d)) << 24);
    }
}

void MOXAlphaBlend_do_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    // Only the low 16 bits of the opacity take part.
    const zel_int o = opa & 0xFFFF;
    for (zel_int i = 0; i < len; ++i)
        dest[i] = PlainOnPlain(dest[i], src[i], OpacityOf(src[i], o));
}

void MOXAlphaBlend_ao_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i], a = OpacityOf(s, opa);
        dest[i] = PlainOnAdditiveColor(d, s, a) | (MOXAdditiveAlpha(a, MOXAlphaOf(d)) << 24);
    }
}

void MOXAlphaColorMat_portable(zel_uint32* dest, const zel_uint32 color, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = dest[i];
        dest[i] = MOXBlendColor(color, p, MOXAlphaOf(p)) | kMOXAlphaMask;
    }
}

void MOXAdditiveAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 s = src[i];
        dest[i] = AdditiveColor(dest[i], s, 255 - MOXAlphaOf(s)) | (s & kMOXAlphaMask);
    }
}

void MOXAdditiveAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i];
        dest[i] = AdditiveColor(d, s, 255 - MOXAlphaOf(s)) | (d & kMOXAlphaMask);
    }
}

void MOXAdditiveAlphaBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                      zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 s = MOXScaleAll(src[i], zel_uint32(opa));
        dest[i] = AdditiveColor(dest[i], s, 255 - MOXAlphaOf(s)) | (s & kMOXAlphaMask);
    }
}

void MOXAdditiveAlphaBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                          zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = MOXScaleAll(src[i], zel_uint32(opa));
        dest[i] = AdditiveColor(d, s, 255 - MOXAlphaOf(s)) | (d & kMOXAlphaMask);
    }
}

void MOXAdditiveAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i], sa = MOXAlphaOf(s);
        dest[i] = AdditiveColor(d, s, 255 - sa) | (MOXAdditiveAlpha(sa, MOXAlphaOf(d)) << 24);
    }
}

void MOXAdditiveAlphaBlend_ao_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                       zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = MOXScaleAll(src[i], zel_uint32(opa)), sa = MOXAlphaOf(s);
        dest[i] = AdditiveColor(d, s, 255 - sa) | (MOXAdditiveAlpha(sa, MOXAlphaOf(d)) << 24);
    }
}

void MOXConvertAdditiveAlphaToAlpha_portable(zel_uint32* dest, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = dest[i];
        const zel_uint8* div = MOXDivisionTable[MOXAlphaOf(p)];
        dest[i] = (p & kMOXAlphaMask) | (zel_uint32(div[(p >> 16) & 0xFF]) << 16) |
                  (zel_uint32(div[(p >> 8) & 0xFF]) << 8) | div[p & 0xFF];
    }
}

void MOXConvertAlphaToAdditiveAlpha_portable(zel_uint32* dest, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = dest[i];
        dest[i] = (p & kMOXAlphaMask) | (MOXScaleAll(p, MOXAlphaOf(p)) & kMOXColorMask);
    }
}

void MOXCopyOpaqueImage_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = src[i] | kMOXAlphaMask;
}

void MOXConstAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendColor(dest[i], src[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                     zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        dest[i] = MOXBlendColor(d, src[i], zel_uint32(opa)) | (d & kMOXAlphaMask);
    }
}

void MOXConstAlphaBlend_d_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = PlainOnPlain(dest[i], src[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa)
{
    const zel_uint32 a = zel_uint32(opa);
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        dest[i] = AdditiveColor(d, src[i], 255 - a) | (MOXAdditiveAlpha(a, MOXAlphaOf(d)) << 24);
    }
}

void MOXConstAlphaBlend_SD_portable(zel_uint32* dest, const zel_uint32* src1,
                                    const zel_uint32* src2, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendColor(src1[i], src2[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_SD_a_portable(zel_uint32* dest, const zel_uint32* src1,
                                      const zel_uint32* src2, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendAll(src1[i], src2[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_SD_d_portable(zel_uint32* dest, const zel_uint32* src1,
                                      const zel_uint32* src2, zel_int len, zel_int opa)
{
    const zel_int o = opa > 127 ? opa + 1 : opa;
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 s1 = src1[i], s2 = src2[i];
        const zel_int a1 = zel_int(MOXAlphaOf(s1)), a2 = zel_int(MOXAlphaOf(s2));
        const zel_uint32 w = MOXOpacityOnOpacityTable[(a2 * o) >> 8][(a1 * (256 - o)) >> 8];
        // The alpha moves from a1 towards a2; the shift floors a negative step.
        const zel_uint32 alpha = zel_uint32(a1 + (((a2 - a1) * o) >> 8));
        dest[i] = MOXBlendColor(s1, s2, w) | (alpha << 24);
    }
}

} // namespace MOX
