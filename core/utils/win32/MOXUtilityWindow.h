// Hidden utility windows: a window per worker that needs to reach the GUI
// thread through the message queue (timer hand-overs, pump wake-ups). Each
// window calls its own procedure; the procedure answers every message,
// passing those it does not handle to DefWindowProcW.
//
// Windows are made and freed on the GUI thread; any thread may post to them.

#pragma once

#include <windows.h>

#include <functional>

namespace MOX {

using tMOXUtilityWndProc = std::function<LRESULT(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)>;

// A hidden top-level window (so that broadcasts such as WM_TIMECHANGE reach
// it) that sends every message to proc; null when the system refuses one.
[[nodiscard]] HWND MOXAllocateHWnd(tMOXUtilityWndProc proc);
// Destroys the window and its procedure; null is ignored.
void MOXDeallocateHWnd(HWND wnd);

} // namespace MOX
