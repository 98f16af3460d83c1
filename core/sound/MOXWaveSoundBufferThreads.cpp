/*
 * Keeps the list of wave buffers and runs the threads that feed them. One fill thread, shared by
 * the listed buffers, has each enabled one move decoded blocks into its device ring at intervals,
 * and posts a message when labels are pending; handling that message fires them and notes when the
 * next is due. Each decode thread fills its owner's decoded ring one block a step. The list is
 * read and changed under the global lock, which is taken before the schedule lock where both are
 * held. The fill thread is made on demand at a start and deleted when the list empties or at
 * shutdown.
 */
#include "core/sound/MOXWaveSoundBufferThreads.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXEntropy.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/utils/TickCount.h"

#include <algorithm>

namespace MOX {

namespace {

using tLock = tMOXSoundLockHolder;

// Made once and never freed: buffers may go during static destruction.
tMOXSoundLock& GlobalLock()
{
    static tMOXSoundLock* lock = new tMOXSoundLock(tMOXSoundLockRank::Global);
    return *lock;
}

std::vector<iMOXWaveBufferWork*>& List()
{
    static auto* list = new std::vector<iMOXWaveBufferWork*>;
    return *list;
}

bool gExitHandlerAdded = false;

// The fill thread: one for every wave buffer.
class tMOXWaveSoundBufferThread
{
public:
    tMOXWaveSoundBufferThread()
    {
        Worker = MOXGetWavePlatform().CreateWorker([this] { return Pass(); },
                                                   MOX_WAVE_PRIORITY_HIGHEST, true);
    }
    ~tMOXWaveSoundBufferThread()
    {
        if (Worker) Worker->SetPriority(MOX_WAVE_PRIORITY_NORMAL);
        Worker.reset();
    }
    tMOXWaveSoundBufferThread(const tMOXWaveSoundBufferThread&) = delete;
    tMOXWaveSoundBufferThread& operator=(const tMOXWaveSoundBufferThread&) = delete;

    void Start()
    {
        // Cleared before the wake; otherwise the woken pass could still see Idle and rest again.
        Idle = false;
        if (Worker) Worker->Wake();
    }

    // Idles the fill thread instead of ending it, and only when no listed buffer has filling
    // enabled.
    void CheckStop()
    {
        tLock global(GlobalLock());
        const auto& list = List();
        const bool none = std::none_of(list.begin(), list.end(),
                                       [](iMOXWaveBufferWork* b) { return b->GetFillEnabled(); });
        if (!none) return;
        // The thread sees it after its pass and waits until the next start.
        Idle = true;
        MOXGetWavePlatform().RestartPrimaryBufferStopTimer();
    }

    void ScheduleLabelEvent(zel_int32 delay)
    {
        if (delay == kMOXNoLabelDelay) return;
        // An overdue label has a negative delay, and the cast then wraps to a tick in the past.
        // Ticks are compared by signed difference, which holds when the 32-bit clock wraps: a
        // stored 5 less a due 0xFFFFFFFB gives 10, so due is earlier and replaces it.
        const zel_uint32 due = MOXGetWavePlatform().GetTime() + static_cast<zel_uint32>(delay);
        tLock schedule(ScheduleLock);
        if (!PendingLabelEventExists) {
            PendingLabelEventExists = true;
            NextLabelEventTick = due;
        } else if (static_cast<zel_int32>(NextLabelEventTick - due) > 0) {
            NextLabelEventTick = due;
        }
    }

    void RequestHandOver()
    {
        if (!HandOverRequested.exchange(true) && Worker) Worker->PostHandOver();
    }

    // Returns the milliseconds to wait before the next pass, at least 1, or -1 to rest until
    // woken.
    zel_int64 Pass()
    {
        iMOXWavePlatform& platform = MOXGetWavePlatform();
        const zel_uint32 now = platform.GetTime();
        MOXPushEnvironNoise(now);
        bool post = false;
        {
            tLock global(GlobalLock());
            {
                tLock schedule(ScheduleLock);
                // The message goes out for a pending label whether it is due or not, since
                // FireDueLabels decides that; the second flag holds back further posts until the
                // message is handled.
                if (PendingLabelEventExists && !WndProcToBeCalled) {
                    WndProcToBeCalled = true;
                    post = true;
                }
            }
            // A pass woken early for a label does no filling until the interval is over. The
            // unsigned difference survives a clock wrap.
            if (now - LastFilledTick >= kMOXWaveFillInterval) {
                for (iMOXWaveBufferWork* buffer : List())
                    if (buffer->GetFillEnabled()) (void)buffer->FillL1(false, true);
                LastFilledTick = now;
            }
        }
        // Posted after the global lock is released, since HandleMessage takes that lock first.
        if (post && Worker) Worker->PostHandOver();
        if (Idle) return -1;
        const zel_uint32 elapsed = platform.GetTime() - now;
        if (elapsed >= kMOXWaveFillInterval) return 1;
        zel_int64 wait = kMOXWaveFillInterval - elapsed;
        {
            tLock schedule(ScheduleLock);
            if (PendingLabelEventExists)
                wait = std::min<zel_int64>(
                        wait, static_cast<zel_int32>(NextLabelEventTick - platform.GetTime()));
        }
        return std::max<zel_int64>(wait, 1);
    }

