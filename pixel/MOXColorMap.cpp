/*
 * Lays one colour on a row of 32-bit pixels, through a coverage row or at a constant opacity, or
 * lowers the row's alpha. Each pixel depends only on its own old value and its own coverage byte,
 * and nothing is kept between calls. The coverage routines pass a small per-pixel function to a
 * shared loop; what differs is how the alpha comes out: dropped, held, combined through tables, or
 * added up. Opacities and strengths are not checked, and the arithmetic is made for 0 to 255.
 */
#include "pixel/MOXColorMap.h"

#include "pixel/MOXAlphaPixel.h"
#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"

#include <cstring>

namespace MOX {

namespace {

constexpr zel_uint32 kGreen = 0x0000FF00;

// A coverage of a 65-level map; a byte above 64 counts as 64.
zel_uint32 Coverage65(zel_uint8 c)
{
    return c > 64 ? 64 : c;
}

// blend64(d, s, c) in red, green and blue; alpha 0. On the packed word
// (red and blue, then green) the shift floors each channel exactly, as for
// blend.
zel_uint32 Blend64Color(zel_uint32 d, zel_uint32 s, zel_uint32 c)
{
    // A channel that gets darker makes the difference wrap below zero, which is harmless: the
    // shift loses only high bits that the masks drop anyway. Red's fraction lands in bits 10 to
    // 15, between the lanes, and is masked off. Flooring means that any step down takes at least
    // one: from 100 towards 99 at coverage 1 gives 99. Coverage 64 gives the new colour exactly.
    const zel_uint32 rb = ((d & kMOXLanes) + ((((s & kMOXLanes) - (d & kMOXLanes)) * c) >> 6));
    const zel_uint32 g = ((d & kGreen) + ((((s & kGreen) - (d & kGreen)) * c) >> 6));
    return (rb & kMOXLanes) | (g & kGreen);
}

// floor(cc * c / 64) in red, green and blue.
zel_uint32 Scale64Color(zel_uint32 color, zel_uint32 c)
{
    // A lane holds at most 255 * 64 = 16320 before the shift, so blue cannot run into red.
    return (((color & kMOXLanes) * c) >> 6 & kMOXLanes) | (((color & kGreen) * c) >> 6 & kGreen);
}

zel_uint32 ScaleCoverage(zel_uint8 c, zel_int opa)
{
    // An opacity of 255 does not pass the coverage through unchanged: 255 becomes 254, and 64
    // becomes 63.
    return (zel_uint32(c) * zel_uint32(opa)) >> 8;
}

// Plain alpha: the colour at the share OO[a][da], the combined alpha. Row 0
// of both tables leaves a pixel of any alpha but 0 as it is; text rows are
// mostly coverage 0.
zel_uint32 OnPlainAlpha(zel_uint32 d, zel_uint32 color, const zel_uint8* shares,
                        const zel_uint8* alphas, zel_uint32 a)
{
    // The caller has already picked the table rows for coverage a, so only the destination alpha
    // is left as an index. The shortcut leaves out alpha 0, whose result comes from the tables
    // even at coverage 0.
    const zel_uint32 da = MOXAlphaOf(d);
    if (a == 0 && da != 0) return d;
    return MOXBlendColor(d, color, shares[da]) | (zel_uint32(alphas[da]) << 24);
}

// Additive alpha: a plain colour of opacity a, 256 levels.
zel_uint32 OnAdditiveAlpha(zel_uint32 d, zel_uint32 color, zel_uint32 a)
{
    return MOXPlainOnAdditiveColor(d, color, a) | (MOXAdditiveAlpha(a, MOXAlphaOf(d)) << 24);
}

// Additive alpha, 65 levels: the colour scaled by u / 64, the destination
// kept by 255 - o.
zel_uint32 OnAdditiveAlpha65(zel_uint32 d, zel_uint32 color, zel_uint32 u, zel_uint32 o)
{
    // Both u and o stand for the same coverage, on scales of 64 and 255. At coverage 32, u is 32
    // and o is 128: a colour channel of 200 gives 100, a destination channel of 200 gives (200 *
    // 127) >> 8 = 99, and the sum is 199. The value o must not pass 255, or 255 - o wraps.
    return MOXAdditiveColor(d, Scale64Color(color, u), 255 - o) |
           (MOXAdditiveAlpha(o, MOXAlphaOf(d)) << 24);
}

template <class F>
void EachPixel(zel_uint32* dest, const zel_uint8* src, zel_int len, F f)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = f(dest[i], src[i]);
}

// As EachPixel, four pixels at a time, and those of a group whose coverage
// bytes are all 0 through none(d), which gives f(d, 0) without its
// arithmetic: text rows are mostly coverage 0, often in runs.
template <class F, class tNone>
void EachGroup(zel_uint32* dest, const zel_uint8* src, zel_int len, F f, tNone none)
{
    zel_int i = 0;
    for (; i + 4 <= len; i += 4) {
        zel_uint32 w;
        // Copying the four bytes avoids an unaligned read, and the test against 0 does not depend
        // on byte order.
        std::memcpy(&w, src + i, 4);
        if (w == 0) {
            for (zel_int k = i; k < i + 4; ++k)
                dest[k] = none(dest[k]);
            continue;
        }
        for (zel_int k = i; k < i + 4; ++k)
            dest[k] = f(dest[k], src[k]);
    }
    // The last one to three pixels, or the whole row when it is shorter than four, go through f
    // one by one. This way no coverage byte past the end of the row is read.
    EachPixel(dest + i, src + i, len - i, f);
}

} // namespace

