// Colour values as scripts pass them: below 0x1000000 a colour 0xRRGGBB;
// 0x80000000 plus n the platform's system colour n. Plug-ins reach both
// conversions through the function exporter, the layers and the System
// class use them for every colour argument.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// A colour value as 0xRRGGBB. A value whose top byte is 0 stays as it is;
// a negative one is first the system colour of its low byte. Any other
// value has its first and third bytes swapped and its top byte dropped, as
// scripts have always seen it (0x03000010 gives 0x100000).
[[nodiscard]] zel_uint32 MOXToActualColor(zel_uint32 color);

// A pixel's colour as scripts read it back.
[[nodiscard]] inline zel_uint32 MOXFromActualColor(zel_uint32 color)
{
    return color & 0xFFFFFF;
}

} // namespace MOX
