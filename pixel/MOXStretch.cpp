/*
 * Writes rows of destination pixels from positions that step through a source row or a whole
 * image. For nearest sampling, a loop fetches one source pixel per step and hands it with the old
 * destination pixel to a small blend function chosen at compile time. The bilinear loops first mix
 * a 2 x 2 neighbourhood into one sample and then pass it to a blend object that carries its own
 * opacity. The public functions are thin wrappers which pick a loop and a blend and prepare the
 * opacity, and this preparation differs between the stretched and the affine forms. The doubling
 * rows stand apart: they average neighbouring pixels and use no positions. No state is kept
 * between calls.
 */
#include "pixel/MOXStretch.h"

#include "pixel/MOXAlphaPixel.h"

#include <cstddef>

namespace MOX {

namespace {

// The integer part of a 16.16 position, rounded towards minus infinity.
inline zel_int IntegerPart(zel_uint32 p)
{
    // The cast to signed makes the shift keep the sign: 0xFFFF8000 (-0.5) gives -1, where an
    // unsigned shift would give 65535.
    return static_cast<zel_int>(p) >> 16;
}

// Bits 8-15 of a position: the weight of the right-hand or lower neighbour.
inline zel_uint32 FractionByte(zel_uint32 p)
{
    // This goes with the rounding down of IntegerPart for negative positions too: 0xFFFF4000
    // (-0.75) is pixel -1 with fraction 64, a quarter of the way to pixel 0.
    return (p >> 8) & 0xFF;
}

// w + (w >> 7): 0-127 stay, 128-255 become 129-256.
inline zel_uint32 Raised(zel_uint32 w)
{
    // The argument must lie in 0-255: 256 would become 258, more than the whole of the second
    // pixel.
    return w + (w >> 7);
}

// The pixel at (x >> 16, y >> 16) of the image whose pixel (0, 0) is at
// base, its rows pitch bytes apart. The offset is formed in pointer width: in
// a wide image it can pass 2^31.
inline const zel_uint32* PixelAt(const zel_uint8* base, std::ptrdiff_t pitch, zel_uint32 x,
                                 zel_uint32 y)
{
    // The pitch counts bytes, so the sum is formed on a byte pointer. It is signed, so an image
    // whose rows run upwards in memory works with a negative pitch.
    return reinterpret_cast<const zel_uint32*>(base + pitch * IntegerPart(y) +
                                               4 * std::ptrdiff_t(IntegerPart(x)));
}

// ---- Nearest sampling ---------------------------------------------------------

// What a member makes of the destination pixel d and the sampled pixel s.
using tPixelOp = zel_uint32 (*)(zel_uint32 d, zel_uint32 s, zel_uint32 opa);

// Op is a template argument, so each instantiation has its blend fixed and can inline it. Pixels
// are written as the row goes, so a source overlapping dest could be sampled after it was
// overwritten.
template <tPixelOp Op>
void StretchRow(zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int srcstart,
                zel_int srcstep, zel_uint32 opa)
{
    // Positions are stepped as unsigned numbers because signed overflow is undefined. The loop
    // also adds the step once more after the last pixel, and that unused position may lie outside
    // the source or wrap.
    zel_uint32 p = zel_uint32(srcstart);
    const zel_uint32 step = zel_uint32(srcstep);
    // With srcstart 0 and srcstep 0x8000 the pixels read are 0, 0, 1, 1. With srcstart 0x30000 and
    // srcstep -0x10000 they are 3, 2, 1, 0.
    for (zel_int i = 0; i < len; ++i, p += step)
        dest[i] = Op(dest[i], src[IntegerPart(p)], opa);
}

// x and y advance independently by constant steps, so no multiplication by i is needed. A stepx of
// 0 with a stepy of 0x10000 reads straight down one column, as a quarter turn needs.
template <tPixelOp Op>
void LinTransRow(zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,
                 zel_int stepx, zel_int stepy, zel_int srcpitch, zel_uint32 opa)
{
    const auto* base = reinterpret_cast<const zel_uint8*>(src);
    zel_uint32 x = zel_uint32(sx), y = zel_uint32(sy);
    const zel_uint32 dx = zel_uint32(stepx), dy = zel_uint32(stepy);
    for (zel_int i = 0; i < len; ++i, x += dx, y += dy)
        dest[i] = Op(dest[i], *PixelAt(base, srcpitch, x, y), opa);
}

// The unnamed third argument is there to fit tPixelOp; the rows without opacity pass 0 for it.
zel_uint32 AlphaBlend(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    return MOXBlendColor(d, s, MOXAlphaOf(s));
}

// Or-ing in the alpha of d keeps it exact only while MOXBlendColor leaves the alpha byte 0. The
// other _HDA forms built on it rest on the same rule.
zel_uint32 AlphaBlend_HDA(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    return MOXBlendColor(d, s, MOXAlphaOf(s)) | (d & kMOXAlphaMask);
}

zel_uint32 AlphaBlend_o(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    return MOXBlendColor(d, s, MOXOpacityOf(s, zel_int(opa)));
}

zel_uint32 AlphaBlend_HDA_o(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    return MOXBlendColor(d, s, MOXOpacityOf(s, zel_int(opa))) | (d & kMOXAlphaMask);
}

zel_uint32 AlphaBlend_d(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    return MOXPlainOnPlain(d, s, MOXAlphaOf(s));
}

// A plain-alpha source of opacity a onto additive alpha.
zel_uint32 PlainOnAdditive(zel_uint32 d, zel_uint32 s, zel_uint32 a)
{
    // Colour and alpha are worked out apart and joined by the or, so the new alpha must fit in 8
    // bits and the colour part must leave the top byte clear.
    return MOXPlainOnAdditiveColor(d, s, a) | (MOXAdditiveAlpha(a, MOXAlphaOf(d)) << 24);
}

zel_uint32 AlphaBlend_a(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    return PlainOnAdditive(d, s, MOXAlphaOf(s));
}

zel_uint32 AlphaBlend_do(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    // Only the low 16 bits of the opacity take part.
    return MOXPlainOnPlain(d, s, MOXOpacityOf(s, zel_int(opa & 0xFFFF)));
}

zel_uint32 AlphaBlend_ao(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    // Unlike the _do form, this passes on the opacity without cutting it to 16 bits.
    return PlainOnAdditive(d, s, MOXOpacityOf(s, zel_int(opa)));
}

// A premultiplied source onto d with the alpha byte given.
zel_uint32 AdditiveOn(zel_uint32 d, zel_uint32 s, zel_uint32 alpha)
{
    // The destination is weighted by what the source leaves uncovered: 0 under a source alpha of
    // 255, 255 under a source alpha of 0. The alpha byte does not follow from that weight, so the
    // callers can choose the source's, the destination's or a combination.
    return MOXAdditiveColor(d, s, 255 - MOXAlphaOf(s)) | (alpha << 24);
}

zel_uint32 AdditiveAlphaBlend(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    // The result takes the source's alpha, so the alpha of d is lost; the _HDA form below keeps it
    // instead.
    return AdditiveOn(d, s, MOXAlphaOf(s));
}

zel_uint32 AdditiveAlphaBlend_HDA(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    return AdditiveOn(d, s, MOXAlphaOf(d));
}

zel_uint32 AdditiveAlphaBlend_o(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    // Alpha has to be scaled along with the colour, since AdditiveOn derives the weight of d from
    // it. Scaling the colour alone would still dim d by the full source alpha. The opacity goes in
    // unraised, and the last argument, 0, is ignored.
    return AdditiveAlphaBlend(d, MOXScaleAll(s, opa), 0);
}

zel_uint32 AdditiveAlphaBlend_HDA_o(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    return AdditiveAlphaBlend_HDA(d, MOXScaleAll(s, opa), 0);
}

zel_uint32 AdditiveAlphaBlend_a(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    return AdditiveOn(d, s, MOXAdditiveAlpha(MOXAlphaOf(s), MOXAlphaOf(d)));
}

zel_uint32 AdditiveAlphaBlend_ao(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    return AdditiveAlphaBlend_a(d, MOXScaleAll(s, opa), 0);
}

zel_uint32 ConstAlphaBlend(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    // The opacity alone is the weight; the source's own alpha is not looked at.
    return MOXBlendColor(d, s, opa);
}

zel_uint32 ConstAlphaBlend_HDA(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    return MOXBlendColor(d, s, opa) | (d & kMOXAlphaMask);
}

zel_uint32 ConstAlphaBlend_d(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    return MOXPlainOnPlain(d, s, opa);
}

// The stretched form weighs the source alpha by the opacity, raised from 129
// on (not from 128 as the raised ratio): 255 gives all of it, 128 half.
zel_uint32 StretchConstAlphaBlend_d(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    // For a source alpha of 200, opa 255 gives o = 256 and an opacity of 200, while opa 128 stays
    // 128 and gives 100. Without the raise, 255 would give 199. The largest result is 255 * 256 >>
    // 8 = 255, so it still fits a byte.
    const zel_uint32 o = opa > 128 ? opa + 1 : opa;
    return MOXPlainOnPlain(d, s, (MOXAlphaOf(s) * o) >> 8);
}

zel_uint32 ConstAlphaBlend_a(zel_uint32 d, zel_uint32 s, zel_uint32 opa)
{
    // The source colour is added unscaled.
    return MOXAdditiveColor(d, s, 255 - opa) | (MOXAdditiveAlpha(opa, MOXAlphaOf(d)) << 24);
}

zel_uint32 CopyOpaqueImage(zel_uint32, zel_uint32 s, zel_uint32)
{
    return s | kMOXAlphaMask;
}

zel_uint32 Copy(zel_uint32, zel_uint32 s, zel_uint32)
{
    return s;
}

zel_uint32 ColorCopy(zel_uint32 d, zel_uint32 s, zel_uint32)
{
    return (d & kMOXAlphaMask) | (s & kMOXColorMask);
}

// ---- Bilinear sampling --------------------------------------------------------

// Horizontal fraction not raised, the vertical weight g given (raised).
inline zel_uint32 StretchSample(const zel_uint32* src1, const zel_uint32* src2, zel_uint32 p,
                                zel_uint32 g)
{
    // The pixel at x + 1 is read whatever f is, so the last position of a row needs a valid
    // right-hand neighbour.
    const zel_int x = IntegerPart(p);
    const zel_uint32 f = FractionByte(p);
    // The two rows are mixed horizontally before the vertical mix. Every blend rounds down, so
    // swapping the order can change the low bits of the result.
    const zel_uint32 top = MOXBlendAll(src1[x], src1[x + 1], f);
    const zel_uint32 bottom = MOXBlendAll(src2[x], src2[x + 1], f);
    return MOXBlendAll(top, bottom, g);
}

// Both fractions raised.
inline zel_uint32 LinTransSample(const zel_uint8* base, std::ptrdiff_t pitch, zel_uint32 x,
                                 zel_uint32 y)
{
    const zel_uint32* upper = PixelAt(base, pitch, x, y);
    // The row below is one pitch further on in bytes, hence the detour through a byte pointer;
    // adding pitch to the pixel pointer would go four times too far.
    const zel_uint32* lower =
            reinterpret_cast<const zel_uint32*>(reinterpret_cast<const zel_uint8*>(upper) + pitch);
    // Raising makes this differ from StretchSample at the same position: half way (fraction 128)
    // between channel values 0 and 255 the weight is 129 and the result 128, where the stretched
    // form gives 127.
    const zel_uint32 f = Raised(FractionByte(x));
    const zel_uint32 top = MOXBlendAll(upper[0], upper[1], f);
    const zel_uint32 bottom = MOXBlendAll(lower[0], lower[1], f);
    return MOXBlendAll(top, bottom, Raised(FractionByte(y)));
}

// tBlend may be a plain function or an object with a call operator; it receives the old
// destination pixel and the finished sample. An opacity travels inside the object, so the loop has
// no argument for it.
template <class tBlend>
void InterpStretchRow(zel_uint32* dest, zel_int len, const zel_uint32* src1, const zel_uint32* src2,
                      zel_int blend_y, zel_int srcstart, zel_int srcstep, const tBlend& blend)
{
    // The whole row lies at one height between src1 and src2, so the vertical weight is raised
    // once. A blend_y of 0 gives src1 alone and 255 becomes 256, src2 alone, yet both rows are
    // read in either case.
    const zel_uint32 g = Raised(zel_uint32(blend_y));
    zel_uint32 p = zel_uint32(srcstart);
    const zel_uint32 step = zel_uint32(srcstep);
    for (zel_int i = 0; i < len; ++i, p += step)
        dest[i] = blend(dest[i], StretchSample(src1, src2, p, g));
}

// Here y moves along the row as well, so LinTransSample works out both weights anew for every
// pixel.
template <class tBlend>
void InterpLinTransRow(zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,
                       zel_int stepx, zel_int stepy, zel_int srcpitch, const tBlend& blend)
{
    const auto* base = reinterpret_cast<const zel_uint8*>(src);
    zel_uint32 x = zel_uint32(sx), y = zel_uint32(sy);
    const zel_uint32 dx = zel_uint32(stepx), dy = zel_uint32(stepy);
    for (zel_int i = 0; i < len; ++i, x += dx, y += dy)
        dest[i] = blend(dest[i], LinTransSample(base, srcpitch, x, y));
}

zel_uint32 SampleCopy(zel_uint32, zel_uint32 p)
{
    return p;
}

// The sample's interpolated alpha sets how much of d remains.
zel_uint32 SampleAdditive(zel_uint32 d, zel_uint32 p)
{
    return AdditiveAlphaBlend(d, p, 0);
}

// The sample scaled by o (0-256) in all four channels, then additive.
struct tScaledAdditive
{
    // The maker of the object decides whether the opacity is raised: the stretched row stores opa
    // as it is, the affine row stores Raised(opa).
    zel_uint32 O;
    zel_uint32 operator()(zel_uint32 d, zel_uint32 p) const
    {
        return AdditiveAlphaBlend(d, MOXScaleAll(p, O), 0);
    }
};

// blend(d, sample, o) in all four channels.
struct tConstOpacity
{
    zel_uint32 O;
    // Alpha is blended like a colour, unlike in the nearest ConstAlphaBlend forms: with O = 128, a
    // destination alpha of 0 under a sample alpha of 255 becomes 127.
    zel_uint32 operator()(zel_uint32 d, zel_uint32 p) const { return MOXBlendAll(d, p, O); }
};

// ---- Doubling -------------------------------------------------------------------

// floor((a + b) / 2) in each channel, without a carry between them.
inline zel_uint32 Average(zel_uint32 a, zel_uint32 b)
{
    // The bits both share count whole and the differing bits count half. The mask clears the
    // lowest bit of every byte before the shift, which would otherwise fall into the top bit of
    // the channel below. For 5 and 8: 0 + ((13 & 0xFE) >> 1) = 6.
    return (a & b) + (((a ^ b) & 0xFEFEFEFE) >> 1);
}

// Doubles the source read in the direction dir (1 rightwards, -1 leftwards).
template <int dir>
void DoubleRow(zel_uint32* dest, zel_int destlen, const zel_uint32* src)
{
    // Negative lengths must stop here: a destlen of -1 would give m = -1, and the last loop would
    // start at -2 and write before dest.
    if (destlen < 1) return;
    // m counts the source pixels that have a neighbour to average with. For destlen 5 and 6 alike
    // m is 2: four pixels come from the loop and the remaining one or two repeat src[2], so src[3]
    // is not touched.
    const zel_int m = (destlen - 1) / 2;
    for (zel_int k = 0; k < m; ++k) {
        const zel_uint32 a = src[dir * k];
        dest[2 * k] = a;
        dest[2 * k + 1] = Average(a, src[dir * (k + 1)]);
    }
    for (zel_int i = 2 * m; i < destlen; ++i)
        dest[i] = src[dir * m];
}

} // namespace

// Defines the Stretch and LinTrans functions of one suffix. They take separate blend functions
// because the two may differ in their arithmetic, and they stand outside the unnamed namespace so
// that they match the header's declarations.
#define MOX_NEAREST_ROWS(suffix, stretchOp, linTransOp)                                            \
    void MOXStretch##suffix##_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,       \
                                       zel_int srcstart, zel_int srcstep)                          \
    {                                                                                              \
        StretchRow<stretchOp>(dest, len, src, srcstart, srcstep, 0);                               \
    }                                                                                              \
    void MOXLinTrans##suffix##_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,      \
                                        zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,      \
                                        zel_int srcpitch)                                          \
    {                                                                                              \
        LinTransRow<linTransOp>(dest, len, src, sx, sy, stepx, stepy, srcpitch, 0);                \
    }

