// DirectSound's start, its faults and the primary buffer's control, against
// the tests' own "dsound.dll" (FakeDSound.cpp) loaded through a native
// override; in other runs of the same program, without any library, with a
// library that lacks DirectSoundCreate, and with Wine's own (CMakeLists.txt
// gives each run its filter).

#include "core/sound/win32/MOXDirectSound.h"
#include "core/sound/MOXSoundTimer.h"
#include "core/sound/MOXWaveOutput.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/sound/win32/FakeDSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

const std::string kCannotInit = "DirectSound を初期化できません : ";
const std::string kDriverLine = "(info) DirectSound Driver/Device found : ";
const std::string kAccepted = "(info) Accepted DirectSound primary buffer format : ";

// A test changes Config and Options, hands both over with Apply, starts the engine and then reads
// three witnesses: the engine's getters, its log and the calls the library recorded.
class tFakeDSound : public testing::Test
{
protected:
    void SetUp() override
    {
        // Held for the whole test, so that the faults set here survive the
        // engine's loading and freeing of the library.
        Library = LoadLibraryW(L"dsound.dll");
        // A failed assertion here skips the test's body but not TearDown, which is why that one
        // checks Library before freeing it.
        ASSERT_NE(Library, nullptr);
        Configure = reinterpret_cast<tFakeDSoundConfigure>(
                reinterpret_cast<void*>(GetProcAddress(Library, "FakeDSoundConfigure")));
        ReadLog = reinterpret_cast<tFakeDSoundLog>(
                reinterpret_cast<void*>(GetProcAddress(Library, "FakeDSoundLog")));
        GetState = reinterpret_cast<tFakeDSoundGetState>(
                reinterpret_cast<void*>(GetProcAddress(Library, "FakeDSoundGetState")));
        ASSERT_TRUE(Configure && ReadLog && GetState) << "not the tests' library";
        Options.ControlPrimary = true;
        Apply();
    }
    void TearDown() override
    {
        // The engine gives up its objects while the test's own handle still keeps the library
        // loaded; released after FreeLibrary, they could find their code gone.
        MOXUninitDirectSound();
        MOXForgetWaveSoundBufferOptions();
        if (Library) FreeLibrary(Library);
    }

    // The configuration and the options take effect; the library's record
    // starts anew.
    void Apply()
    {
        Configure(&Config);
        MOXSetWaveSoundBufferOptions(Options);
    }
    std::vector<std::string> Calls()
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadLog());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int Live()
    {
        tFakeDSoundState state{};
        GetState(&state);
        return state.LiveObjects;
    }
    std::string StartError()
    {
        // An empty text means only that the start raised no error; NoDeviceAfterTheExitHandler
        // expects one together with a null device.
        return MOXTest::ErrorOf([] { MOXInitDirectSound(); });
    }
    // Nothing of DirectSound is held any more.
    void ExpectNothingHeld()
    {
        EXPECT_EQ(MOXGetDirectSoundNoAddRef(), nullptr);
        EXPECT_EQ(MOXGetPrimaryBufferNoAddRef(), nullptr);
        EXPECT_EQ(MOXGetDirectSound3DListenerNoAddRef(), nullptr);
        // Counted inside the library, so a reference leaked on an error path shows even when the
        // engine's own pointers are null.
        EXPECT_EQ(Live(), 0);
    }

    HMODULE Library = nullptr;
    tFakeDSoundConfigure Configure = nullptr;
    tFakeDSoundLog ReadLog = nullptr;
    tFakeDSoundGetState GetState = nullptr;
    tFakeDSoundConfig Config;
    tMOXWaveSoundBufferOptions Options;
    tLogCapture Log;
};

struct tErrorRow
{
    const char* Name;
    void (*Set)(tFakeDSoundConfig&, tMOXWaveSoundBufferOptions&);
    std::string Error;
};

