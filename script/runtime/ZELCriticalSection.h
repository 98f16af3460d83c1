// The engine's lock: a critical section that the owning thread may enter
// again, taken through a scoped holder so that a failure leaves it released.
// Each lock has its place in the one order of the program's shared locks
// (ZELLockRank.h), which builds with assertions check at every entry.

#pragma once

#include "script/runtime/ZELLockRank.h"

#include <mutex>

namespace ZEL {

class tZELCriticalSection
{
public:
    explicit tZELCriticalSection(tZELLockRank rank) : Rank(rank) {}
    tZELCriticalSection(const tZELCriticalSection&) = delete;
    tZELCriticalSection& operator=(const tZELCriticalSection&) = delete;

    void Enter()
    {
        if constexpr (ZELLockRanksChecked) {
            tZELLockRank held;
            if (ZELLockRankViolated(this, Rank, held)) ZELReportLockRankViolation(held, Rank);
        }
        Mutex.lock();
        if constexpr (ZELLockRanksChecked) ZELNoteLockTaken(this, Rank);
    }
    void Leave()
    {
        if constexpr (ZELLockRanksChecked) ZELNoteLockLeft(this);
        Mutex.unlock();
    }
    tZELLockRank GetRank() const { return Rank; }

private:
    std::recursive_mutex Mutex;
    tZELLockRank Rank;
};

class tZELCriticalSectionHolder
{
public:
    explicit tZELCriticalSectionHolder(tZELCriticalSection& cs) : Section(cs) { Section.Enter(); }
    ~tZELCriticalSectionHolder() { Section.Leave(); }
    tZELCriticalSectionHolder(const tZELCriticalSectionHolder&) = delete;
    tZELCriticalSectionHolder& operator=(const tZELCriticalSectionHolder&) = delete;

private:
    tZELCriticalSection& Section;
};

} // namespace ZEL
