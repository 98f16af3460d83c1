// The universal transition of the MMX arithmetic, with AVX2; the bytes of
// the SSE2 code.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXUnivTransKernels.h"

namespace MOX {

MOX_DEFINE_UNIV_TRANS_X86(tMOXBlendVector256, avx2)

} // namespace MOX
