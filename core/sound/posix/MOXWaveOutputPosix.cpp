// Stand-ins of the output device and the timers' window where neither
// exists: without a message loop nothing fires the timers (tests call Fire),
// and without a device there is no listener to commit to.

#include "core/sound/MOXSoundTimer.h"
#include "core/sound/MOXWaveOutput.h"

namespace MOX {

void MOXArmSoundTimer(tMOXSoundTimer&) {}

void MOXDisarmSoundTimer(tMOXSoundTimer&) {}

void MOXCommitDeferred3DSettings()
{
    MOXDeferred3DPending = false;
}

} // namespace MOX
