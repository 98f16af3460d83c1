// The WaveSoundBuffer and WaveFlags classes as scripts use them: every
// script of wave_scripts/ runs on the host's engine over the simulated
// device and must leave exactly the log lines written at its end:
//
//   /* expect
//   line
//   */
//
// The scripts reach the test through the class SoundTest (static members):
//   wave(name, rate, channels, frames[, bits[, sli]])  stores a WAV (the
//       fixture's codes) and, when given, its loop information
//   option(name, value)  a "-ws..." setting for the next buffer made:
//       "forceConversion", "muteMode", "muteVolume", "use3D"
//   periods(n)  n periods of the program, each playing one block (1/8 s)
//       of every playing device buffer
//   calls()  what the latest device buffer was told since the last call
//       ("volume -600, pan 0, frequency 44100, position 0.003 0.001 0")
//   focus(active, notMinimized)  the controller's activity flags, then the
//       refresh the controller makes
//   fadeTick()  one tick of the fade timer; deferred()  whether 3D
//       settings wait for it
//   memory(n)  the address of n 16-bit samples of the test's memory, set
//       to 0x7777 (the only writable range the device platform admits);
//       sample(i)  the sample at index i there
// Beside the scripts, tables: the volume chain, focus muting and the
// frequency given to the device.

#include "core/base/MOXScriptManager.h"
#include "core/sound/MOXSoundBuffer.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "core/sound/WaveFlagsClass.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/sound/MOXWaveSoundBufferTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

class tWaveClassTest;
tWaveClassTest* gTest = nullptr;

class tWaveClassTest : public tWaveEngineTest
{
protected:
    void SetUp() override
    {
        tWaveEngineTest::SetUp();
        gTest = this;
        MOXSetWaveGlobalVolume(100000);
        MOXSetWaveGlobalFocusMode(0);
        Memory.assign(4096, 0x7777);
        // Only the samples memory() admitted may be written.
        Sim.WritableMemory = [this](const void* at, size_t bytes) {
            const auto begin = reinterpret_cast<uintptr_t>(Memory.data());
            const auto p = reinterpret_cast<uintptr_t>(at);
            return p >= begin && bytes <= Admitted * 2 && p - begin <= Admitted * 2 - bytes;
        };
        RegisterHelpers();
    }
    void TearDown() override
    {
        MOXSetWaveGlobalVolume(100000);
        MOXSetWaveGlobalFocusMode(0);
        gTest = nullptr;
        tWaveEngineTest::TearDown();
    }

    void RegisterHelpers();
    // One block of the latest device buffer, in bytes.
    zel_uint32 BlockBytes()
    {
        tSimWaveBuffer* b = Sim.Current();
        if (!b) return 0;
        return (b->Format.Format.nSamplesPerSec >> 3) * b->Format.Format.nBlockAlign;
    }

public:
    std::vector<zel_int16> Memory;
    size_t Admitted = 0;
    size_t CallsSeen = 0;

    friend class tZELNC_SoundTest;
};

