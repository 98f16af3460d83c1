/*
 * Polls from a background thread for Ctrl, Alt and F12 held together and ends the process when the
 * emergency-exit logic asks for it. Each round also feeds clock readings and memory figures to the
 * noise pool and, while the controller exists, posts a wake-up to the application window. Keys,
 * clocks and the ending action come through a sources record that is completed before the thread
 * resumes. Stopping destroys the thread object, which ends the loop and waits for it.
 */
#include "core/base/win32/MOXEmergencyExitThread.h"

#include "core/base/MOXEmergencyExit.h"
#include "core/base/MOXEntropy.h"
#include "core/utils/win32/ThreadImpl.h"
#include "pixel/MOXCPU.h"

namespace MOX {

std::atomic<bool> MOXControllerExists{false};
std::atomic<HWND> MOXEmergencyExitWakeWindow{nullptr};

namespace {

constexpr int kVKControl = 0x11, kVKAlt = 0x12, kVKF12 = 0x7B;

bool SystemKeysHeld()
{
    // The high bit means down at this moment; the low bit, a press since an earlier call, is
    // ignored.
    auto down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    return down(kVKControl) && down(kVKAlt) && down(kVKF12);
}

class tMOXEmergencyExitThread : public tMOXThread
{
public:
    explicit tMOXEmergencyExitThread(tMOXEmergencyExitSources sources)
        : tMOXThread(true), Sources(std::move(sources))
    {
        // Gaps are filled before Resume, as Execute calls all four without testing them.
        if (!Sources.KeysHeld) Sources.KeysHeld = SystemKeysHeld;
        if (!Sources.Tick) Sources.Tick = [] { return zel_uint32(GetTickCount()); };
        if (!Sources.Counter) Sources.Counter = MOXReadTimeStampCounterChecked;
        if (!Sources.EndProcess) Sources.EndProcess = MOXTerminateProcessNow;
        // Pinned to the lowest processor of the process, so that the counter
        // readings come from one processor.
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
        if (process) {
            DWORD_PTR processMask = 0, systemMask = 0;
            // The mask and its two's complement share just the lowest set bit: 1100 gives 0100.
            if (GetProcessAffinityMask(process, &processMask, &systemMask) && processMask)
                SetThreadAffinityMask(GetHandle(), processMask & (~processMask + 1));
            CloseHandle(process);
        }
        Resume();
    }

    // Runs while Wake and Sources still exist, since the loop uses both until it ends.
    ~tMOXEmergencyExitThread() override { TerminateAndWait(Wake); }

protected:
    void Execute() override
    {
        tMOXEmergencyExitLogic logic(Sources.Tick(), Sources.Counter());
        while (!GetTerminated()) {
            const bool held = Sources.KeysHeld();
            const zel_uint32 now = Sources.Tick();
            const zel_uint64 counter = Sources.Counter();
            MOXPushEnvironNoise(&now, 4);
            MOXPushEnvironNoise(&counter, 8);
            if (logic.Step(held, now, counter)) Sources.EndProcess();
            MEMORYSTATUS memory{};
            memory.dwLength = sizeof memory;
            GlobalMemoryStatus(&memory);
            MOXPushEnvironNoise(&memory, static_cast<zel_int>(sizeof memory));
            (void)Wake.WaitFor(logic.WaitMs());
            // Read once, so the null test and the post see the same window.
            HWND window = MOXEmergencyExitWakeWindow.load();
            if (MOXControllerExists.load() && window)
                PostMessageW(window, MOXEmergencyWakeMessage, 0, 0);
        }
    }

private:
    tMOXEmergencyExitSources Sources;
    tMOXThreadEvent Wake{false};
};

std::unique_ptr<tMOXEmergencyExitThread> gThread;

} // namespace

void MOXStartEmergencyExitThread(tMOXEmergencyExitSources sources)
{
    // While a thread exists, a further call has no effect and its sources go unused.
    if (!gThread) gThread = std::make_unique<tMOXEmergencyExitThread>(std::move(sources));
}

void MOXStopEmergencyExitThread()
{
    gThread.reset();
}

void MOXTerminateProcessNow()
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, GetCurrentProcessId());
    if (!process) return;
    TerminateProcess(process, 0);
    CloseHandle(process);
}

zel_uint64 MOXReadTimeStampCounterChecked()
{
    static const bool hasCounter = [] {
        iMOXCPUProbe& probe = MOXHardwareCPUProbe();
        // Leaf 1 is read only if leaf 0 reports it; its EDX bit 4 (0x10) marks the counter.
        if (!probe.CanSetIDFlag() || probe.CPUID(0, 0).EAX < 1) return false;
        return (probe.CPUID(1, 0).EDX & 0x10) != 0;
    }();
    return hasCounter ? MOXHardwareCPUProbe().ReadTimeStampCounter() : 0;
}

} // namespace MOX
