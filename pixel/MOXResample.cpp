#include "pixel/MOXResample.h"

#include "pixel/MOXCPU.h"

#include <atomic>
#include <cmath>

#if defined(__i386__) || defined(__x86_64__)
#include "pixel/x86/MOXResampleX86.h"
#define MOX_RESAMPLE_X86 1
#endif

namespace MOX {

namespace {

std::atomic<tMOXResampleLines> gInUse{MOXResampleLines_portable};

zel_uint32 RoundChannel(float v)
{
    // Halves go away from zero; sums are never negative.
    float t = std::trunc(v);
    if (std::fabs(v - t) >= 0.5f) t += v >= 0 ? 1.0f : -1.0f;
    if (t <= 0) return 0;
    if (t >= 255) return 255;
    return zel_uint32(t);
}

zel_uint32 Load(const std::uint8_t* at)
{
    return *reinterpret_cast<const zel_uint32*>(at);
}

} // namespace

void MOXResampleLines_portable(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                               std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                               const tMOXResampleTap* taps, zel_int count)
{
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out);
    const std::uint8_t* line = reinterpret_cast<const std::uint8_t*>(base);
    for (zel_int n = 0; n < lines; ++n, target += outStep, line += lineStep) {
        zel_uint32 result = 0;
        if (count > 0) {
            const zel_uint32 first = Load(line + taps[0].Pixel * tapStep);
            float sum[4] = {0, 0, 0, 0};
            zel_uint32 differ = 0; // the bits where some tap differs from the first
            for (zel_int t = count - 1; t >= 0; --t) {
                const zel_uint32 p = Load(line + taps[t].Pixel * tapStep);
                const double w = taps[t].Weight;
                differ |= p ^ first;
                for (int b = 0; b < 4; ++b)
                    sum[b] = float(double(sum[b]) + double((p >> (8 * b)) & 0xFF) * w);
            }
            for (int b = 0; b < 4; ++b) {
                const zel_uint32 mask = 0xFFu << (8 * b);
                result |= (differ & mask) ? RoundChannel(sum[b]) << (8 * b) : first & mask;
            }
        }
        *reinterpret_cast<zel_uint32*>(target) = result;
    }
}

tMOXResampleVersions MOXResampleProcessorVersions()
{
#if MOX_RESAMPLE_X86
    return {MOXResampleLines_sse2, MOXResampleLines_avx2};
#else
    return {};
#endif
}

tMOXResampleLines MOXResampleLinesInUse()
{
    return gInUse.load(std::memory_order_relaxed);
}

void MOXInstallResampleLines(zel_uint32 word, bool avx2)
{
    const tMOXResampleVersions versions = MOXResampleProcessorVersions();
    tMOXResampleLines chosen = MOXResampleLines_portable;
    if ((word & kMOXCPUSSE2) && versions.SSE2) chosen = versions.SSE2;
    if ((word & kMOXCPUSSE2) && avx2 && versions.AVX2) chosen = versions.AVX2;
    gInUse.store(chosen, std::memory_order_relaxed);
}

} // namespace MOX
