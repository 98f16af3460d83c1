// The sample kernels with SSE2, four samples a register.

#include "core/sound/x86/MOXSampleKernelsX86.h"
#include "core/sound/x86/MOXSampleVectorSSE2.h"

namespace MOX {

// Neither buffer has to be aligned: single samples are converted until the output reaches a
// 16-byte boundary, and the input is loaded unaligned.
void MOXConvertInt16ToFloat_sse(float* output, const zel_int16* input, zel_int count)
{
    MOXInt16ToFloatVector<tMOXSampleVector128>(output, input, count);
}

// With eight samples or more, the calling thread's SSE rounding mode is left at nearest.
void MOXConvertFloatToInt16_sse(zel_int16* output, const float* input, zel_int count)
{
    MOXFloatToInt16Vector<tMOXSampleVector128>(output, input, count);
}

const tMOXSampleKernels* MOXSampleSIMDKernels()
{
    // Built on the first call and kept by this function, so callers must not free it.
    static const tMOXSampleKernels sse{"sse", MOXConvertInt16ToFloat_sse,
                                       MOXConvertFloatToInt16_sse, MOXBlendInt16_sse};
    return &sse;
}

} // namespace MOX
