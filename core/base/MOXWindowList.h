// What the host asks of the script windows (the display subsystem keeps the
// window list; core/visual/BaseWindow.cpp defines these).

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// The number of listed windows: 0 while there are none.
zel_int MOXGetWindowCount();
// Every window's draw device presents its content now (at a vertical blank).
void MOXShowAllDrawDevices();
// Drops the queued input events of every window.
void MOXClearAllWindowInputEvents();

} // namespace MOX
