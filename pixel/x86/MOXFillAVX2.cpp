// The fills of the MMX versions, with AVX2 stores.

#include "pixel/x86/MOXFillOrder.h"
#include "pixel/x86/MOXPixelX86.h"
#include "pixel/x86/MOXVectorAVX2.h"

namespace MOX {

void MOXFillARGB_mmx_avx2(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    MOXFillARGBVectors<tMOXVector256>(dest, len, value);
}

void MOXFillColor_mmx_avx2(zel_uint32* dest, zel_int len, zel_uint32 color)
{
    MOXFillColorVectors<tMOXVector256>(dest, len, color);
}

} // namespace MOX