// The same for members with an opacity. It is converted to unsigned here, so a negative opa
// reaches the blend functions as a very large number.
#define MOX_NEAREST_ROWS_O(suffix, stretchOp, linTransOp)                                          \
    void MOXStretch##suffix##_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,       \
                                       zel_int srcstart, zel_int srcstep, zel_int opa)             \
    {                                                                                              \
        StretchRow<stretchOp>(dest, len, src, srcstart, srcstep, zel_uint32(opa));                 \
    }                                                                                              \
    void MOXLinTrans##suffix##_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,      \
                                        zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,      \
                                        zel_int srcpitch, zel_int opa)                             \
    {                                                                                              \
        LinTransRow<linTransOp>(dest, len, src, sx, sy, stepx, stepy, srcpitch, zel_uint32(opa));  \
    }

// The list has to agree with MOX_NEAREST_MEMBERS in the header, including which members take an
// opacity: the wrong macro would define an overload and leave the declared function undefined.
// ConstAlphaBlend_d is the one entry whose two blend functions differ.
MOX_NEAREST_ROWS(AlphaBlend, AlphaBlend, AlphaBlend)
MOX_NEAREST_ROWS(AlphaBlend_HDA, AlphaBlend_HDA, AlphaBlend_HDA)
MOX_NEAREST_ROWS_O(AlphaBlend_o, AlphaBlend_o, AlphaBlend_o)
MOX_NEAREST_ROWS_O(AlphaBlend_HDA_o, AlphaBlend_HDA_o, AlphaBlend_HDA_o)
MOX_NEAREST_ROWS(AlphaBlend_d, AlphaBlend_d, AlphaBlend_d)
MOX_NEAREST_ROWS(AlphaBlend_a, AlphaBlend_a, AlphaBlend_a)
MOX_NEAREST_ROWS_O(AlphaBlend_do, AlphaBlend_do, AlphaBlend_do)
MOX_NEAREST_ROWS_O(AlphaBlend_ao, AlphaBlend_ao, AlphaBlend_ao)
MOX_NEAREST_ROWS(AdditiveAlphaBlend, AdditiveAlphaBlend, AdditiveAlphaBlend)
MOX_NEAREST_ROWS(AdditiveAlphaBlend_HDA, AdditiveAlphaBlend_HDA, AdditiveAlphaBlend_HDA)
MOX_NEAREST_ROWS_O(AdditiveAlphaBlend_o, AdditiveAlphaBlend_o, AdditiveAlphaBlend_o)
MOX_NEAREST_ROWS_O(AdditiveAlphaBlend_HDA_o, AdditiveAlphaBlend_HDA_o, AdditiveAlphaBlend_HDA_o)
MOX_NEAREST_ROWS(AdditiveAlphaBlend_a, AdditiveAlphaBlend_a, AdditiveAlphaBlend_a)
MOX_NEAREST_ROWS_O(AdditiveAlphaBlend_ao, AdditiveAlphaBlend_ao, AdditiveAlphaBlend_ao)
MOX_NEAREST_ROWS_O(ConstAlphaBlend, ConstAlphaBlend, ConstAlphaBlend)
MOX_NEAREST_ROWS_O(ConstAlphaBlend_HDA, ConstAlphaBlend_HDA, ConstAlphaBlend_HDA)
MOX_NEAREST_ROWS_O(ConstAlphaBlend_d, StretchConstAlphaBlend_d, ConstAlphaBlend_d)
MOX_NEAREST_ROWS_O(ConstAlphaBlend_a, ConstAlphaBlend_a, ConstAlphaBlend_a)
MOX_NEAREST_ROWS(CopyOpaqueImage, CopyOpaqueImage, CopyOpaqueImage)
MOX_NEAREST_ROWS(Copy, Copy, Copy)
MOX_NEAREST_ROWS(ColorCopy, ColorCopy, ColorCopy)

