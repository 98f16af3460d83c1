// Wall-clock timing of one piece of work for the benchmarks that print
// their own tables.

#pragma once

#include <chrono>
#include <functional>

namespace MOXBench {

// Seconds per call of work: one call to warm up, then the fastest of
// `rounds` runs of calls lasting at least `minSeconds` each.
inline double SecondsPer(const std::function<void()>& work, double minSeconds = 0.5, int rounds = 1)
{
    using tClock = std::chrono::steady_clock;
    work();
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        long calls = 0;
        const auto start = tClock::now();
        double elapsed = 0;
        do {
            work();
            ++calls;
            elapsed = std::chrono::duration<double>(tClock::now() - start).count();
        } while (elapsed < minSeconds);
        if (elapsed / double(calls) < best) best = elapsed / double(calls);
    }
    return best;
}

} // namespace MOXBench
