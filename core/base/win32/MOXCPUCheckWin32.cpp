// The processor check's Windows side: the processors of the process's
// affinity mask, one pinned check thread per processor, and the SSE probe.

#include "core/base/win32/MOXCPUCheckWin32.h"
#include "core/base/MOXCPUCheck.h"
#include "core/utils/win32/ThreadImpl.h"

#include <windows.h>

#include <stdexcept>

namespace MOX {

namespace {

// Runs the detection on the processor it is pinned to.
class tMOXCPUCheckThread : public tMOXThread
{
public:
    explicit tMOXCPUCheckThread(const std::function<void()>& body) : tMOXThread(true), Body(body) {}
    bool Succeeded = true;

protected:
    void Execute() override
    {
        try {
            Body();
        } catch (...) {
            Succeeded = false;
        }
    }

private:
    const std::function<void()>& Body;
};

zel_uint32 ProcessAffinityMask()
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
    if (!process) return 1;
    DWORD_PTR processMask = 0, systemMask = 0;
    const BOOL ok = GetProcessAffinityMask(process, &processMask, &systemMask);
    CloseHandle(process);
    return ok ? static_cast<zel_uint32>(processMask) : 1;
}

bool RunOnProcessor(int processor, const std::function<void()>& body)
{
    tMOXCPUCheckThread thread(body);
    SetThreadAffinityMask(thread.GetHandle(), DWORD_PTR(1) << processor);
    thread.Resume();
    thread.Terminate();
    thread.WaitFor();
    return thread.Succeeded;
}

#if defined(__i386__) || defined(__x86_64__)
// Compiled for SSE, which the 32-bit program's baseline lacks.
__attribute__((target("sse"))) void ClearSSERegister()
{
    __asm__ volatile("xorps %%xmm0, %%xmm0" : : : "xmm0");
}
#endif

void SSEProbe()
{
    // A system that does not save the SSE registers faults on the
    // instruction; the system says so before it is tried.
    if (!IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE))
        throw std::runtime_error("SSE is not available");
#if defined(__i386__) || defined(__x86_64__)
    ClearSSERegister();
#endif
}

} // namespace

void MOXInstallCPUCheckPlatform()
{
    (void)MOXExchangeOverrides(tMOXCPUCheckPlatform{ProcessAffinityMask, RunOnProcessor, SSEProbe});
}

} // namespace MOX
