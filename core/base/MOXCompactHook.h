// Compact events: when the program is idle, loses activation or is
// minimised, the modules that keep caches (the engine's memory among them)
// are asked to shrink them. A module registers a hook; the event system
// delivers the event (MOXEventHooks.cpp). The list never shrinks while it is
// walked (removing nulls an entry), so a hook may remove itself or others
// from inside its call; it does not own the hooks.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// Compact levels.
enum : zel_int
{
    MOX_COMPACT_IDLE = 5,        // clIdle: every 4000 ms outside continuous calling
    MOX_COMPACT_DEACTIVATE = 10, // clDeactivate: the application lost activation
    MOX_COMPACT_MINIMIZE = 15,   // clMinimize: the application was minimised
    MOX_COMPACT_ALL = 100,       // clAll: after System.system; System.doCompact's default
};

class iMOXCompactEventCallback
{
public:
    virtual void OnCompact(zel_int level) = 0;

protected:
    ~iMOXCompactEventCallback() = default;
};

void MOXAddCompactEventHook(iMOXCompactEventCallback* hook);
void MOXRemoveCompactEventHook(iMOXCompactEventCallback* hook);

// Calls every compact hook with the level, in registration order. A hook's
// engine error is shown at once (a script error with "Compact Event" in its
// trace), never offered to System.exceptionHandler, and the others still
// run; any other exception stops the delivery and goes on.
void MOXDeliverCompactEvent(zel_int level);

} // namespace MOX
