// The processor check on Windows: the process's affinity mask, one check
// thread pinned to each of its processors, and the system's word on SSE.

#pragma once

namespace MOX {

void MOXInstallCPUCheckPlatform();

} // namespace MOX
