// The phase-vocoder processor: changes the pitch and the duration of
// interleaved float PCM independently, frame by frame on a short-time
// Fourier transform. A frame of WindowSize samples (one value per channel
// each) is windowed, transformed, turned into magnitude and phase per bin,
// remapped to other bins for pitch, given a new accumulated phase for the
// output hop, transformed back, windowed again and overlap-added into the
// output. Each Process consumes AnalysisHop input samples and completes
// SynthesisHop output samples.
//
// Input and output pass through two rings of four windows each. The caller
// reserves input room and fills it, calls Process once per frame, and takes
// finished output; NeedInput and OutputFull leave every state as it was.
//
// The ratios are applied within sound limits, whatever a script stored:
// pitch finite within [1/16, 16] and time finite above 0 (a NaN counts as
// 1.0), the synthesis hop even within [2, WindowSize]. The setters keep the
// values as given, so an unchanged value recomputes nothing.
//
// One thread at a time; no lock.

#pragma once

#include "core/sound/MOXPhaseVocoderKernels.h"

namespace MOX {

template <class T>
class tLumoRingBuffer
{
public:
    struct tSpans
    {
        T* First;
        zel_uint32 FirstLength;
        T* Second; // null when the span does not wrap
        zel_uint32 SecondLength;
    };

    explicit tLumoRingBuffer(zel_uint32 capacity) : Data(new T[capacity]()), Capacity(capacity) {}
    ~tLumoRingBuffer() { delete[] Data; }
    tLumoRingBuffer(const tLumoRingBuffer&) = delete;
    tLumoRingBuffer& operator=(const tLumoRingBuffer&) = delete;

    zel_uint32 GetCapacity() const { return Capacity; }
    zel_uint32 GetCount() const { return Count; }
    zel_uint32 GetFree() const { return Capacity - Count; }
    zel_uint32 GetWritePos() const { return WritePos; }
    zel_uint32 GetReadPos() const { return ReadPos; }

    // count elements from the write (read) position plus offset, as one span
    // or two across the end of Data. Moves nothing.
    tSpans WriteSpans(zel_uint32 count, zel_uint32 offset)
    {
        return Spans(WritePos, count, offset);
    }
    tSpans ReadSpans(zel_uint32 count, zel_uint32 offset) { return Spans(ReadPos, count, offset); }
    void AdvanceWrite(zel_uint32 count)
    {
        WritePos = Wrap(WritePos + count);
        Count += count;
    }
    void AdvanceRead(zel_uint32 count)
    {
        ReadPos = Wrap(ReadPos + count);
        Count -= count;
    }
    void Fill(T value)
    {
        for (zel_uint32 i = 0; i < Capacity; ++i)
            Data[i] = value;
    }

private:
    zel_uint32 Wrap(zel_uint32 index) const
    {
        while (index >= Capacity)
            index -= Capacity;
        return index;
    }
    tSpans Spans(zel_uint32 position, zel_uint32 count, zel_uint32 offset)
    {
        const zel_uint32 start = Wrap(position + offset);
        if (count > Capacity - start)
            return {Data + start, Capacity - start, Data, count - (Capacity - start)};
        return {Data + start, count, nullptr, 0};
    }

    T* Data;
    zel_uint32 Capacity;
    zel_uint32 WritePos = 0;
    zel_uint32 ReadPos = 0;
    zel_uint32 Count = 0;
};

enum class tLumoPhaseVocoderStatus
{
    Done = 0,       // one frame processed
    NeedInput = 1,  // fewer than WindowSize samples of input are queued
    OutputFull = 2, // the output ring has no room for a whole frame
};

class tLumoPhaseVocoderDSP
{
public:
    // Spans in samples (one float per channel each).
    struct tSpans
    {
        float* First;
        zel_uint32 FirstLength;
        float* Second;
        zel_uint32 SecondLength;
    };

    // windowSize a power of two from 64 on. Throws std::bad_alloc.
    tLumoPhaseVocoderDSP(zel_uint32 windowSize, zel_uint32 sampleRate, zel_uint32 channels);
    ~tLumoPhaseVocoderDSP();
    tLumoPhaseVocoderDSP(const tLumoPhaseVocoderDSP&) = delete;
    tLumoPhaseVocoderDSP& operator=(const tLumoPhaseVocoderDSP&) = delete;

    void SetPitchRatio(float ratio);
    void SetTimeRatio(float ratio);
    // 0 chooses from the time ratio: 2 up to 0.2, 4 up to 1.2, else 8.
    void SetOverlap(zel_uint32 overlap);

    zel_uint32 GetWindowSize() const { return WindowSize; }
    zel_uint32 GetOverlap() const { return Overlap; }
    zel_uint32 GetAnalysisHop() const { return AnalysisHop; }
    zel_uint32 GetSynthesisHop() const { return SynthesisHop; }
    float GetPitchRatio() const { return PitchRatio; }
    float GetTimeRatio() const { return TimeRatio; }
    // SynthesisHop / AnalysisHop, as of the last Process.
    float GetHopRatio() const { return HopRatio; }
    bool GetParamsChanged() const { return ParamsChanged; }
    zel_uint32 GetPhaseWrapCounter() const { return PhaseWrapCounter; }
    const float* GetSynthesisPhases(zel_uint32 channel) const { return SynthesisPhases[channel]; }

    // Free input room, in samples.
    zel_uint32 GetInputFree() const;
    // Commits count samples of input at once and answers where to write
    // them (before the next Process); false, with nothing changed, when
    // there is not that much room.
    [[nodiscard]] bool ReserveInput(zel_uint32 count, tSpans& spans);
    // Finished output, in samples.
    zel_uint32 GetOutputReady() const;
    // Takes count samples of output at once and answers where they are (to
    // be copied before the next Process); false, with nothing changed, when
    // fewer are ready.
    [[nodiscard]] bool TakeOutput(zel_uint32 count, tSpans& spans);

    // At most one frame, with the kernel set of the CPU word in force.
    tLumoPhaseVocoderStatus Process();

private:
    void FreeArrays();
    void ComputeHops();
    void Rebuild();
    tSpans Samples(const tLumoRingBuffer<float>::tSpans& s) const;

    float** AnalysisFrames = nullptr;
    float** SynthesisFrames = nullptr;
    float** AnalysisPhases = nullptr;
    float** SynthesisPhases = nullptr;
    zel_int32* DFTBitReverse = nullptr;
    float* DFTTrig = nullptr;
    float* AnalysisWindow = nullptr;
    float* SynthesisWindow = nullptr;
    zel_uint32 WindowSize;
    zel_uint32 Overlap = 8;
    zel_uint32 SampleRate;
    zel_uint32 ChannelCount;
    zel_uint32 AnalysisHop;
    zel_uint32 SynthesisHop;
    float TimeRatio = 1.0f;
    float PitchRatio = 1.0f;
    float HopPhaseStep = 0;
    float HopPhaseStepInverse = 0;
    float BinWidth = 0;
    float BinWidthInverse = 0;
    float HopRatio = 1.0f;
    tLumoRingBuffer<float> InputRing;
    tLumoRingBuffer<float> OutputRing;
    bool ParamsChanged = true;
    zel_uint32 PhaseWrapCounter = 0;
    // The ratios the hops, the gain and the spectral step are made with.
    double AppliedTimeRatio = 1.0;
    float AppliedPitchRatio = 1.0f;
};

// The ratios as the processor applies them.
float MOXApplicablePitchRatio(float ratio);
float MOXApplicableTimeRatio(float ratio);

} // namespace MOX
