/*
 * Looks for a tracing debugger in the kernel's status of this process, and breaks into it with a
 * signal.
 */
#include "script/runtime/ZELDebugger.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZEL {

bool ZELIsNativeDebuggerAttached()
{
    // A tracing debugger shows as the process's tracer.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void ZELTrapToNativeDebugger()
{
    // With neither a debugger nor a handler, SIGTRAP's default action ends the process.
    std::raise(SIGTRAP);
}

} // namespace ZEL
