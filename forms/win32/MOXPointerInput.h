// Where the pointer is and which mouse buttons are held, as the system's
// asynchronous state tells (GetCursorPos, GetAsyncKeyState). The log view's
// drag and the watch form's update pause read it; tests put in a record of
// their own (tMOXFormsOverrides), since posted messages move neither the
// cursor nor the buttons.

#pragma once

#include <windows.h>

#include <functional>

namespace MOX {

struct tMOXPointerInput
{
    // The cursor in screen coordinates.
    std::function<POINT()> GetCursorPos;
    // Whether the mouse button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) is down.
    std::function<bool(int button)> IsButtonDown;
};

// The test's record, its empty fields the system's.
[[nodiscard]] tMOXPointerInput MOXGetPointerInput();

} // namespace MOX
