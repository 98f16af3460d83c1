// What receives composed pieces of layers: a parent layer, a cache, the
// transition machinery or, at the root, the layer manager on the way to the
// draw device.
//
// Its three operations keep their slots (a plug-in ABI); it has no base and
// no virtual destructor.

#pragma once

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXRect.h"

namespace MOX {

class tMOXDrawable
{
public:
    // The bitmap into which the caller may draw the piece rect (in the
    // calling layer's coordinates) directly; target receives where rect's
    // top-left lands in it.
    virtual tMOXBaseBitmap* GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target) = 0;
    // The layer type of the surface the pieces end up on.
    virtual zel_uint8 GetTargetLayerType() = 0;
    // A finished piece: clip of bitmap goes to dest (in the drawable's own
    // coordinates), combined as a layer of the type with the opacity
    // (0-255).
    virtual void DrawCompleted(const tMOXRect& dest, tMOXBaseBitmap* bitmap, const tMOXRect& clip,
                               zel_uint8 type, zel_int opacity) = 0;

protected:
    ~tMOXDrawable() = default;
};

} // namespace MOX
