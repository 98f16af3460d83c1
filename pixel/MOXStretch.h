// Stretched and affine rows: routines that read their source along a line
// through a source image instead of pixel for pixel. The portable versions,
// one per slot.
//
//   Stretch       steps through one source row: pixel i of the destination
//                 reads src[(srcstart + i * srcstep) >> 16] (horizontal
//                 scaling; a negative step mirrors).
//   LinTrans      walks a straight line through the whole image: pixel i
//                 reads the pixel at byte offset srcpitch * (y >> 16) +
//                 4 * (x >> 16) from src, the address of pixel (0, 0), with
//                 x = sx + i * stepx and y = sy + i * stepy (any affine
//                 transform).
//   Interp...     the same with bilinear sampling.
//
// Positions are 16.16 fixed point, computed in 32-bit wrap-around arithmetic;
// the integer part is taken with an arithmetic shift and the fraction byte is
// bits 8-15. The caller (the bitmap's affine loop) keeps every position it
// passes inside the source (for bilinear sampling, with the right-hand and
// the lower neighbour inside too): nothing here checks.
//
// A nearest-sampling member lays the sampled pixel s on the destination
// pixel d exactly as the plain row routine of its name does
// (MOXStretchAlphaBlend_o as MOXAlphaBlend_o, with the same opa), except:
//   ...Copy                     the result is s
//   ...CopyOpaqueImage          s with alpha 255
//   ...ColorCopy                the colour of s, the alpha of d
//   MOXStretchConstAlphaBlend_d the opacity weighs the source alpha too:
//                               o = opa + 1 for opa above 128, else opa, and
//                               the row of the alpha tables is
//                               floor(sa * o / 256) (the LinTrans member uses
//                               opa alone, as MOXConstAlphaBlend_d)
//
// blend(a, b, w) = a + floor((b - a) w / 256), and w+ = w + (w >> 7) the
// raised ratio (255 becomes 256, all of b).

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// The nearest-sampling members: X(suffix, opacity), the Stretch member being
// MOXStretch<suffix> and the LinTrans member MOXLinTrans<suffix>; opacity 1
// when they take opa as their last argument.
#define MOX_NEAREST_MEMBERS(X)                                                                     \
    X(AlphaBlend, 0)                                                                               \
    X(AlphaBlend_HDA, 0)                                                                           \
    X(AlphaBlend_o, 1)                                                                             \
    X(AlphaBlend_HDA_o, 1)                                                                         \
    X(AlphaBlend_d, 0)                                                                             \
    X(AlphaBlend_a, 0)                                                                             \
    X(AlphaBlend_do, 1)                                                                            \
    X(AlphaBlend_ao, 1)                                                                            \
    X(AdditiveAlphaBlend, 0)                                                                       \
    X(AdditiveAlphaBlend_HDA, 0)                                                                   \
    X(AdditiveAlphaBlend_o, 1)                                                                     \
    X(AdditiveAlphaBlend_HDA_o, 1)                                                                 \
    X(AdditiveAlphaBlend_a, 0)                                                                     \
    X(AdditiveAlphaBlend_ao, 1)                                                                    \
    X(ConstAlphaBlend, 1)                                                                          \
    X(ConstAlphaBlend_HDA, 1)                                                                      \
    X(ConstAlphaBlend_d, 1)                                                                        \
    X(ConstAlphaBlend_a, 1)                                                                        \
    X(CopyOpaqueImage, 0)                                                                          \
    X(Copy, 0)                                                                                     \
    X(ColorCopy, 0)

#define MOX_STRETCH_OPACITY_0
#define MOX_STRETCH_OPACITY_1 , zel_int opa
#define MOX_DECLARE_NEAREST(suffix, opacity)                                                       \
    void MOXStretch##suffix##_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,       \
                                       zel_int srcstart,                                           \
                                       zel_int srcstep MOX_STRETCH_OPACITY_##opacity);             \
    void MOXLinTrans##suffix##_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,      \
                                        zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,      \
                                        zel_int srcpitch MOX_STRETCH_OPACITY_##opacity);