#undef MOX_NEAREST_ROWS
#undef MOX_NEAREST_ROWS_O

void MOXInterpStretchCopy_portable(zel_uint32* dest, zel_int len, const zel_uint32* src1,
                                   const zel_uint32* src2, zel_int blend_y, zel_int srcstart,
                                   zel_int srcstep)
{
    InterpStretchRow(dest, len, src1, src2, blend_y, srcstart, srcstep, SampleCopy);
}

// An opa of 7 stays 7, 8 becomes 9 and 255 becomes 256, which replaces d by the sample. At opa 100
// the weight is 101 here but 100 in the affine form, so the two are not interchangeable.
void MOXInterpStretchConstAlphaBlend_portable(zel_uint32* dest, zel_int len, const zel_uint32* src1,
                                              const zel_uint32* src2, zel_int blend_y,
                                              zel_int srcstart, zel_int srcstep, zel_int opa)
{
    // Raised from 8 on, not from 128 as the raised ratio.
    const tConstOpacity blend{zel_uint32(opa > 7 ? opa + 1 : opa)};
    InterpStretchRow(dest, len, src1, src2, blend_y, srcstart, srcstep, blend);
}

void MOXInterpStretchAdditiveAlphaBlend_portable(zel_uint32* dest, zel_int len,
                                                 const zel_uint32* src1, const zel_uint32* src2,
                                                 zel_int blend_y, zel_int srcstart, zel_int srcstep)
{
    InterpStretchRow(dest, len, src1, src2, blend_y, srcstart, srcstep, SampleAdditive);
}

