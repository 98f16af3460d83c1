// The per-channel blend modes of the MMX arithmetic, with SSE2.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXChannelBlendKernels.h"

namespace MOX {

MOX_DEFINE_CHANNEL_BLEND_X86(tMOXBlendVector128, sse2)

} // namespace MOX
