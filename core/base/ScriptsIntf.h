// The Scripts class, and the display of errors that no script handled
// (declared in MOXErrorDisplay.h, below the error guard, and defined here).
//
// Scripts has only static members: scripts run further scripts and storages,
// evaluate expressions, read the call trace, dump the engine and the string
// heap, and ask an object for its class names. It makes no instances.

#pragma once

#include "core/base/MOXErrorDisplay.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"

namespace MOX {

ZEL::tZELNativeClass* MOXCreateNativeClass_Scripts();

// The line of the error within the text of its script block, from 1: the
// block's line of the position less the block's line offset, plus 1.
zel_int MOXGetErrorLineInBlock(const ZEL::eZELScriptError& e);

} // namespace MOX
