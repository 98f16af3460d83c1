// The threads of the wave buffers and the list that joins them.
//
// Every live wave buffer is in one list under the global wave lock. One fill
// thread serves them all: every 60 ms it lets each buffer that plays refill
// its device buffer, and it wakes the GUI thread (its utility window's
// message 0x401) when a label event is due, so that labels reach scripts on
// the GUI thread as they are heard. The fill thread exists from the first
// play until the last buffer goes; while no buffer needs filling it waits
// without a time-out (it is never suspended from outside: it might hold a
// lock of the heap or of the device).
//
// The schedule of the next label event has a lock of its own, the last in
// rank: buffers schedule while they hold their own locks, which come after
// the global lock.
//
// Each buffer has a decode thread that keeps its ring of decoded blocks
// full while it plays, at the "-wsdecpri" priority, raised while others wait
// for it.
//
// The passes of both threads are portable functions over the platform's
// millisecond timer: the threads run them in a loop, tests step them. They
// reach the buffers through iMOXWaveBufferWork alone.

#pragma once

#include "core/sound/MOXSoundLock.h"
#include "core/sound/MOXWaveBufferWork.h"
#include "core/sound/MOXWavePlatform.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace MOX {

// A label time in ms (signed 32 bits); this value means none.
inline constexpr zel_int32 kMOXNoLabelDelay = static_cast<zel_int32>(0x80000000u);
// The fill period.
inline constexpr zel_uint32 kMOXWaveFillInterval = 60;
// How long a decode thread whose ring is full waits before it looks again.
inline constexpr zel_uint32 kMOXWaveDecodePoll = 110;

// ----- the list and the global wave lock

tMOXSoundLock& MOXGetWaveSoundBufferLock();
// A copy of the list, taken under the lock.
std::vector<iMOXWaveBufferWork*> MOXGetWaveBufferWorks();
void MOXAddWaveSoundBuffer(iMOXWaveBufferWork* buffer);
// The last buffer to go ends the fill thread.
void MOXRemoveWaveSoundBuffer(iMOXWaveBufferWork* buffer);
// Stop and the device buffer's release of every buffer, in list order, its
// events suppressed when asked.
void MOXReleaseAllWaveSoundBuffers(bool suppressEvents);
// Applies the volume of every wave buffer anew (after a change of focus).
void MOXRefreshWaveSoundBufferVolumes();
// The exit handler (priority 10): the fill thread ends, then every buffer
// is released without events.
void MOXShutdownWaveSoundBuffers();

// ----- the fill thread

// Makes the fill thread when there is none and wakes it.
void MOXStartWaveSoundBufferThread();
// Lets it wait without a time-out when no buffer fills, and restarts the
// primary buffer's stop timer.
void MOXCheckStopWaveSoundBufferThread();
// A label event delay ms ahead (kMOXNoLabelDelay: nothing); the earliest
// due time wins.
void MOXScheduleWaveLabelEvent(zel_int32 delay);
// The GUI thread's side of the hand-over: the labels the fill thread found
// at the ends of sounds are queued, due labels are fired, and the next label
// event is scheduled.
void MOXHandleWaveSoundBufferMessage();
// Asks the GUI thread for the hand-over (any thread).
void MOXRequestWaveSoundBufferHandOver();

struct tMOXWaveFillSchedule
{
    bool Exists = false; // there is a fill thread
    bool Idle = false;
    bool PendingLabelEventExists = false;
    bool WndProcToBeCalled = false;
    bool HandOverRequested = false;
    zel_uint32 NextLabelEventTick = 0;
    zel_uint32 LastFilledTick = 0;
};
// Tests: the fill thread's state.
tMOXWaveFillSchedule MOXGetWaveFillSchedule();
// Tests: one pass of the fill thread (nothing without one); answers its
// wait in ms, negative for a wait without a time-out.
zel_int64 MOXRunWaveFillPass();

// ----- a buffer's decode thread

class tMOXWaveSoundBufferDecodeThread
{
public:
    explicit tMOXWaveSoundBufferDecodeThread(iMOXWaveBufferWork& owner);
    // Returns after the thread has ended.
    ~tMOXWaveSoundBufferDecodeThread();
    tMOXWaveSoundBufferDecodeThread(const tMOXWaveSoundBufferDecodeThread&) = delete;
    tMOXWaveSoundBufferDecodeThread& operator=(const tMOXWaveSoundBufferDecodeThread&) = delete;

    void Start();
    // Returns after a decode step under way has finished; no step follows.
    void Stop();
    bool IsRunning() const { return Running; }
    // True on the thread itself.
    bool IsCurrentThread() const;

    zel_int GetPriority() const { return Priority; }
    void SetPriority(zel_int priority);
    // To the boost priority ("higher", or "-wsdecpri" when that is higher).
    void Boost();

    // One pass of the thread (tests step it): a block decoded answers 1 ms,
    // a full ring the rest of the 110 ms poll, not running a wait without a
    // time-out.
    zel_int64 Step();

private:
    iMOXWaveBufferWork& Owner;
    tMOXSoundLock StepLock{tMOXSoundLockRank::Step};
    std::atomic<bool> Running{false};
    std::atomic<zel_int> Priority{0};
    // The decoding stretch's start; set when the thread finds itself running.
    bool InStretch = false;
    zel_uint32 StretchStart = 0;
    std::unique_ptr<iMOXWaveWorker> Worker;
};

} // namespace MOX
