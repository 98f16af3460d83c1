/*
 * Drives the wave buffer engine by hand on a simulated device, so tests decide when decoding,
 * filling and event delivery happen. Script objects note status changes and labels into one shared
 * trace, which tests read and clear. Setup installs the simulation before making a buffer;
 * teardown undoes this in reverse.
 */
#include "tests/core/sound/MOXWaveSoundBufferTest.h"

#include "core/base/EventIntf.h"
#include "core/sound/MOXSoundBuffer.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/sound/MOXSoundTestClasses.h"

namespace MOXTest {

using namespace MOX;

void tWaveEngineTest::SetUp()
{
    tScriptHostTest::SetUp();
    Install = std::make_unique<tSimWavePlatform::tInstall>(Sim, SoundOverrides);
    Options = {};
    ApplyOptions();
    MOXRegisterSoundTestClasses();
    Exec(u"var o = %[];"
         u"o.action = function(ev) {"
         u"  global.TestSoundBuffer.note(ev.type == 'onStatusChanged' ? 'status:' + ev.status : "
         u"ev.type); };"
         u"global.owner = o;");
    B = MakeBuffer(u"b");
}

void tWaveEngineTest::TearDown()
{
    // Buffers go while the simulated platform is still installed. Only these three names are
    // looked up, so a test using others must drop them itself.
    for (const char16_t* name : {u"b", u"c", u"d"}) {
        const std::u16string n(name);
        if (Eval(u"typeof global." + n + u" != 'undefined'").AsInteger())
            Exec(u"invalidate global." + n + u"; delete global." + n + u";");
    }
    Exec(u"delete global.owner;");
    Install.reset();
    MOXForgetWaveSoundBufferOptions();
    tScriptHostTest::TearDown();
}

MOX::tZELNI_WaveSoundBuffer* tWaveEngineTest::MakeBuffer(const char16_t* name)
{
    const std::u16string n(name);
    Exec(u"global." + n + u" = new TestEngineBuffer(owner);" + u"global." + n +
         u".onLabel = function(name) { global.TestSoundBuffer.note('label:' + name); };");
    // The caller gets a bare pointer, not to be used once the script global is invalidated.
    return EngineBufferOf(Eval(u"global." + n).AsObjectNoAddRef());
}

void tWaveEngineTest::StoreWave(const char16_t* name, const tMOXWaveFixture& wave,
                                const std::string& sli)
{
    const std::u16string path = u"./" + std::u16string(name);
    tMOXMemoryMedia::Registered(u"scripts").Put(path, wave.Build());
    // Without sli nothing is written, so a .sli stored earlier under this name is not replaced.
    if (!sli.empty()) tMOXMemoryMedia::Registered(u"scripts").Put(path + u".sli", sli);
}

void tWaveEngineTest::ApplyOptions()
{
    MOXSetWaveSoundBufferOptions(Options);
}

std::string tWaveEngineTest::Trace()
{
    std::string t = SoundTrace();
    SoundTrace().clear();
    // Popping from an empty string is undefined, hence the check.
    if (!t.empty()) t.pop_back();
    return t;
}

void tWaveEngineTest::Decode()
{
    for (tZELNI_WaveSoundBuffer* buffer : MOXGetWaveSoundBuffers())
        for (int i = 0; i < 64 && buffer->GetDecodeThread().IsRunning(); ++i)
            if (buffer->GetDecodeThread().Step() != 1) break;
}

void tWaveEngineTest::Period(zel_uint32 bytes)
{
    Decode();
    Sim.Tick(60);
    // Bytes need not match the 60 ms: 2000 bytes of 16-bit mono at 8000 Hz last 125 ms.
    Sim.Advance(bytes);
    (void)MOXRunWaveFillPass();
    if (Sim.TakeHandOver()) MOXHandleWaveSoundBufferMessage();
    MOXFadeTimerTick();
    // Delivered last, so events posted by the steps above reach the trace within this period.
    MOXDeliverEvents();
}

} // namespace MOXTest