    void HandleMessage()
    {
        tLock global(GlobalLock());
        {
            // ScheduleLock is released before labels fire. FillL1 takes it through
            // ScheduleLabelEvent while holding L1Lock, and FireDueLabels takes L1Lock, so keeping
            // it here would invert the order and could deadlock.
            tLock schedule(ScheduleLock);
            WndProcToBeCalled = false;
        }
        // Cleared before firing, so a request made meanwhile posts a new message instead of being
        // lost.
        HandOverRequested = false;
        const std::optional<zel_int32> nearest = FireLabels();
        tLock schedule(ScheduleLock);
        if (!nearest) {
            PendingLabelEventExists = false;
        } else {
            PendingLabelEventExists = true;
            NextLabelEventTick = MOXGetWavePlatform().GetTime() + static_cast<zel_uint32>(*nearest);
        }
    }

    // Under the global lock: the handed-over labels of every buffer, then
    // the due ones; the nearest next label.
    static std::optional<zel_int32> FireLabels()
    {
        const auto tick = static_cast<zel_int64>(MOXGetTickCount());
        std::optional<zel_int32> nearest;
        auto& list = List();
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->PostHandedOverLabels();
            const zel_int32 d = list[i]->FireDueLabels(tick);
            // Buffers without a waiting label are left out; if none has one, nearest stays empty
            // and HandleMessage clears the pending event.
            if (d != kMOXNoLabelDelay && (!nearest || d < *nearest)) nearest = d;
        }
        return nearest;
    }

    tMOXWaveFillSchedule GetSchedule()
    {
        tLock global(GlobalLock());
        tLock schedule(ScheduleLock);
        tMOXWaveFillSchedule s;
        s.Exists = true;
        s.Idle = Idle;
        s.PendingLabelEventExists = PendingLabelEventExists;
        s.WndProcToBeCalled = WndProcToBeCalled;
        s.HandOverRequested = HandOverRequested;
        s.NextLabelEventTick = NextLabelEventTick;
        s.LastFilledTick = LastFilledTick;
        return s;
    }

private:
    tMOXSoundLock ScheduleLock{tMOXSoundLockRank::Schedule};
    // Under ScheduleLock.
    bool PendingLabelEventExists = false;
    bool WndProcToBeCalled = false;
    zel_uint32 NextLabelEventTick = 0;
    // Under the global lock.
    zel_uint32 LastFilledTick = 0;
    std::atomic<bool> Idle{false};
    std::atomic<bool> HandOverRequested{false};
    // Last: the thread runs once it is made, over the fields above.
    std::unique_ptr<iMOXWaveWorker> Worker;
};

// Changed on the GUI thread only; the fill thread reads it.
std::atomic<tMOXWaveSoundBufferThread*> gThread{nullptr};

// The pointer is cleared before the delete, so calls arriving meanwhile find no thread. Not to be
// called with the global lock held: the worker ends its thread as it is deleted, and a pass under
// way may be waiting for that lock.
void DeleteThread()
{
    delete gThread.exchange(nullptr);
}

} // namespace

// ----- the list

tMOXSoundLock& MOXGetWaveSoundBufferLock()
{
    return GlobalLock();
}

std::vector<iMOXWaveBufferWork*> MOXGetWaveBufferWorks()
{
    tLock global(GlobalLock());
    return List();
}

void MOXRefreshWaveSoundBufferVolumes()
{
    tLock global(GlobalLock());
    for (iMOXWaveBufferWork* buffer : List())
        buffer->ApplyVolumeAndPan();
}

void MOXAddWaveSoundBuffer(iMOXWaveBufferWork* buffer)
{
    if (!gExitHandlerAdded) {
        MOXAddAtExitHandler(tMOXAtExitRow::WaveSoundBuffers, MOXShutdownWaveSoundBuffers);
        gExitHandlerAdded = true;
    }
    tLock global(GlobalLock());
    List().push_back(buffer);
}

void MOXRemoveWaveSoundBuffer(iMOXWaveBufferWork* buffer)
{
    bool empty;
    {
        tLock global(GlobalLock());
        auto& list = List();
        const auto it = std::find(list.begin(), list.end(), buffer);
        if (it != list.end()) list.erase(it);
        empty = list.empty();
    }
    if (empty) DeleteThread();
}

void MOXReleaseAllWaveSoundBuffers(bool suppressEvents)
{
    tLock global(GlobalLock());
    // By index: a status handler may change the list.
    auto& list = List();
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->StopAndReleaseDevice(suppressEvents);
}

