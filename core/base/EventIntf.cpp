#include "core/base/EventIntf.h"

#include <vector>

namespace MOX {

namespace {

std::vector<tMOXCompactEventCallbackIntf*>& CompactHooks()
{
    static std::vector<tMOXCompactEventCallbackIntf*> hooks;
    return hooks;
}

} // namespace

void MOXAddCompactEventHook(tMOXCompactEventCallbackIntf* hook)
{
    CompactHooks().push_back(hook);
}

} // namespace MOX
