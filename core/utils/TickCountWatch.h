// Between the clock and its watch thread: the watch is a system thread where
// the system's timer wraps unseen, nothing where it does not.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

class tMOXTickCountWatch
{
public:
    // Stops the thread and waits for it.
    virtual ~tMOXTickCountWatch() = default;
};

// Starts the watch; null where none is needed.
tMOXTickCountWatch* MOXCreateTickCountWatch();
// Reads the system timer and counts a wrap; what the watch does.
zel_uint64 MOXReadTickTimer();
// The system's 32-bit millisecond timer under the wrap count: on Windows the
// multimedia timer through the program's binding of the library, defined
// with that binding (core/base/win32/MOXMultimedia.cpp); elsewhere the
// steady clock.
zel_uint32 MOXReadSystemTimer();

} // namespace MOX
