// What tests may put in place of the forms' outside world: the pointer's
// state and what the halt warning's closing tells the controller. An empty
// field is the real thing, that is the system's state and what the host
// installed (MOXSetHaltWarnClosedHandler). Installed and restored whole
// through tMOXOverrideScope.

#pragma once

#include <windows.h>

#include <functional>

namespace MOX {

// The pointer's state (MOXPointerInput.h).
struct tMOXPointerInput
{
    // The cursor in screen coordinates.
    std::function<POINT()> GetCursorPos;
    // Whether the mouse button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) is down.
    std::function<bool(int button)> IsButtonDown;
};

struct tMOXFormsOverrides
{
    // The cursor and the buttons, before the system's (each field alone).
    tMOXPointerInput PointerInput;
    // Told when the halt warning closes, before the controller's handler.
    void (*HaltWarnClosed)() = nullptr;
};
// Installs a record and answers the one it replaces.
tMOXFormsOverrides MOXExchangeOverrides(tMOXFormsOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXFormsOverrides& record);

} // namespace MOX
