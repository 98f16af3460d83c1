#include "core/sound/MOXWavePlatform.h"

#include <atomic>
#include <utility>

namespace MOX {

namespace {

// What tests installed; null while the build's own serves.
std::atomic<iMOXWavePlatform*> gInstalledPlatform{nullptr};

} // namespace

iMOXWavePlatform& MOXGetWavePlatform()
{
    iMOXWavePlatform* platform = gInstalledPlatform.load();
    return platform ? *platform : MOXGetSystemWavePlatform();
}

void MOXGetOverrides(tMOXSoundOverrides& record)
{
    record = tMOXSoundOverrides{gInstalledPlatform.load(), MOXSoundLockRankHandler()};
}

tMOXSoundOverrides MOXExchangeOverrides(tMOXSoundOverrides overrides)
{
    tMOXSoundOverrides old{gInstalledPlatform.exchange(overrides.Platform),
                           std::move(MOXSoundLockRankHandler())};
    MOXSoundLockRankHandler() = std::move(overrides.LockRankHandler);
    return old;
}

} // namespace MOX
