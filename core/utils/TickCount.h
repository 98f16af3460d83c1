// The engine's one clock: milliseconds since an arbitrary start, in 64 bits,
// so it never wraps. Any thread may read it.
//
// The system's millisecond timer has 32 bits and wraps every 49.7 days; the
// clock counts its wraps. A watch thread reads it sixteen times per wrap
// period, so no wrap passes unseen while nothing else asks for the time.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <atomic>
#include <functional>

namespace MOX {

// Extends a 32-bit millisecond timer to 64 bits by counting its wraps.
//
// The wrap count and the last value seen are one 64-bit word, changed only
// by a compare-and-swap: a reader loads the word, then reads the timer, and
// commits the new word only when nobody committed in between (else it reads
// again). So every committed value was read after the one before it, a
// reader racing another one across a wrap neither counts a stale value as a
// second wrap nor pairs its t with a wrap that the other counted after it,
// and the result is formed from the word it committed. Readers that see the
// value last committed write nothing, so threads reading the clock at once
// do not fight over the word.
class tMOXTickWrap
{
public:
    template <typename tRead>
    zel_uint64 Update(tRead&& read)
    {
        zel_uint64 seen = State.load(std::memory_order_acquire);
        for (;;) {
            const zel_uint32 t = read();
            const auto last = static_cast<zel_uint32>(seen);
            if (t == last) return seen;
            auto wraps = static_cast<zel_uint32>(seen >> 32);
            if (t < last) ++wraps;
            const zel_uint64 next = (static_cast<zel_uint64>(wraps) << 32) | t;
            if (State.compare_exchange_weak(seen, next, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                return next;
        }
    }
    // The last value seen, without counting (start-up of the watch).
    void Prime(zel_uint32 t);
    // Back to no wraps (tests replacing the timer).
    void Reset();

private:
    std::atomic<zel_uint64> State{0};
};

zel_uint64 MOXGetTickCount();
// Called on the GUI thread before worker threads read the tick.
void MOXEnsureTickCountWatch();
// The clock's exit hook: stops the watch for good, since it would run on
// into static destruction (the at-exit list calls it with the worker
// threads).
void MOXCloseTickCountWatch();

// How long the watch thread sleeps between reads: a sixteenth of the wrap.
constexpr zel_uint32 MOXTickCountWatchInterval = 0x10000000;

// What tests may put in place of the clock's outside world; an empty field
// is the real thing.
struct tMOXClockOverrides
{
    // The whole clock.
    std::function<zel_uint64()> TickCount;
    // The 32-bit timer under the wrap count instead.
    std::function<zel_uint32()> TickTimer;
};
// Installs a record and answers the one it replaces (tMOXOverrideScope);
// the wrap count starts again from zero.
tMOXClockOverrides MOXExchangeOverrides(tMOXClockOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXClockOverrides& record);

} // namespace MOX