// The rows follow the order of the start: device, priority level, primary buffer, then listener.
// The number after HR= is the HRESULT in hexadecimal, as E_FAIL gives 80004005.
const tErrorRow kErrorRows[] = {
        {"device",
         [](tFakeDSoundConfig& c, tMOXWaveSoundBufferOptions&) { c.CreateResult = E_FAIL; },
         "DirectSoundCreate failed./HR=80004005"},
        {"priority level",
         [](tFakeDSoundConfig& c, tMOXWaveSoundBufferOptions&) { c.PriorityResult = E_INVALIDARG; },
         "IDirectSound::SetCooperativeLevel failed./HR=80070057"},
        {"normal level",
         [](tFakeDSoundConfig& c, tMOXWaveSoundBufferOptions&) {
             // The normal level is asked for only once the primary buffer is refused, so
             // NormalResult alone would go unnoticed.
             c.RefusePrimary = true;
             c.NormalResult = E_FAIL;
         },
         "IDirectSound::SetCooperativeLevel failed. (after creation of primary buffer "
         "failed)/HR=80004005"},
        {"3D without a primary buffer",
         [](tFakeDSoundConfig& c, tMOXWaveSoundBufferOptions& o) {
             // RefusePrimary turns down the plain buffer as well as the 3D one; with
             // RefusePrimary3D alone the start goes on without 3D.
             c.RefusePrimary = true;
             o.Use3D = true;
         },
         "Cannot use 3D sounds because the primary buffer is not available."},
        {"listener",
         [](tFakeDSoundConfig& c, tMOXWaveSoundBufferOptions& o) {
             // Device and primary buffer exist by now, so this failure has the most to release.
             c.ListenerResult = E_NOINTERFACE;
             o.Use3D = true;
         },
         "Querying interface IDirectSound3DListener failed./HR=80004002"},
};

} // namespace

TEST_F(tFakeDSound, StartUpErrorsLeaveNothingHeld)
{
    for (const tErrorRow& row : kErrorRows) {
        // Clears the fault of the row before, and SetUp's ControlPrimary with it.
        Config = {};
        Options = {};
        row.Set(Config, Options);
        Apply();
        EXPECT_EQ(StartError(), kCannotInit + row.Error) << row.Name;
        ExpectNothingHeld();
        // Asked for on demand under the same fault, the device comes back null and no error
        // reaches the caller.
        EXPECT_EQ(MOXGetDirectSound(), nullptr) << row.Name;
    }
    // The next attempt starts from the beginning.
    Config = {};
    Options = {};
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_NE(MOXGetDirectSoundNoAddRef(), nullptr);
    EXPECT_NE(MOXGetPrimaryBufferNoAddRef(), nullptr);
}

TEST_F(tFakeDSound, WithoutAPrimaryBufferTheNormalLevelIsUsed)
{
    Config.RefusePrimary = true;
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_NE(MOXGetDirectSoundNoAddRef(), nullptr);
    EXPECT_EQ(MOXGetPrimaryBufferNoAddRef(), nullptr);
    EXPECT_TRUE(Log.Has("Warning: Cannot create DirectSound primary buffer. Force not to use it."));
    // The levels are DSSCL_PRIORITY (2) and DSSCL_NORMAL (1). The flags are hexadecimal: 9 is
    // DSBCAPS_PRIMARYBUFFER (1) with DSBCAPS_LOCSOFTWARE (8). The order matters, since the level
    // drops only after the buffer was refused.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                               "create", "cooperate 2",
                               "primary size " + std::to_string(sizeof(DSBUFFERDESC)) + " flags 9",
                               "cooperate 1"}));
    // Without a primary buffer there is nothing to control.
    MOXEnsurePrimaryBufferPlaying();
    EXPECT_FALSE(MOXIsPrimaryBufferPlaying());
}

TEST_F(tFakeDSound, A3DPrimaryBufferFallsBackAndTurns3DOff)
{
    Config.RefusePrimary3D = true;
    Options.Use3D = true;
    // Takes DSBCAPS_LOCSOFTWARE (8) out of the flags, so that those checked below differ by the 3D
    // bit alone.
    Options.SoftwareMixing = false;
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_TRUE(Log.Has("Warning: Cannot create DirectSound primary buffer with 3D sound mode. "
                        "Force not to use it."));
    // The engine turns the option itself off, so later readers of the options see that 3D is gone.
    EXPECT_FALSE(MOXReadWaveSoundBufferOptions().Use3D);
    EXPECT_NE(MOXGetPrimaryBufferNoAddRef(), nullptr);
    EXPECT_EQ(MOXGetDirectSound3DListenerNoAddRef(), nullptr);
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 4u);
    // Hexadecimal 11 is DSBCAPS_CTRL3D (10) and DSBCAPS_PRIMARYBUFFER (1); the second attempt
    // keeps only the 1.
    EXPECT_EQ(calls[2].substr(calls[2].find("flags")), "flags 11");
    EXPECT_EQ(calls[3].substr(calls[3].find("flags")), "flags 1");
}

