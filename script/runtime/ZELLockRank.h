// The order of the locks that more than one subsystem's threads take. A
// thread takes them in ascending rank only; taking one it already holds again
// is always allowed (they are re-entrant). So no two threads can wait for each
// other, whatever they lock:
//
//   10  global wave lock: the list of wave buffers and their playing state
//   20  a decode thread's step lock
//   30  a wave buffer's L1 lock (what the fill thread reads)
//   40  a wave buffer's L2 lock (what the decode thread fills)
//   50  a wave buffer's L2 count lock
//   60  a loop manager's state lock
//   70  a loop manager's flag lock
//   80  the fill thread's schedule
//  100  storage: the media manager, the current directory, the placed-path
//       and auto-path caches (a decode thread may open and read archives
//       while it holds its wave locks)
//  110  XP3 stream pool (its open may open a storage: taken after it)
//  120  archive cache
//  130  XP3 segment cache
//  200  log (anything below may log while it holds its locks; the log never
//       opens a storage or calls out while it holds its own)
//  300  string pool (any thread makes and frees strings under any lock)
//
// The tick counter takes no lock at all (one atomic word), so it may be read
// under any of them.
//
// Builds with assertions (the tests' builds) check the order at every entry:
// each thread keeps the locks it holds, and taking a lock of a lower rank
// than one held (or a second lock of the same rank) aborts with both locks'
// names. Release builds only lock.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <functional>

namespace ZEL {

enum class tZELLockRank : zel_int
{
    WaveGlobal = 10,
    WaveStep = 20,
    WaveL1 = 30,
    WaveL2 = 40,
    WaveL2Count = 50,
    WaveLoopState = 60,
    WaveLoopFlag = 70,
    WaveSchedule = 80,
    Storage = 100,
    XP3StreamPool = 110,
    ArchiveCache = 120,
    XP3SegmentCache = 130,
    Log = 200,
    StringPool = 300,
};

// The lock's name in reports ("storage", "log", ...).
const char* ZELLockRankName(tZELLockRank rank);

#ifdef NDEBUG
inline constexpr bool ZELLockRanksChecked = false;
#else
inline constexpr bool ZELLockRanksChecked = true;
#endif

// The bookkeeping behind the check; the ranked locks call these around their
// own locking, and only in builds with assertions.
//
// Before taking `lock`: when this thread holds a lock of a higher or the same
// rank (other than `lock` itself: two locks of one rank, such as two buffers'
// locks, are never nested), answers true and sets `held` to the highest rank
// held.
bool ZELLockRankViolated(const void* lock, tZELLockRank rank, tZELLockRank& held);
// Reports a violation: the handler below when one is set, else a message
// naming both locks on stderr and abort().
void ZELReportLockRankViolation(tZELLockRank held, tZELLockRank asked);
// After taking and before leaving.
void ZELNoteLockTaken(const void* lock, tZELLockRank rank);
void ZELNoteLockLeft(const void* lock);

// What a violation calls instead of aborting (empty: the abort); for tests
// that count violations rather than die of them.
using tZELLockRankHandler = std::function<void(tZELLockRank held, tZELLockRank asked)>;
tZELLockRankHandler& ZELLockRankHandler();

} // namespace ZEL
