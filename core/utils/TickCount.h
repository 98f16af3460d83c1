// The engine's one clock: milliseconds since an arbitrary start, in 64 bits,
// so it never wraps. Any thread may read it.
//
// The system's millisecond timer has 32 bits and wraps every 49.7 days; the
// clock counts its wraps. A watch thread reads it sixteen times per wrap
// period, so no wrap passes unseen while nothing else asks for the time.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <functional>
#include <mutex>

namespace MOX {

// Extends a 32-bit millisecond timer to 64 bits by counting its wraps.
class tMOXTickWrap
{
public:
    // Reads the timer's value t under the lock: a value smaller than the
    // last one counts one wrap. Both the read and the result happen inside
    // the lock, so a reader racing another one across a wrap neither counts
    // a stale value as a second wrap nor pairs its t with a wrap that the
    // other counted after it.
    template <typename tRead>
    zel_uint64 Update(tRead&& read)
    {
        std::lock_guard<std::mutex> guard(Lock);
        const zel_uint32 t = read();
        if (t < Last) ++Wraps;
        Last = t;
        return (static_cast<zel_uint64>(Wraps) << 32) | t;
    }
    // The last value seen, without counting (start-up of the watch).
    void Prime(zel_uint32 t);
    // Back to no wraps (tests replacing the timer).
    void Reset();

private:
    std::mutex Lock;
    zel_uint32 Last = 0;
    zel_uint32 Wraps = 0;
};

zel_uint64 MOXGetTickCount();
// Called on the GUI thread before worker threads read the tick.
void MOXEnsureTickCountWatch();

// How long the watch thread sleeps between reads: a sixteenth of the wrap.
constexpr zel_uint32 MOXTickCountWatchInterval = 0x10000000;

// Tests replace the clock; an empty function restores the real one.
void MOXSetTickCountSource(std::function<zel_uint64()> source);
// Tests replace the 32-bit timer under the wrap count instead; the count
// starts again from zero.
void MOXSetTickTimerSource(std::function<zel_uint32()> source);

} // namespace MOX