void MOXInterpStretchAdditiveAlphaBlend_o_portable(zel_uint32* dest, zel_int len,
                                                   const zel_uint32* src1, const zel_uint32* src2,
                                                   zel_int blend_y, zel_int srcstart,
                                                   zel_int srcstep, zel_int opa)
{
    // As opa is not raised, even 255 dims the sample slightly: a channel of 255 becomes 255 * 255
    // >> 8 = 254.
    const tScaledAdditive blend{zel_uint32(opa)};
    InterpStretchRow(dest, len, src1, src2, blend_y, srcstart, srcstep, blend);
}

void MOXInterpLinTransCopy_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,
                                    zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,
                                    zel_int srcpitch)
{
    InterpLinTransRow(dest, len, src, sx, sy, stepx, stepy, srcpitch, SampleCopy);
}

void MOXInterpLinTransConstAlphaBlend_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,
                                               zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,
                                               zel_int srcpitch, zel_int opa)
{
    // An opa of 127 stays as it is, 128 becomes 129 and 255 becomes 256, the whole sample.
    const tConstOpacity blend{Raised(zel_uint32(opa))};
    InterpLinTransRow(dest, len, src, sx, sy, stepx, stepy, srcpitch, blend);
}

void MOXInterpLinTransAdditiveAlphaBlend_portable(zel_uint32* dest, zel_int len,
                                                  const zel_uint32* src, zel_int sx, zel_int sy,
                                                  zel_int stepx, zel_int stepy, zel_int srcpitch)
{
    InterpLinTransRow(dest, len, src, sx, sy, stepx, stepy, srcpitch, SampleAdditive);
}

