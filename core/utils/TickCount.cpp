/*
 * Widens a 32-bit millisecond timer to 64 bits by passing its readings through one shared
 * tMOXTickWrap. MOXGetTickCount answers from a whole-clock override if one is set; otherwise it
 * makes sure the watch is started and reads through MOXReadTickTimer. Overrides are held without a
 * lock, so swap them only while no other thread reads the clock.
 */
#include "core/utils/TickCount.h"

#include "core/utils/TickCountWatch.h"

namespace MOX {

void tMOXTickWrap::Prime(zel_uint32 t)
{
    zel_uint64 seen = State.load(std::memory_order_acquire);
    // Keeps the wrap count: 0x1FFFFFFF0 primed with 5 becomes 0x100000005, where Update would
    // count a wrap. A failed exchange reloads seen.
    while (!State.compare_exchange_weak(seen, (seen & ~zel_uint64{0xFFFFFFFF}) | t,
                                        std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

void tMOXTickWrap::Reset()
{
    State.store(0, std::memory_order_release);
}

namespace {

std::function<zel_uint64()>& Source()
{
    static std::function<zel_uint64()> source;
    return source;
}

std::function<zel_uint32()>& TimerSource()
{
    static std::function<zel_uint32()> source;
    return source;
}

tMOXTickWrap& Wrap()
{
    // Never freed: worker threads may read the clock during static
    // destruction.
    static tMOXTickWrap* wrap = new tMOXTickWrap;
    return *wrap;
}

zel_uint32 ReadTimer()
{
    if (const auto& source = TimerSource()) return source();
    return MOXReadSystemTimer();
}

// After the at-exit handler has stopped the watch, none is started again: it
// would run on into static destruction.
bool WatchClosed = false;
bool WatchStarted = false;
tMOXTickCountWatch* Watch = nullptr;

} // namespace

zel_uint64 MOXReadTickTimer()
{
    return Wrap().Update(ReadTimer);
}

zel_uint64 MOXGetTickCount()
{
    if (const auto& source = Source()) return source();
    MOXEnsureTickCountWatch();
    return MOXReadTickTimer();
}

void MOXEnsureTickCountWatch()
{
    // A flag, not Watch, marks the start, since creation may return null.
    if (WatchStarted || WatchClosed) return;
    WatchStarted = true;
    Wrap().Prime(ReadTimer());
    Watch = MOXCreateTickCountWatch();
}

void MOXCloseTickCountWatch()
{
    WatchClosed = true;
    WatchStarted = false;
    delete Watch;
    Watch = nullptr;
}

void MOXGetOverrides(tMOXClockOverrides& record)
{
    record = tMOXClockOverrides{Source(), TimerSource()};
}

tMOXClockOverrides MOXExchangeOverrides(tMOXClockOverrides overrides)
{
    tMOXClockOverrides old{std::move(Source()), std::move(TimerSource())};
    Source() = std::move(overrides.TickCount);
    TimerSource() = std::move(overrides.TickTimer);
    // Otherwise a new timer starting below the old one's last value would count as a wrap.
    Wrap().Reset();
    return old;
}

} // namespace MOX
