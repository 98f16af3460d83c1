// The wave buffer engine on Wine's DirectSound, heard through the harness's
// sound capture (tools/winerun --capture, paced at the real byte rate). The
// harness's sink runs at 48000 Hz and keeps samples as floats, and Wine
// passes a 48 kHz source through unchanged, so the capture holds the source's
// frames exactly: for each width, mono and stereo, a fixture whose loop
// information jumps back once (a label command counts the passes) must be
// heard frame by frame in the looped order, its named labels reach onLabel
// in order about when their frames are heard, and "stop" comes after the
// end. A 44.1 kHz source is resampled by Wine: the length and the order of
// its frames are checked. Short runs of silence that Wine's driver writes
// when its own mixer is late are left out of the capture first.

#include "core/base/EventIntf.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWavePlatform.h"
#include "core/utils/TickCount.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/common/MOXWaveFixture.h"
#include "tests/core/sound/win32/MOXSoundCapture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

struct tCase
{
    const char* Name;
    zel_uint16 Bits;
    bool Float;
    zel_uint16 Channels;
};

// The code of channel 0 that a captured value holds.
zel_uint64 CodeOf(double v, const tCase& c)
{
    if (c.Float) return static_cast<zel_uint64>(std::llround(v * 16777216.0));
    if (c.Bits == 8) return static_cast<zel_uint64>(std::llround(v * 128.0) + 128) & 0xFF;
    const double scale = std::ldexp(1.0, c.Bits - 1);
    const auto s = static_cast<zel_int64>(std::llround(v * scale));
    return static_cast<zel_uint64>(s) & ((zel_uint64{1} << c.Bits) - 1);
}

constexpr zel_uint32 kRate = 48000;
constexpr zel_uint64 kFrames = 36000;
// The loop jumps from 24000 back to 12000 on the first pass only: the
// command label before the jump counts the passes.
const char* const kLoop = "#2.00\n"
                          "Label{Position=23000;Name=':[0]++';}\n"
                          "Link{From=24000;To=12000;Condition=eq;RefValue=1;CondVar=0;}\n"
                          "Label{Position=6000;Name='first';}\n"
                          "Label{Position=30000;Name='second';}\n";

// Frames as heard: 0 to 24000, then 12000 to the end.
std::vector<zel_uint64> HeardOrder()
{
    std::vector<zel_uint64> order;
    for (zel_uint64 f = 0; f < 24000; ++f)
        order.push_back(f);
    for (zel_uint64 f = 12000; f < kFrames; ++f)
        order.push_back(f);
    return order;
}

class tWaveCapture : public tScriptHostTest, public ::testing::WithParamInterface<tCase>
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        MOXSetWaveSoundBufferOptions(tMOXWaveSoundBufferOptions{});
        Capture = std::getenv("MOX_SOUND_CAPTURE");
        if (!Capture) return;
        // The device and the sink's pacer start once: a slow start of the
        // pacer would otherwise hold the device's clock at the first play.
        static bool started = false;
        if (!started) {
            MOXGetWavePlatform().InitDevice();
            MOXGetWavePlatform().EnsurePrimaryBufferPlaying();
            Pump(4000, [] { return false; });
            started = true;
        }
    }
    void TearDown() override
    {
        Exec(u"if (typeof global.b != 'undefined') { invalidate global.b; delete global.b; }"
             u"delete global.events;");
        MOXForgetWaveSoundBufferOptions();
        tScriptHostTest::TearDown();
    }

    // Runs the message loop and the event rounds for at most ms, or until
    // done answers true.
    template <typename Done>
    static void Pump(int ms, Done done)
    {
        const DWORD until = GetTickCount() + static_cast<DWORD>(ms);
        while (static_cast<LONG>(until - GetTickCount()) > 0 && !done()) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            MOXDeliverEvents();
            Sleep(2);
        }
    }

    // The frames captured from now on are those of the sound.
    size_t CapturedFrames()
    {
        tMOXSoundCapture capture;
        return MOXReadSoundCapture(Capture, capture) ? capture.First.size() : 0;
    }

    const char* Capture = nullptr;
};

} // namespace