void MOXInterpLinTransAdditiveAlphaBlend_o_portable(zel_uint32* dest, zel_int len,
                                                    const zel_uint32* src, zel_int sx, zel_int sy,
                                                    zel_int stepx, zel_int stepy, zel_int srcpitch,
                                                    zel_int opa)
{
    // With the raise, an opa of 255 scales by 256 and leaves the sample unchanged, unlike the
    // stretched form.
    const tScaledAdditive blend{Raised(zel_uint32(opa))};
    InterpLinTransRow(dest, len, src, sx, sy, stepx, stepy, srcpitch, blend);
}

void MOXFastLinearInterpH2F_portable(zel_uint32* dest, zel_int destlen, const zel_uint32* src)
{
    DoubleRow<1>(dest, destlen, src);
}

// src is the rightmost pixel of the stretch to be read, not its start: a destlen of 5 reads
// src[0], src[-1] and src[-2].
void MOXFastLinearInterpH2B_portable(zel_uint32* dest, zel_int destlen, const zel_uint32* src)
{
    DoubleRow<-1>(dest, destlen, src);
}

void MOXFastLinearInterpV2_portable(zel_uint32* dest, zel_int len, const zel_uint32* src1,
                                    const zel_uint32* src2)
{
    // Both sources are read at i before dest[i] is written, so dest may be the same row as src1 or
    // src2. A len of 0 or less writes nothing.
    for (zel_int i = 0; i < len; ++i)
        dest[i] = Average(src1[i], src2[i]);
}

} // namespace MOX
