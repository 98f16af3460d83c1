#include "core/base/MOXStorageNameHooks.h"

namespace MOX {

namespace {

ZEL::tZELString AsItStands(const ZEL::tZELString& name)
{
    return name;
}

constinit tMOXStorageNameHooks gHooks{AsItStands, AsItStands};

} // namespace

void MOXSetStorageNameHooks(const tMOXStorageNameHooks& hooks)
{
    gHooks.Normalize = hooks.Normalize ? hooks.Normalize : AsItStands;
    gHooks.TryGetLocalName = hooks.TryGetLocalName ? hooks.TryGetLocalName : AsItStands;
}

const tMOXStorageNameHooks& MOXGetStorageNameHooks()
{
    return gHooks;
}

} // namespace MOX
