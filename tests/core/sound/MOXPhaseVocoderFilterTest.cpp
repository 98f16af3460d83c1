// The PhaseVocoder class: its properties and messages through scripts, the
// filter protocol on a source of the test's own (labels scaled with the
// time, a source that ends, 16-bit input through the conversion buffer),
// and the filter in the engine's buffers: one filter in two buffers or twice
// in one array, and a failed open that leaves the other buffer's filter
// attached.

#include "core/sound/MOXPhaseVocoder.h"
#include "tests/core/sound/MOXSoundTestClasses.h"
#include "tests/core/sound/MOXWaveSoundBufferTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A tone of the frames at the rate, as floats or 16-bit samples, with labels
// at source frames; it ends after its frames.
class tToneSource final : public tMOXSampleAndLabelSource
{
public:
    tToneSource(zel_uint32 rate, zel_uint32 channels, zel_uint64 frames, bool isFloat)
        : Frames(frames)
    {
        Format.SamplesPerSec = rate;
        Format.Channels = channels;
        Format.BitsPerSample = isFloat ? 32 : 16;
        Format.BytesPerSample = isFloat ? 4 : 2;
        Format.IsFloat = isFloat;
        Format.TotalSamples = frames;
    }
    void Decode(void* dest, zel_uint wanted, zel_uint& written,
                tMOXWaveSegmentQueue& segments) override
    {
        ++Calls;
        written = static_cast<zel_uint>(std::min<zel_uint64>(wanted, Frames - Position));
        for (zel_uint i = 0; i < written; ++i) {
            const double v =
                    0.5 * std::sin(2 * kPi * 1000.0 * double(Position + i) / Format.SamplesPerSec);
            for (zel_uint c = 0; c < Format.Channels; ++c) {
                const size_t at = size_t(i) * Format.Channels + c;
                if (Format.IsFloat)
                    static_cast<float*>(dest)[at] = static_cast<float>(v);
                else
                    static_cast<zel_int16*>(dest)[at] = static_cast<zel_int16>(v * 32767);
            }
        }
        if (!written) return;
        for (const auto& [position, name] : Labels)
            if (position >= Position && position < Position + written) {
                tMOXWaveLabel label;
                label.Position = position;
                label.Name = tMOXWaveLabelName(name);
                label.Offset =
                        static_cast<zel_int32>(segments.GetOutputLength() + position - Position);
                segments.Labels.push_back(label);
            }
        segments.Append(tMOXWaveSegment{static_cast<zel_int64>(Position), written, written});
        Position += written;
    }
    const tMOXWaveFormat& GetFormat() override { return Format; }

    tMOXWaveFormat Format{};
    zel_uint64 Frames;
    zel_uint64 Position = 0;
    int Calls = 0;
    std::vector<std::pair<zel_uint64, std::u16string>> Labels;
};

class tPhaseVocoderFilter : public tWaveEngineTest
{
protected:
    void SetUp() override
    {
        tWaveEngineTest::SetUp();
        Exec(u"global.pv = new WaveSoundBuffer.PhaseVocoder(1, 'ignored');");
        Filter = Of(u"pv");
        ASSERT_NE(Filter, nullptr);
    }
    void TearDown() override
    {
        Exec(u"invalidate global.pv; delete global.pv;");
        tWaveEngineTest::TearDown();
    }
    tZELNI_PhaseVocoder* Of(const char16_t* name)
    {
        tZELNI_PhaseVocoder* ni = nullptr;
        (void)ZELGetNativeInstance(Eval(std::u16string(u"global.") + name).AsObjectNoAddRef(),
                                   tZELNC_PhaseVocoder::ClassID, ni);
        return ni;
    }
    // Decodes until the filter gives fewer than asked; answers all floats.
    std::vector<float> DecodeAll(tMOXWaveSegmentQueue& queue, zel_uint block = 1000)
    {
        std::vector<float> out;
        const zel_uint channels = Filter->GetFormat().Channels;
        std::vector<float> buffer(size_t(block) * channels);
        for (int i = 0; i < 10000; ++i) {
            Filter->Update();
            zel_uint written = 0;
            tMOXWaveSegmentQueue q;
            Filter->Decode(buffer.data(), block, written, q);
            out.insert(out.end(), buffer.begin(), buffer.begin() + size_t(written) * channels);
            queue.Append(q);
            if (written < block) break;
        }
        return out;
    }