TEST_P(tWaveCapture, HeardInTheLoopedOrderWithItsLabels)
{
    if (!Capture) GTEST_SKIP() << "not run under tools/winerun --capture";
    const tCase& c = GetParam();
    tMOXWaveFixture wave;
    wave.Tag = c.Float ? 3 : 1;
    wave.SamplesPerSec = kRate;
    wave.Channels = c.Channels;
    wave.ContainerBits = c.Bits;
    wave.Frames = kFrames;
    tMOXMemoryMedia::Registered(u"scripts").Put(u"./c.wav", wave.Build());
    tMOXMemoryMedia::Registered(u"scripts").Put(u"./c.wav.sli", kLoop);

    // A machine too busy to feed the device in time is heard as wrong frames
    // that say nothing of the order: such a run is played again, twice at most.
    for (int attempt = 1;; ++attempt) {
        const size_t before = CapturedFrames();
        Exec(u"global.events = [];"
             u"var owner = %[ action: function(ev) {"
             u"  global.events.add(%[ type: ev.type, name: ev.name, status: ev.status,"
             u"                       tick: global.System.getTickCount() ]); } ];"
             u"global.b = new WaveSoundBuffer(owner);"
             u"global.b.open('c.wav');"
             u"global.b.play();");
        const auto played = static_cast<zel_int64>(MOXGetTickCount());
        Pump(6000, [this] { return GlobalString(u"b.status") == "stop"; });
        ASSERT_EQ(GlobalString(u"b.status"), "stop") << "the sound did not end";
        // What the device played last reaches the file through the pacer.
        Pump(800, [] { return false; });

        // Events: stop (the open), play, the labels in order, then stop.
        std::string order;
        const zel_int64 count = GlobalInt(u"events.count");
        std::vector<zel_int64> labelTicks;
        for (zel_int64 i = 0; i < count; ++i) {
            const std::string index = std::to_string(i);
            const std::u16string e = u"events[" + std::u16string(index.begin(), index.end()) + u"]";
            const std::string type = GlobalString((e + u".type").c_str());
            if (type == "onStatusChanged") {
                order += "status:" + GlobalString((e + u".status").c_str()) + " ";
            } else if (type == "onLabel") {
                const std::string name = GlobalString((e + u".name").c_str());
                order += "label:" + name + " ";
                if (name == "first" || name == "second")
                    labelTicks.push_back(GlobalInt((e + u".tick").c_str()));
            }
        }
        std::string log;
        for (const std::string& line : Log.Lines)
            log += line + "\n";
        EXPECT_EQ(order,
                  "status:stop status:play label:first label::[0]++ label::[0]++ label:second "
                  "status:stop ")
                << c.Name << "\n"
                << log;

        // Each named label about when its frame is heard: within a fill period
        // and the device's latency.
        ASSERT_EQ(labelTicks.size(), 2u);
        const double heardAt[] = {6000 * 1000.0 / kRate, (24000 + 18000) * 1000.0 / kRate};
        for (size_t i = 0; i < 2; ++i) {
            const double late = static_cast<double>(labelTicks[i] - played) - heardAt[i];
            EXPECT_GT(late, -60.0) << c.Name << " label " << i;
            EXPECT_LT(late, 60.0 + 300.0) << c.Name << " label " << i;
        }

        // The frames: after the silence before it, the whole looped order.
        tMOXSoundCapture capture;
        ASSERT_TRUE(MOXReadSoundCapture(Capture, capture));
        ASSERT_EQ(capture.Rate, 48000);
        const size_t gaps = MOXLeaveOutCaptureGaps(capture, before);
        const std::vector<zel_uint64> heard = HeardOrder();
        const zel_uint64 range = c.Float        ? zel_uint64{1} << 24
                                 : c.Bits >= 64 ? ~zel_uint64{0}
                                                : zel_uint64{1} << c.Bits;
        auto expected = [&](size_t i) { return (heard[i] * c.Channels) % range; };
        const std::vector<double>& s = capture.First;
        size_t start = s.size();
        for (size_t p = before; p + 65 < s.size() && start == s.size(); ++p) {
            bool match = true;
            for (size_t i = 1; i <= 64 && match; ++i)
                match = CodeOf(s[p + i], c) == expected(i);
            if (match) start = p;
        }
        ASSERT_LT(start, s.size()) << c.Name << ": the sound's start is not in the capture";
        ASSERT_GE(s.size() - start, heard.size()) << c.Name << ": the capture ends early";
        size_t wrong = 0, firstWrong = heard.size();
        for (size_t i = 0; i < heard.size(); ++i)
            if (CodeOf(s[start + i], c) != expected(i)) {
                if (!wrong) firstWrong = i;
                ++wrong;
            }
        if (wrong != 0 && attempt < 3) {
            Exec(u"invalidate global.b; delete global.b; delete global.events;");
            continue;
        }
        EXPECT_EQ(wrong, 0u) << c.Name << ": first wrong frame at " << firstWrong << " of "
                             << heard.size() << " (" << gaps << " gaps of the sink left out, "
                             << attempt << " runs)";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
        Widths, tWaveCapture,
        ::testing::Values(tCase{"u8_mono", 8, false, 1}, tCase{"u8_stereo", 8, false, 2},
                          tCase{"s16_mono", 16, false, 1}, tCase{"s16_stereo", 16, false, 2},
                          tCase{"s24_mono", 24, false, 1}, tCase{"s24_stereo", 24, false, 2},
                          tCase{"s32_mono", 32, false, 1}, tCase{"s32_stereo", 32, false, 2},
                          tCase{"f32_mono", 32, true, 1}, tCase{"f32_stereo", 32, true, 2}),
        [](const auto& info) { return std::string(info.param.Name); });

// A 44.1 kHz source is resampled to the sink's 48 kHz: a ramp of 30000
// mono frames (16-bit codes that never wrap) comes out as a ramp as long
// as the rates say, rising all along.
TEST_F(tWaveCapture, A44kHzSourceKeepsItsLengthAndOrder)
{
    if (!Capture) GTEST_SKIP() << "not run under tools/winerun --capture";
    tMOXWaveFixture wave;
    wave.SamplesPerSec = 44100;
    wave.Channels = 1;
    wave.Frames = 30000;
    tMOXMemoryMedia::Registered(u"scripts").Put(u"./r.wav", wave.Build());
    const size_t before = CapturedFrames();
    Exec(u"global.b = new WaveSoundBuffer(null); global.b.open('r.wav'); global.b.play();");
    Pump(6000, [this] { return GlobalString(u"b.status") == "stop"; });
    ASSERT_EQ(GlobalString(u"b.status"), "stop") << "the sound did not end";
    Pump(800, [] { return false; });

    tMOXSoundCapture capture;
    ASSERT_TRUE(MOXReadSoundCapture(Capture, capture));
    MOXLeaveOutCaptureGaps(capture, before);
    const std::vector<double>& s = capture.First;
    // The ramp: from the first code above 100 to the last before it falls
    // back to silence.
    auto code = [&](size_t i) { return s[i] * 32768.0; };
    size_t first = before;
    while (first < s.size() && code(first) < 100)
        ++first;
    ASSERT_LT(first, s.size()) << "the sound is not in the capture";
    size_t last = first;
    while (last + 1 < s.size() && code(last + 1) > code(last) - 50)
        ++last;
    const double expected = (29999.0 - 100.0) * 48000.0 / 44100.0;
    EXPECT_NEAR(static_cast<double>(last - first), expected, expected * 0.01);
    EXPECT_NEAR(code(last), 29999.0, 300.0);
    // In order: the resampler's ripple (a few dozen codes) aside, every
    // frame stands above the one 128 frames (some 118 codes) before it.
    size_t behind = 0;
    for (size_t i = first + 128; i <= last; ++i)
        if (code(i) <= code(i - 128)) ++behind;
    EXPECT_EQ(behind, 0u);
}
