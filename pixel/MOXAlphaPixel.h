// Single pixels of the alpha blending rows: the steps that the plain rows
// (MOXAlphaBlend.cpp) and the stretched and affine rows (MOXStretch.cpp)
// share, so that a pixel sampled from a source line is laid on its
// destination exactly as the plain routine of the same name would lay it.
//
// Internal linkage, as MOXPixelMath.h explains.

#pragma once

#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"

namespace MOX {
namespace {

// min(255, sc + floor(dc * keep / 256)) in red, green and blue, for a
// premultiplied source laid on d with keep = 255 - the source's opacity.
inline zel_uint32 MOXAdditiveColor(zel_uint32 d, zel_uint32 s, zel_uint32 keep)
{
    const zel_uint32 rb = MOXSaturateLanes((s & kMOXLanes) + MOXScaleLanes(d & kMOXLanes, keep));
    zel_uint32 g = ((s >> 8) & 0xFF) + ((((d >> 8) & 0xFF) * keep) >> 8);
    if (g > 255) g = 255;
    return rb | (g << 8);
}

// min(255, floor(sc * a / 256) + floor(dc * (255 - a) / 256)) in red, green
// and blue: a plain-alpha source of opacity a onto additive alpha.
inline zel_uint32 MOXPlainOnAdditiveColor(zel_uint32 d, zel_uint32 s, zel_uint32 a)
{
    return MOXAdditiveColor(d, MOXScaleAll(s, a) & kMOXColorMask, 255 - a);
}

// A source of opacity a on a plain-alpha destination: the colour by the
// share of MOXOpacityOnOpacityTable, the alpha of MOXCombinedAlphaTable.
inline zel_uint32 MOXPlainOnPlain(zel_uint32 d, zel_uint32 s, zel_uint32 a)
{
    const zel_uint32 da = MOXAlphaOf(d);
    return MOXBlendColor(d, s, MOXOpacityOnOpacityTable[a][da]) |
           (zel_uint32(MOXCombinedAlphaTable[a][da]) << 24);
}

// floor(sa * opa / 256).
inline zel_uint32 MOXOpacityOf(zel_uint32 s, zel_int opa)
{
    return (MOXAlphaOf(s) * zel_uint32(opa)) >> 8;
}

} // namespace
} // namespace MOX
