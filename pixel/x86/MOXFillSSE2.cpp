// The fills of the MMX versions, with SSE2 stores.

#include "pixel/x86/MOXFillOrder.h"
#include "pixel/x86/MOXPixelX86.h"
#include "pixel/x86/MOXVectorSSE2.h"

namespace MOX {

void MOXFillARGB_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    MOXFillARGBVectors<tMOXVector128, true>(dest, len, value);
}

void MOXFillColor_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 color)
{
    MOXFillColorVectors<tMOXVector128>(dest, len, color);
}

} // namespace MOX