    tZELNI_PhaseVocoder* Filter = nullptr;
};

} // namespace

TEST_F(tPhaseVocoderFilter, PropertiesAndMessages)
{
    EXPECT_EQ(GlobalInt(u"pv.window"), 4096);
    EXPECT_EQ(GlobalInt(u"pv.overlap"), 0);
    EXPECT_EQ(Eval(u"pv.pitch").AsReal(), 1.0);
    EXPECT_EQ(Eval(u"pv.time").AsReal(), 1.0);
    const zel_int64 handle = GlobalInt(u"pv.interface");
    EXPECT_NE(handle, 0);
    EXPECT_EQ(MOXFindWaveFilter(handle), static_cast<iMOXBasicWaveFilter*>(Filter));
    iZELDispatch2* pv = Eval(u"pv").AsObjectNoAddRef();
    const tZELVariant one(zel_int64(1));
    EXPECT_EQ(pv->SetMember(0, u"interface", nullptr, &one, pv), ZEL_R_ACCESS_DENIED);
    EXPECT_EQ(GlobalInt(u"pv.interface"), handle);

    const std::string windowMessage = "window は 64～32768 の範囲の 2 の累乗で無ければなりません";
    const std::string overlapMessage = "overlap は 2～32 の範囲の 2 の累乗で無ければなりません";
    for (const char16_t* ok : {u"64", u"32768", u"1024"}) {
        Exec(u"pv.window = " + std::u16string(ok) + u";");
        EXPECT_EQ(std::u16string(tZELString(Eval(u"pv.window")).c_str()), ok);
    }
    Exec(u"pv.window = 4096;");
    for (const char16_t* bad : {u"32", u"100", u"65536", u"-4096", u"0"}) {
        EXPECT_EQ(MOXTest::ErrorOf([&] { Exec(u"pv.window = " + std::u16string(bad) + u";"); }),
                  windowMessage);
        EXPECT_EQ(GlobalInt(u"pv.window"), 4096);
    }
    for (const char16_t* bad : {u"1", u"64", u"3", u"-2"}) {
        EXPECT_EQ(MOXTest::ErrorOf([&] { Exec(u"pv.overlap = " + std::u16string(bad) + u";"); }),
                  overlapMessage);
        EXPECT_EQ(GlobalInt(u"pv.overlap"), 0);
    }
    Exec(u"pv.overlap = 32; pv.overlap = 0;");
    EXPECT_EQ(GlobalInt(u"pv.overlap"), 0);
    // Reals read back as the floats they were stored as, unchecked.
    Exec(u"pv.pitch = 0.5; pv.time = -3;");
    EXPECT_EQ(Eval(u"pv.pitch").AsReal(), 0.5);
    EXPECT_EQ(Eval(u"pv.time").AsReal(), -3.0);
    Exec(u"pv.pitch = 0.1;");
    EXPECT_EQ(Eval(u"pv.pitch").AsReal(), 0.10000000149011612);
    Exec(u"pv.finalize();");
    // Every member needs the native instance.
    Exec(u"global.plain = %[]; global.plain.pitch = 1;");
    iZELDispatch2* cls = Eval(u"WaveSoundBuffer.PhaseVocoder").AsObjectNoAddRef();
    iZELDispatch2* plain = Eval(u"plain").AsObjectNoAddRef();
    tZELVariant r;
    EXPECT_EQ(cls->GetMember(0, u"window", nullptr, &r, plain), ZEL_R_NATIVE_CLASS_CRASH);
    Exec(u"delete global.plain;");
    // A handle lives as long as its object.
    Exec(u"invalidate global.pv; delete global.pv;");
    EXPECT_EQ(MOXFindWaveFilter(handle), nullptr);
    Exec(u"global.pv = new WaveSoundBuffer.PhaseVocoder();");
}

