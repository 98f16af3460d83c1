/*
 * Asks the system for a debugger and breaks with its breakpoint call.
 */
#include "script/runtime/ZELDebugger.h"

#include <windows.h>

namespace ZEL {

bool ZELIsNativeDebuggerAttached()
{
    return IsDebuggerPresent() != FALSE;
}

void ZELTrapToNativeDebugger()
{
    DebugBreak();
}

} // namespace ZEL
