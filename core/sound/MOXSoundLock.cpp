#include "core/sound/MOXSoundLock.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace MOX {

namespace {

#ifdef NDEBUG
constexpr bool kChecked = false;
#else
constexpr bool kChecked = true;
#endif

// The locks this thread holds, in the order it took them (an entry per
// entry, re-entries included).
thread_local std::vector<const tMOXSoundLock*> tHeld;

void Check(const tMOXSoundLock& lock)
{
    const tMOXSoundLock* highest = nullptr;
    for (const tMOXSoundLock* held : tHeld) {
        if (held == &lock) return; // a re-entry
        if (!highest || held->GetRank() > highest->GetRank()) highest = held;
    }
    if (!highest || highest->GetRank() < lock.GetRank()) return;
    if (const tMOXSoundLockRankHandler& handler = MOXSoundLockRankHandler()) {
        handler(highest->GetRank(), lock.GetRank());
        return;
    }
    std::fprintf(stderr, "sound lock of rank %d taken while holding rank %d\n",
                 static_cast<int>(lock.GetRank()), static_cast<int>(highest->GetRank()));
    std::abort();
}

} // namespace

void tMOXSoundLock::Enter()
{
    if (kChecked) Check(*this);
    Mutex.lock();
    if (kChecked) tHeld.push_back(this);
}

void tMOXSoundLock::Leave()
{
    if (kChecked) {
        for (auto it = tHeld.rbegin(); it != tHeld.rend(); ++it)
            if (*it == this) {
                tHeld.erase(std::next(it).base());
                break;
            }
    }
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
