// The sound subsystem's locks: re-entrant critical sections that carry a
// rank, their places in the program's one lock order (ZELLockRank.h). A
// thread takes them in ascending rank only (taking one it already holds again
// is always allowed):
//
//   global wave lock  <  a decode thread's StepLock  <  a buffer's L1Lock
//   <  its L2Lock  <  its L2CountLock  <  a loop manager's StateLock
//   <  its FlagLock  <  the fill thread's schedule
//
// and all of them come before the storage locks, the log and the string
// pool, which a thread may take while it holds them. Builds with assertions
// (the tests' builds) check the order at every entry and report a violation
// among the sound locks through the handler below, any other through the
// program's (both abort by default); release builds only lock.

#pragma once

#include "script/runtime/ZELLockRank.h"
#include "script/runtime/ZELTypes.h"

#include <functional>
#include <iterator>
#include <mutex>
#include <utility>

namespace MOX {

enum class tMOXSoundLockRank : zel_int
{
    Global = static_cast<zel_int>(ZEL::tZELLockRank::WaveGlobal),
    Step = static_cast<zel_int>(ZEL::tZELLockRank::WaveStep),
    L1 = static_cast<zel_int>(ZEL::tZELLockRank::WaveL1),
    L2 = static_cast<zel_int>(ZEL::tZELLockRank::WaveL2),
    L2Count = static_cast<zel_int>(ZEL::tZELLockRank::WaveL2Count),
    LoopState = static_cast<zel_int>(ZEL::tZELLockRank::WaveLoopState),
    LoopFlag = static_cast<zel_int>(ZEL::tZELLockRank::WaveLoopFlag),
    Schedule = static_cast<zel_int>(ZEL::tZELLockRank::WaveSchedule),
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
