// The engine's one clock: milliseconds since an arbitrary start, in 64 bits,
// so it never wraps. Any thread may read it.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

zel_uint64 MOXGetTickCount();

} // namespace MOX
