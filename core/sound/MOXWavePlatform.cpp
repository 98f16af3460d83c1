#include "core/sound/MOXWavePlatform.h"

#include <atomic>
#include <utility>

namespace MOX {

namespace {

// The platform tests installed (null while the build's own serves) and the
// window that sound devices are made for, which the program's start-up installs.
std::atomic<iMOXWavePlatform*> gInstalledPlatform{nullptr};
tMOXSoundWindowSource gWindowSource = nullptr;

} // namespace

iMOXWavePlatform& MOXGetWavePlatform()
{
    iMOXWavePlatform* platform = gInstalledPlatform.load();
    return platform ? *platform : MOXGetSystemWavePlatform();
}

void MOXGetOverrides(tMOXSoundOverrides& record)
{
    record =
            tMOXSoundOverrides{gInstalledPlatform.load(), MOXSoundLockRankHandler(), gWindowSource};
}

tMOXSoundOverrides MOXExchangeOverrides(tMOXSoundOverrides overrides)
{
    tMOXSoundOverrides old{gInstalledPlatform.exchange(overrides.Platform),
                           std::move(MOXSoundLockRankHandler()),
                           std::exchange(gWindowSource, overrides.WindowSource)};
    MOXSoundLockRankHandler() = std::move(overrides.LockRankHandler);
    return old;
}

} // namespace MOX
