// The display driver's identification for the host's diagnostics, logged once
// per run from the display library's object (core/base/win32/MOXDirectDraw).

#pragma once

#include "core/base/MOXEventPumpThreads.h"

namespace MOX {

// Logs the driver identification (once per run; nothing without an object).
void MOXDumpDirectDrawDriverInformation();

} // namespace MOX
