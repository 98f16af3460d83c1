// The wave buffer engine on the simulated device, stepped by the tests: the
// block geometry, what the device plays for each kind of source, the life
// of a sound from open to its end, the device-format negotiation, lost
// buffers and failing cursors, labels over the test's clock, the fill
// thread's schedule and the decode thread's priorities.

#include "tests/core/sound/MOXWaveSoundBufferTest.h"

#include "core/base/EventIntf.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "tests/core/sound/MOXSoundTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace MOX;
using namespace MOXTest;

namespace {

// A wave of 16-bit samples at the rate with the channels.
tMOXWaveFixture Wave(zel_uint32 rate, zel_uint16 channels, zel_uint64 frames)
{
    tMOXWaveFixture w;
    w.SamplesPerSec = rate;
    w.Channels = channels;
    w.Frames = frames;
    return w;
}

std::string Labels(std::initializer_list<std::pair<int, const char*>> labels)
{
    std::string s = "#2.00\n";
    for (const auto& [position, name] : labels)
        s += "Label { Position=" + std::to_string(position) + "; Name='" + name + "'; }\n";
    return s;
}

class tWaveEngine : public tWaveEngineTest
{
protected:
    void Open(const char16_t* name)
    {
        B->Open(ZEL::tZELString(name));
        (void)Trace();
    }
    // Periods of one block each until the status has become "stop".
    void PlayToEnd(int limit = 64)
    {
        const auto bytes = static_cast<zel_uint32>(B->GetGeometry().L1BlockBytes);
        for (int i = 0; i < limit && B->GetStatus() == tMOXSoundStatus::Play; ++i)
            Period(bytes);
    }
    // Periods of the bytes, each traced as "|".
    void Periods(int n, zel_uint32 bytes)
    {
        for (int i = 0; i < n; ++i) {
            Period(bytes);
            SoundTrace() += "| ";
        }
    }
};

} // namespace

TEST_F(tWaveEngine, BlockGeometry)
{
    struct tCase
    {
        zel_int L1Length;
        zel_int Blocks;
    };
    for (const tCase& c : {tCase{250, 2}, tCase{200, 2}, tCase{1000, 8}}) {
        Options.L1Length = c.L1Length;
        ApplyOptions();
        StoreWave(u"g.wav", Wave(44100, 2, 1000));
        Open(u"g.wav");
        B->Play();
        const tZELNI_WaveSoundBuffer::tGeometry g = B->GetGeometry();
        EXPECT_EQ(g.L1BlockCount, c.Blocks) << c.L1Length;
        EXPECT_EQ(g.BlockFrames, 5512);
        EXPECT_EQ(g.L1BlockBytes, 22048);
        EXPECT_EQ(g.L2BlockCount, 8);
        EXPECT_EQ(Sim.Current()->Ring.size(), 22048u * c.Blocks);
        B->Stop();
        B->ReleaseDSBuffer();
    }
}

TEST_F(tWaveEngine, RingsBeyondTheirLimitsAreAnInvalidFormat)
{
    // Every format of the negotiation, 16-bit mono included, needs rings
    // beyond their limits.
    Options.L1Length = 599999;
    Options.L2Length = 599999;
    ApplyOptions();
    tMOXWaveFixture w;
    w.Tag = 0xFFFE;
    w.Channels = 8;
    w.ChannelMask = 0xFF;
    w.ContainerBits = 32;
    w.SamplesPerSec = 192000;
    w.Frames = 10;
    StoreWave(u"wide.wav", w);
    Open(u"wide.wav");
    EXPECT_EQ(MOXTest::ErrorOf([&] { B->Play(); }),
              "DirectSound セカンダリバッファを作成できません : Invalid format./"
              "frequency=192000/channels=8/bits=32");
    EXPECT_TRUE(Sim.Requests.empty());
    EXPECT_FALSE(B->IsPlaying());
    EXPECT_EQ(B->GetStatus(), tMOXSoundStatus::Stop);
    EXPECT_EQ(Trace(), "");

    // The decoded ring has its own limit: with a short device ring the
    // decoded blocks of 600 s still need more than 256 MiB.
    Options.L1Length = 1000;
    ApplyOptions();
    EXPECT_EQ(MOXTest::ErrorOf([&] { B->Play(); }),
              "DirectSound セカンダリバッファを作成できません : Invalid format./"
              "frequency=192000/channels=8/bits=32");
}

