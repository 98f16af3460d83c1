/*
 * Turns successive readings of the keys, the tick and the counter into a published clock estimate
 * and a decision to end the process. A step updates the estimate first and then judges the hold,
 * so neither delays the other. The estimate is global and atomic, while the reference readings
 * belong to the object and have no lock.
 */
#include "core/base/MOXEmergencyExit.h"

namespace MOX {

std::atomic<double> MOXCPUClockMHz{0};
std::atomic<zel_uint8> MOXCPUClockState{0};

namespace {

void Publish(double mhz, zel_uint8 state)
{
    MOXCPUClockMHz.store(mhz, std::memory_order_relaxed);
    MOXCPUClockState.store(state, std::memory_order_release);
}

} // namespace

tMOXEmergencyExitLogic::tMOXEmergencyExitLogic(zel_uint32 now, zel_uint64 counter)
    : ReferenceTick(now), ReferenceCounter(counter), KeyReleaseTick(now)
{}

bool tMOXEmergencyExitLogic::Step(bool held, zel_uint32 now, zel_uint64 counter)
{
    const zel_uint8 state = MOXCPUClockState.load(std::memory_order_relaxed);
    // Unsigned subtraction survives a tick wrap: from 0xFFFFFF9C to 100 gives 200.
    const zel_uint32 elapsed = now - ReferenceTick;
    const bool measurable = ReferenceCounter != 0 && counter != 0 && counter != ReferenceCounter;
    if (state == 0 && elapsed > 200) {
        // Example: 750,000,000 counts in 250 ms give 7,500,000 / 250 * 0.1, about 3000 MHz.
        if (measurable) {
            // Extended precision, with 0.1 as the single-precision constant.
            const long double mhz = static_cast<long double>((counter - ReferenceCounter) / 100) /
                                    elapsed * static_cast<long double>(0.1f);
            Publish(static_cast<double>(mhz), 1);
        }
        // Renewed even when nothing was measurable, so the next try covers a new interval.
        ReferenceTick = now;
        ReferenceCounter = counter;
    } else if (state == 1 && elapsed > 20000) {
        if (measurable) {
            const long double mhz =
                    static_cast<long double>((counter - ReferenceCounter) / 10000) / elapsed * 10;
            Publish(static_cast<double>(mhz), 2);
        }
        ReferenceTick = now;
        ReferenceCounter = counter;
    }
    if (!held) {
        KeyReleaseTick = now;
        return false;
    }
    return now - KeyReleaseTick > MOXEmergencyExitHoldMs;
}

zel_uint32 tMOXEmergencyExitLogic::WaitMs() const
{
    return MOXCPUClockState.load(std::memory_order_relaxed) == 0 ? 200 : 500;
}

} // namespace MOX
