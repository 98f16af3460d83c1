// The timer thread of the native build: none. Without the system's threads
// no pass runs by itself; tests run them.

#include "core/utils/TimerIntf.h"

namespace MOX {

iMOXTimerThread* MOXCreateTimerThread(tMOXTimerSet&)
{
    return nullptr;
}

} // namespace MOX
