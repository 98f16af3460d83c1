// System's platform members and the application activation event.
//
// MOXCreateNativeClassSystem (SystemIntf.h) makes the class with its common
// members and then adds the members here: the information box, key states,
// the shell and the command interpreter, the registry, the options, a named
// application lock, folder paths, the application's title, screen metrics and
// the stay-on-top switch.
//
// When the application gains or loses activation, the controller posts an
// input event (MOXApplicationActivate.h); delivered, it calls the script
// function in System.onActivate or System.onDeactivate, unless the state has
// changed again since (a stale event is dropped). Errors of those functions
// are only logged.

#pragma once

#include "core/base/EventIntf.h"
#include "script/runtime/ZELNativeClass.h"

#include <functional>

namespace MOX {

class tZELNC_System;

// Adds the platform members to a new System class object, in their order.
void MOXRegisterSystemPlatformMembers(tZELNC_System& system);

// ----- application activation

class tMOXOnApplicationActivateEvent final : public tMOXBaseInputEvent
{
public:
    explicit tMOXOnApplicationActivateEvent(bool activate);
    // Calls the handler unless the controller's state differs by now.
    void Deliver() override;
    bool GetActivate() const { return Activate; }

private:
    bool Activate;
};

// The source that activation events carry, and their class tag.
const void* MOXGetApplicationEventSource();
zel_uint32 MOXGetApplicationActivateTag();

// Calls System.onActivate (true) or System.onDeactivate (false) with no
// arguments; an engine error is logged and goes no further.
void MOXCallOnActivateHandler(bool activate);

// ----- paths

// The documents folder (else the application-data folder) as a storage name
// ending in "/"; the program's folder when the system has neither.
ZEL::tZELString MOXGetPersonalStoragePath();
// The application-data folder likewise.
ZEL::tZELString MOXGetAppDataStoragePath();

// ----- registry paths

// The root keys that a registry path may begin with, in the order tried.
enum class tMOXRegistryRoot
{
    ClassesRoot,
    CurrentConfig,
    CurrentUser,
    LocalMachine,
    Users,
    PerformanceData,
    DynData,
};

struct tMOXRegistryPath
{
    tMOXRegistryRoot Root = tMOXRegistryRoot::CurrentUser;
    ZEL::tZELString Key;   // empty: the root itself
    ZEL::tZELString Value; // empty: the key's default value
};

// Splits a registry path: the root by its prefix (case-sensitive; none means
// the current user and the whole path is kept), one backslash after it
// skipped, then the last backslash parts the key from the value's name.
// False for an empty path.
[[nodiscard]] bool MOXSplitRegistryPath(const ZEL::tZELString& path, tMOXRegistryPath& out);

} // namespace MOX
