#include "core/base/MOXColor.h"

#include "core/base/MOXPlatform.h"

namespace MOX {

zel_uint32 MOXToActualColor(zel_uint32 color)
{
    if ((color & 0xFF000000) == 0) return color;
    // A system colour comes as the platform's COLORREF, red in the low byte;
    // every other value is read in that order too.
    const zel_uint32 c =
            static_cast<zel_int32>(color) < 0 ? MOXGetSystemColor(color & 0xFF) : color;
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

} // namespace MOX
