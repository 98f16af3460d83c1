/*
 * Holds one shared pair of name functions that is swapped as a unit, so whoever installs a pair
 * can later put back the one it replaced.
 */
#include "core/base/MOXStorageNameHooks.h"

namespace MOX {

namespace {

ZEL::tZELString AsItStands(const ZEL::tZELString& name)
{
    return name;
}

constinit tMOXStorageNameHooks gHooks{AsItStands, AsItStands};

} // namespace

tMOXStorageNameHooks MOXExchangeOverrides(tMOXStorageNameHooks hooks)
{
    const tMOXStorageNameHooks old = gHooks;
    // Neither pointer is ever left null, so callers can call through them unchecked.
    gHooks.Normalize = hooks.Normalize ? hooks.Normalize : AsItStands;
    gHooks.TryGetLocalName = hooks.TryGetLocalName ? hooks.TryGetLocalName : AsItStands;
    return old;
}

void MOXGetOverrides(tMOXStorageNameHooks& record)
{
    record = gHooks;
}

const tMOXStorageNameHooks& MOXGetStorageNameHooks()
{
    return gHooks;
}

} // namespace MOX
