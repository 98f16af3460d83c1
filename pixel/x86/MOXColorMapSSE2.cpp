// Coverage maps and constant colour of the MMX arithmetic, with SSE2: four
// pixels a register.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXColorMapKernels.h"

namespace MOX {

MOX_DEFINE_COLOR_MAP_X86(tMOXBlendVector128, sse2)

namespace {

zel_uint32 OnPlainAlpha65(zel_uint32 d, zel_uint8 c, zel_uint32 color)
{
    const zel_uint32 da = MOXAlphaOf(d);
    return MOXBlendColor(d, color, MOXOpacityOnOpacityTable65[c][da]) |
           (zel_uint32(MOXCombinedAlphaTable65[c][da]) << 24);
}

} // namespace

void MOXApplyColorMap65_d_mmx_sse2(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                   zel_uint32 color)
{
    const zel_uint32 full = color | kMOXAlphaMask;
    zel_int i = 0;
    for (; len - i >= 2; i += 2) {
        const zel_uint8 c0 = src[i], c1 = src[i + 1];
        if ((c0 | c1) == 0) continue;
        if ((c0 & c1) == 255) {
            dest[i] = dest[i + 1] = full;
            continue;
        }
        dest[i] = OnPlainAlpha65(dest[i], c0, color);
        dest[i + 1] = OnPlainAlpha65(dest[i + 1], c1, color);
    }
    if (i < len) dest[i] = OnPlainAlpha65(dest[i], src[i], color);
}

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
