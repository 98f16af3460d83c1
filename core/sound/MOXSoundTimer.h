// The timers of the sound buffers (the fade timer, the primary buffer's stop
// timer): while enabled, each calls its handler on the GUI thread every
// interval, from the message loop. The Windows build sets a system timer on
// a utility window; elsewhere there is no message loop and tests call Fire
// themselves.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <functional>

namespace MOX {

class tMOXSoundTimer
{
public:
    tMOXSoundTimer(zel_uint32 interval, std::function<void()> onTimer, bool enabled);
    ~tMOXSoundTimer();
    tMOXSoundTimer(const tMOXSoundTimer&) = delete;
    tMOXSoundTimer& operator=(const tMOXSoundTimer&) = delete;

    // Enabling a timer, also an enabled one, starts its period anew.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return Enabled; }
    zel_uint32 GetInterval() const { return Interval; }
    // The end of a period: the handler.
    void Fire() { OnTimer(); }

private:
    zel_uint32 Interval;
    std::function<void()> OnTimer;
    bool Enabled = false;
};

// The platform's side: starts (or restarts) and stops the periods of a
// timer (win32/MOXSoundTimerWin32.cpp, posix/MOXWaveOutputPosix.cpp).
void MOXArmSoundTimer(tMOXSoundTimer& timer);
void MOXDisarmSoundTimer(tMOXSoundTimer& timer);

} // namespace MOX
