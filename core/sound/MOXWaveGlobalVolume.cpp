// The volume and focus muting that every wave buffer shares: the global
// volume and focus mode of the WaveSoundBuffer class, the factor the
// application's focus gives, and the chain of factors a buffer's device
// volume is made of.

#include "core/sound/MOXWaveSoundBuffer.h"

#include "core/base/MOXHostUI.h"
#include "core/sound/MOXWaveOutput.h"

#include <algorithm>

namespace MOX {

namespace {

zel_int gGlobalVolume = 100000;
zel_uint8 gGlobalFocusMode = 0;

} // namespace

zel_int MOXGetWaveFocusFactor()
{
    const tMOXWaveSoundBufferOptions& o = MOXReadWaveSoundBufferOptions();
    // Such buffers are made without global focus: the device mutes them.
    if (o.MuteMode == 2 && o.MuteVolume == 0) return 100000;
    const zel_int mode = std::max<zel_int>(o.MuteMode, gGlobalFocusMode);
    iMOXHostUI& ui = MOXGetHostUI();
    if (mode == 1) return ui.GetApplicationNotMinimized() ? 100000 : o.MuteVolume;
    if (mode == 2)
        return ui.GetApplicationActive() && ui.GetApplicationNotMinimized() ? 100000 : o.MuteVolume;
    return 100000;
}

zel_int MOXWaveVolumeOf(zel_int volume, zel_int volume2, zel_int global, zel_int focus)
{
    // Each step truncated, in this order: 33333 at full factors gives 33330.
    zel_int32 v = volume / 10 * (volume2 / 10) / 1000 / 10;
    v = v * (global / 10) / 1000 / 10;
    return v * (focus / 10) / 1000;
}

zel_int MOXGetWaveGlobalVolume()
{
    return gGlobalVolume;
}

void MOXSetWaveGlobalVolume(zel_int volume)
{
    volume = std::clamp(volume, 0, 100000);
    if (volume == gGlobalVolume) return;
    gGlobalVolume = volume;
    MOXRefreshWaveSoundBufferVolumes();
}

zel_int MOXGetWaveGlobalFocusMode()
{
    return gGlobalFocusMode;
}

void MOXSetWaveGlobalFocusMode(zel_int mode)
{
    const auto m = static_cast<zel_uint8>(mode);
    if (m == gGlobalFocusMode) return;
    gGlobalFocusMode = m;
    MOXRefreshWaveSoundBufferVolumes();
}

} // namespace MOX
