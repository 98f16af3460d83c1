// The one output device of all wave buffers. DirectSound is loaded by name
// and started lazily (the first MOXGetDirectSound, or the first buffer that
// needs to play): the installed drivers are logged, the device made with the
// priority cooperative level on the application window, and the primary
// buffer created and given the richest format the device takes; without a
// primary buffer the device runs at the normal level. A failed start leaves
// nothing held, so the next need starts from the beginning.
//
// While "-wscontrolpri" is on, the primary buffer plays while any buffer
// does and stops 4000 ms after the fill thread last found nothing to play.
//
// MOXReleaseDirectSound returns to the not-started state; after the exit
// handler (priority 1000) the device is never started again.
//
// Everything here runs on the GUI thread.

#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <dsound.h>

namespace MOX {

// Starts DirectSound unless it runs or has been shut down; raises
// MOXCannotInitDirectSound on failure.
void MOXInitDirectSound();
// The device with one reference for the caller; null when it cannot start
// (nothing is raised).
IDirectSound* MOXGetDirectSound();
// Releases the device (the wave buffers' objects first); the next need
// starts it again.
void MOXReleaseDirectSound();
// Releases the primary buffer, the listener and the device, and frees the
// library.
void MOXUninitDirectSound();
// The exit handler: MOXUninitDirectSound, and no start any more.
void MOXUninitDirectSoundAtExit();

// The device, primary buffer and listener as they are (no reference added).
IDirectSound* MOXGetDirectSoundNoAddRef();
IDirectSoundBuffer* MOXGetPrimaryBufferNoAddRef();
IDirectSound3DListener* MOXGetDirectSound3DListenerNoAddRef();

// Primary-buffer control: played when a buffer opens or starts; the stop
// timer restarted by the fill thread's idle check; stopped when it fires.
void MOXEnsurePrimaryBufferPlaying();
void MOXRestartPrimaryBufferStopTimer();
void MOXPrimaryBufferStopTimerTick();
// Whether the primary buffer was started by the control and not stopped.
bool MOXIsPrimaryBufferPlaying();

class tMOXSoundTimer;
// The stop timer; null until the first start with the control on.
tMOXSoundTimer* MOXGetPrimaryBufferStopTimer();

} // namespace MOX
