// The script class PhaseVocoder (WaveSoundBuffer.PhaseVocoder): a wave filter
// that changes pitch and duration with the phase-vocoder processor. A script
// sets window, overlap, pitch and time and puts the object into a buffer's
// "filters" array; its "interface" is a handle of the filter registry.
//
// The filter serves one buffer at a time. The processor is made at the first
// Decode after construction, Connect, Reset or Clear with the parameters of
// that moment (window only then); pitch, time and overlap reach it at every
// Update. Labels travel with the samples: those of the input consumed by a
// frame move into that frame's output, their offsets scaled by the hops.
//
// The properties are written on the script's thread while the decoding
// thread reads them, so each is one atomic value.

#pragma once

#include "core/sound/MOXPhaseVocoderDSP.h"
#include "core/sound/MOXWaveFilter.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/MOXWaveSegmentQueue.h"
#include "script/runtime/ZELNativeClass.h"

#include <atomic>
#include <memory>
#include <vector>

namespace MOX {

class tZELNI_PhaseVocoder final : public ZEL::tZELNativeInstance,
                                  public iMOXBasicWaveFilter,
                                  public tMOXSampleAndLabelSource
{
public:
    tZELNI_PhaseVocoder();
    ~tZELNI_PhaseVocoder() override;

    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override {}

    tMOXSampleAndLabelSource* Connect(tMOXSampleAndLabelSource* source) override;
    void Clear() override;
    void Update() override;
    void Reset() override;
    void Decode(void* dest, zel_uint wanted, zel_uint& written,
                tMOXWaveSegmentQueue& segments) override;
    const tMOXWaveFormat& GetFormat() override { return FilteredFormat; }

    zel_int64 GetInterface() const { return Handle; }
    std::atomic<zel_int32> WindowParam{4096};
    std::atomic<zel_int32> OverlapParam{0};
    std::atomic<float> PitchParam{1.0f};
    std::atomic<float> TimeParam{1.0f};

    // For the tests: the processor of the moment (null before the first
    // Decode) and the conversion buffer's size.
    const tLumoPhaseVocoderDSP* GetProcessor() const { return Processor.get(); }
    size_t GetConversionBufferSize() const { return ConversionBuffer.size(); }

private:
    void Apply();
    // Up to n samples from upstream as floats into dest, the rest zeros;
    // answers how many came.
    zel_uint Pull(float* dest, zel_uint n);

    zel_int64 Handle = 0;
    tMOXSampleAndLabelSource* Upstream = nullptr;
    std::unique_ptr<tLumoPhaseVocoderDSP> Processor;
    std::vector<unsigned char> ConversionBuffer; // grows only
    tMOXWaveFormat SourceFormat{};
    tMOXWaveFormat FilteredFormat{};
    tMOXWaveSegmentQueue PendingSegments;
    tMOXWaveSegmentQueue ProcessedSegments;
};

class tZELNC_PhaseVocoder final : public ZEL::tZELNativeClass
{
public:
    tZELNC_PhaseVocoder();
    static inline zel_int32 ClassID = -1;

protected:
    ZEL::iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_PhaseVocoder; }
};

} // namespace MOX
