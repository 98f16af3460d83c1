// Services of subsystems not built yet that the script manager reads, defined
// for now in MOXPlaceholderClasses.cpp. Each moves to its subsystem's header
// when that subsystem arrives.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// The number of script windows (the window list of the display subsystem):
// 0 while there are no windows.
zel_int MOXGetWindowCount();
// System.exitOnNoWindowStartup: true, its initial value.
bool MOXGetExitOnNoWindowStartup();
// System.exitOnWindowClose: true, its initial value.
bool MOXGetExitOnWindowClose();

} // namespace MOX
