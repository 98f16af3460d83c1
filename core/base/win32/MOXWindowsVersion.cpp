#include "core/base/win32/MOXWindowsVersion.h"

namespace MOX {

bool MOXGetWindowsVersion(OSVERSIONINFOA& version)
{
    version = OSVERSIONINFOA{};
    version.dwOSVersionInfoSize = sizeof version;
    // Deprecated, but the one call that every family of the system answers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL ok = GetVersionExA(&version);
#pragma GCC diagnostic pop
    if (ok) return true;
    version = OSVERSIONINFOA{};
    return false;
}

} // namespace MOX
