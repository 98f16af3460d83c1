// A script object that carries a draw device, as a window takes one: its
// property "interface" holds the device's address, and invalidating the
// object ends the device. Tests and benchmarks hand windows their own
// devices this way.

#pragma once

#include "core/visual/DrawDeviceIntf.h"
#include "script/runtime/ZELDispatchIntf.h"

namespace MOXTest {

// A new object owning the device (ended with Destruct), one reference for
// the caller.
[[nodiscard]] ZEL::iZELDispatch2* NewDrawDeviceObject(MOX::iMOXDrawDevice* device);

} // namespace MOXTest
