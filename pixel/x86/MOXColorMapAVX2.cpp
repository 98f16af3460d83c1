// Coverage maps and constant colour of the MMX arithmetic, with AVX2: eight
// pixels a register; the bytes of the SSE2 code.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXColorMapKernels.h"

namespace MOX {

MOX_DEFINE_COLOR_MAP_X86(tMOXBlendVector256, avx2)

} // namespace MOX
