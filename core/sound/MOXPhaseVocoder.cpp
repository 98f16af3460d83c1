#include "core/sound/MOXPhaseVocoder.h"

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXMemberTable.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXSampleConvert.h"

#include <algorithm>
#include <cstring>

namespace MOX {

using namespace ZEL;

tZELNI_PhaseVocoder::tZELNI_PhaseVocoder() = default;

tZELNI_PhaseVocoder::~tZELNI_PhaseVocoder()
{
    if (Handle) MOXUnregisterWaveFilter(Handle);
}

zel_int tZELNI_PhaseVocoder::Construct(zel_int, tZELVariant**, iZELDispatch2*)
{
    Handle = MOXRegisterWaveFilter(this);
    return ZEL_R_OK;
}

tMOXSampleAndLabelSource* tZELNI_PhaseVocoder::Connect(tMOXSampleAndLabelSource* source)
{
    if (Upstream) MOXThrowExceptionMessage(MOXCannotConnectMultipleWaveSoundBufferAtOnce);
    Processor.reset();
    Upstream = source;
    SourceFormat = source->GetFormat();
    FilteredFormat = SourceFormat;
    FilteredFormat.IsFloat = true;
    FilteredFormat.BitsPerSample = 32;
    FilteredFormat.BytesPerSample = 4;
    return this;
}

void tZELNI_PhaseVocoder::Clear()
{
    Upstream = nullptr;
    PendingSegments.Clear();
    ProcessedSegments.Clear();
    Processor.reset();
    std::vector<unsigned char>().swap(ConversionBuffer);
}

void tZELNI_PhaseVocoder::Reset()
{
    PendingSegments.Clear();
    ProcessedSegments.Clear();
    Processor.reset();
}

void tZELNI_PhaseVocoder::Update()
{
    if (Processor) Apply();
}

void tZELNI_PhaseVocoder::Apply()
{
    Processor->SetPitchRatio(PitchParam.load(std::memory_order_relaxed));
    Processor->SetTimeRatio(TimeParam.load(std::memory_order_relaxed));
    Processor->SetOverlap(static_cast<zel_uint32>(OverlapParam.load(std::memory_order_relaxed)));
}

zel_uint tZELNI_PhaseVocoder::Pull(float* dest, zel_uint n)
{
    const zel_uint channels = SourceFormat.Channels;
    zel_uint got = 0;
    if (SourceFormat.IsFloat && SourceFormat.BitsPerSample == 32 &&
        SourceFormat.BytesPerSample == 4) {
        Upstream->Decode(dest, n, got, PendingSegments);
    } else {
        const size_t bytes = size_t(n) * SourceFormat.BytesPerSample * channels;
        if (bytes > ConversionBuffer.size()) {
            std::vector<unsigned char>().swap(ConversionBuffer);
            ConversionBuffer.resize(bytes);
        }
        Upstream->Decode(ConversionBuffer.data(), n, got, PendingSegments);
        got = std::min(got, n);
        MOXConvertPCMToFloat(dest, ConversionBuffer.data(), SourceFormat,
                             static_cast<zel_int>(got));
    }
    got = std::min(got, n);
    std::fill(dest + size_t(got) * channels, dest + size_t(n) * channels, 0.0f);
    return got;
}

void tZELNI_PhaseVocoder::Decode(void* dest, zel_uint wanted, zel_uint& written,
                                 tMOXWaveSegmentQueue& segments)
{
    written = 0;
    if (!Upstream) return;
    if (!Processor) {
        Processor = std::make_unique<tLumoPhaseVocoderDSP>(
                static_cast<zel_uint32>(WindowParam.load(std::memory_order_relaxed)),
                SourceFormat.SamplesPerSec, SourceFormat.Channels);
        Apply();
    }
    tLumoPhaseVocoderDSP& dsp = *Processor;
    const zel_uint32 ha = dsp.GetAnalysisHop(), hs = dsp.GetSynthesisHop();
    const zel_uint channels = SourceFormat.Channels;
    auto* out = static_cast<float*>(dest);
    tMOXWaveSegmentQueue moved;
    tLumoPhaseVocoderDSP::tSpans spans;
    while (written < wanted) {
        for (;;) {
            if (dsp.GetInputFree() >= ha && dsp.ReserveInput(ha, spans)) {
                zel_uint got = Pull(spans.First, spans.FirstLength);
                if (spans.Second) got += Pull(spans.Second, spans.SecondLength);
                // The source has ended; what is reserved stays as silence.
                if (got == 0) break;
            }
            const tLumoPhaseVocoderStatus status = dsp.Process();
            if (status == tLumoPhaseVocoderStatus::Done) {
                PendingSegments.TakeFront(moved, ha);
                moved.Rescale(hs);
                ProcessedSegments.Append(moved);
            }
            if (status != tLumoPhaseVocoderStatus::NeedInput) break;
        }
        if (dsp.GetOutputReady() < hs) return;
        const zel_uint k = std::min<zel_uint>(hs, wanted - written);
        if (!dsp.TakeOutput(k, spans)) return;
        std::copy(spans.First, spans.First + size_t(spans.FirstLength) * channels, out);
        if (spans.Second)
            std::copy(spans.Second, spans.Second + size_t(spans.SecondLength) * channels,
                      out + size_t(spans.FirstLength) * channels);
        out += size_t(k) * channels;
        written += k;
        ProcessedSegments.TakeFront(moved, k);
        segments.Append(moved);
    }
}

// ----- the class object

namespace {

// The class's bodies; named apart from those of other classes built in one batch.
namespace PhaseVocoderMembers {

constexpr bool ValidWindow(zel_int64 v)
{
    return v >= 64 && v <= 32768 && (v & (v - 1)) == 0;
}

constexpr bool ValidOverlap(zel_int64 v)
{
    return v == 0 || (v >= 2 && v <= 32 && (v & (v - 1)) == 0);
}

template <class F>
zel_int WithVocoder(iZELDispatch2* objthis, F&& f)
{
    return ZELWithNativeInstance<tZELNI_PhaseVocoder>(objthis, tZELNC_PhaseVocoder::ClassID,
                                                      std::forward<F>(f));
}

zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELConstructNativeInstance(tZELNC_PhaseVocoder::ClassID, n, p, o);
}

zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int GetInterface(tZELVariant* r, iZELDispatch2* o)
{
    return WithVocoder(o, [r](tZELNI_PhaseVocoder* ni) {
        *r = ni->GetInterface();
        return ZEL_R_OK;
    });
}

zel_int GetWindow(tZELVariant* r, iZELDispatch2* o)
{
    return WithVocoder(o, [r](tZELNI_PhaseVocoder* ni) {
        *r = static_cast<zel_int64>(ni->WindowParam.load());
        return ZEL_R_OK;
    });
}

zel_int SetWindow(const tZELVariant* v, iZELDispatch2* o)
{
    return WithVocoder(o, [v](tZELNI_PhaseVocoder* ni) {
        const zel_int64 window = v->AsInteger();
        if (!ValidWindow(window)) MOXThrowExceptionMessage(MOXInvalidWindowSizeMustBeIn64to32768);
        ni->WindowParam = static_cast<zel_int32>(window);
        return ZEL_R_OK;
    });
}

zel_int GetOverlap(tZELVariant* r, iZELDispatch2* o)
{
    return WithVocoder(o, [r](tZELNI_PhaseVocoder* ni) {
        *r = static_cast<zel_int64>(ni->OverlapParam.load());
        return ZEL_R_OK;
    });
}

zel_int SetOverlap(const tZELVariant* v, iZELDispatch2* o)
{
    return WithVocoder(o, [v](tZELNI_PhaseVocoder* ni) {
        const zel_int64 overlap = v->AsInteger();
        if (!ValidOverlap(overlap)) MOXThrowExceptionMessage(MOXInvalidOverlapCountMustBeIn2to32);
        ni->OverlapParam = static_cast<zel_int32>(overlap);
        return ZEL_R_OK;
    });
}

// pitch and time are kept as written; the processor applies them within
// its limits.
zel_int GetPitch(tZELVariant* r, iZELDispatch2* o)
{
    return WithVocoder(o, [r](tZELNI_PhaseVocoder* ni) {
        *r = static_cast<double>(ni->PitchParam.load());
        return ZEL_R_OK;
    });
}

zel_int SetPitch(const tZELVariant* v, iZELDispatch2* o)
{
    return WithVocoder(o, [v](tZELNI_PhaseVocoder* ni) {
        ni->PitchParam = static_cast<float>(v->AsReal());
        return ZEL_R_OK;
    });
}

zel_int GetTime(tZELVariant* r, iZELDispatch2* o)
{
    return WithVocoder(o, [r](tZELNI_PhaseVocoder* ni) {
        *r = static_cast<double>(ni->TimeParam.load());
        return ZEL_R_OK;
    });
}

zel_int SetTime(const tZELVariant* v, iZELDispatch2* o)
{
    return WithVocoder(o, [v](tZELNI_PhaseVocoder* ni) {
        ni->TimeParam = static_cast<float>(v->AsReal());
        return ZEL_R_OK;
    });
}

constexpr tMOXMemberRow kMembers[] = {
        MOXConstructor(u"PhaseVocoder", Construct),
        MOXMethod(u"finalize", Finalize),
        MOXProperty(u"interface", GetInterface, nullptr),
        MOXProperty(u"window", GetWindow, SetWindow),
        MOXProperty(u"overlap", GetOverlap, SetOverlap),
        MOXProperty(u"pitch", GetPitch, SetPitch),
        MOXProperty(u"time", GetTime, SetTime),
};

} // namespace PhaseVocoderMembers

} // namespace

tZELNC_PhaseVocoder::tZELNC_PhaseVocoder() : tZELNativeClass(u"PhaseVocoder")
{
    if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"PhaseVocoder");
    SetClassID(ClassID);
    MOXRegisterMembers(*this, PhaseVocoderMembers::kMembers);
}

tZELNativeClass* MOXCreateNativeClass_PhaseVocoder()
{
    return new tZELNC_PhaseVocoder;
}

} // namespace MOX