TEST_F(tWaveEngine, WhatTheDevicePlays)
{
    using tExpect = std::function<std::string(const tMOXWaveFixture&, zel_uint64)>;
    const tExpect same = [](const tMOXWaveFixture& w, zel_uint64 f) {
        std::string s;
        for (int c = 0; c < w.Channels; ++c)
            s += w.Sample(f, c);
        return s;
    };
    struct tCase
    {
        const char* Name;
        tMOXWaveFixture Wave;
        std::function<void(tMOXWaveSoundBufferOptions&)> Set;
        tExpect Expect;
        char Silence;
    };
    tMOXWaveFixture s16 = Wave(8000, 2, 3500);
    tMOXWaveFixture m8 = Wave(8000, 1, 3500);
    m8.ContainerBits = 8;
    tMOXWaveFixture s24 = Wave(8000, 2, 3500);
    s24.ContainerBits = 24;
    tMOXWaveFixture f32 = Wave(8000, 2, 3500);
    f32.Tag = 3;
    f32.ContainerBits = 32;
    tMOXWaveFixture m16 = Wave(8000, 1, 3500);
    tMOXWaveFixture six = Wave(8000, 6, 3500);
    const tCase cases[] = {
            {"16-bit stereo", s16, nullptr, same, 0},
            {"8-bit mono", m8, nullptr, same, '\x80'},
            {"24-bit forced to 16", s24, [](auto& o) { o.ForceConversion = 1; },
             [](const tMOXWaveFixture& w, zel_uint64 f) {
                 // The upper 16 of 24 bits.
                 return w.Sample(f, 0).substr(1) + w.Sample(f, 1).substr(1);
             },
             0},
            {"float stereo", f32, nullptr, same, 0},
            {"mono widened to four", m16, [](auto& o) { o.ExpandQuad = true; },
             [](const tMOXWaveFixture& w, zel_uint64 f) {
                 const std::string s = w.Sample(f, 0);
                 return s + s + s + s;
             },
             0},
            {"six channels reordered", six, nullptr,
             [](const tMOXWaveFixture& w, zel_uint64 f) {
                 std::string s;
                 for (int c : {0, 2, 1, 5, 3, 4})
                     s += w.Sample(f, c);
                 return s;
             },
             0},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Options = {};
        if (c.Set) c.Set(Options);
        ApplyOptions();
        StoreWave(u"w.wav", c.Wave);
        Open(u"w.wav");
        B->Play();
        Sim.ClearHeard();
        PlayToEnd();
        EXPECT_EQ(Trace(), "status:play status:stop");
        std::string expected;
        for (zel_uint64 f = 0; f < c.Wave.Frames; ++f)
            expected += c.Expect(c.Wave, f);
        const std::string heard = Sim.Heard();
        ASSERT_GE(heard.size(), expected.size());
        EXPECT_TRUE(heard.compare(0, expected.size(), expected) == 0);
        EXPECT_EQ(heard.find_first_not_of(c.Silence, expected.size()), std::string::npos);
        B->ReleaseDSBuffer();
    }
}

