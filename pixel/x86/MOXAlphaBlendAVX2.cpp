// The alpha blending rows of the MMX arithmetic, with AVX2: eight pixels a
// register. Installed in place of the SSE2 code when the processor and the
// operating system run AVX2; the bytes are the same.

#include "pixel/x86/MOXAlphaBlendKernels.h"
#include "pixel/x86/MOXPixelX86.h"
#include "pixel/x86/MOXVectorAVX2.h"

namespace MOX {

MOX_DEFINE_ALPHA_BLEND_X86(tMOXVector256, avx2)

} // namespace MOX
