// The fixture of the wave buffer engine's tests: the script host with the
// simulated wave platform installed, the options at their defaults (tests
// change them before they open), and the buffer "b" (a TestEngineBuffer)
// whose status and labels the owner notes: "status:<s>", "label:<name>".
// WAV files of the wave fixture are stored in memory under their names.

#pragma once

#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/common/MOXWaveFixture.h"
#include "tests/core/sound/MOXSimulatedWavePlatform.h"

#include <memory>
#include <string>

namespace MOXTest {

class tWaveEngineTest : public tScriptHostTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores the wave (and, when given, its loop information) as name.
    void StoreWave(const char16_t* name, const tMOXWaveFixture& wave, const std::string& sli = {});
    // Options as they stand in Options, read anew.
    void ApplyOptions();
    // The trace since the last call, without its last blank.
    static std::string Trace();
    // A new engine buffer under the global name, noting as "b" does.
    MOX::tZELNI_WaveSoundBuffer* MakeBuffer(const char16_t* name);

    // One period of the program: the decode thread fills its ring, the
    // clock moves 60 ms and every playing device buffer plays bytes, the
    // fill thread passes, the GUI thread answers a posted hand-over, the
    // fade timer ticks and the events are delivered.
    void Period(zel_uint32 bytes);
    // The decode threads of every buffer fill their rings.
    void Decode();

    tSimWavePlatform Sim;
    // Sound overrides beside the simulated platform, set before SetUp.
    MOX::tMOXSoundOverrides SoundOverrides;
    std::unique_ptr<tSimWavePlatform::tInstall> Install;
    MOX::tMOXWaveSoundBufferOptions Options;
    MOX::tZELNI_WaveSoundBuffer* B = nullptr;
};

} // namespace MOXTest