// The defaults process with overlap 4 (hops of 1024); time 2 turns each
// 512 input samples into 1024 output samples with the labels at twice
// their offsets; a source that ends ends the output.
TEST_F(tPhaseVocoderFilter, LabelsFollowTheTimeScale)
{
    tToneSource source(44100, 2, 44100, true);
    source.Labels = {{0, u"zero"}, {5000, u"a"}, {20000, u"b"}};
    ASSERT_EQ(Filter->Connect(&source), static_cast<tMOXSampleAndLabelSource*>(Filter));
    EXPECT_TRUE(Filter->GetFormat().IsFloat);
    EXPECT_EQ(Filter->GetFormat().SamplesPerSec, 44100u);
    EXPECT_EQ(Filter->GetFormat().TotalSamples, 44100u);
    tMOXWaveSegmentQueue queue;
    std::vector<float> out = DecodeAll(queue);
    ASSERT_NE(Filter->GetProcessor(), nullptr);
    EXPECT_EQ(Filter->GetProcessor()->GetAnalysisHop(), 1024u);
    EXPECT_EQ(Filter->GetProcessor()->GetSynthesisHop(), 1024u);
    // All but the last frame's worth comes out, and the labels keep their
    // places.
    EXPECT_GE(out.size() / 2, 44100u - 4096);
    EXPECT_LE(out.size() / 2, 44100u);
    ASSERT_EQ(queue.Labels.size(), 3u);
    EXPECT_EQ(queue.Labels[1].Offset, 5000);
    EXPECT_EQ(queue.Labels[2].Offset, 20000);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));

    // Time 2 from the next processor on.
    Exec(u"pv.time = 2;");
    Filter->Clear();
    tToneSource slow(44100, 2, 44100, false);
    slow.Labels = {{0, u"zero"}, {5000, u"a"}, {20000, u"b"}};
    Filter->Connect(&slow);
    tMOXWaveSegmentQueue stretched;
    out = DecodeAll(stretched);
    EXPECT_EQ(Filter->GetProcessor()->GetAnalysisHop(), 512u);
    EXPECT_EQ(Filter->GetProcessor()->GetSynthesisHop(), 1024u);
    ASSERT_EQ(stretched.Labels.size(), 3u);
    EXPECT_EQ(stretched.Labels[0].Offset, 0);
    EXPECT_EQ(stretched.Labels[1].Offset, 10000);
    EXPECT_EQ(stretched.Labels[2].Offset, 40000);
    EXPECT_GE(out.size() / 2, 2 * (44100u - 4096));
    EXPECT_LE(out.size() / 2, 2 * 44100u);
    // The source positions stay those of the input.
    EXPECT_EQ(stretched.MapToSourcePosition(40000), 20000);
    // 16-bit input goes through one conversion buffer that grew once.
    EXPECT_EQ(Filter->GetConversionBufferSize(), 512u * 2 * 2);

    // Once the source has ended, nothing more comes.
    zel_uint written = 7;
    tMOXWaveSegmentQueue none;
    float sink[8];
    Filter->Decode(sink, 4, written, none);
    EXPECT_EQ(written, 0u);
}

TEST_F(tPhaseVocoderFilter, ProtocolOfTheInterface)
{
    tToneSource source(48000, 1, 48000, true);
    iMOXBasicWaveFilter* filter = MOXFindWaveFilter(GlobalInt(u"pv.interface"));
    ASSERT_NE(filter, nullptr);
    filter->Connect(&source);
    EXPECT_EQ(MOXTest::ErrorOf([&] { filter->Connect(&source); }),
              "複数の WaveSoundBuffer を一つのフィルタで同時に使用することはできません");
    tMOXWaveSegmentQueue queue;
    std::vector<float> buffer(4096);
    zel_uint written = 0;
    Filter->Decode(buffer.data(), 4096, written, queue);
    EXPECT_EQ(written, 4096u);
    // Pitch, time and overlap reach the processor at the next Update, in
    // that order; window only a new processor.
    Exec(u"pv.pitch = 1.5; pv.time = 0.5; pv.overlap = 16; pv.window = 1024;");
    filter->Update();
    const tLumoPhaseVocoderDSP* dsp = Filter->GetProcessor();
    EXPECT_EQ(dsp->GetPitchRatio(), 1.5f);
    EXPECT_EQ(dsp->GetTimeRatio(), 0.5f);
    EXPECT_EQ(dsp->GetOverlap(), 16u);
    EXPECT_EQ(dsp->GetWindowSize(), 4096u);
    filter->Reset();
    EXPECT_EQ(Filter->GetProcessor(), nullptr);
    Filter->Decode(buffer.data(), 256, written, queue);
    EXPECT_EQ(Filter->GetProcessor()->GetWindowSize(), 1024u);
    EXPECT_EQ(Filter->GetProcessor()->GetAnalysisHop(), 64u);
    filter->Clear();
    EXPECT_EQ(Filter->GetProcessor(), nullptr);
    Filter->Decode(buffer.data(), 256, written, queue);
    EXPECT_EQ(written, 0u);
}

