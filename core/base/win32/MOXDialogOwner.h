// The window that owns the program's dialogs and message boxes: the
// full-screen window's form when there is one, else the application window.
// Until the windows of the display exist, the application's active window
// stands for both.

#pragma once

#include <windows.h>

namespace MOX {

[[nodiscard]] HWND MOXGetDialogOwnerWindowHandle();

} // namespace MOX
