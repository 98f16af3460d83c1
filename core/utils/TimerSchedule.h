// The arithmetic of the timer thread and of continuous-handler pacing, apart
// from threads and windows so that it runs over any clock. Time is counted in
// units of 1/65536 ms: a tick count in ms shifted left by 16 bits.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace MOX {

constexpr zel_uint64 MOXTimeUnitsPerMs = 65536;
// The largest interval a script can set; larger values would overflow the
// next tick.
constexpr zel_uint64 MOXMaxTimerInterval = ~zel_uint64{0} >> 1;
// A timer's interval at construction: 1000 units, about 0.015 ms.
constexpr zel_uint64 MOXDefaultTimerInterval = 1000;
// More missed intervals than this count as one tick.
constexpr zel_uint32 MOXTimerMaxCatchUp = 40;
// The timer thread never sleeps less than this after a pass.
constexpr zel_uint32 MOXTimerMinSleepMs = 3;

// `interval` as scripts write it: ms times 65536, rounded half up. NaN and
// negative values give 0 (never fires); huge ones are clamped.
[[nodiscard]] zel_uint64 MOXTimerIntervalFromMs(double ms);
[[nodiscard]] double MOXTimerIntervalToMs(zel_uint64 units);

// One timer as the thread sees it (guarded by the thread's lock).
struct tMOXTimerSchedule
{
    zel_uint64 Interval = MOXDefaultTimerInterval;
    zel_uint64 NextTick = 0;
    bool Enabled = false;
};

// One pass over the timers at `now` (units). For every enabled timer with an
// interval, counts the due ticks (n > 0 goes to `trigger(index, n)`) and
// moves its next tick on. Answers the time to the nearest next tick, or none
// when no timer runs. `fired` tells whether any timer triggered.
template <typename tTrigger>
std::optional<zel_uint64> MOXRunTimerPass(tMOXTimerSchedule* timers, std::size_t count,
                                          zel_uint64 now, bool& fired, tTrigger&& trigger);
// The same over timers that hold their schedules elsewhere: `schedule(i)`
// gives timer i's.
template <typename tSchedule, typename tTrigger>
std::optional<zel_uint64> MOXRunTimerPassOver(std::size_t count, tSchedule&& schedule,
                                              zel_uint64 now, bool& fired, tTrigger&& trigger);

// The step for one timer; answers the ticks due (0 when none).
[[nodiscard]] zel_uint32 MOXStepTimer(tMOXTimerSchedule& timer, zel_uint64 now);

// How long the thread sleeps for a wait in units: rounded up to whole ms,
// at least 3 ms; the longest wait is 0x7FFFFFFF units.
[[nodiscard]] zel_uint32 MOXTimerSleepMs(zel_uint64 waitUnits);

// How many of `count` ticks a timer posts with `queued` "onTimer" events
// still waiting: up to its capacity (0 = 65535; 1 under "-laxtimer"). A
// result of none means there was no room and the batch counter stays.
[[nodiscard]] std::optional<zel_uint32> MOXTimerPostCount(zel_uint32 count, zel_int queued,
                                                          zel_int capacity, bool lax);
// The tag of a timer's batch number `counter`.
[[nodiscard]] inline zel_int MOXTimerEventTag(zel_uint16 counter)
{
    return static_cast<zel_int>(counter) * 2 + 1;
}

// Continuous-handler pacing at a fixed rate ("-contfreq").
class tMOXPacingSchedule
{
public:
    // Calls per second from the option: 0 or less means unpaced (answers
    // false), else clamped to 1..1000.
    [[nodiscard]] static std::optional<zel_uint64> IntervalForRate(zel_int64 rate);

    void SetInterval(zel_uint64 units) { Interval = units ? units : 1; }
    zel_uint64 GetInterval() const { return Interval; }
    // Enabling puts the next call at most one unit after now, so the first
    // call is at once.
    void SetEnabled(bool enabled, zel_uint64 now);
    bool GetEnabled() const { return Enabled; }

    struct tStep
    {
        bool Due;
        zel_uint32 WaitMs;
    };
    // One wake of the pacing thread: due when the next call time has come;
    // missed calls are dropped, not made up.
    [[nodiscard]] tStep Step(zel_uint64 now);

private:
    zel_uint64 NextCall = 0;
    zel_uint64 Interval = 1092266; // 60 calls per second
    bool Enabled = false;
};

// The "-contfreq" cache: re-read only when the options changed; an absent
// option keeps the earlier value.
class tMOXContFreqCache
{
public:
    // `present`/`value`: the option as it now stands at `generation`.
    zel_int64 Get(zel_uint32 generation, bool present, zel_int64 value);

private:
    std::optional<zel_uint32> Generation;
    zel_int64 Value = 0;
};

template <typename tSchedule, typename tTrigger>
std::optional<zel_uint64> MOXRunTimerPassOver(std::size_t count, tSchedule&& schedule,
                                              zel_uint64 now, bool& fired, tTrigger&& trigger)
{
    std::optional<zel_uint64> nearest;
    fired = false;
    for (std::size_t i = 0; i < count; ++i) {
        tMOXTimerSchedule& timer = schedule(i);
        if (!timer.Enabled || timer.Interval == 0) continue;
        if (const zel_uint32 n = MOXStepTimer(timer, now)) {
            trigger(i, n);
            fired = true;
        }
        const zel_uint64 d = timer.NextTick - now;
        if (!nearest || d < *nearest) nearest = d;
    }
    if (nearest && *nearest > 0x7FFFFFFF) nearest = 0x7FFFFFFF;
    return nearest;
}

template <typename tTrigger>
std::optional<zel_uint64> MOXRunTimerPass(tMOXTimerSchedule* timers, std::size_t count,
                                          zel_uint64 now, bool& fired, tTrigger&& trigger)
{
    return MOXRunTimerPassOver(
            count, [timers](std::size_t i) -> tMOXTimerSchedule& { return timers[i]; }, now, fired,
            std::forward<tTrigger>(trigger));
}

} // namespace MOX