TEST_F(tWaveEngine, LifeOfASound)
{
    // 8000 Hz mono: blocks of 1000 frames, 2000 bytes.
    StoreWave(u"short.wav", Wave(8000, 1, 300));
    StoreWave(u"long.wav", Wave(8000, 1, 6000));

    // Before the first play the device format is unknown; times use the
    // source's rate.
    Open(u"long.wav");
    EXPECT_EQ(B->GetTotalTime(), 750u);
    B->SetPosition(500);
    B->Play();
    EXPECT_EQ(B->GetSamplePosition(), 4000);
    EXPECT_EQ(B->GetPosition(), 500u);
    B->Stop();
    EXPECT_EQ(Trace(), "status:play status:stop");

    // Shorter than a block: stop once the cursor has passed its end.
    Open(u"short.wav");
    B->Play();
    Period(500);
    EXPECT_EQ(B->GetStatus(), tMOXSoundStatus::Play);
    Period(200);
    EXPECT_EQ(Trace(), "status:play status:stop");
    // Play after the end starts from 0.
    B->Play();
    EXPECT_EQ(B->GetSamplePosition(), 0);
    // Play while playing does nothing.
    B->Play();
    EXPECT_EQ(Trace(), "status:play");
    B->Stop();

    // Looping never ends.
    Open(u"short.wav");
    B->SetLooping(true);
    B->Play();
    for (int i = 0; i < 20; ++i)
        Period(1000);
    EXPECT_EQ(B->GetStatus(), tMOXSoundStatus::Play);
    EXPECT_TRUE(B->IsPlaying());
    B->SetLooping(false);
    B->Stop();
    EXPECT_EQ(Trace(), "status:play status:stop");

    // Paused before play: filled but silent until unpaused.
    Open(u"long.wav");
    B->SetPaused(true);
    B->Play();
    Sim.ClearHeard();
    Period(1000);
    EXPECT_FALSE(Sim.Current()->Playing);
    EXPECT_TRUE(Sim.Heard().empty());
    // The fill thread starts the device at its next pass.
    B->SetPaused(false);
    Period(1000);
    EXPECT_TRUE(Sim.Current()->Playing);
    Period(1000);
    EXPECT_EQ(Sim.Heard().size(), 1000u);

    // A position beyond the length changes nothing; one within it restarts
    // the pipeline there, four blocks ahead.
    Period(1000);
    const zel_int64 before = B->GetSamplePosition();
    B->SetSamplePosition(6000);
    EXPECT_EQ(B->GetSamplePosition(), before);
    B->SetSamplePosition(2500);
    EXPECT_EQ(B->GetSamplePosition(), 2500);
    Sim.Advance(2000 * 3 + 1000);
    EXPECT_EQ(B->GetSamplePosition(), 2500 + 3500);
    // Stop rewinds: the next play starts at 0.
    B->Stop();
    B->Play();
    EXPECT_EQ(B->GetSamplePosition(), 0);
    B->Stop();
    EXPECT_EQ(Trace(), "status:play status:stop status:play status:stop");

    // Nothing open: positions change nothing.
    B->Open(ZEL::tZELString(u"long.wav"));
    Exec(u"invalidate global.b; delete global.b;");
    B = MakeBuffer(u"b");
    B->SetSamplePosition(10);
    EXPECT_EQ(B->GetSamplePosition(), 0);
    EXPECT_EQ(B->GetTotalTime(), 0u);
}

TEST_F(tWaveEngine, FormatNegotiation)
{
    tMOXWaveFixture w = Wave(44100, 2, 100);
    w.ContainerBits = 24;
    StoreWave(u"w24.wav", w);
    const std::string denied = "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = "
                               "24bits, channels = 2";

    // The first two attempts refused, the third (16 bits) taken.
    Sim.Accept = [](const tMOXWaveFormatExtensible& f, zel_uint32) {
        return f.Format.wBitsPerSample == 16;
    };
    Open(u"w24.wav");
    B->Play();
    EXPECT_TRUE(Log.Has("(info) Accepted DirectSound secondary buffer format : format container "
                        "= WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 16bits, channels = "
                        "2, valid bits = 16bits, channel mask = 0x00000003, sub type = "
                        "KSDATAFORMAT_SUBTYPE_PCM (" +
                        denied +
                        " was requested but denied. Continuing operation with 16bit mode.)"));
    // Each refusal is tried again without pan, then without frequency.
    ASSERT_EQ(Sim.Requests.size(), 7u);
    EXPECT_EQ(Sim.Requests[3], denied + " caps=180E8");
    EXPECT_EQ(Sim.Requests[4], denied + " caps=180A8");
    EXPECT_EQ(Sim.Requests[5], denied + " caps=18088");
    B->Stop();
    B->ReleaseDSBuffer();
    (void)Trace();

    // Every attempt refused: the last message, the status unchanged.
    Sim.Accept = [](const tMOXWaveFormatExtensible&, zel_uint32) { return false; };
    Sim.Requests.clear();
    EXPECT_EQ(MOXTest::ErrorOf([&] { B->Play(); }),
              "DirectSound セカンダリバッファを作成できません : IDirectSound::CreateSoundBuffer "
              "(on to "
              "create a secondary buffer) failed./HR=88780032/frequency=44100/channels=2/bits=24");
    EXPECT_EQ(Sim.Requests.size(), 12u);
    EXPECT_EQ(B->GetStatus(), tMOXSoundStatus::Stop);
    EXPECT_FALSE(B->IsPlaying());
    EXPECT_EQ(Trace(), "");

    // A channel count no format has ends the negotiation at once.
    tMOXWaveFixture three = Wave(44100, 3, 100);
    StoreWave(u"three.wav", three);
    Open(u"three.wav");
    Sim.Requests.clear();
    EXPECT_EQ(MOXTest::ErrorOf([&] { B->Play(); }),
              "DirectSound セカンダリバッファを作成できません : Unsupported channel count : "
              "3/frequency=44100/channels=3/bits=16");
    EXPECT_TRUE(Sim.Requests.empty());
}

