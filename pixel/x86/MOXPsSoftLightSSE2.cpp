// Soft light of the layer blend modes, with SSE2.

#include "pixel/x86/MOXPsBlendKernels.h"

namespace MOX {

// Runs the MOXPsSoftLightRow template on a row with tMOXBlendVector128 as its vector type, the
// flags passed on as template arguments.
template <bool kOpacity, bool kHold>
void MOXPsSoftLightRowSSE2(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    MOXPsSoftLightRow<tMOXBlendVector128, kOpacity, kHold>(dest, src, len, opa);
}

// Both bool parameters are covered in all four pairs; a further template parameter would need its
// values instantiated here too, or callers elsewhere would fail to link.
template void MOXPsSoftLightRowSSE2<false, false>(zel_uint32*, const zel_uint32*, zel_int, zel_int);
template void MOXPsSoftLightRowSSE2<true, false>(zel_uint32*, const zel_uint32*, zel_int, zel_int);
template void MOXPsSoftLightRowSSE2<false, true>(zel_uint32*, const zel_uint32*, zel_int, zel_int);
template void MOXPsSoftLightRowSSE2<true, true>(zel_uint32*, const zel_uint32*, zel_int, zel_int);

} // namespace MOX
