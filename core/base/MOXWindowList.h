// What the host asks of the script windows (the display subsystem keeps the
// window list; core/visual/BaseWindow.cpp defines these).

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// The number of listed windows: 0 while there are none.
zel_int MOXGetWindowCount();
// Asks the main window (Window.mainWindow) to close, when it exists; its
// script then decides through its close query.
void MOXPostCloseMainWindow();
// Tests only: a played window list of this many windows whose main window's
// close request calls postClose; 0 and null restore the real one.
void MOXSetWindowListForTest(zel_int count, void (*postClose)());
// Every window's draw device presents its content now (at a vertical blank).
void MOXShowAllDrawDevices();
// Drops the queued input events of every window.
void MOXClearAllWindowInputEvents();

} // namespace MOX
