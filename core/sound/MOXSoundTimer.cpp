/*
 * Keeps the platform's arming in step with a timer's enabled state, from construction to
 * destruction.
 */
#include "core/sound/MOXSoundTimer.h"

#include <utility>

namespace MOX {

tMOXSoundTimer::tMOXSoundTimer(zel_uint32 interval, std::function<void()> onTimer, bool enabled)
    : Interval(interval), OnTimer(std::move(onTimer))
{
    SetEnabled(enabled);
}

tMOXSoundTimer::~tMOXSoundTimer()
{
    // A disabled timer was already disarmed by SetEnabled.
    if (Enabled) MOXDisarmSoundTimer(*this);
}

void tMOXSoundTimer::SetEnabled(bool enabled)
{
    Enabled = enabled;
    if (enabled)
        MOXArmSoundTimer(*this);
    else
        MOXDisarmSoundTimer(*this);
}

} // namespace MOX
