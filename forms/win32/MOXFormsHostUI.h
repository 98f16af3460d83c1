// The host's screen (MOXHostUI.h) as the forms provide it: the controller,
// the error boxes through the modal seam, and the script pad opened at the
// line of a script error.

#pragma once

namespace MOX {

// Makes the forms the host's screen for the rest of the run.
void MOXInstallFormsHostUI();

// The controller's wake-up message: it only wakes the message loop.
inline constexpr unsigned MOXWakeUpMessage = 0x431;

} // namespace MOX
