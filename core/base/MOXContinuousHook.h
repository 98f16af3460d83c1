// Continuous hooks: native code that wants a call with the tick on every
// continuous round of the event system, as a transition's clock does. A
// module registers a hook; the event system calls the hooks in its continuous
// phase (EventIntf.h) and ends continuous calling when none is left. The
// list never shrinks while it is walked (removing nulls an entry), so a hook
// may remove itself or others from inside its call; it does not own the
// hooks.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

class iMOXContinuousEventCallback
{
public:
    virtual void OnContinuousCallback(zel_uint64 tick) = 0;

protected:
    ~iMOXContinuousEventCallback() = default;
};

// Begins continuous calling, then appends the hook (twice added, twice called).
void MOXAddContinuousEventHook(iMOXContinuousEventCallback* hook);
void MOXRemoveContinuousEventHook(iMOXContinuousEventCallback* hook);

} // namespace MOX
