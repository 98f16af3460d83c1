// Elsewhere than on x86 the portable kernels are all there is.

#include "core/sound/MOXPhaseVocoderKernels.h"
#include "core/sound/MOXSampleKernels.h"

namespace MOX {

const tMOXSampleKernels* MOXSampleSIMDKernels()
{
    return nullptr;
}

const tLumoVocoderKernels* MOXVocoderSIMDKernels()
{
    return nullptr;
}

} // namespace MOX