TEST_F(tFakeDSound, TheListenerCommitsDeferredSettings)
{
    Options.Use3D = true;
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_NE(MOXGetDirectSound3DListenerNoAddRef(), nullptr);
    // Nothing is pending yet, so this call must not reach the listener: the count of one below
    // belongs to the second call.
    MOXCommitDeferred3DSettings();
    MOXDeferred3DPending = true;
    MOXCommitDeferred3DSettings();
    EXPECT_FALSE(MOXDeferred3DPending);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "commit"), 1);
}

namespace {

struct tFormatRow
{
    DWORD Speakers;
    HRESULT SpeakerResult;
    zel_int Trial;
    bool Float;
    zel_int Bits, Frequency;
    const char* FirstFormat;
};

// Level 2 asks for the wanted bits and rate in a plain format, level 1 keeps the rate but takes 16
// bits, level 0 is 44100 Hz, 16 bits, 2 channels; -1 and 7 give the extensible format. The high
// word of Speakers does not count, so 0x00050006 gives 6 channels like plain 6. An unknown setup
// (9) or a failed query gives 2. Align is channels * bits / 8 and avg is rate * align: 4 * 24 / 8
// = 12 and 44100 * 12 = 529200.
const tFormatRow kFormatRows[] = {
        {4, S_OK, -1, false, 16, 44100,
         "FFFE 2ch 44100Hz 16bits align 4 avg 176400 cb 22 mask 3 pcm"},
        {1, S_OK, 2, false, 16, 44100, "1 2ch 44100Hz 16bits align 4 avg 176400 cb 0"},
        {2, S_OK, -1, true, 32, 48000,
         "FFFE 1ch 48000Hz 32bits align 4 avg 192000 cb 22 mask 4 float"},
        {2, S_OK, 2, true, 32, 48000, "3 1ch 48000Hz 32bits align 4 avg 192000 cb 0"},
        {3, S_OK, 7, false, 24, 44100,
         "FFFE 4ch 44100Hz 24bits align 12 avg 529200 cb 22 mask 33 pcm"},
        {5, S_OK, -1, false, 16, 44100,
         "FFFE 4ch 44100Hz 16bits align 8 avg 352800 cb 22 mask 107 pcm"},
        {6, S_OK, 1, false, 24, 48000, "1 6ch 48000Hz 16bits align 12 avg 576000 cb 0"},
        {0x00050006, S_OK, 1, false, 16, 44100, "1 6ch 44100Hz 16bits align 12 avg 529200 cb 0"},
        {7, S_OK, -1, false, 16, 44100,
         "FFFE 8ch 44100Hz 16bits align 16 avg 705600 cb 22 mask FF pcm"},
        {6, S_OK, 0, false, 24, 48000, "1 2ch 44100Hz 16bits align 4 avg 176400 cb 0"},
        {9, S_OK, 1, false, 16, 22050, "1 2ch 22050Hz 16bits align 4 avg 88200 cb 0"},
        {6, E_FAIL, 1, false, 16, 44100, "1 2ch 44100Hz 16bits align 4 avg 176400 cb 0"},
};

} // namespace

TEST_F(tFakeDSound, SpeakersAndTrialLevelChooseTheFirstFormat)
{
    for (const tFormatRow& row : kFormatRows) {
        MOXUninitDirectSound();
        Config.SpeakerConfig = row.Speakers;
        Config.SpeakerResult = row.SpeakerResult;
        Options.PrimaryTrialLevel = row.Trial;
        Options.PrimaryFloat = row.Float;
        Options.PrimaryBits = row.Bits;
        Options.PrimaryFrequency = row.Frequency;
        Apply();
        EXPECT_EQ(StartError(), "");
        std::string first;
        for (const std::string& call : Calls())
            if (call.rfind("setformat ", 0) == 0) {
                first = call.substr(10);
                break;
            }
        EXPECT_EQ(first, row.FirstFormat) << "speakers " << row.Speakers << ", level " << row.Trial;
    }
}