class tZELNC_SoundTest final : public tZELNativeClass
{
public:
    tZELNC_SoundTest() : tZELNativeClass(u"SoundTest")
    {
        SetClassID(ZELRegisterNativeClass(u"SoundTest"));
        Static(u"wave", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*) {
            tMOXWaveFixture w;
            w.SamplesPerSec = static_cast<zel_uint32>(p[1]->AsInteger());
            w.Channels = static_cast<zel_uint16>(p[2]->AsInteger());
            w.Frames = static_cast<zel_uint64>(p[3]->AsInteger());
            if (n >= 5) w.ContainerBits = static_cast<zel_uint16>(p[4]->AsInteger());
            const std::string sli = n >= 6 ? U8(tZELString(*p[5])) : std::string();
            gTest->StoreWave(Units(tZELString(*p[0])).c_str(), w, sli);
            return ZEL_R_OK;
        });
        Static(u"option", [](tZELVariant*, zel_int, tZELVariant** p, iZELDispatch2*) {
            const std::string name = U8(tZELString(*p[0]));
            const auto value = static_cast<zel_int>(p[1]->AsInteger());
            tMOXWaveSoundBufferOptions& o = gTest->Options;
            if (name == "forceConversion") o.ForceConversion = value;
            if (name == "muteMode") o.MuteMode = value;
            if (name == "muteVolume") o.MuteVolume = value;
            if (name == "use3D") o.Use3D = value != 0;
            gTest->ApplyOptions();
            return ZEL_R_OK;
        });
        Static(u"periods", [](tZELVariant*, zel_int, tZELVariant** p, iZELDispatch2*) {
            for (zel_int64 i = p[0]->AsInteger(); i > 0; --i)
                gTest->Period(gTest->BlockBytes());
            return ZEL_R_OK;
        });
        Static(u"calls", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*) {
            std::string text;
            if (tSimWaveBuffer* b = gTest->Sim.Current()) {
                for (const std::string& call : b->Calls)
                    text += (text.empty() ? "" : ", ") + call;
                b->Calls.clear();
            }
            if (r) *r = Z8(text);
            return ZEL_R_OK;
        });
        Static(u"focus", [](tZELVariant*, zel_int, tZELVariant** p, iZELDispatch2*) {
            gTest->Screen.ApplicationActive = static_cast<bool>(*p[0]);
            gTest->Screen.ApplicationNotMinimized = static_cast<bool>(*p[1]);
            MOXRefreshWaveSoundBufferVolumes();
            return ZEL_R_OK;
        });
        Static(u"fadeTick", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
            MOXFadeTimerTick();
            return ZEL_R_OK;
        });
        Static(u"deferred", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*) {
            if (r) *r = static_cast<zel_int64>(MOXDeferred3DPending);
            return ZEL_R_OK;
        });
        Static(u"memory", [](tZELVariant* r, zel_int, tZELVariant** p, iZELDispatch2*) {
            std::fill(gTest->Memory.begin(), gTest->Memory.end(), 0x7777);
            gTest->Admitted =
                    std::min(static_cast<size_t>(p[0]->AsInteger()), gTest->Memory.size());
            if (r) *r = static_cast<zel_int64>(reinterpret_cast<uintptr_t>(gTest->Memory.data()));
            return ZEL_R_OK;
        });
        Static(u"sample", [](tZELVariant* r, zel_int, tZELVariant** p, iZELDispatch2*) {
            const auto i = static_cast<size_t>(p[0]->AsInteger());
            if (r) *r = static_cast<zel_int64>(gTest->Memory.at(i));
            return ZEL_R_OK;
        });
    }

private:
    void Static(const zel_char* name, tZELNativeClassMethodCallback callback)
    {
        RegisterMethod(name, callback, ZEL_F_STATIC);
    }
};

void tWaveClassTest::RegisterHelpers()
{
    auto* cls = new tZELNC_SoundTest;
    tZELVariant value(static_cast<iZELDispatch2*>(cls));
    cls->Release();
    iZELDispatch2* global = MOXGetScriptDispatch();
    (void)global->SetMember(ZEL_F_CREATE, u"SoundTest", nullptr, &value, global);
    global->Release();
}

class tWaveScript : public tWaveClassTest, public ::testing::WithParamInterface<std::string>
{};

} // namespace

TEST_P(tWaveScript, LeavesItsExpectedLines)
{
    ExpectScriptLines(MoxTestData(GetParam()), GetParam(), MoxTestData("lib.zel"));
}

namespace {

// The WaveFlags class lives for the process: made before the first test
// counts the script objects.
class tWaveFlagsClassEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { MOXMakeWaveFlagsClass(); }
};
const auto* const gWaveFlagsClassEnvironment =
        ::testing::AddGlobalTestEnvironment(new tWaveFlagsClassEnvironment);

} // namespace

INSTANTIATE_TEST_SUITE_P(WaveSoundBuffer, tWaveScript,
                         ::testing::ValuesIn(MoxTestScriptNames("lib.zel")),
                         [](const auto& info) { return MOXTest::ScriptTestName(info.param); });

