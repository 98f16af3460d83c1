// Script classes of the sound tests, registered in the engine's global
// object by MOXRegisterSoundTestClasses:
//   TestSoundBuffer(owner)   a sound buffer with a volume of its own
//   TestWaveBuffer(owner)    the same on the wave buffer base, with the
//                            members filters and labels
//   TestEngineBuffer(owner)  the engine's wave buffer, with filters, play() and
//                            stop()
//   TestFilter(name)         a wave filter that passes samples on, one
//                            chain at a time
// Each buffer has volume (read and write), setStatus(n) and
// setStatusQueued(n); the static TestSoundBuffer.note(text) appends to the
// trace. The trace records what the tests follow: "v<volume>" for every
// SetVolume, what the filters are told ("A:connect<loop", "A:update"), and
// whatever scripts note, each followed by one blank.

#pragma once

#include "core/sound/MOXWaveSoundBuffer.h"

#include <string>

namespace MOXTest {

std::string& SoundTrace();
void MOXRegisterSoundTestClasses();

// The native instance of a TestWaveBuffer object.
MOX::tZELNI_BaseWaveSoundBuffer* TestWaveBufferOf(ZEL::iZELDispatch2* object);

// The native instance of a TestEngineBuffer object.
MOX::tZELNI_WaveSoundBuffer* EngineBufferOf(ZEL::iZELDispatch2* object);

} // namespace MOXTest
