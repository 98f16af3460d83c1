/*
 * Turns clock readings into due counts, next times and sleep lengths, with no state beyond the
 * schedules passed in and the objects called. Both steppers move the next time past `now` with one
 * division, so a late pass needs no loop, and whole intervals keep the phase except where
 * MOXStepTimer gives up a long backlog. Waits are rounded up to whole ms, so that a sleeper does
 * not wake before its tick.
 */
#include "core/utils/TimerSchedule.h"

#include <algorithm>
#include <cmath>

namespace MOX {

zel_uint64 MOXTimerIntervalFromMs(double ms)
{
    const double units = ms * 65536.0 + 0.5;
    if (!(units >= 0)) return 0; // NaN or negative
    if (units >= static_cast<double>(MOXMaxTimerInterval)) return MOXMaxTimerInterval;
    return static_cast<zel_uint64>(units);
}

double MOXTimerIntervalToMs(zel_uint64 units)
{
    return static_cast<double>(units) / 65536.0;
}

zel_uint32 MOXStepTimer(tMOXTimerSchedule& timer, zel_uint64 now)
{
    if (!(timer.NextTick < now)) return 0;
    // With Interval 1000, NextTick 5000 and now 7500, 2500 / 1000 + 1 gives 3 ticks and NextTick
    // becomes 8000. The interval must not be 0 here; the passes skip such timers first.
    const zel_uint32 k = static_cast<zel_uint32>((now - timer.NextTick) / timer.Interval) + 1;
    if (k > MOXTimerMaxCatchUp) {
        // Far behind: one tick, and the backlog is dropped.
        timer.NextTick = now + timer.Interval;
        return 1;
    }
    timer.NextTick += k * timer.Interval;
    return k;
}

zel_uint32 MOXTimerSleepMs(zel_uint64 waitUnits)
{
    waitUnits = std::min<zel_uint64>(waitUnits, 0x7FFFFFFF);
    zel_uint32 ms = static_cast<zel_uint32>(waitUnits / MOXTimeUnitsPerMs);
    if (waitUnits % MOXTimeUnitsPerMs) ++ms;
    return std::max(ms, MOXTimerMinSleepMs);
}

std::optional<zel_uint32> MOXTimerPostCount(zel_uint32 count, zel_int queued, zel_int capacity,
                                            bool lax)
{
    // A capacity of 6 with 4 events queued leaves room for 2, so a count of 5 posts 2.
    const zel_int64 limit = lax ? 1 : (capacity == 0 ? 65535 : capacity);
    const zel_int64 room = limit - queued;
    if (room <= 0) return std::nullopt;
    return static_cast<zel_uint32>(std::min<zel_int64>(count, room));
}

std::optional<zel_uint64> tMOXPacingSchedule::IntervalForRate(zel_int64 rate)
{
    if (rate <= 0) return std::nullopt;
    rate = std::min<zel_int64>(rate, 1000);
    return 65536000 / static_cast<zel_uint64>(rate);
}

void tMOXPacingSchedule::SetEnabled(bool enabled, zel_uint64 now)
{
    Enabled = enabled;
    // Rounded down to a multiple of Interval, so the calls fall on one grid whenever pacing is
    // enabled.
    if (enabled) NextCall = ((now + 1) / Interval) * Interval;
}

tMOXPacingSchedule::tStep tMOXPacingSchedule::Step(zel_uint64 now)
{
    if (!Enabled) return {false, 10000};
    bool due = false;
    if (NextCall <= now) {
        due = true;
        // Skip the missed calls in one step, not one interval at a time.
        NextCall += ((now - NextCall) / Interval + 1) * Interval;
    }
    const zel_uint64 wait = NextCall - now;
    return {due, static_cast<zel_uint32>((wait + MOXTimeUnitsPerMs - 1) / MOXTimeUnitsPerMs)};
}

zel_int64 tMOXContFreqCache::Get(zel_uint32 generation, bool present, zel_int64 value)
{
    // Generation starts empty, so the first call always looks at the option.
    if (generation != Generation) {
        Generation = generation;
        if (present) Value = value;
    }
    return Value;
}

} // namespace MOX
