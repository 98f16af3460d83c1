// Coverage maps and constant colour of the MMX arithmetic, with SSE2: four
// pixels a register.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXColorMapKernels.h"

namespace MOX {

MOX_DEFINE_COLOR_MAP_X86(tMOXBlendVector128, sse2)

void MOXConstColorAlphaBlend_d_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 color,
                                        zel_int opa)
{
    const zel_uint8* shares = MOXOpacityOnOpacityTable[opa];
    const zel_uint8* alphas = MOXCombinedAlphaTable[opa];
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], da = MOXAlphaOf(d);
        dest[i] = MOXBlendColor(d, color, shares[da]) | (zel_uint32(alphas[da]) << 24);
    }
}

} // namespace MOX
