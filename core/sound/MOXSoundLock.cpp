/*
 * Locks a re-entrant mutex and, in builds without NDEBUG, tests each entry against the ranks the
 * thread holds. Enter tests before it locks, so that a wrong order is reported rather than left to
 * deadlock.
 */
#include "core/sound/MOXSoundLock.h"

namespace MOX {

namespace {

#ifdef NDEBUG
constexpr bool kChecked = false;
#else
constexpr bool kChecked = true;
#endif

ZEL::tZELLockRank ProgramRank(tMOXSoundLockRank rank)
{
    return static_cast<ZEL::tZELLockRank>(static_cast<zel_int>(rank));
}

void Check(const tMOXSoundLock& lock)
{
    ZEL::tZELLockRank held;
    if (!ZEL::ZELLockRankViolated(&lock, ProgramRank(lock.GetRank()), held)) return;
    const tMOXSoundLockRankHandler& handler = MOXSoundLockRankHandler();
    // Ranks up to WaveSchedule are the sound locks' own; a higher one has no name in
    // tMOXSoundLockRank, so the program's report takes it.
    if (handler && held <= ZEL::tZELLockRank::WaveSchedule) {
        handler(static_cast<tMOXSoundLockRank>(static_cast<zel_int>(held)), lock.GetRank());
        return;
    }
    ZEL::ZELReportLockRankViolation(held, ProgramRank(lock.GetRank()));
}

} // namespace

void tMOXSoundLock::Enter()
{
    if (kChecked) Check(*this);
    Mutex.lock();
    if (kChecked) ZEL::ZELNoteLockTaken(this, ProgramRank(Rank));
}

void tMOXSoundLock::Leave()
{
    if (kChecked) ZEL::ZELNoteLockLeft(this);
    Mutex.unlock();
}

bool MOXSoundLockRanksChecked()
{
    return kChecked;
}

tMOXSoundLockRankHandler& MOXSoundLockRankHandler()
{
    static tMOXSoundLockRankHandler handler;
    return handler;
}

} // namespace MOX
