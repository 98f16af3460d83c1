// The Timer class: calls a method of its owner at a fixed interval.
//
// All timers of the process share one timer thread, which exists while at
// least one timer does. The thread measures time in units of 1/65536 ms on
// the tick count, counts the ticks that are due (TimerSchedule.h) and hands
// them to the GUI thread with one private window message per batch; there
// they become ordinary "onTimer" events of the event queue, so a timer never
// runs script code on its own thread. A timer may have at most `capacity`
// events waiting (0 means 65535; 1 for every timer under "-laxtimer"), and
// one that falls far behind catches up with a single tick.
//
// The timers' shared state (tMOXTimerSet) is portable: the thread of the
// Windows build runs its passes and hands over from its utility window's
// procedure; elsewhere no thread exists and tests run the passes and the
// hand-over themselves over an injected clock.

#pragma once

#include "core/base/MOXEventAction.h"
#include "core/utils/TimerSchedule.h"
#include "script/runtime/ZELNativeClass.h"

#include <mutex>
#include <optional>
#include <vector>

namespace MOX {

// The class-wide "-laxtimer" switch: set when the class is made while the
// option reads "yes", never cleared (tests clear it).
extern bool MOXLaxTimer;

// The part of a timer that the GUI thread uses: its owner (the Timer script
// object itself, source and target of its events), its action, and how it
// posts.
class tZELNI_BaseTimer : public ZEL::tZELNativeInstance
{
public:
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    // Cancels every queued event of the owner, forgets the owner and lets
    // go of the action.
    void Invalidate() override;

    // Posts up to n "onTimer" events, as far as the room below the capacity
    // allows, with the tag of this batch; without room nothing is posted and
    // the batch counter stays.
    void Fire(zel_uint32 n);
    // Cancels the owner's queued "onTimer" events.
    void CancelEvents();
    // The default event method: the action with an "onTimer" event object.
    void CallAction(ZEL::tZELVariant* result);

    ZEL::iZELDispatch2* GetOwner() const { return Owner; }
    zel_uint16 GetCounter() const { return Counter; }

    zel_int Capacity = 6;
    zel_int8 Mode = 0; // atmNormal

private:
    ZEL::iZELDispatch2* Owner = nullptr;
    tMOXEventAction Action;
    zel_uint16 Counter = 0;
};

class tZELNI_Timer final : public tZELNI_BaseTimer
{
public:
    // Unlisted also when it was never invalidated.
    ~tZELNI_Timer() override;
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override;

    // Guarded by the timer set's lock.
    tMOXTimerSchedule Schedule;
    // Ticks counted by the thread and not yet posted.
    zel_uint32 Pending = 0;
};

// The timers that the thread serves and what it hands to the GUI thread.
// One lock guards both lists, the hand-over flag and every timer's schedule
// and pending count. It is recursive as the system's critical sections are:
// posting under it may come back.
class tMOXTimerSet
{
public:
    // Appends the timer unless it is listed.
    void Add(tZELNI_Timer* timer);
    // Forgets the timer (also its pending ticks); answers whether timers
    // remain.
    [[nodiscard]] bool Remove(tZELNI_Timer* timer);
    [[nodiscard]] bool IsEmpty();
    // Disables every timer and forgets them all.
    void Clear();

    struct tPass
    {
        // How long until the nearest due tick (units); none: no timer runs.
        std::optional<zel_uint64> Wait;
        // A hand-over message must be posted (none is on its way yet).
        bool Post;
    };
    // One pass of the thread at `now` (units): counts the due ticks of every
    // running timer into its pending count.
    [[nodiscard]] tPass RunPass(zel_uint64 now);
    // The hand-over on the GUI thread: fires every pending count.
    void HandOver();

    std::recursive_mutex& GetLock() { return Lock; }

private:
    std::recursive_mutex Lock;
    std::vector<tZELNI_Timer*> Timers;
    std::vector<tZELNI_Timer*> PendingTimers;
    bool MessagePosted = false;
};

// The timer thread as the timers see it. Its destructor stops the thread.
class iMOXTimerThread
{
public:
    virtual ~iMOXTimerThread() = default;
    // Starts the next pass at once (a period was restarted).
    virtual void Wake() = 0;
    [[nodiscard]] virtual zel_uint32 GetThreadId() const = 0;
};

// Starts the thread over the set, on the GUI thread; null where there is
// none (builds without the system's threads).
iMOXTimerThread* MOXCreateTimerThread(tMOXTimerSet& set);

// Lists a timer, starting the thread (and the set) with the first one.
void MOXAddTimer(tZELNI_Timer* timer);
// Unlists a timer; when none remains, the thread ends once the lock is
// released.
void MOXRemoveTimer(tZELNI_Timer* timer);
// Enabling starts the period from now; disabling cancels the queued events.
void MOXSetTimerEnabled(tZELNI_Timer& timer, bool enabled);
// A new interval; a running timer loses its queued events and starts the
// period from now.
void MOXSetTimerInterval(tZELNI_Timer& timer, zel_uint64 units);
// The timers' set, or null while no timer is listed.
tMOXTimerSet* MOXGetTimerSet();
// The system's id of the timer thread; 0 while none runs.
zel_uint32 MOXGetTimerThreadId();
// Disables and unlists every timer and ends the thread (before the script
// engine restarts; the event queues' own handler drops their events).
void MOXRemoveAllTimers();
// Ends the thread for good (an at-exit handler of priority 100); later
// timers get none.
void MOXCloseTimerThread();

} // namespace MOX
