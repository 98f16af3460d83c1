// Keeps a benchmark on a fixed set of processors, so that its frames are not
// spread over cores the scheduler moves it between.

#pragma once

#include <sched.h>

namespace MOXBench {

// Runs on the first count processors the process may use.
inline void PinTo(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &set);
            ++taken;
        }
    sched_setaffinity(0, sizeof set, &set);
}

} // namespace MOXBench
