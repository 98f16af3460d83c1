// The version of Windows as the system reports it to the program. Every
// question about the running system's family or version asks here.

#pragma once

#include <windows.h>

namespace MOX {

// Fills the record (its size set here) through the narrow call, which every
// family of the system answers; false, with the record zeroed, when the
// system gives no answer.
[[nodiscard]] bool MOXGetWindowsVersion(OSVERSIONINFOA& version);

} // namespace MOX