TEST_F(tWaveEngine, LostBufferAndFailingCursor)
{
    tMOXWaveFixture w = Wave(8000, 1, 3500);
    StoreWave(u"w.wav", w);
    Open(u"w.wav");
    B->Play();
    // A lost buffer is restored and written.
    Sim.LoseLocks = 1;
    Period(2000);
    EXPECT_EQ(Sim.Current()->Calls.back(), "restore");
    // Cursors that cannot be read: nothing written, position 0.
    Sim.FailCursors = true;
    Period(2000);
    EXPECT_EQ(B->GetSamplePosition(), 0);
    Sim.FailCursors = false;
    PlayToEnd();
    std::string expected;
    for (zel_uint64 f = 0; f < w.Frames; ++f)
        expected += w.Sample(f, 0);
    EXPECT_TRUE(Sim.Heard().substr(0, expected.size()) == expected);
    EXPECT_EQ(Trace(), "status:play status:stop");
}

// ----- labels

TEST_F(tWaveEngine, LabelsFireAsTheyAreHeard)
{
    // 8000 Hz mono; 960 bytes (480 frames, 60 ms) a period.
    StoreWave(u"l.wav", Wave(8000, 1, 8000),
              Labels({{0, "zero"}, {1500, "a"}, {1600, "b"}, {7990, "end"}}));
    Open(u"l.wav");
    B->Play();
    Periods(4, 960);
    EXPECT_EQ(Trace(), "status:play label:zero | | | label:a label:b |");
    // The last label is heard with the end, before the status.
    PlayToEnd();
    EXPECT_EQ(Trace(), "label:end status:stop");
}

TEST_F(tWaveEngine, LabelClock)
{
    StoreWave(u"l.wav", Wave(8000, 1, 8000), Labels({{1600, "a"}, {1700, "b"}}));
    Open(u"l.wav");
    B->Play();
    // Heard frame 0 now: 1600 frames are 200 ms away; at twice the rate
    // 100 ms.
    EXPECT_EQ(B->GetLabelDelay(), 200);
    B->SetFrequency(16000);
    EXPECT_EQ(B->GetLabelDelay(), 100);
    // A tick before the clock's observation counts as no time passed.
    EXPECT_EQ(B->FireDueLabels(B->GetClockTick() - 100000), 100);
    // Frequency 0: no delay to report, and nothing fires before its time.
    B->SetFrequency(0);
    EXPECT_EQ(B->GetLabelDelay(), kMOXNoLabelDelay);
    EXPECT_EQ(B->FireDueLabels(B->GetClockTick() + 1000), kMOXNoLabelDelay);
    MOXDeliverEvents();
    EXPECT_EQ(Trace(), "status:play");
    // A check 60 s late fires both, in order.
    B->SetFrequency(8000);
    EXPECT_EQ(B->FireDueLabels(B->GetClockTick() + 60000), kMOXNoLabelDelay);
    MOXDeliverEvents();
    EXPECT_EQ(Trace(), "label:a label:b");
}

TEST_F(tWaveEngine, LabelsAcrossLongPlaybacks)
{
    // Output frame counts passing 2^31 and 2^32 keep labels in order.
    for (const zel_int64 edge : {zel_int64{1} << 31, zel_int64{1} << 32}) {
        SCOPED_TRACE(edge);
        StoreWave(u"l.wav", Wave(8000, 1, 8000), Labels({{4500, "p"}, {4600, "q"}, {6000, "r"}}));
        Open(u"l.wav");
        B->Play();
        // Blocks 0-3 are written; block 4 starts at edge - 550.
        B->SetFramesWritten(edge - 550);
        PlayToEnd();
        EXPECT_EQ(Trace(), "status:play label:p label:q label:r status:stop");
    }
}

TEST_F(tWaveEngine, LabelDelaysBeyond32BitProducts)
{
    // 60 s ahead at 44100 Hz: 2.6e9 frame-milliseconds.
    Options.L1Length = 70000;
    ApplyOptions();
    StoreWave(u"long.wav", Wave(44100, 1, 44100 * 61), Labels({{44100 * 60, "far"}}));
    Open(u"long.wav");
    B->Play();
    for (int i = 0; i < 490; ++i)
        (void)B->FillL1(false, false);
    EXPECT_EQ(B->GetLabelDelay(), 60000);
}

// ----- the fill thread's schedule