void MOXApplyColorMap_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                               zel_uint32 color)
{
    EachPixel(dest, src, len,
              [color](zel_uint32 d, zel_uint8 c) { return MOXBlendColor(d, color, c); });
}

void MOXApplyColorMap_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color, zel_int opa)
{
    EachPixel(dest, src, len, [color, opa](zel_uint32 d, zel_uint8 c) {
        return MOXBlendColor(d, color, ScaleCoverage(c, opa));
    });
}

void MOXApplyColorMap65_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color)
{
    // Unlike the 256-level blend, which stops at 255/256 of the way, full coverage here replaces
    // the colour completely.
    EachPixel(dest, src, len,
              [color](zel_uint32 d, zel_uint8 c) { return Blend64Color(d, color, Coverage65(c)); });
}

void MOXApplyColorMap65_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color, zel_int opa)
{
    EachPixel(dest, src, len, [color, opa](zel_uint32 d, zel_uint8 c) {
        // The cap comes before the scaling: a byte of 200 at opacity 128 counts as 64 and gives
        // 32, not 100.
        return Blend64Color(d, color, ScaleCoverage(zel_uint8(Coverage65(c)), opa));
    });
}

void MOXApplyColorMap_HDA_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color)
{
    EachPixel(dest, src, len, [color](zel_uint32 d, zel_uint8 c) {
        // The old alpha can simply be ORed in because the blend returns alpha 0; the same holds
        // for the other forms that keep the alpha.
        return MOXBlendColor(d, color, c) | (d & kMOXAlphaMask);
    });
}

void MOXApplyColorMap_HDA_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                     zel_uint32 color, zel_int opa)
{
    EachPixel(dest, src, len, [color, opa](zel_uint32 d, zel_uint8 c) {
        return MOXBlendColor(d, color, ScaleCoverage(c, opa)) | (d & kMOXAlphaMask);
    });
}

void MOXApplyColorMap65_HDA_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                     zel_uint32 color)
{
    EachPixel(dest, src, len, [color](zel_uint32 d, zel_uint8 c) {
        return Blend64Color(d, color, Coverage65(c)) | (d & kMOXAlphaMask);
    });
}

void MOXApplyColorMap65_HDA_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                       zel_uint32 color, zel_int opa)
{
    EachPixel(dest, src, len, [color, opa](zel_uint32 d, zel_uint8 c) {
        return Blend64Color(d, color, ScaleCoverage(zel_uint8(Coverage65(c)), opa)) |
               (d & kMOXAlphaMask);
    });
}

void MOXApplyColorMap_d_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color)
{
    EachPixel(dest, src, len, [color](zel_uint32 d, zel_uint8 c) {
        return OnPlainAlpha(d, color, MOXOpacityOnOpacityTable[c], MOXCombinedAlphaTable[c], c);
    });
}