// The thread goes first, so no pass can fill or start a buffer while the devices are released.
void MOXShutdownWaveSoundBuffers()
{
    DeleteThread();
    MOXReleaseAllWaveSoundBuffers(true);
}

// ----- the fill thread

void MOXStartWaveSoundBufferThread()
{
    if (!gThread.load()) gThread = new tMOXWaveSoundBufferThread;
    gThread.load()->Start();
}

void MOXCheckStopWaveSoundBufferThread()
{
    if (tMOXWaveSoundBufferThread* thread = gThread.load()) thread->CheckStop();
}

void MOXScheduleWaveLabelEvent(zel_int32 delay)
{
    if (tMOXWaveSoundBufferThread* thread = gThread.load()) thread->ScheduleLabelEvent(delay);
}

// Without a fill thread the labels are still fired, so those handed over before it was deleted
// reach their events.
void MOXHandleWaveSoundBufferMessage()
{
    if (tMOXWaveSoundBufferThread* thread = gThread.load()) {
        thread->HandleMessage();
        return;
    }
    tLock global(GlobalLock());
    (void)tMOXWaveSoundBufferThread::FireLabels();
}

void MOXRequestWaveSoundBufferHandOver()
{
    if (tMOXWaveSoundBufferThread* thread = gThread.load()) thread->RequestHandOver();
}

tMOXWaveFillSchedule MOXGetWaveFillSchedule()
{
    if (tMOXWaveSoundBufferThread* thread = gThread.load()) return thread->GetSchedule();
    return {};
}

zel_int64 MOXRunWaveFillPass()
{
    if (tMOXWaveSoundBufferThread* thread = gThread.load()) return thread->Pass();
    return -1;
}

// ----- the decode thread

tMOXWaveSoundBufferDecodeThread::tMOXWaveSoundBufferDecodeThread(iMOXWaveBufferWork& owner)
    : Owner(owner)
{
    const zel_int boost = MOXReadWaveSoundBufferOptions().BoostPriority;
    Priority = boost;
    Worker = MOXGetWavePlatform().CreateWorker([this] { return Step(); }, boost, false);
}

tMOXWaveSoundBufferDecodeThread::~tMOXWaveSoundBufferDecodeThread()
{
    Boost();
    Running = false;
    // The worker ends its thread as it goes. The pointer is cleared only
    // afterwards: a step under way reads it.
    delete Worker.get();
    (void)Worker.release();
}

void tMOXWaveSoundBufferDecodeThread::Start()
{
    Boost();
    // Set before the wake, or Step would see false and rest again.
    Running = true;
    if (Worker) Worker->Wake();
}

// Waits for a decode under way, because Step holds StepLock through DecodeL2Block, and then keeps
// new ones from starting, because Step checks Running again under that lock. The caller must not
// hold L2Lock, which the decode needs to finish.
void tMOXWaveSoundBufferDecodeThread::Stop()
{
    if (!Running) return;
    Boost();
    if (Worker) Worker->Wake();
    tLock step(StepLock);
    Running = false;
}

bool tMOXWaveSoundBufferDecodeThread::IsCurrentThread() const
{
    return Worker && Worker->IsCurrentThread();
}

void tMOXWaveSoundBufferDecodeThread::SetPriority(zel_int priority)
{
    Priority = priority;
    if (Worker) Worker->SetPriority(priority);
}

void tMOXWaveSoundBufferDecodeThread::Boost()
{
    SetPriority(MOXReadWaveSoundBufferOptions().BoostPriority);
}

// Decodes at most one block and returns how long to wait, -1 meaning until woken. After a block it
// waits 1 at the decode priority, so the ring keeps filling; when DecodeL2Block returns false, as
// with a full ring, it waits out the rest of the poll time.
zel_int64 tMOXWaveSoundBufferDecodeThread::Step()
{
    if (!Running) {
        InStretch = false;
        return -1;
    }
    iMOXWavePlatform& platform = MOXGetWavePlatform();
    // At the first step after a rest the measuring starts anew, or the rest itself would count as
    // time spent.
    if (!InStretch) {
        InStretch = true;
        StretchStart = platform.GetTime();
    }
    bool decoded;
    {
        tLock step(StepLock);
        if (!Running) return 0;
        decoded = Owner.DecodeL2Block(false, true);
    }
    if (!Running || (Worker && Worker->GetTerminated())) return 0;
    const zel_uint32 now = platform.GetTime();
    MOXPushEnvironNoise(now);
    zel_int64 wait;
    if (decoded) {
        // Back to the working priority once the block is in.
        wait = 1;
        SetPriority(MOXReadWaveSoundBufferOptions().DecodePriority);
    } else {
        const zel_uint32 spent = now - StretchStart;
        wait = spent < kMOXWaveDecodePoll ? kMOXWaveDecodePoll - spent : 0;
    }
    StretchStart = now;
    return wait;
}

} // namespace MOX
