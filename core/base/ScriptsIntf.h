// The Scripts class and the display of errors that no script handled.
//
// Scripts has only static members: scripts run further scripts and storages,
// evaluate expressions, read the call trace, dump the engine and the string
// heap, and ask an object for its class names. It makes no instances.
//
// The displays log an error, switch event delivery off and show it through
// the host's screen (MOXHostUI.h): an engine error in a message dialog, a
// script error in a new script editor opened at the error line followed by a
// message box. Once the system's uninitialisation has begun they only switch
// events off and call the log's error hook.

#pragma once

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"

namespace MOX {

ZEL::tZELNativeClass* MOXCreateNativeClass_Scripts();

void MOXShowExceptionMessage(const ZEL::eZEL& e);
void MOXShowScriptErrorWithSource(const ZEL::eZELScriptError& e);
// Logs a recorded hardware exception; every error path calls it first. Until
// the hardware-exception report exists there is never one to log.
void MOXDumpHardwareException();

// The line of the error within the text of its script block, from 1: the
// block's line of the position less the block's line offset, plus 1.
zel_int MOXGetErrorLineInBlock(const ZEL::eZELScriptError& e);

} // namespace MOX
