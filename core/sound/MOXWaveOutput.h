// What every wave buffer of the process shares about output: the fourteen
// "-ws..." options that tune it, read once, and the conversions between the
// engine's volume (0 to 100000, 100000 full) and pan (-100000 to 100000)
// and the output device's attenuation in hundredths of a decibel.
//
// The device itself (win32/MOXDirectSound.h) starts lazily; the portable
// code reaches it only through MOXCommitDeferred3DSettings.

#pragma once

#include "core/base/MOXOptionTable.h"
#include "script/runtime/ZELString.h"

#include <functional>

namespace MOX {

struct tMOXWaveSoundBufferOptions
{
    // Priority of the decode threads: 0 idle, 1 lowest, 2 lower, 3 normal,
    // 4 higher, 5 highest. The boost priority (4) is raised to it when lower.
    zel_int DecodePriority = 1;
    zel_int BoostPriority = 4;
    bool ControlPrimary = true;     // start and stop the primary buffer
    bool SoftwareMixing = true;     // the primary buffer mixes in software
    bool RecreateSecondary = false; // a new secondary buffer at every open
    zel_int PrimaryFrequency = 44100;
    bool PrimaryFloat = false;
    zel_int PrimaryBits = 16;
    zel_int PrimaryTrialLevel = -1; // -1: every level
    bool Use3D = false;
    zel_int ForceConversion = 0; // 1: 16 bits, 2: 16-bit mono
    bool ExpandQuad = false;     // mono and stereo played on four channels
    zel_int MuteMode = 0;        // 0 never, 1 when minimised, 2 when deactivated
    zel_int MuteVolume = 0;      // 0 to 100000
    zel_int L1Length = 1000;     // ms
    zel_int L2Length = 1000;     // ms
};

// The options from their values: get answers whether the option is given
// and its text.
tMOXWaveSoundBufferOptions
MOXParseWaveSoundBufferOptions(const std::function<bool(tMOXOption, ZEL::tZELString&)>& get);

// The run's options, read from the program's options at the first call;
// later calls answer the same record. Only a refused 3D primary buffer
// changes it afterwards (Use3D goes off).
tMOXWaveSoundBufferOptions& MOXReadWaveSoundBufferOptions();
// Tests: the record as if it had been read so, or read anew at the next call.
void MOXSetWaveSoundBufferOptions(const tMOXWaveSoundBufferOptions& options);
void MOXForgetWaveSoundBufferOptions();

// ----- volume and pan

// The attenuation table: t[0] = -10000, t[i] = 5000 x log10(i / 100)
// truncated; built once, by the first conversion.
void MOXInitVolumeTable();
zel_int MOXVolumeToDSAttenuate(zel_int volume);
zel_int MOXDSAttenuateToVolume(zel_int attenuate);
// Negative pans attenuate the right channel, positive ones the left.
zel_int MOXPanToDSAttenuate(zel_int pan);
zel_int MOXDSAttenuateToPan(zel_int attenuate);

// ----- 3D settings

// Set when a buffer changed a deferred 3D setting; the fade timer commits
// them after each tick.
extern bool MOXDeferred3DPending;
// Commits the pending settings on the listener, when there is one.
void MOXCommitDeferred3DSettings();

} // namespace MOX
