// Colour adjustments of whole rows: grey scale and gamma with a floor and a
// ceiling per colour channel, for plain and for premultiplied alpha. The
// portable versions, one per slot.
//
// A gamma adjustment fills the three lookup tables of a
// tMOXGLGammaAdjustTempData once (MOXInitGammaAdjustTempData) and then maps
// every row through them. For each channel with gamma g, floor f and
// ceiling c, entry i is (i / 255)^(1 / g) * (c - f) + 0.5 + f, truncated
// and clamped to 0-255: a gamma above 1 brightens, below 1 darkens, and a
// ceiling below the floor inverts the channel. A gamma of 0 or less, or not
// a number, counts as a tiny positive one (every entry but the last goes to
// the floor), so that script values never reach an infinite exponent.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// Shared with plug-ins: nine 32-bit fields in this order.
struct tMOXGLGammaAdjustData
{
    float RGamma;
    zel_int RFloor;
    zel_int RCeil;
    float GGamma;
    zel_int GFloor;
    zel_int GCeil;
    float BGamma;
    zel_int BFloor;
    zel_int BCeil;
};
static_assert(sizeof(tMOXGLGammaAdjustData) == 36);

// The parameters that change nothing.
inline constexpr tMOXGLGammaAdjustData kMOXIdentityGammaAdjust = {1.0f, 0,    255, 1.0f, 0,
                                                                  255,  1.0f, 0,   255};

// The three tables, blue first. The caller owns the block.
struct tMOXGLGammaAdjustTempData
{
    zel_uint8 B[256];
    zel_uint8 G[256];
    zel_uint8 R[256];
};

// The gamma that stands in for 0, negative ones and NaN.
inline constexpr float kMOXMinimumGamma = 1e-6f;

// Blue, green and red become (19 B + 183 G + 54 R) >> 8; alpha stays.
void MOXDoGrayScale_portable(zel_uint32* row, zel_int len);

void MOXInitGammaAdjustTempData_portable(tMOXGLGammaAdjustTempData* temp,
                                         const tMOXGLGammaAdjustData* data);
// Releases nothing: the tables live in the caller's block.
void MOXUninitGammaAdjustTempData_portable(tMOXGLGammaAdjustTempData* temp);
// Colours through the tables; a pixel of alpha 0 stays as it is.
void MOXAdjustGamma_portable(zel_uint32* row, zel_int len, tMOXGLGammaAdjustTempData* temp);
// Premultiplied alpha: each colour is brought back to plain alpha, looked up
// and scaled by the alpha again (the light above the alpha is kept as it
// is). Opaque pixels go as in MOXAdjustGamma; an all-zero pixel stays.
void MOXAdjustGamma_a_portable(zel_uint32* row, zel_int len, tMOXGLGammaAdjustTempData* temp);

} // namespace MOX
