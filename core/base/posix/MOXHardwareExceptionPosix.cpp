#include "core/base/MOXHardwareException.h"

namespace MOX {

// The Linux build serves the native tests, which format records of their
// own: no recorder is installed and no fault is provoked.
void MOXInstallHardwareExceptionRecorder() {}

bool MOXProbeNullAddress()
{
    return false;
}

} // namespace MOX
