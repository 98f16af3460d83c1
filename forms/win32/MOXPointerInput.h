// Where the pointer is and which mouse buttons are held, as the system's
// asynchronous state tells (GetCursorPos, GetAsyncKeyState). The log view's
// drag and the watch form's update pause read it; tests put in a record of
// their own (tMOXPointerInput in tMOXFormsOverrides), since posted messages
// move neither the cursor nor the buttons.

#pragma once

#include "forms/win32/MOXFormsOverrides.h"

namespace MOX {

// The test's record, its empty fields the system's.
[[nodiscard]] tMOXPointerInput MOXGetPointerInput();

} // namespace MOX
