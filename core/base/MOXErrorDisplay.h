// The display of errors that no script handled. Each logs the error, switches
// event delivery off and shows it through the host's screen (MOXHostUI.h):
// an engine error in a message dialog, a script error in a new script editor
// opened at the error line followed by a message box. Once the system's
// uninitialisation has begun they only switch events off and call the log's
// error hook.
//
// The error guard, the event system and the script manager show errors
// through these, but switching events off belongs to the event system above
// them: so the displays are declared here, below all three, and defined with
// the Scripts class (ScriptsIntf.cpp), which stands on the event system.

#pragma once

#include "script/runtime/ZELError.h"

namespace MOX {

void MOXShowExceptionMessage(const ZEL::eZEL& e);
void MOXShowScriptErrorWithSource(const ZEL::eZELScriptError& e);
// Logs a recorded hardware exception; every error path calls it first. Until
// the hardware-exception report exists there is never one to log.
void MOXDumpHardwareException();

} // namespace MOX