void MOXApplyColorMap65_d_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color)
{
    // Row 0 of the tables keeps a pixel of any alpha but 0 as it is: no
    // test for it in each pixel, and groups of coverage 0 need the
    // arithmetic only on alpha 0.
    const auto f = [color](zel_uint32 d, zel_uint8 c) {
        const zel_uint32 da = MOXAlphaOf(d);
        return MOXBlendColor(d, color, MOXOpacityOnOpacityTable65[c][da]) |
               zel_uint32(MOXCombinedAlphaTable65[c][da]) << 24;
    };
    // The group test has already shown that the coverage is 0, so f is called with a literal 0,
    // and only for pixels of alpha 0.
    EachGroup(dest, src, len, f, [f](zel_uint32 d) { return MOXAlphaOf(d) != 0 ? d : f(d, 0); });
}

void MOXApplyColorMap_a_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_uint32 color)
{
    EachPixel(dest, src, len,
              [color](zel_uint32 d, zel_uint8 c) { return OnAdditiveAlpha(d, color, c); });
}

void MOXApplyColorMap65_a_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color)
{
    EachPixel(dest, src, len, [color](zel_uint32 d, zel_uint8 c) {
        // Four times 64 is 256, which would make 255 - o wrap below zero, so the bit carried into
        // position 8 is taken off again. Smaller coverages are not touched: 63 gives 252.
        const zel_uint32 u = Coverage65(c);
        // 64 gives 255.
        return OnAdditiveAlpha65(d, color, u, 4 * u - ((4 * u) >> 8));
    });
}

void MOXApplyColorMap_do_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                  zel_uint32 color, zel_int opa)
{
    // Only the low 16 bits of the opacity take part.
    const zel_int o = opa & 0xFFFF;
    EachPixel(dest, src, len, [color, o](zel_uint32 d, zel_uint8 c) {
        // The result picks a table row, so it has to stay within a byte; opacities up to 256
        // ensure that.
        const zel_uint32 r = ScaleCoverage(c, o);
        return OnPlainAlpha(d, color, MOXOpacityOnOpacityTable[r], MOXCombinedAlphaTable[r], r);
    });
}

void MOXApplyColorMap65_do_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                    zel_uint32 color, zel_int opa)
{
    EachPixel(dest, src, len, [color, opa](zel_uint32 d, zel_uint8 c) {
        // No cap is needed before the lookup, since rows above 64 repeat row 64. The raw byte is
        // scaled, though: 200 at opacity 128 gives row 100, which acts as full coverage, while the
        // arithmetic forms cap first and get 32.
        const zel_uint32 r = ScaleCoverage(c, opa);
        return OnPlainAlpha(d, color, MOXOpacityOnOpacityTable65[r], MOXCombinedAlphaTable65[r], r);
    });
}

void MOXApplyColorMap_ao_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                  zel_uint32 color, zel_int opa)
{
    EachPixel(dest, src, len, [color, opa](zel_uint32 d, zel_uint8 c) {
        return OnAdditiveAlpha(d, color, ScaleCoverage(c, opa));
    });
}

void MOXApplyColorMap65_ao_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                    zel_uint32 color, zel_int opa)
{
    EachPixel(dest, src, len, [color, opa](zel_uint32 d, zel_uint8 c) {
        // With an opacity of at most 255, u is at most 63 and 4 * u at most 252, so the correction
        // used in the form without opacity is not needed here. An opacity of 256 could bring o to
        // 256 and make 255 - o wrap.
        const zel_uint32 u = ScaleCoverage(zel_uint8(Coverage65(c)), opa);
        return OnAdditiveAlpha65(d, color, u, 4 * u);
    });
}

