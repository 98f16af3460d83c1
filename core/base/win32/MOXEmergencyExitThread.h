// The emergency-exit thread on Windows (see MOXEmergencyExit.h). A start-up
// record of the program starts it before the entry and stops it at the end.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

namespace MOX {

// What the thread reads and does; each left empty is the system's.
struct tMOXEmergencyExitSources
{
    std::function<bool()> KeysHeld;      // Ctrl, Alt and F12 all down now
    std::function<zel_uint32()> Tick;    // the system's millisecond tick
    std::function<zel_uint64()> Counter; // the time-stamp counter, 0 without one
    std::function<void()> EndProcess;    // ends the process at once, code 0
};

class tMOXEmergencyExitThreadHolder;

// Starts the thread (once); pinned to the lowest processor of the process.
void MOXStartEmergencyExitThread(tMOXEmergencyExitSources sources = {});
// Stops it and waits for it.
void MOXStopEmergencyExitThread();

// Whether the controller exists: set as the last step of its construction,
// cleared first when it goes. The thread posts its wake-up only then.
extern std::atomic<bool> MOXControllerExists;
// The window the thread wakes (the application window), or null.
extern std::atomic<HWND> MOXEmergencyExitWakeWindow;
// The wake-up message to the application window; it has no handler.
inline constexpr UINT MOXEmergencyWakeMessage = 0x435;

// Ends this process at once with exit code 0: nothing is saved, no handler
// runs (the emergency exit and the halt warning's exit button).
void MOXTerminateProcessNow();

// The time-stamp counter, tested with CPUID here rather than through the
// word in force, which the CPU check may be settling on another thread.
[[nodiscard]] zel_uint64 MOXReadTimeStampCounterChecked();

} // namespace MOX
