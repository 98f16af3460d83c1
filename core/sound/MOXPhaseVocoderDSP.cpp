#include "core/sound/MOXPhaseVocoderDSP.h"

#include "pixel/MOXCPU.h"
#include "script/runtime/ZELAlignedAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace MOX {

using ZEL::ZELAlignedAlloc;
using ZEL::ZELAlignedDealloc;

namespace {

// Added to the wrap counter at every frame; past the threshold (on every
// 65th frame) the synthesis phases are brought back near zero.
constexpr zel_uint32 kPhaseWrapStep = 65578052u;
constexpr zel_uint32 kPhaseWrapThreshold = 4196995581u;
// Bounds that keep every ratio meaningful: beyond them the hops, the gain or
// the bin remap would stop making sense long before.
constexpr float kMinPitch = 1.0f / 16, kMaxPitch = 16.0f;
constexpr float kMinTime = 1.0f / 65536, kMaxTime = 64.0f;

template <class T>
T* AlignedArray(zel_uint32 count)
{
    return static_cast<T*>(ZELAlignedAlloc(static_cast<zel_uint>(count) * sizeof(T), 4));
}

// An array of per-channel arrays, the pointers null until each is made.
float** ChannelArrays(zel_uint32 channels)
{
    auto** p = static_cast<float**>(ZELAlignedAlloc(channels * sizeof(float*), 4));
    std::fill(p, p + channels, nullptr);
    return p;
}

void FreeChannelArrays(float**& p, zel_uint32 channels)
{
    if (!p) return;
    for (zel_uint32 c = 0; c < channels; ++c)
        if (p[c]) ZELAlignedDealloc(p[c]);
    ZELAlignedDealloc(p);
    p = nullptr;
}

} // namespace

float MOXApplicablePitchRatio(float ratio)
{
    if (std::isnan(ratio)) return 1.0f;
    return std::clamp(ratio, kMinPitch, kMaxPitch);
}

float MOXApplicableTimeRatio(float ratio)
{
    if (std::isnan(ratio)) return 1.0f;
    return std::clamp(ratio, kMinTime, kMaxTime);
}

tLumoPhaseVocoderDSP::tLumoPhaseVocoderDSP(zel_uint32 windowSize, zel_uint32 sampleRate,
                                           zel_uint32 channels)
    : WindowSize(windowSize), SampleRate(sampleRate), ChannelCount(channels),
      AnalysisHop(windowSize / 8), SynthesisHop(windowSize / 8),
      InputRing(4 * windowSize * channels), OutputRing(4 * windowSize * channels)
{
    const zel_uint32 n = windowSize;
    try {
        AnalysisFrames = ChannelArrays(channels);
        SynthesisFrames = ChannelArrays(channels);
        AnalysisPhases = ChannelArrays(channels);
        SynthesisPhases = ChannelArrays(channels);
        for (zel_uint32 c = 0; c < channels; ++c) {
            AnalysisFrames[c] = AlignedArray<float>(n);
            SynthesisFrames[c] = AlignedArray<float>(n);
            AnalysisPhases[c] = AlignedArray<float>(n / 2);
            std::fill(AnalysisPhases[c], AnalysisPhases[c] + n / 2, 0.0f);
            SynthesisPhases[c] = AlignedArray<float>(n / 2);
            std::fill(SynthesisPhases[c], SynthesisPhases[c] + n / 2, 0.0f);
        }
        const auto bitReverseCount = static_cast<zel_uint32>(std::sqrt(n * 0.25) + 2);
        DFTBitReverse = AlignedArray<zel_int32>(bitReverseCount);
        std::fill(DFTBitReverse, DFTBitReverse + bitReverseCount, 0);
        DFTTrig = AlignedArray<float>(n / 2);
        AnalysisWindow = AlignedArray<float>(n);
        SynthesisWindow = AlignedArray<float>(n);
    } catch (...) {
        FreeArrays();
        throw;
    }
    InputRing.Fill(0);
    OutputRing.Fill(0);
}

tLumoPhaseVocoderDSP::~tLumoPhaseVocoderDSP()
{
    FreeArrays();
}

