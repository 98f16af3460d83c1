// A reference for the composition: the picture of a layer tree worked out
// one pixel at a time by walking the tree with the composition's rules
// (visibility, opacity, types, positions, image offsets, binders, layers
// without image and their neutral fills, caches, the blend of each piece
// onto its surface), blending 1 x 1 pieces through the same bitmap
// operations. It knows nothing of regions, bands, covered areas, dirty
// caches or pieces, which is what comparing with it checks.

#pragma once

#include "core/visual/LayerIntf.h"

namespace MOXTest {

// The pixel that the window's device shows at (x, y) of the primary layer.
[[nodiscard]] zel_uint32 MOXReferencePixel(MOX::tZELNI_BaseLayer* primary, zel_int x, zel_int y);
// The composed picture of a layer alone (its own content with its
// children, as its cache holds it) at (x, y) of the layer.
[[nodiscard]] zel_uint32 MOXReferenceLayerPixel(MOX::tZELNI_BaseLayer* layer, zel_int x, zel_int y);
// The whole picture of the primary layer, width x height.
void MOXReferenceFrame(MOX::tZELNI_BaseLayer* primary, MOX::tMOXBaseBitmap& frame);

} // namespace MOXTest
