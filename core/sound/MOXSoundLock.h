// The sound subsystem's locks: re-entrant critical sections that carry a
// rank. A thread takes them in ascending rank only (taking one it already
// holds again is always allowed):
//
//   global wave lock  <  a decode thread's StepLock  <  a buffer's L1Lock
//   <  its L2Lock  <  its L2CountLock  <  a loop manager's StateLock
//   <  its FlagLock  <  the fill thread's schedule
//
// Builds with assertions (the tests' builds) check the order at every entry
// and report a violation through the handler below, which aborts by default;
// release builds only lock.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <functional>
#include <iterator>
#include <mutex>
#include <utility>

namespace MOX {

enum class tMOXSoundLockRank : zel_int
{
    Global = 10,
    Step = 20,
    L1 = 30,
    L2 = 40,
    L2Count = 50,
    LoopState = 60,
    LoopFlag = 70,
    Schedule = 80,
};

class tMOXSoundLock
{
public:
    explicit tMOXSoundLock(tMOXSoundLockRank rank) : Rank(rank) {}
    tMOXSoundLock(const tMOXSoundLock&) = delete;
    tMOXSoundLock& operator=(const tMOXSoundLock&) = delete;

    void Enter();
    void Leave();
    tMOXSoundLockRank GetRank() const { return Rank; }

private:
    std::recursive_mutex Mutex;
    tMOXSoundLockRank Rank;
};

class tMOXSoundLockHolder
{
public:
    explicit tMOXSoundLockHolder(tMOXSoundLock& lock) : Lock(lock) { Lock.Enter(); }
    ~tMOXSoundLockHolder() { Lock.Leave(); }
    tMOXSoundLockHolder(const tMOXSoundLockHolder&) = delete;
    tMOXSoundLockHolder& operator=(const tMOXSoundLockHolder&) = delete;

private:
    tMOXSoundLock& Lock;
};

// Whether entries are checked (builds with assertions).
bool MOXSoundLockRanksChecked();
// What a lock taken against the ranks calls with the rank held and the rank
// asked for instead of aborting (empty: the abort); tests put theirs in
// through tMOXSoundOverrides (MOXWavePlatform.h).
using tMOXSoundLockRankHandler =
        std::function<void(tMOXSoundLockRank held, tMOXSoundLockRank asked)>;
tMOXSoundLockRankHandler& MOXSoundLockRankHandler();

} // namespace MOX