void tLumoPhaseVocoderDSP::FreeArrays()
{
    FreeChannelArrays(AnalysisFrames, ChannelCount);
    FreeChannelArrays(SynthesisFrames, ChannelCount);
    FreeChannelArrays(AnalysisPhases, ChannelCount);
    FreeChannelArrays(SynthesisPhases, ChannelCount);
    for (void* p : {static_cast<void*>(DFTBitReverse), static_cast<void*>(DFTTrig),
                    static_cast<void*>(AnalysisWindow), static_cast<void*>(SynthesisWindow)})
        if (p) ZELAlignedDealloc(p);
    DFTBitReverse = nullptr;
    DFTTrig = AnalysisWindow = SynthesisWindow = nullptr;
}

namespace {

// Equal values, NaN equal to NaN: a NaN stored twice changes nothing.
bool Same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

void tLumoPhaseVocoderDSP::SetPitchRatio(float ratio)
{
    if (Same(ratio, PitchRatio)) return;
    PitchRatio = ratio;
    ParamsChanged = true;
}

void tLumoPhaseVocoderDSP::SetTimeRatio(float ratio)
{
    if (Same(ratio, TimeRatio)) return;
    TimeRatio = ratio;
    ParamsChanged = true;
    ComputeHops();
}

void tLumoPhaseVocoderDSP::SetOverlap(zel_uint32 overlap)
{
    const bool valid = overlap >= 2 && overlap <= 32 && (overlap & (overlap - 1)) == 0;
    if (!valid) {
        // The float ratio widened, against the doubles: 0.2f counts as above
        // 0.2, 1.2f as above 1.2.
        const double time = MOXApplicableTimeRatio(TimeRatio);
        overlap = time <= 0.2 ? 2 : time <= 1.2 ? 4 : 8;
    }
    if (overlap == Overlap) return;
    Overlap = overlap;
    ComputeHops();
    ParamsChanged = true;
}

void tLumoPhaseVocoderDSP::ComputeHops()
{
    AnalysisHop = WindowSize / Overlap;
    const double time = MOXApplicableTimeRatio(TimeRatio);
    // The synthesis hop is even and within [2, WindowSize]: a hop of 0 would
    // stop the output, one above the window would run past the room that
    // Process checked for.
    const double hop = std::clamp(std::trunc(time * AnalysisHop), 2.0, double(WindowSize));
    SynthesisHop = static_cast<zel_uint32>(hop) & ~1u;
    AppliedTimeRatio = std::clamp(time, 2.0 / AnalysisHop, double(Overlap));
}

void tLumoPhaseVocoderDSP::Rebuild()
{
    const zel_uint32 n = WindowSize;
    AppliedPitchRatio = MOXApplicablePitchRatio(PitchRatio);
    const long double gain = static_cast<long double>(AppliedTimeRatio) / n /
                             std::sqrt(static_cast<long double>(AppliedPitchRatio)) / Overlap * 2 *
                             2;
    const auto g = static_cast<float>(gain);
    for (zel_uint32 i = 0; i < n; ++i) {
        const double x = (i + 0.5) / n, s = std::sin(kMOXPi * x);
        const double w = std::sin(kMOXPi / 2 * s * s);
        AnalysisWindow[i] = static_cast<float>(w);
        SynthesisWindow[i] = static_cast<float>(w * g);
    }
    HopPhaseStep = static_cast<float>(kMOXTwoPi / Overlap);
    HopPhaseStepInverse = 1.0f / HopPhaseStep;
    BinWidth = static_cast<float>(static_cast<double>(SampleRate) / n);
    BinWidthInverse = 1.0f / BinWidth;
    HopRatio = static_cast<float>(static_cast<double>(SynthesisHop) / AnalysisHop);
    ParamsChanged = false;
}

tLumoPhaseVocoderDSP::tSpans
tLumoPhaseVocoderDSP::Samples(const tLumoRingBuffer<float>::tSpans& s) const
{
    return {s.First, s.FirstLength / ChannelCount, s.Second, s.SecondLength / ChannelCount};
}

zel_uint32 tLumoPhaseVocoderDSP::GetInputFree() const
{
    return InputRing.GetFree() / ChannelCount;
}

bool tLumoPhaseVocoderDSP::ReserveInput(zel_uint32 count, tSpans& spans)
{
    if (count > GetInputFree()) return false;
    const zel_uint32 floats = count * ChannelCount;
    spans = Samples(InputRing.WriteSpans(floats, 0));
    InputRing.AdvanceWrite(floats);
    return true;
}

zel_uint32 tLumoPhaseVocoderDSP::GetOutputReady() const
{
    return OutputRing.GetCount() / ChannelCount;
}

bool tLumoPhaseVocoderDSP::TakeOutput(zel_uint32 count, tSpans& spans)
{
    if (count > GetOutputReady()) return false;
    const zel_uint32 floats = count * ChannelCount;
    spans = Samples(OutputRing.ReadSpans(floats, 0));
    OutputRing.AdvanceRead(floats);
    return true;
}

tLumoPhaseVocoderStatus tLumoPhaseVocoderDSP::Process()
{
    const tLumoVocoderKernels& kernels = MOXPlanVocoderKernels(MOXCPUTypeInForce());
    if (ParamsChanged) Rebuild();
    const zel_uint32 n = WindowSize, channels = ChannelCount, floats = n * channels;
    if (InputRing.GetCount() < floats) return tLumoPhaseVocoderStatus::NeedInput;
    if (OutputRing.GetFree() < floats) return tLumoPhaseVocoderStatus::OutputFull;

    // The first (n - hs) samples after the write position hold the partial
    // sums of earlier frames; the last hs start from silence.
    const auto tail = OutputRing.WriteSpans(SynthesisHop * channels, (n - SynthesisHop) * channels);
    std::fill(tail.First, tail.First + tail.FirstLength, 0.0f);
    if (tail.Second) std::fill(tail.Second, tail.Second + tail.SecondLength, 0.0f);

    const tSpans in = Samples(InputRing.ReadSpans(floats, 0));
    kernels.DeinterleaveWindowed(AnalysisFrames, in.First, AnalysisWindow, channels, 0,
                                 in.FirstLength);
    if (in.Second)
        kernels.DeinterleaveWindowed(AnalysisFrames, in.Second, AnalysisWindow + in.FirstLength,
                                     channels, in.FirstLength, in.SecondLength);

    const tLumoSpectralStep step{n,        AppliedPitchRatio, HopPhaseStep, HopPhaseStepInverse,
                                 BinWidth, BinWidthInverse,   HopRatio,     DFTBitReverse,
                                 DFTTrig};
    for (zel_uint32 c = 0; c < channels; ++c)
        kernels.ProcessChannel(step, AnalysisFrames[c], SynthesisFrames[c], AnalysisPhases[c],
                               SynthesisPhases[c]);

    const tSpans out = Samples(OutputRing.WriteSpans(floats, 0));
    kernels.OverlapAddInterleaved(out.First, SynthesisFrames, SynthesisWindow, channels, 0,
                                  out.FirstLength);
    if (out.Second)
        kernels.OverlapAddInterleaved(out.Second, SynthesisFrames,
                                      SynthesisWindow + out.FirstLength, channels, out.FirstLength,
                                      out.SecondLength);

    PhaseWrapCounter += kPhaseWrapStep;
    if (PhaseWrapCounter > kPhaseWrapThreshold) {
        PhaseWrapCounter = 0;
        for (zel_uint32 c = 0; c < channels; ++c) {
            float* q = SynthesisPhases[c];
            for (zel_uint32 b = 0; b < n / 2; ++b) {
                const long double turns = q[b] * 0.15915494309189535L;
                q[b] = static_cast<float>(q[b] - std::trunc(turns) * kMOXTwoPi);
            }
        }
    }

    OutputRing.AdvanceWrite(SynthesisHop * channels);
    InputRing.AdvanceRead(AnalysisHop * channels);
    return tLumoPhaseVocoderStatus::Done;
}

} // namespace MOX
