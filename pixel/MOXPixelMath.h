// Per-pixel arithmetic on packed 32-bit pixels, shared by the portable
// routines and by the single pixels of the processor versions.
//
// Two channels are computed at once in the lanes of the mask 0x00FF00FF (red
// and blue; or alpha and green after a shift right by 8). blend(d, s, w) =
// d + floor((s - d) w / 256) for a weight w of 0-256 is then
// (d + (((s - d) w) >> 8)) & 0x00FF00FF in wrap-around 32-bit arithmetic with
// a logical shift, which gives the per-channel result exactly.
//
// The functions have internal linkage on purpose: this header is also
// compiled with SSE2 and AVX2 code generation, and an out-of-line copy made
// there must never be shared with code that runs on any processor.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {
namespace {

constexpr zel_uint32 kMOXLanes = 0x00FF00FF;
constexpr zel_uint32 kMOXAlphaMask = 0xFF000000;
constexpr zel_uint32 kMOXColorMask = 0x00FFFFFF;

inline zel_uint32 MOXAlphaOf(zel_uint32 p)
{
    return p >> 24;
}

// blend(d, s, w) in both lanes; d and s hold 0-255 in each lane.
inline zel_uint32 MOXBlendLanes(zel_uint32 d, zel_uint32 s, zel_uint32 w)
{
    return (d + (((s - d) * w) >> 8)) & kMOXLanes;
}

// blend(d, s, w) in red, green and blue; alpha 0.
inline zel_uint32 MOXBlendColor(zel_uint32 d, zel_uint32 s, zel_uint32 w)
{
    return MOXBlendLanes(d & kMOXLanes, s & kMOXLanes, w) |
           (MOXBlendLanes((d >> 8) & 0xFF, (s >> 8) & 0xFF, w) << 8);
}

// blend(d, s, w) in all four channels.
inline zel_uint32 MOXBlendAll(zel_uint32 d, zel_uint32 s, zel_uint32 w)
{
    return MOXBlendLanes(d & kMOXLanes, s & kMOXLanes, w) |
           (MOXBlendLanes((d >> 8) & kMOXLanes, (s >> 8) & kMOXLanes, w) << 8);
}

// floor(c * m / 256) in both lanes, for m of 0-256.
inline zel_uint32 MOXScaleLanes(zel_uint32 lanes, zel_uint32 m)
{
    return ((lanes * m) >> 8) & kMOXLanes;
}

// floor(c * m / 256) in all four channels.
inline zel_uint32 MOXScaleAll(zel_uint32 p, zel_uint32 m)
{
    return MOXScaleLanes(p & kMOXLanes, m) | (MOXScaleLanes((p >> 8) & kMOXLanes, m) << 8);
}

// min(255, c) in both lanes, for lane values below 512.
inline zel_uint32 MOXSaturateLanes(zel_uint32 lanes)
{
    const zel_uint32 over = lanes & 0x01000100;
    return (lanes | (over - (over >> 8))) & kMOXLanes;
}

// min(255, a + b) in all four channels.
inline zel_uint32 MOXAddSaturateAll(zel_uint32 a, zel_uint32 b)
{
    return MOXSaturateLanes((a & kMOXLanes) + (b & kMOXLanes)) |
           (MOXSaturateLanes(((a >> 8) & kMOXLanes) + ((b >> 8) & kMOXLanes)) << 8);
}

// t - (t >> 8): 256 becomes 255, 0-255 stay.
inline zel_uint32 MOXMixAlpha(zel_uint32 t)
{
    return t - (t >> 8);
}

// The alpha of a source of opacity a laid on a destination of additive
// alpha da: mix(a + da - floor(a * da / 256)).
inline zel_uint32 MOXAdditiveAlpha(zel_uint32 a, zel_uint32 da)
{
    return MOXMixAlpha(a + da - ((a * da) >> 8));
}

} // namespace
} // namespace MOX