void MOXConstColorAlphaBlend_portable(zel_uint32* dest, zel_int len, zel_uint32 color, zel_int opa)
{
    // An opacity above 255 would make keep wrap. At opacity 128, a destination channel of 200 and
    // a colour channel of 100 give (200 * 127 + 100 * 128) >> 8 = 149.
    const zel_uint32 o = zel_uint32(opa), keep = 255 - o;
    // Each lane's sum stays below 65536.
    const zel_uint32 rb = (color & kMOXLanes) * o, g = (color & kGreen) * o;
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        dest[i] = (((d & kMOXLanes) * keep + rb) >> 8 & kMOXLanes) |
                  (((d & kGreen) * keep + g) >> 8 & kGreen) | (d & kMOXAlphaMask);
    }
}

void MOXConstColorAlphaBlend_d_portable(zel_uint32* dest, zel_int len, zel_uint32 color,
                                        zel_int opa)
{
    // The opacity is the same for the whole row, so its table row is picked once, and the opacity
    // must be a valid row number.
    const zel_uint8* shares = MOXOpacityOnOpacityTable[opa];
    const zel_uint32 keep = 255 - zel_uint32(opa);
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], da = MOXAlphaOf(d);
        // The alpha is worked out through what still shows through: alpha 128 under opacity 128
        // leaves (127 * 127) >> 8 = 63, giving 192. Because that remainder is rounded down, an
        // opaque pixel stays opaque, and alpha 0 under opacity 0 becomes 1.
        dest[i] = MOXBlendColor(d, color, shares[da]) | ((255 - (((255 - da) * keep) >> 8)) << 24);
    }
}

void MOXConstColorAlphaBlend_a_portable(zel_uint32* dest, zel_int len, zel_uint32 color,
                                        zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = OnAdditiveAlpha(dest[i], color, zel_uint32(opa));
}

namespace {

// The alpha byte replaced by f(da, i).
template <class F>
void EachAlpha(zel_uint32* dest, zel_int len, F f)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        // f must return at most 255, as higher bits are lost in the shift.
        dest[i] = (d & kMOXColorMask) | (f(MOXAlphaOf(d), i) << 24);
    }
}

// A strength above 127 counts one more, so that 255 removes everything.
zel_uint32 RaisedStrength(zel_int strength)
{
    return zel_uint32(strength > 127 ? strength + 1 : strength);
}

} // namespace

void MOXRemoveConstOpacity_portable(zel_uint32* dest, zel_int len, zel_int strength)
{
    // Strength 255 clears the alpha, but strength 0 still lowers any alpha above 0 by one, since
    // 255/256 is rounded down.
    const zel_uint32 keep = 255 - zel_uint32(strength);
    EachAlpha(dest, len, [keep](zel_uint32 da, zel_int) { return (da * keep) >> 8; });
}

void MOXRemoveOpacity_portable(zel_uint32* dest, const zel_uint8* src, zel_int len)
{
    EachAlpha(dest, len, [src](zel_uint32 da, zel_int i) { return (da * (255u - src[i])) >> 8; });
}

void MOXRemoveOpacity_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                 zel_int strength)
{
    const zel_uint32 s = RaisedStrength(strength);
    // Full strength and full coverage leave 65535 - 256 * 255 = 255, too little to survive the
    // shift, so the alpha becomes 0. Coverage 0 takes one off any alpha above 0.
    EachAlpha(dest, len,
              [src, s](zel_uint32 da, zel_int i) { return (da * (65535 - s * src[i])) >> 16; });
}

void MOXRemoveOpacity65_portable(zel_uint32* dest, const zel_uint8* src, zel_int len)
{
    // Coverage 0 keeps the alpha exactly, as the factor is then 64 / 64. Without the cap a byte
    // above 64 would make the factor wrap.
    EachAlpha(dest, len,
              [src](zel_uint32 da, zel_int i) { return (da * (64 - Coverage65(src[i]))) >> 6; });
}

void MOXRemoveOpacity65_o_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_int strength)
{
    const zel_uint32 s = RaisedStrength(strength);
    // The base 16384 is 256 * 64, the largest product possible, so full strength at full coverage
    // gives exactly 0. Strength 128 is raised to 129; at coverage 32 an alpha of 200 becomes (200
    // * (16384 - 4128)) >> 14 = 149.
    EachAlpha(dest, len, [src, s](zel_uint32 da, zel_int i) {
        return (da * (16384 - s * Coverage65(src[i]))) >> 14;
    });
}

} // namespace MOX
