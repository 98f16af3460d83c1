// The engine's one clock: milliseconds since an arbitrary start, in 64 bits,
// so it never wraps. Any thread may read it.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <functional>

namespace MOX {

zel_uint64 MOXGetTickCount();
// Called on the GUI thread before worker threads read the tick.
void MOXEnsureTickCountWatch();

// Tests replace the clock; an empty function restores the real one.
void MOXSetTickCountSource(std::function<zel_uint64()> source);

} // namespace MOX
