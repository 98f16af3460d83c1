// The engine's event hooks. Caches register a compact hook and free what the
// level asks for: 5 when idle, 10 when the application is deactivated, 15
// when it is minimised, 100 after a shell command and by default from
// System.doCompact. Hooks are registered and called on the GUI thread; the
// list does not own them, so a hook lives while it is registered.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

class tMOXCompactEventCallbackIntf
{
public:
    virtual void OnCompact(zel_int level) = 0;

protected:
    ~tMOXCompactEventCallbackIntf() = default;
};

// Appends the hook; one added twice is called twice.
void MOXAddCompactEventHook(tMOXCompactEventCallbackIntf* hook);

} // namespace MOX