TEST_F(tFakeDSound, FailedFormatsFallBackWithTheirLogLines)
{
    // Extensible, level 2 and level 1 refused: two important lines, then
    // CD quality.
    Config.SpeakerConfig = 6;
    // The order tried is extensible, 2, 1, 0: three refusals make level 0 the first one accepted,
    // which explains 44100 Hz below although 48000 is wanted.
    Config.SetFormatFailures = 3;
    Options.PrimaryFrequency = 48000;
    Options.PrimaryBits = 24;
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_TRUE(Log.Has("Warning: IDirectSoundBuffer::SetFormat failed. (48000Hz, 24bits, "
                        "6channels)/HR=88780064"));
    EXPECT_TRUE(Log.Has("Retrying with 44100Hz, 16bits, 2channels"));
    EXPECT_TRUE(Log.Has(kAccepted + "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits "
                                    "= 16bits, channels = 2"));

    // Level 0 refused too: its result is not looked at, the format the
    // buffer has is reported.
    MOXUninitDirectSound();
    Log.Lines.clear();
    // The count now covers level 0 as well. 22050 Hz is asked for nowhere in this test, so the
    // logged rate can only come from the buffer.
    Config.SetFormatFailures = 4;
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_TRUE(Log.Has(kAccepted + "format container = WAVE_FORMAT_PCM, frequency = 22050Hz, bits "
                                    "= 16bits, channels = 2"));

    // Starting at level 0 logs no warning, whatever it answers.
    MOXUninitDirectSound();
    // The warnings of the starts before would fail the HasPrefix checks below.
    Log.Lines.clear();
    Config.SetFormatFailures = 1;
    Options.PrimaryTrialLevel = 0;
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_FALSE(Log.HasPrefix("Warning"));
    EXPECT_FALSE(Log.HasPrefix("Retrying"));
}

TEST_F(tFakeDSound, AnExtensibleFormatIsReadWithTheLargerSize)
{
    Config.SpeakerConfig = 6;
    Apply();
    EXPECT_EQ(StartError(), "");
    const std::vector<std::string> calls = Calls();
    // The first read has the size of WAVEFORMATEX, 18 bytes; the second adds the 22 extra bytes of
    // WAVEFORMATEXTENSIBLE, 40 in all. The start ends with these two calls.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"getformat 18", "getformat 40"}));
    EXPECT_TRUE(Log.Has(kAccepted + "format container = WAVE_FORMAT_EXTENSIBLE, frequency = "
                                    "44100Hz, bits = 16bits, channels = 6, valid bits = 16bits, "
                                    "channel mask = 0x0000003F, sub type = "
                                    "KSDATAFORMAT_SUBTYPE_PCM"));
}

TEST_F(tFakeDSound, DriverLines)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string exeName = std::strrchr(exe, '\\') + 1;
    const char* drivers[3][2] = {{"Primary Sound Driver", ""},
                                 {"Fake Device", "dsound.dll"},
                                 {"Gone Device", "nosuchdriver.sys"}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            std::strcpy(Config.Drivers[i][j], drivers[i][j]);
    Apply();
    EXPECT_EQ(StartError(), "");
    EXPECT_TRUE(Log.Has(kDriverLine + "Primary Sound Driver"));
    EXPECT_TRUE(Log.Has(kDriverLine +
                        "Gone Device [nosuchdriver.sys ... is not found in search path]"));
    std::string fake;
    // The folder in which the module is found is not fixed here, so only the line's start and its
    // end are compared.
    for (const std::string& line : Log.Lines)
        if (line.rfind(kDriverLine + "Fake Device [", 0) == 0) fake = line;
    EXPECT_TRUE(fake.ends_with("dsound.dll version 1.2.3.4]")) << fake;

    // A module without a version resource: this program.
    MOXUninitDirectSound();
    std::strcpy(Config.Drivers[0][0], "Plain Device");
    std::strcpy(Config.Drivers[0][1], exeName.c_str());
    Config.Drivers[1][0][0] = Config.Drivers[1][1][0] = 0;
    Config.Drivers[2][0][0] = Config.Drivers[2][1][0] = 0;
    Apply();
    Log.Lines.clear();
    EXPECT_EQ(StartError(), "");
    ASSERT_TRUE(Log.HasPrefix(kDriverLine + "Plain Device ["));
    EXPECT_TRUE(Log.Has(kDriverLine + "Plain Device [" + exe + " version unknown]"));
}

