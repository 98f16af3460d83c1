// The call trace of the script code running now, for the host (the Scripts
// class's getTraceString), which sees the virtual machine's stack tracer only
// through it.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

// The innermost position first: 0 gives every entry, n > 0 at most n, a
// negative limit one. Empty unless the engine's debug switch is on.
[[nodiscard]] tZELString ZELGetScriptTrace(zel_int limit);

} // namespace ZEL
