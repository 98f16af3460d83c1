// The processor versions of the resampler's inner loop (MOXResample.h).

#pragma once

#include "pixel/MOXResample.h"

namespace MOX {

// Declares the SSE2 and AVX2 forms of one line loop with the same parameters, so that either can
// be called in the other's place once the processor is known to run its instructions.
void MOXResampleLines_sse2(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                           std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                           const tMOXResampleTap* taps, zel_int count);
void MOXResampleLines_avx2(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                           std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                           const tMOXResampleTap* taps, zel_int count);

} // namespace MOX
