// Focus muting heard through the harness's sound capture (tools/winerun
// --capture): the controller's activation handlers set every wave buffer's
// volume anew. Xvfb has no window manager to move the focus or minimise,
// so the test sends the application window the messages the system would.
// With "-wsmute" "never" and "-wsmutevol" 20, a looped tone stays at full
// volume when the application is deactivated while globalFocusMode is
// sgfmMuteOnMinimize, sounds at the mute volume while it is minimised and,
// under sgfmMuteOnDeactivate, while it is inactive, and comes back each
// time.

#include "core/base/EventIntf.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWavePlatform.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXMainForm.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/common/MOXWaveFixture.h"
#include "tests/core/sound/win32/MOXSoundCapture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

using namespace MOX;
using namespace MOXTest;

namespace {

class tFocusMutingCapture : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        Capture = std::getenv("MOX_SOUND_CAPTURE");
        if (!Capture) return;
        tMOXWaveSoundBufferOptions options;
        options.MuteMode = 0;
        options.MuteVolume = 20000;
        MOXSetWaveSoundBufferOptions(options);
        MOXGetApplication().Initialize();
        MOXInstallFormsHostUI();
        Form = new TMOXMainForm;
        // The device and the sink's pacer start before the sound.
        MOXGetWavePlatform().InitDevice();
        MOXGetWavePlatform().EnsurePrimaryBufferPlaying();
        Pump(2000);
    }
    void TearDown() override
    {
        if (Capture) {
            Exec(u"if (typeof global.b != 'undefined') { invalidate global.b; delete global.b; }"
                 u"WaveSoundBuffer.globalFocusMode = 0;");
            delete Form;
            MOXForgetWaveSoundBufferOptions();
        }
        tScriptHostTest::TearDown();
    }

    // The message loop and the event rounds for a while.
    static void Pump(int ms)
    {
        const DWORD until = GetTickCount() + static_cast<DWORD>(ms);
        while (static_cast<LONG>(until - GetTickCount()) > 0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            MOXDeliverEvents();
            Sleep(2);
        }
    }

    static void Activate(bool active)
    {
        SendMessageW(MOXGetApplication().GetHandle(), WM_ACTIVATEAPP, active, 0);
    }
    void Minimise(bool minimised)
    {
        SendMessageW(Form->GetHandle(), WM_SYSCOMMAND, minimised ? SC_MINIMIZE : SC_RESTORE, 0);
    }

    const char* Capture = nullptr;
    TMOXMainForm* Form = nullptr;
};

} // namespace

TEST_F(tFocusMutingCapture, TheToneFollowsTheFocus)
{
    if (!Capture) GTEST_SKIP() << "not run under tools/winerun --capture";
    constexpr double kAmplitude = 0.5;
    tMOXWaveFixture wave;
    wave.SamplesPerSec = 48000;
    wave.Channels = 1;
    wave.Frames = 48000;
    wave.Signal = [](zel_uint64 frame, int) {
        return kAmplitude * std::sin(2 * std::numbers::pi * 1000 * frame / 48000.0);
    };
    tMOXMemoryMedia::Registered(u"scripts").Put(u"./focus.wav", wave.Build());
    tMOXSoundCapture before;
    MOXReadSoundCapture(Capture, before);

    Activate(true);
    Exec(u"WaveSoundBuffer.globalFocusMode = 1;"
         u"global.b = new WaveSoundBuffer(null); b.open('focus.wav'); b.looping = true;"
         u"b.play();");
    Pump(500);
    // Muted when minimised only: deactivation changes nothing.
    Activate(false);
    EXPECT_FALSE(Form->GetApplicationActive());
    Pump(400);
    Activate(true);
    Pump(100);
    Minimise(true);
    EXPECT_FALSE(Form->GetApplicationNotMinimized());
    Pump(400);
    Minimise(false);
    Pump(400);
    // Muted when inactive.
    Exec(u"WaveSoundBuffer.globalFocusMode = 2;");
    Activate(false);
    Pump(400);
    Activate(true);
    Pump(400);
    Exec(u"b.stop();");
    // What the device played last reaches the file through the pacer.
    Pump(800);

    // The levels of the sound, 10 ms at a time: F full, M muted (volume
    // 20000 through the attenuation table, which Wine renders within a few
    // percent); silence (before and after, or a gap Wine's driver made) and
    // the windows across a change are left out, as are runs shorter than
    // 50 ms.
    tMOXSoundCapture capture;
    ASSERT_TRUE(MOXReadSoundCapture(Capture, capture));
    const double full = kAmplitude / std::sqrt(2.0);
    const double muted = full * std::pow(10.0, MOXVolumeToDSAttenuate(20000) / 2000.0);
    std::string levels, seen;
    char run = 0;
    int length = 0;
    auto endRun = [&] {
        if (run && length >= 5 && (levels.empty() || levels.back() != run)) levels += run;
    };
    for (size_t w = before.First.size(); w + 480 <= capture.First.size(); w += 480) {
        const double rms = MOXCaptureRms(capture, w, 480);
        char level = 0;
        if (std::fabs(rms - full) <= 0.05 * full)
            level = 'F';
        else if (std::fabs(rms - muted) <= 0.06 * muted)
            level = 'M';
        else if (rms < 1e-3)
            continue;
        if (level != run) {
            endRun();
            run = level;
            length = 0;
            seen += ' ';
        }
        ++length;
        if (length <= 2) seen += std::to_string(rms).substr(0, 6) + " ";
    }
    endRun();
    EXPECT_EQ(levels, "FMFMF") << "window levels (full " << full << ", muted " << muted
                               << "):" << seen;
}
