// The display's DirectDraw object, as far as the host's diagnostics need it:
// made on first use, and its driver identification logged once per run.

#pragma once

namespace MOX {

// Loads DirectDraw and makes the object on first use; a failure leaves none.
void MOXEnsureDirectDrawObject();
// Logs the driver identification (once per run; nothing without an object).
void MOXDumpDirectDrawDriverInformation();

} // namespace MOX