TEST_F(tFakeDSound, PrimaryBufferControl)
{
    EXPECT_EQ(StartError(), "");
    tMOXSoundTimer* timer = MOXGetPrimaryBufferStopTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->GetInterval(), 4000u);
    EXPECT_FALSE(timer->GetEnabled());
    Configure(&Config); // a fresh record of the calls

    // Four of these calls are made before the record is read, but it must hold two plays: the
    // first, and the one after the timer stopped the buffer. The others find it playing.
    MOXEnsurePrimaryBufferPlaying();
    MOXEnsurePrimaryBufferPlaying();
    EXPECT_TRUE(MOXIsPrimaryBufferPlaying());
    MOXRestartPrimaryBufferStopTimer();
    EXPECT_TRUE(timer->GetEnabled());
    // A buffer playing again stops the countdown.
    MOXEnsurePrimaryBufferPlaying();
    EXPECT_FALSE(timer->GetEnabled());
    MOXRestartPrimaryBufferStopTimer();
    // Fires by hand instead of waiting out the 4000 ms; the handler stops the buffer and switches
    // the timer off.
    timer->Fire();
    EXPECT_FALSE(timer->GetEnabled());
    EXPECT_FALSE(MOXIsPrimaryBufferPlaying());
    MOXEnsurePrimaryBufferPlaying();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play 1", "stop", "play 1"}));

    // Without the control nothing is played.
    MOXUninitDirectSound();
    Options.ControlPrimary = false;
    Apply();
    EXPECT_EQ(StartError(), "");
    // Drops the calls of the start itself, so that the record holds only what the next line
    // causes.
    Configure(&Config);
    MOXEnsurePrimaryBufferPlaying();
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST(SoundTimer, FiresFromTheMessageLoop)
{
    int fired = 0;
    // 20 ms apart and enabled at once. Two calls are awaited, as one would not show that the timer
    // repeats.
    tMOXSoundTimer timer(
            20, [&] { ++fired; }, true);
    const DWORD end = GetTickCount() + 3000;
    MSG msg;
    while (fired < 2 && GetTickCount() < end) {
        // Wakes at the first message or after 50 ms, so the 3000 ms limit is looked at even when
        // no timer message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    EXPECT_GE(fired, 2);
    timer.SetEnabled(false);
    const int seen = fired;
    // Time for five more intervals; the messages are then dispatched so that a tick left in the
    // queue would be noticed.
    Sleep(100);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(fired, seen);
}

TEST_F(tFakeDSound, ReleasedDeviceIsMadeAnew)
{
    // No start is called for: the getter makes the device on demand and hands out a reference,
    // which the test must release itself or Live would not reach 0.
    IDirectSound* first = MOXGetDirectSound();
    ASSERT_NE(first, nullptr);
    first->Release();
    MOXReleaseDirectSound();
    EXPECT_EQ(Live(), 0);
    IDirectSound* second = MOXGetDirectSound();
    ASSERT_NE(second, nullptr);
    second->Release();
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create"), 2);
}

// Last: after the exit handler no device is made any more in this process.
TEST_F(tFakeDSound, NoDeviceAfterTheExitHandler)
{
    ASSERT_EQ(StartError(), "");
    MOXUninitDirectSoundAtExit();
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(MOXGetDirectSound(), nullptr);
    // A start after the handler is quietly refused: no error, and the next line finds no device.
    EXPECT_EQ(StartError(), "");
    EXPECT_EQ(MOXGetDirectSoundNoAddRef(), nullptr);
}

// The run without a library (it is disabled).
TEST(NoLibrary, StartFailsAndTheDeviceIsNull)
{
    tLogCapture log;
    EXPECT_EQ(MOXGetDirectSound(), nullptr);
    EXPECT_EQ(MOXTest::ErrorOf([] { MOXInitDirectSound(); }),
              kCannotInit + "Cannot load dsound.dll.");
}

// The run beside a library without DirectSoundCreate.
TEST_F(tFakeDSound, NoCreateExport)
{
    // SetUp still passes, so this library has the three FakeDSound exports but not
    // DirectSoundCreate.
    EXPECT_EQ(StartError(), kCannotInit + "Missing DirectSoundCreate in dsound.dll.");
    ExpectNothingHeld();
}

// The run with Wine's own library: the lazy start logs the drivers and the
// primary buffer's format.
TEST(WineDSound, LazyStartLogsDriversAndFormat)
{
    tLogCapture log;
    tMOXWaveSoundBufferOptions options;
    MOXSetWaveSoundBufferOptions(options);
    IDirectSound* device = MOXGetDirectSound();
    ASSERT_NE(device, nullptr);
    device->Release();
    // The engine keeps the library loaded after the test's reference to the device is gone, and
    // GetModuleHandleW adds no reference of its own.
    HMODULE library = GetModuleHandleW(L"dsound.dll");
    ASSERT_NE(library, nullptr);
    // Proves that the run did not pick up the tests' own library, whose results would say nothing
    // of Wine.
    EXPECT_EQ(GetProcAddress(library, "FakeDSoundConfigure"), nullptr);
    EXPECT_TRUE(log.HasPrefix(kDriverLine));
    EXPECT_TRUE(log.HasPrefix(kAccepted + "format container = "));
    MOXReleaseDirectSound();
    MOXForgetWaveSoundBufferOptions();
}
