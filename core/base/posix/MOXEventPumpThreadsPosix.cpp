// No pacing threads and no display library here: continuous calling is the
// controller's spinning idle loop, when there is a controller.

#include "core/base/MOXEventPumpThreads.h"

namespace MOX {

void MOXEnableCallLimitPacing(zel_uint64) {}
void MOXDisableCallLimitPacing() {}
void MOXReleaseContinuousHandlerCallLimitThread() {}
void MOXCreateVSyncTimingThread() {}
void MOXReleaseVSyncTimingThread() {}
void MOXEnsureDirectDrawObject() {}

} // namespace MOX
