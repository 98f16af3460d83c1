// The resampler's inner loop (core/visual/Resampler drives it): one list of
// filter taps applied to several lines of pixels that share it.
//
// Line n's pixel for tap j lies at byte offset n * lineStep + Pixel(j) *
// tapStep from base, and its result goes to byte offset n * outStep from
// out. Each of the four bytes is summed in single precision from the last
// tap to the first, the product and the sum formed in double precision and
// the sum rounded to single precision after every tap; the sum is rounded
// half away from zero and clamped to 0-255, except that a byte which is the
// same under every tap is kept exactly. A list of no taps gives 0.
//
// The processor versions give the same bytes: the same double-precision
// products and sums in the same order (no fused multiply-add), four bytes of
// a line in one register, several lines at a time.

#pragma once

#include "pixel/MOXPixelTypes.h"

#include <cstddef>

namespace MOX {

struct tMOXResampleTap
{
    zel_int Pixel; // the tap's index along the line
    float Weight;
};

using tMOXResampleLines = void (*)(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                                   std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                                   const tMOXResampleTap* taps, zel_int count);

void MOXResampleLines_portable(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                               std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                               const tMOXResampleTap* taps, zel_int count);

// The processor versions of this build: SSE2 and AVX2 (nullptr where the
// build has none).
struct tMOXResampleVersions
{
    tMOXResampleLines SSE2 = nullptr;
    tMOXResampleLines AVX2 = nullptr;
};
tMOXResampleVersions MOXResampleProcessorVersions();

// The version in use: the portable one until MOXInstallCPUPixelRoutines
// (MOXPixelInstall.h) picks the processor's.
tMOXResampleLines MOXResampleLinesInUse();
// Picks the version for the word in force: SSE2 when it has SSE2, AVX2 when
// the processor also runs AVX2 (avx2), else the portable one.
void MOXInstallResampleLines(zel_uint32 word, bool avx2);

} // namespace MOX
