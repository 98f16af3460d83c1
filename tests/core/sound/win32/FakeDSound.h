// A stand-in "dsound.dll" of the tests (FakeDSound.cpp), loaded in place of
// the system's by a native override. The test keeps the library loaded
// itself and sets its faults through its own export FakeDSoundConfigure; the
// library records what it is asked, one line each, in FakeDSoundLog.

#pragma once

#include <windows.h>

struct tFakeDSoundConfig
{
    HRESULT CreateResult = S_OK;   // DirectSoundCreate
    HRESULT PriorityResult = S_OK; // SetCooperativeLevel(DSSCL_PRIORITY)
    HRESULT NormalResult = S_OK;   // SetCooperativeLevel(DSSCL_NORMAL)
    bool RefusePrimary = false;    // every primary buffer
    bool RefusePrimary3D = false;  // primary buffers with DSBCAPS_CTRL3D
    HRESULT ListenerResult = S_OK; // QueryInterface for the listener
    HRESULT SpeakerResult = S_OK;  // GetSpeakerConfig
    DWORD SpeakerConfig = 4;       // DSSPEAKER_STEREO
    int SetFormatFailures = 0;     // the first n SetFormat calls fail
    // The drivers DirectSoundEnumerateA reports: description and module.
    char Drivers[3][2][64] = {};
};

struct tFakeDSoundState
{
    int LiveObjects; // devices, buffers and listeners not released
};

// The exports besides DirectSoundCreate and DirectSoundEnumerateA.
using tFakeDSoundConfigure = void (*)(const tFakeDSoundConfig*);
using tFakeDSoundLog = const char* (*)(); // the lines since the last configure
using tFakeDSoundGetState = void (*)(tFakeDSoundState*);
