// The layer blend modes of the MMX arithmetic, with AVX2.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXPsBlendKernels.h"

namespace MOX {

#define MOX_PS_DEFINE_AVX2(mode) MOX_PS_DEFINE_X86_MODE(tMOXBlendVector256, avx2, mode)
MOX_PS_MODES(MOX_PS_DEFINE_AVX2)
#undef MOX_PS_DEFINE_AVX2

} // namespace MOX