MOX_NEAREST_MEMBERS(MOX_DECLARE_NEAREST)
#undef MOX_DECLARE_NEAREST

// Bilinear members. InterpStretch samples between the rows src1 (upper) and
// src2 (lower): top = blend(src1[x], src1[x + 1], f), bottom likewise from
// src2, sample = blend(top, bottom, blend_y+), with x the integer part and f
// the fraction byte (not raised) of the position. InterpLinTrans samples the
// 2 x 2 neighbourhood of (x, y) with both fractions raised. The neighbours
// are read also where a fraction is 0.

// dest = the sample.
void MOXInterpStretchCopy_portable(zel_uint32* dest, zel_int len, const zel_uint32* src1,
                                   const zel_uint32* src2, zel_int blend_y, zel_int srcstart,
                                   zel_int srcstep);
// blend(d, sample, o) in all four channels, o = opa + 1 for opa above 7.
void MOXInterpStretchConstAlphaBlend_portable(zel_uint32* dest, zel_int len, const zel_uint32* src1,
                                              const zel_uint32* src2, zel_int blend_y,
                                              zel_int srcstart, zel_int srcstep, zel_int opa);
// The sample laid on d as MOXAdditiveAlphaBlend lays a source pixel.
void MOXInterpStretchAdditiveAlphaBlend_portable(zel_uint32* dest, zel_int len,
                                                 const zel_uint32* src1, const zel_uint32* src2,
                                                 zel_int blend_y, zel_int srcstart,
                                                 zel_int srcstep);
// The sample scaled by floor(c * opa / 256) (opa not raised), then additive.
void MOXInterpStretchAdditiveAlphaBlend_o_portable(zel_uint32* dest, zel_int len,
                                                   const zel_uint32* src1, const zel_uint32* src2,
                                                   zel_int blend_y, zel_int srcstart,
                                                   zel_int srcstep, zel_int opa);
void MOXInterpLinTransCopy_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,
                                    zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,
                                    zel_int srcpitch);
// blend(d, sample, opa+) in all four channels.
void MOXInterpLinTransConstAlphaBlend_portable(zel_uint32* dest, zel_int len, const zel_uint32* src,
                                               zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,
                                               zel_int srcpitch, zel_int opa);
void MOXInterpLinTransAdditiveAlphaBlend_portable(zel_uint32* dest, zel_int len,
                                                  const zel_uint32* src, zel_int sx, zel_int sy,
                                                  zel_int stepx, zel_int stepy, zel_int srcpitch);
// The sample scaled by opa+, then additive.
void MOXInterpLinTransAdditiveAlphaBlend_o_portable(zel_uint32* dest, zel_int len,
                                                    const zel_uint32* src, zel_int sx, zel_int sy,
                                                    zel_int stepx, zel_int stepy, zel_int srcpitch,
                                                    zel_int opa);

// Doubling and averaging rows, with avg(a, b) = floor((a + b) / 2) in each
// channel. H2F doubles a row to the right: with m = floor((destlen - 1) / 2),
// dest[2k] = src[k] and dest[2k + 1] = avg(src[k], src[k + 1]) for k < m,
// and the last one or two pixels are src[m]; it reads src[0] to src[m]
// (ceil(destlen / 2) pixels) and no more. H2B does the same reading leftwards
// from src (src[-k]), so the row comes out mirrored. V2 averages two rows.
void MOXFastLinearInterpH2F_portable(zel_uint32* dest, zel_int destlen, const zel_uint32* src);
void MOXFastLinearInterpH2B_portable(zel_uint32* dest, zel_int destlen, const zel_uint32* src);
void MOXFastLinearInterpV2_portable(zel_uint32* dest, zel_int len, const zel_uint32* src1,
                                    const zel_uint32* src2);

} // namespace MOX