namespace {

tMOXWaveFixture Wave(zel_uint32 rate, zel_uint16 channels, zel_uint64 frames)
{
    tMOXWaveFixture w;
    w.SamplesPerSec = rate;
    w.Channels = channels;
    w.Frames = frames;
    return w;
}

class tWaveVolume : public tWaveClassTest
{
protected:
    // B plays a stereo sound; the calls so far are forgotten.
    void PlayStereo()
    {
        StoreWave(u"v.wav", Wave(8000, 2, 8000));
        B->Open(ZEL::tZELString(u"v.wav"));
        B->Play();
        Sim.Current()->Calls.clear();
    }
    std::string LastCall()
    {
        const std::vector<std::string>& calls = Sim.Current()->Calls;
        return calls.empty() ? "" : calls.back();
    }
    // The last volume the device was given ("" when none since the last
    // clear): the volume comes before the pan.
    std::string LastVolume()
    {
        const std::vector<std::string>& calls = Sim.Current()->Calls;
        for (auto c = calls.rbegin(); c != calls.rend(); ++c)
            if (c->starts_with("volume ")) return *c;
        return "";
    }
    static std::string Volume(zel_int v)
    {
        return "volume " + std::to_string(MOXVolumeToDSAttenuate(v));
    }
};

} // namespace

