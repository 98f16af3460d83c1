// The sound timers share one utility window; each is a system timer of that
// window whose id is the timer's address. A WM_TIMER of a timer that has been
// stopped meanwhile (already in the queue) finds it no more in the list and
// is dropped.

#include "core/sound/MOXSoundTimer.h"
#include "core/utils/win32/MOXUtilityWindow.h"

#include <algorithm>
#include <vector>

namespace MOX {

namespace {

HWND gWindow = nullptr;
std::vector<tMOXSoundTimer*> gArmed;

LRESULT TimerWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != WM_TIMER) return DefWindowProcW(wnd, msg, wp, lp);
    auto* timer = reinterpret_cast<tMOXSoundTimer*>(wp);
    if (std::find(gArmed.begin(), gArmed.end(), timer) != gArmed.end()) timer->Fire();
    return 0;
}

UINT_PTR IdOf(tMOXSoundTimer& timer)
{
    return reinterpret_cast<UINT_PTR>(&timer);
}

} // namespace

void MOXArmSoundTimer(tMOXSoundTimer& timer)
{
    if (!gWindow) gWindow = MOXAllocateHWnd(TimerWindowProc);
    if (!gWindow) return;
    // Setting a timer again restarts its period.
    if (!SetTimer(gWindow, IdOf(timer), timer.GetInterval(), nullptr)) return;
    if (std::find(gArmed.begin(), gArmed.end(), &timer) == gArmed.end()) gArmed.push_back(&timer);
}

void MOXDisarmSoundTimer(tMOXSoundTimer& timer)
{
    const auto it = std::find(gArmed.begin(), gArmed.end(), &timer);
    if (it == gArmed.end()) return;
    gArmed.erase(it);
    KillTimer(gWindow, IdOf(timer));
}

} // namespace MOX
