// The host's screen (MOXHostUI.h) as the forms provide it: the controller
// and the event pump it hosts, the application, the error boxes through the
// modal seam, the script pad opened at the line of a script error, and the
// Pad class's windows.

#pragma once

namespace MOX {

class iMOXHostUI;

// The forms' screen.
iMOXHostUI& MOXGetFormsHostUI();
// Makes the forms the host's screen for the rest of the run.
void MOXInstallFormsHostUI();

// The controller's wake-up message: it only wakes the message loop.
inline constexpr unsigned MOXWakeUpMessage = 0x431;

} // namespace MOX
