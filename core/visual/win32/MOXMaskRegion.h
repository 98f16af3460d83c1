// The window region of a layer's shape: the pixels whose alpha reaches a
// threshold. The platform window cuts itself to it.

#pragma once

#include "core/visual/MOXBaseBitmap.h"

#include <windows.h>

namespace MOX {

class tZELNI_BaseLayer;

// Rows of runs of pixels whose alpha (the top byte) is at least threshold,
// compared unsigned; the caller owns the region.
[[nodiscard]] HRGN MOXCreateRegionFromAlpha(const tMOXBaseBitmap& bitmap, zel_uint32 threshold);
// The same over the layer's main image; raises MOXNotDrawableLayerType
// without one.
[[nodiscard]] HRGN MOXCreateMaskRegion(const tZELNI_BaseLayer& layer, zel_uint32 threshold);

} // namespace MOX