TEST_F(tWaveVolume, ChainTruncatesEachStep)
{
    struct tCase
    {
        zel_int V, V2, G, F, Expected;
    };
    const tCase cases[] = {
            {100000, 100000, 100000, 100000, 100000}, {50000, 100000, 100000, 100000, 50000},
            {33333, 100000, 100000, 100000, 33330},   {100000, 33333, 100000, 100000, 33330},
            {50000, 50000, 100000, 100000, 25000},    {100000, 100000, 50000, 20000, 10000},
            {99999, 99999, 99999, 99999, 99960},      {9, 100000, 100000, 100000, 0},
            {0, 100000, 100000, 100000, 0},           {100000, 100000, 100000, 0, 0},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(MOXWaveVolumeOf(c.V, c.V2, c.G, c.F), c.Expected)
                << c.V << " " << c.V2 << " " << c.G << " " << c.F;

    // Each factor reaches the device; equal values and clamped ones that
    // do not change anything are not applied again.
    PlayStereo();
    B->SetVolume(50000);
    EXPECT_EQ(LastVolume(), Volume(50000));
    B->SetVolume2(50000);
    EXPECT_EQ(LastVolume(), Volume(25000));
    MOXSetWaveGlobalVolume(50000);
    EXPECT_EQ(LastVolume(), Volume(12500));
    Sim.Current()->Calls.clear();
    B->SetVolume(50000);
    MOXSetWaveGlobalVolume(50000);
    B->SetVolume2(150000);
    EXPECT_EQ(LastVolume(), Volume(25000));
    EXPECT_EQ(B->GetVolume2(), 100000);
    B->SetVolume(-5);
    EXPECT_EQ(B->GetVolume(), 0);
    EXPECT_EQ(LastVolume(), Volume(0));
}

TEST_F(tWaveVolume, FocusMuting)
{
    enum tState
    {
        Active,
        Inactive,
        Minimised
    };
    struct tCase
    {
        zel_int Mute; // "-wsmute": 0 never, 1 minimize, 2 deactive
        zel_int GlobalMode;
        tState State;
        zel_int MuteVolume;
        zel_int Factor;
    };
    const tCase cases[] = {
            {0, 0, Active, 20000, 100000},    {0, 0, Inactive, 20000, 100000},
            {0, 0, Minimised, 20000, 100000}, {1, 0, Active, 20000, 100000},
            {1, 0, Inactive, 20000, 100000},  {1, 0, Minimised, 20000, 20000},
            {1, 0, Minimised, 0, 0},          {2, 0, Active, 20000, 100000},
            {2, 0, Inactive, 20000, 20000},   {2, 0, Minimised, 20000, 20000},
            {0, 1, Minimised, 20000, 20000},  {0, 1, Inactive, 20000, 100000},
            {0, 2, Inactive, 20000, 20000},   {0, 2, Inactive, 0, 0},
            {1, 2, Inactive, 20000, 20000},   {2, 1, Inactive, 20000, 20000},
            {0, 3, Minimised, 20000, 100000}, {2, 0, Inactive, 0, 100000},
            {2, 2, Minimised, 0, 100000},     {2, 1, Minimised, 0, 100000},
    };
    for (const tCase& c : cases) {
        Options.MuteMode = c.Mute;
        Options.MuteVolume = c.MuteVolume;
        ApplyOptions();
        MOXSetWaveGlobalFocusMode(c.GlobalMode);
        Screen.ApplicationActive = c.State == Active;
        Screen.ApplicationNotMinimized = c.State != Minimised;
        EXPECT_EQ(MOXGetWaveFocusFactor(), c.Factor)
                << c.Mute << " " << c.GlobalMode << " " << c.State << " " << c.MuteVolume;
    }

    // A buffer that only the device mutes has no global focus.
    for (const auto& [mute, volume, global] :
         {std::tuple{0, 0, true}, std::tuple{1, 0, true}, std::tuple{2, 20000, true},
          std::tuple{2, 0, false}}) {
        Options.MuteMode = mute;
        Options.MuteVolume = volume;
        ApplyOptions();
        Sim.Requests.clear();
        StoreWave(u"g.wav", Wave(8000, 2, 800));
        B->ReleaseDSBuffer();
        B->Open(ZEL::tZELString(u"g.wav"));
        B->Play();
        ASSERT_FALSE(Sim.Requests.empty());
        const std::string caps = Sim.Requests.back().substr(Sim.Requests.back().find("caps=") + 5);
        EXPECT_EQ((std::stoul(caps, nullptr, 16) & MOX_WAVE_CAPS_GLOBAL_FOCUS) != 0, global)
                << mute << " " << volume;
        B->Stop();
    }

    // The controller's refresh: minimised one fifth, restored in full.
    Options.MuteMode = 1;
    Options.MuteVolume = 20000;
    ApplyOptions();
    MOXSetWaveGlobalFocusMode(0);
    Screen.ApplicationActive = Screen.ApplicationNotMinimized = true;
    PlayStereo();
    Screen.ApplicationNotMinimized = false;
    MOXRefreshWaveSoundBufferVolumes();
    EXPECT_EQ(LastVolume(), Volume(20000));
    Screen.ApplicationNotMinimized = true;
    MOXRefreshWaveSoundBufferVolumes();
    EXPECT_EQ(LastVolume(), Volume(100000));
    // The global focus mode refreshes at once when it changes.
    Options.MuteMode = 0;
    ApplyOptions();
    Screen.ApplicationActive = false;
    Sim.Current()->Calls.clear();
    MOXSetWaveGlobalFocusMode(2);
    EXPECT_EQ(LastVolume(), Volume(20000));
    Sim.Current()->Calls.clear();
    MOXSetWaveGlobalFocusMode(2 + 256); // the same 8 bits
    EXPECT_EQ(LastVolume(), "");
}

TEST_F(tWaveVolume, PanOnPlainAnd3DBuffers)
{
    // A plain buffer takes the pan as attenuation.
    PlayStereo();
    B->SetPan(-40000);
    ASSERT_EQ(Sim.Current()->Calls.size(), 2u);
    EXPECT_EQ(Sim.Current()->Calls[1], "pan " + std::to_string(MOXPanToDSAttenuate(-40000)));
    B->SetPan(200000);
    EXPECT_EQ(B->GetPan(), 100000);
    EXPECT_EQ(LastCall(), "pan " + std::to_string(MOXPanToDSAttenuate(100000)));
    Sim.Current()->Calls.clear();
    B->SetPan(100000);
    EXPECT_TRUE(Sim.Current()->Calls.empty());
    B->Stop();

    // A 3D buffer (mono) places the sound; the fade tick commits it.
    Options.Use3D = true;
    ApplyOptions();
    MOXSetWaveGlobalVolume(100000);
    StoreWave(u"m.wav", Wave(8000, 1, 8000));
    B->SetPan(0);
    B->Open(ZEL::tZELString(u"m.wav"));
    B->Play();
    ASSERT_NE(Sim.Current()->Caps & MOX_WAVE_CAPS_3D, 0u);
    MOXFadeTimerTick();
    ASSERT_FALSE(MOXDeferred3DPending);
    struct tCase
    {
        zel_int Pan;
        float X;
    };
    for (const tCase& c : {tCase{100000, 0.003f}, tCase{-50000, -0.00075f}, tCase{0, 0.0f}}) {
        B->SetPan(c.Pan);
        EXPECT_FLOAT_EQ(Sim.Current()->Position[0], c.X) << c.Pan;
        EXPECT_FLOAT_EQ(Sim.Current()->Position[1], 0.001f);
        EXPECT_FLOAT_EQ(Sim.Current()->Position[2], 0.0f);
        EXPECT_FLOAT_EQ(B->GetPosX(), c.X);
        EXPECT_TRUE(MOXDeferred3DPending);
        MOXFadeTimerTick();
        EXPECT_FALSE(MOXDeferred3DPending);
    }
    B->Set3DPosition(1.5f, -2.0f, 0.25f);
    EXPECT_EQ(LastCall(), "position 1.5 -2 0.25");
    // Without a device buffer a pan waits as a position for the next one.
    B->Stop();
    B->ReleaseDSBuffer();
    B->SetPan(-100000);
    EXPECT_FLOAT_EQ(B->GetPosX(), -0.003f);
}

TEST_F(tWaveVolume, FrequencyReachesTheDeviceWithinItsRange)
{
    PlayStereo();
    struct tCase
    {
        zel_int Written, Device;
    };
    for (const tCase& c :
         {tCase{22050, 22050}, tCase{0, 100}, tCase{-5, 100}, tCase{99, 100}, tCase{100, 100},
          tCase{200000, 200000}, tCase{200001, 200000}, tCase{0x7FFFFFFF, 200000}}) {
        B->SetFrequency(c.Written);
        EXPECT_EQ(B->GetFrequency(), c.Written);
        EXPECT_EQ(LastCall(), "frequency " + std::to_string(c.Device));
    }
}

TEST_F(tWaveClassTest, MembersOnAnObjectWithoutItsInstanceAnswerNativeClassCrash)
{
    const tZELVariant cls = Eval(u"WaveSoundBuffer");
    const tZELVariant other = Eval(u"%[]");
    iZELDispatch2* c = cls.AsObjectNoAddRef();
    iZELDispatch2* o = other.AsObjectNoAddRef();
    tZELVariant r;
    tZELVariant one(static_cast<zel_int64>(1));
    tZELVariant* args[] = {&one, &one, &one, &one};
    for (const zel_char* method :
         {u"open", u"play", u"stop", u"fade", u"stopFade", u"setPos", u"onStatusChanged",
          u"onFadeCompleted", u"onLabel", u"getVisBuffer"})
        EXPECT_EQ(c->CallMember(0, method, nullptr, &r, 4, args, o), ZEL_R_NATIVE_CLASS_CRASH)
                << U8(tZELString(method));
    for (const zel_char* property :
         {u"position", u"samplePosition", u"paused", u"totalTime", u"looping", u"volume",
          u"volume2", u"pan", u"posX", u"posY", u"posZ", u"status", u"frequency", u"bits",
          u"channels", u"flags", u"labels", u"filters", u"useVisBuffer"})
        EXPECT_EQ(c->GetMember(0, property, nullptr, &r, o), ZEL_R_NATIVE_CLASS_CRASH)
                << U8(tZELString(property));
    // The statics and the device's release need no instance.
    EXPECT_EQ(c->GetMember(0, u"globalVolume", nullptr, &r, o), ZEL_R_OK);
    EXPECT_EQ(r.AsInteger(), 100000);
    EXPECT_EQ(c->CallMember(0, u"freeDirectSound", nullptr, &r, 0, nullptr, o), ZEL_R_OK);
    EXPECT_EQ(Sim.DeviceReleases, 1);

    // A flags object asked for an object that is no WaveSoundBuffer.
    Exec(u"global.w = new WaveSoundBuffer(null); global.f = global.w.flags;");
    const std::string error = MOXTest::ErrorOf([&] { MOXCreateWaveFlagsObject(o)->Release(); });
    EXPECT_NE(error.find("core/sound/WaveIntf"), std::string::npos) << error;
    Exec(u"invalidate global.w; delete global.w; delete global.f;");
    Exec(u"delete global.f;");
}
