#include "pixel/MOXResample.h"

#include "pixel/MOXCPU.h"

#include <array>
#include <atomic>
#include <cstddef>

#if defined(__i386__) || defined(__x86_64__)
#include "pixel/x86/MOXResampleX86.h"
#define MOX_RESAMPLE_X86 1
#endif

namespace MOX {

namespace {

std::atomic<tMOXResampleLines> gInUse{MOXResampleLines_portable};

// Halves go away from zero, sums below 0 give 0 and sums of 255 and more
// 255. v is a single-precision sum: v + 0.5 in double precision truncates to
// the rounded sum for every such v (checked over them all), and no step
// branches.
zel_uint32 RoundChannel(double v)
{
    v = v < 255.0 ? v : 255.0;
    v = v > 0.0 ? v : 0.0;
    return zel_uint32(v + 0.5);
}

// 0xFF in every byte of x that is not 0, 0 in the others.
zel_uint32 NonzeroBytes(zel_uint32 x)
{
    const zel_uint32 high = (((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x) & 0x80808080u;
    return (high >> 7) * 0xFFu;
}

// Every byte's value as a double: a load in place of a conversion from an
// integer register.
constexpr auto kByteValues = [] {
    std::array<double, 256> values{};
    for (int i = 0; i < 256; ++i)
        values[size_t(i)] = i;
    return values;
}();

zel_uint32 Load(const std::uint8_t* at)
{
    return *reinterpret_cast<const zel_uint32*>(at);
}

// A tap list split in two: the taps of weight 0 add nothing to a sum (a
// product of 0 leaves a sum that started at +0 as it was), so only the
// others are summed; every tap still counts in whether the bytes agree.
struct tTapSplit
{
    std::ptrdiff_t Head; // the first tap's offset along the line
    const tMOXResampleTap* Summed;
    zel_int SummedCount;
    const tMOXResampleTap* Zero;
    zel_int ZeroCount;
};

// kLines lines at a time, so that their 4 * kLines chains of dependent sums
// overlap; each sum is formed exactly as for a line on its own.
template <int kLines>
void FilterLines(std::uint8_t* target, std::ptrdiff_t outStep, const std::uint8_t* line,
                 std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, const tTapSplit& taps)
{
    zel_uint32 first[kLines], differ[kLines]; // differ: the bits where some tap differs
    double sum[kLines][4];                    // each a single-precision value
    for (int j = 0; j < kLines; ++j) {
        first[j] = Load(line + j * lineStep + taps.Head);
        differ[j] = 0;
        for (int b = 0; b < 4; ++b)
            sum[j][b] = 0;
    }
    for (zel_int t = taps.SummedCount - 1; t >= 0; --t) {
        const std::uint8_t* at = line + std::ptrdiff_t(taps.Summed[t].Pixel) * tapStep;
        const double w = taps.Summed[t].Weight;
        for (int j = 0; j < kLines; ++j) {
            const zel_uint32 p = Load(at + j * lineStep);
            differ[j] |= p ^ first[j];
            for (int b = 0; b < 4; ++b)
                sum[j][b] = float(sum[j][b] + kByteValues[(p >> (8 * b)) & 0xFF] * w);
        }
    }
    for (zel_int t = 0; t < taps.ZeroCount; ++t) {
        const std::uint8_t* at = line + std::ptrdiff_t(taps.Zero[t].Pixel) * tapStep;
        for (int j = 0; j < kLines; ++j)
            differ[j] |= Load(at + j * lineStep) ^ first[j];
    }
    for (int j = 0; j < kLines; ++j) {
        zel_uint32 rounded = 0;
        for (int b = 0; b < 4; ++b)
            rounded |= RoundChannel(sum[j][b]) << (8 * b);
        const zel_uint32 summed = NonzeroBytes(differ[j]);
        *reinterpret_cast<zel_uint32*>(target + j * outStep) =
                (rounded & summed) | (first[j] & ~summed);
    }
}

} // namespace

void MOXResampleLines_portable(zel_uint32* out, std::ptrdiff_t outStep, const zel_uint32* base,
                               std::ptrdiff_t lineStep, std::ptrdiff_t tapStep, zel_int lines,
                               const tMOXResampleTap* taps, zel_int count)
{
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out);
    const std::uint8_t* line = reinterpret_cast<const std::uint8_t*>(base);
    if (count <= 0) {
        for (zel_int n = 0; n < lines; ++n)
            *reinterpret_cast<zel_uint32*>(target + n * outStep) = 0;
        return;
    }
    // Lists longer than this are summed whole.
    constexpr zel_int kSplitTaps = 64;
    tMOXResampleTap summed[kSplitTaps], zero[kSplitTaps];
    tTapSplit split{std::ptrdiff_t(taps[0].Pixel) * tapStep, taps, count, nullptr, 0};
    if (count <= kSplitTaps) {
        split.Summed = summed;
        split.SummedCount = 0;
        split.Zero = zero;
        for (zel_int t = 0; t < count; ++t) {
            if (taps[t].Weight == 0.0f)
                zero[split.ZeroCount++] = taps[t];
            else
                summed[split.SummedCount++] = taps[t];
        }
    }
    zel_int n = 0;
    if (count <= kSplitTaps && split.SummedCount == 1 && split.Summed[0].Weight == 1.0f) {
        // One tap of weight 1 (enlargements have one in every few lists):
        // each byte's sum is the byte itself, and a byte the same under
        // every tap is that byte too, so every line's pixel is the tap's.
        const std::ptrdiff_t at = std::ptrdiff_t(split.Summed[0].Pixel) * tapStep;
        for (; n < lines; ++n)
            *reinterpret_cast<zel_uint32*>(target + n * outStep) = Load(line + n * lineStep + at);
        return;
    }
    for (; n + 4 <= lines; n += 4)
        FilterLines<4>(target + n * outStep, outStep, line + n * lineStep, lineStep, tapStep,
                       split);
    for (; n < lines; ++n)
        FilterLines<1>(target + n * outStep, outStep, line + n * lineStep, lineStep, tapStep,
                       split);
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
