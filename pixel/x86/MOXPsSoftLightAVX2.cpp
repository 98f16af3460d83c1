// Soft light of the layer blend modes, with AVX2.

#include "pixel/x86/MOXPsBlendKernels.h"

namespace MOX {

// Hands a row to MOXPsSoftLightInsertRow with both flags still compile-time constants; unlike the
// SSE2 row, it passes no vector type.
template <bool kOpacity, bool kHold>
void MOXPsSoftLightRowAVX2(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    MOXPsSoftLightInsertRow<kOpacity, kHold>(dest, src, len, opa);
}

// The template's body is in this source file, so other files link against these four
// instantiations, one for each pair of flags.
template void MOXPsSoftLightRowAVX2<false, false>(zel_uint32*, const zel_uint32*, zel_int, zel_int);
template void MOXPsSoftLightRowAVX2<true, false>(zel_uint32*, const zel_uint32*, zel_int, zel_int);
template void MOXPsSoftLightRowAVX2<false, true>(zel_uint32*, const zel_uint32*, zel_int, zel_int);
template void MOXPsSoftLightRowAVX2<true, true>(zel_uint32*, const zel_uint32*, zel_int, zel_int);

} // namespace MOX