TEST_F(tWaveEngine, FillSchedule)
{
    EXPECT_FALSE(MOXGetWaveFillSchedule().Exists);
    StoreWave(u"l.wav", Wave(8000, 1, 8000), Labels({{200, "x"}}));
    Open(u"l.wav");
    B->Play();
    // The label 25 ms ahead shortens the wait; without one it is 60 ms.
    tMOXWaveFillSchedule s = MOXGetWaveFillSchedule();
    ASSERT_TRUE(s.Exists);
    EXPECT_TRUE(s.PendingLabelEventExists);
    EXPECT_EQ(s.NextLabelEventTick, static_cast<zel_uint32>(Sim.Now + 25));
    EXPECT_EQ(MOXRunWaveFillPass(), 25);
    EXPECT_TRUE(Sim.TakeHandOver());
    Sim.Tick(30);
    MOXHandleWaveSoundBufferMessage();
    MOXDeliverEvents();
    EXPECT_EQ(Trace(), "status:play label:x");
    EXPECT_FALSE(MOXGetWaveFillSchedule().PendingLabelEventExists);
    EXPECT_EQ(MOXRunWaveFillPass(), 60);

    // The earliest due time stays.
    MOXScheduleWaveLabelEvent(100);
    MOXScheduleWaveLabelEvent(40);
    MOXScheduleWaveLabelEvent(200);
    EXPECT_EQ(MOXGetWaveFillSchedule().NextLabelEventTick, static_cast<zel_uint32>(Sim.Now + 40));
    MOXScheduleWaveLabelEvent(kMOXNoLabelDelay);
    EXPECT_EQ(MOXGetWaveFillSchedule().NextLabelEventTick, static_cast<zel_uint32>(Sim.Now + 40));
    // Due already: the wait is 1 ms.
    Sim.Tick(50);
    EXPECT_EQ(MOXRunWaveFillPass(), 1);
    MOXHandleWaveSoundBufferMessage();

    // No buffer fills: the thread waits until a start wakes it.
    const int restarts = Sim.StopTimerRestarts;
    B->Stop();
    EXPECT_TRUE(MOXGetWaveFillSchedule().Idle);
    EXPECT_EQ(Sim.StopTimerRestarts, restarts + 1);
    EXPECT_LT(MOXRunWaveFillPass(), 0);
    B->Play();
    EXPECT_FALSE(MOXGetWaveFillSchedule().Idle);
    EXPECT_GT(MOXRunWaveFillPass(), 0);

    // The last buffer takes the thread with it; the next play makes one.
    Exec(u"invalidate global.b; delete global.b;");
    EXPECT_FALSE(MOXGetWaveFillSchedule().Exists);
    B = MakeBuffer(u"b");
    Open(u"l.wav");
    B->Play();
    EXPECT_TRUE(MOXGetWaveFillSchedule().Exists);
}

TEST_F(tWaveEngine, DecodePriorities)
{
    Options.DecodePriority = 1;
    ApplyOptions();
    StoreWave(u"w.wav", Wave(8000, 1, 8000));
    Open(u"w.wav");
    // Made at the boost priority; the fill thread at the highest.
    EXPECT_EQ(Sim.Priorities, std::vector<std::string>{"decode=4"});
    B->Play();
    EXPECT_NE(std::find(Sim.Priorities.begin(), Sim.Priorities.end(), "fill=5"),
              Sim.Priorities.end());
    EXPECT_EQ(B->GetDecodeThread().GetPriority(), 4);
    // A decoded block drops it to the working priority.
    EXPECT_EQ(B->GetDecodeThread().Step(), 1);
    EXPECT_EQ(B->GetDecodeThread().GetPriority(), 1);
    // Fewer than 8 blocks ready: the fill raises it to normal, and to the
    // boost priority after decoding a block itself.
    Sim.Priorities.clear();
    Sim.Advance(2000);
    (void)B->FillL1(false, true);
    EXPECT_EQ(Sim.Priorities, (std::vector<std::string>{"decode=3", "decode=4"}));
    // Decoding on another thread while it runs: highest.
    EXPECT_TRUE(B->DecodeL2Block(false, false));
    EXPECT_EQ(B->GetDecodeThread().GetPriority(), 5);
    // A full ring: it waits out the rest of the 110 ms poll.
    Decode();
    Sim.Tick(30);
    EXPECT_EQ(B->GetDecodeThread().Step(), 80);
    // Stopped: a wait without a time-out.
    B->Stop();
    EXPECT_LT(B->GetDecodeThread().Step(), 0);
    EXPECT_EQ(B->GetDecodeThread().GetPriority(), 4);
}