// One filter serves one buffer at a time; a buffer whose open failed on it
// leaves it to the buffer that has it.
TEST_F(tPhaseVocoderFilter, OneBufferAtATime)
{
    tMOXWaveFixture wave;
    wave.SamplesPerSec = 8000;
    wave.Channels = 1;
    wave.Frames = 16000;
    StoreWave(u"t.wav", wave);
    Exec(u"b.filters.add(pv);");
    tZELNI_WaveSoundBuffer* c = MakeBuffer(u"c");
    Exec(u"c.filters.add(pv);");
    const tZELString name(u"t.wav");
    B->Open(name);
    const std::string busy =
            "複数の WaveSoundBuffer を一つのフィルタで同時に使用することはできません";
    EXPECT_EQ(MOXTest::ErrorOf([&] { c->Open(name); }), busy);
    // b still decodes through the vocoder: float output at its rate.
    B->Play();
    Period(static_cast<zel_uint32>(B->GetGeometry().L1BlockBytes));
    ASSERT_NE(Filter->GetProcessor(), nullptr);
    EXPECT_EQ(B->GetSourceFormat().SamplesPerSec, 8000u);
    EXPECT_TRUE(B->GetSourceFormat().IsFloat);
    EXPECT_EQ(B->GetSourceFormat().BitsPerSample, 32u);
    // A failed open of c again, and c going away, leave b's filter alone.
    EXPECT_EQ(MOXTest::ErrorOf([&] { c->Open(name); }), busy);
    Exec(u"invalidate global.c; delete global.c;");
    Period(static_cast<zel_uint32>(B->GetGeometry().L1BlockBytes));
    EXPECT_NE(Filter->GetProcessor(), nullptr);
    // Once b has closed its sound, another buffer can have the filter.
    Exec(u"invalidate global.b; delete global.b;");
    B = nullptr;
    EXPECT_EQ(Filter->GetProcessor(), nullptr);
    c = MakeBuffer(u"c");
    Exec(u"c.filters.add(pv);");
    c->Open(name);
    // Twice in one array fails the same way.
    Exec(u"global.d = new TestEngineBuffer(owner); d.filters.add(global.pv);");
    Exec(u"invalidate global.c; delete global.c;");
    tZELNI_WaveSoundBuffer* d = EngineBufferOf(Eval(u"global.d").AsObjectNoAddRef());
    Exec(u"d.filters.add(pv);");
    EXPECT_EQ(MOXTest::ErrorOf([&] { d->Open(name); }), busy);
    Exec(u"d.filters.remove(pv, false);");
    EXPECT_EQ(GlobalInt(u"d.filters.count"), 1);
    d->Open(name);
}

// Through the engine: with time 2 the labels are heard at twice their times
// and the processed sound lasts twice as long.
TEST_F(tPhaseVocoderFilter, LabelsAreHeardAtTwiceTheirTimes)
{
    tMOXWaveFixture wave;
    wave.SamplesPerSec = 8000;
    wave.Channels = 1;
    wave.Frames = 8000;
    StoreWave(u"l.wav", wave,
              "#2.00\nLabel { Position=0; Name='zero'; }\nLabel { Position=1500; Name='a'; }\n"
              "Label { Position=1600; Name='b'; }\n");
    Exec(u"pv.time = 2; b.filters.add(pv);");
    B->Open(tZELString(u"l.wav"));
    (void)Trace();
    B->Play();
    // 60 ms (480 frames) a period; a, b at frames 3000 and 3200: period 7.
    const zel_uint32 bytes = 480 * B->GetDSFormat().Format.nBlockAlign;
    std::string trace;
    int periods = 0;
    for (; periods < 80 && B->GetStatus() == tMOXSoundStatus::Play; ++periods) {
        Period(bytes);
        const std::string t = Trace();
        if (!t.empty()) trace += t + " ";
        trace += "| ";
    }
    EXPECT_EQ(trace.substr(0, trace.find("label:b") + 7),
              "status:play label:zero | | | | | | label:a label:b");
    // The frames processed, 8 of them (the last window - hop of the input
    // never fills a frame), give 8 x 1024 frames: twice their input.
    EXPECT_GE(Sim.Heard().size(), 8u * 1024 * 4);
    EXPECT_GE(periods, 18);
    EXPECT_LE(periods, 21);
}
