/*
 * Defines the one process-wide configuration and two hooks, both initially null.
 */
#include "script/runtime/ZELEngineConfig.h"

namespace ZEL {

tZELEngineConfig ZELEngineConfig;
tZELRunCheckHook ZELRunCheckHook = nullptr;
tZELAllocationRefusal ZELTestAllocationRefusal = nullptr;

} // namespace ZEL
