// What the host's early services (the log, the options loader) need from the
// storage subsystem: a storage name's normalised form and its local
// file-system name. Until the storage subsystem installs its own, a name is
// taken as a local path as it stands.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

struct tMOXStorageNameHooks
{
    // The unified storage-name form of any storage name or local path.
    ZEL::tZELString (*Normalize)(const ZEL::tZELString& name);
    // The local file-system name of a storage name; empty for archive
    // members and media without local names. Never raises.
    ZEL::tZELString (*TryGetLocalName)(const ZEL::tZELString& name);
};

// Installs hooks (an empty one takes the name as it stands) and answers the
// ones they replace: the storage subsystem's at start-up, a test's through
// tMOXOverrideScope.
tMOXStorageNameHooks MOXExchangeOverrides(tMOXStorageNameHooks hooks);
// Sets record to the hooks in force.
void MOXGetOverrides(tMOXStorageNameHooks& record);
const tMOXStorageNameHooks& MOXGetStorageNameHooks();

} // namespace MOX
