// What the wave buffer engine needs of the system, behind one interface so
// that the engine itself is portable: the output device that makes buffers,
// the millisecond timer the worker threads pace themselves by, and the
// worker threads.
//
// The program's platform (win32/) is DirectSound with threads on tMOXThread
// and the fill thread's utility window; the native build's (posix/) has no
// device and makes no threads. Tests install a simulated device whose play
// cursor they move, and step the threads' passes themselves or run them on
// threads of their own.

#pragma once

#include "core/sound/MOXDSFormat.h"
#include "core/sound/MOXSoundLock.h"

#include <cstddef>
#include <functional>
#include <memory>

// The system's window handle type is a pointer to this never-defined
// structure: HWND itself on Windows, an opaque pointer elsewhere.
struct HWND__;

namespace MOX {

// Buffer capabilities, as the device takes them.
enum : zel_uint32
{
    MOX_WAVE_CAPS_SOFTWARE = 0x8,
    MOX_WAVE_CAPS_3D = 0x10,
    MOX_WAVE_CAPS_FREQUENCY = 0x20,
    MOX_WAVE_CAPS_PAN = 0x40,
    MOX_WAVE_CAPS_VOLUME = 0x80,
    MOX_WAVE_CAPS_GLOBAL_FOCUS = 0x8000,
    MOX_WAVE_CAPS_CURSOR2 = 0x10000,
};

// One secondary buffer: a ring of bytes in its format that plays looping.
class iMOXWaveDeviceBuffer
{
public:
    virtual ~iMOXWaveDeviceBuffer() = default; // stops and releases

    enum class tLock
    {
        Ok,
        Lost, // the device took the memory back: restore, then lock again
        Failed,
    };
    // bytes at offset, within the ring (never across its end).
    virtual tLock Lock(zel_uint32 offset, zel_uint32 bytes, void*& memory) = 0;
    virtual void Unlock(void* memory, zel_uint32 bytes) = 0;
    virtual bool Restore() = 0;
    // Plays looping from the play position.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // False when the device cannot tell.
    virtual bool GetCursors(zel_uint32& play, zel_uint32& write) = 0;
    virtual void SetPlayPosition(zel_uint32 offset) = 0;
    // The format the device plays; false when it cannot tell.
    virtual bool GetFormat(tMOXWaveFormatExtensible& format) = 0;
    // Hundredths of a decibel.
    virtual void SetVolume(zel_int attenuate) = 0;
    virtual void SetPan(zel_int attenuate) = 0;
    virtual void SetFrequency(zel_int hz) = 0;
    // Deferred until the listener commits (3D buffers only).
    virtual void SetPosition(float x, float y, float z) = 0;
};

// A worker thread's body: one pass, answering how long to wait before the
// next (ms; 0 at once; negative: until woken).
using tMOXWaveWorkerBody = std::function<zel_int64()>;

// Priorities of worker threads: 0 idle, 1 lowest, 2 lower, 3 normal,
// 4 higher, 5 highest, 6 time-critical.
enum : zel_int
{
    MOX_WAVE_PRIORITY_NORMAL = 3,
    MOX_WAVE_PRIORITY_HIGHEST = 5,
};

class iMOXWaveWorker
{
public:
    // Asks the body to end, wakes it and waits until it has.
    virtual ~iMOXWaveWorker() = default;
    // Ends the current wait at once.
    virtual void Wake() = 0;
    virtual void SetPriority(zel_int priority) = 0;
    [[nodiscard]] virtual bool IsCurrentThread() const = 0;
    [[nodiscard]] virtual bool GetTerminated() const = 0;
    // The fill thread's hand-over: the GUI thread calls
    // MOXHandleWaveSoundBufferMessage soon (its utility window's message).
    virtual void PostHandOver() = 0;
};

class iMOXWavePlatform
{
public:
    // Starts the device unless it runs; raises MOXCannotInitDirectSound.
    virtual void InitDevice() = 0;
    // Every wave buffer stopped and without its device buffer, then the
    // device released; the next play starts it again.
    virtual void ReleaseDevice() = 0;
    // A buffer of bytes in the format with the capabilities; null with the
    // device's result code when it refuses.
    virtual std::unique_ptr<iMOXWaveDeviceBuffer>
    CreateBuffer(const tMOXWaveFormatExtensible& format, zel_uint32 bytes, zel_uint32 caps,
                 zel_uint32& result) = 0;
    virtual void EnsurePrimaryBufferPlaying() = 0;
    virtual void RestartPrimaryBufferStopTimer() = 0;
    // The system's 32-bit millisecond timer.
    virtual zel_uint32 GetTime() = 0;
    // A thread running body at the priority; with handOver it also has the
    // way to the GUI thread. Null where no threads are made.
    virtual std::unique_ptr<iMOXWaveWorker> CreateWorker(tMOXWaveWorkerBody body, zel_int priority,
                                                         bool handOver) = 0;
    // Whether bytes at address are memory of this process that may be
    // written now (a script hands the visualisation copy an address).
    [[nodiscard]] virtual bool IsWritableMemory(const void* address, size_t bytes) = 0;

protected:
    ~iMOXWavePlatform() = default;
};

// The installed platform, else the build's own.
iMOXWavePlatform& MOXGetWavePlatform();

// The window the output device cooperates with (HWND).
using tMOXSoundWindowSource = HWND__* (*)();

// The sound engine's outside world in one record. The host fills the window
// source at start-up; tests put in their own. An empty field is the real
// thing.
struct tMOXSoundOverrides
{
    // The platform (borrowed) in place of the build's own.
    iMOXWavePlatform* Platform = nullptr;
    // Called for a sound lock taken against the ranks instead of aborting.
    tMOXSoundLockRankHandler LockRankHandler;
    // The window DirectSound cooperates with (the forms hand over the
    // application's window); without a source, or when it answers none, the
    // desktop window.
    tMOXSoundWindowSource WindowSource = nullptr;
};
// Installs a record and answers the one it replaces (tMOXOverrideScope).
tMOXSoundOverrides MOXExchangeOverrides(tMOXSoundOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXSoundOverrides& record);
// The build's own (win32/ or posix/).
iMOXWavePlatform& MOXGetSystemWavePlatform();

} // namespace MOX
