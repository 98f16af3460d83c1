// The per-channel blend modes of the MMX arithmetic, with AVX2.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXChannelBlendKernels.h"

namespace MOX {

MOX_DEFINE_CHANNEL_BLEND_X86(tMOXBlendVector256, avx2)

} // namespace MOX
