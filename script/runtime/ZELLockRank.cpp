#include "script/runtime/ZELLockRank.h"

#include <cstdio>
#include <cstdlib>

namespace ZEL {

namespace {

struct tHeldLock
{
    const void* Lock;
    tZELLockRank Rank;
};

// The locks this thread holds, an entry per entry (re-entries included), in
// a fixed array: strings are freed under the string pool's lock while the
// thread's own objects go at its end, so the record must never be destroyed.
// Nesting deeper than the array is not checked beyond it.
constexpr int kMaxHeld = 64;
thread_local tHeldLock tHeld[kMaxHeld];
thread_local int tHeldCount = 0;
thread_local int tHeldOverflow = 0;

} // namespace

const char* ZELLockRankName(tZELLockRank rank)
{
    switch (rank) {
    case tZELLockRank::WaveGlobal: return "global wave lock";
    case tZELLockRank::WaveStep: return "decode step lock";
    case tZELLockRank::WaveL1: return "wave buffer L1 lock";
    case tZELLockRank::WaveL2: return "wave buffer L2 lock";
    case tZELLockRank::WaveL2Count: return "wave buffer L2 count lock";
    case tZELLockRank::WaveLoopState: return "loop manager state lock";
    case tZELLockRank::WaveLoopFlag: return "loop manager flag lock";
    case tZELLockRank::WaveSchedule: return "fill thread schedule lock";
    case tZELLockRank::Storage: return "storage lock";
    case tZELLockRank::XP3StreamPool: return "XP3 stream pool lock";
    case tZELLockRank::ArchiveCache: return "archive cache lock";
    case tZELLockRank::XP3SegmentCache: return "XP3 segment cache lock";
    case tZELLockRank::Log: return "log lock";
    case tZELLockRank::StringPool: return "string pool lock";
    }
    return "unknown lock";
}

bool ZELLockRankViolated(const void* lock, tZELLockRank rank, tZELLockRank& held)
{
    bool higher = false;
    for (int i = 0; i < tHeldCount; ++i) {
        if (tHeld[i].Lock == lock) return false; // a re-entry
        if (tHeld[i].Rank >= rank && (!higher || tHeld[i].Rank > held)) {
            held = tHeld[i].Rank;
            higher = true;
        }
    }
    return higher;
}

void ZELReportLockRankViolation(tZELLockRank held, tZELLockRank asked)
{
    if (const tZELLockRankHandler& handler = ZELLockRankHandler()) {
        handler(held, asked);
        return;
    }
    std::fprintf(stderr, "lock order violated: %s (rank %d) taken while holding %s (rank %d)\n",
                 ZELLockRankName(asked), static_cast<int>(asked), ZELLockRankName(held),
                 static_cast<int>(held));
    std::fflush(stderr);
    std::abort();
}

void ZELNoteLockTaken(const void* lock, tZELLockRank rank)
{
    if (tHeldCount < kMaxHeld)
        tHeld[tHeldCount++] = {lock, rank};
    else
        ++tHeldOverflow;
}

void ZELNoteLockLeft(const void* lock)
{
    if (tHeldOverflow > 0) {
        --tHeldOverflow;
        return;
    }
    // Locks are mostly left in the reverse order of taking: search from the top.
    for (int i = tHeldCount; i-- > 0;) {
        if (tHeld[i].Lock == lock) {
            for (int j = i + 1; j < tHeldCount; ++j)
                tHeld[j - 1] = tHeld[j];
            --tHeldCount;
            return;
        }
    }
}

tZELLockRankHandler& ZELLockRankHandler()
{
    static tZELLockRankHandler* handler = new tZELLockRankHandler;
    return *handler;
}

} // namespace ZEL
