// The emergency exit and the processor clock. A thread of its own, started
// before the program's entry, ends the process when Ctrl, Alt and F12 are
// held together for more than 3000 ms (also while the GUI thread hangs),
// measures the processor clock from the time-stamp counter (a rough value
// after about 200 ms, a precise one after about 20 s), stirs the entropy
// pool and wakes the GUI thread's message loop every 200 or 500 ms.
//
// tMOXEmergencyExitLogic is the thread's step without the thread: the
// Windows thread (win32/MOXEmergencyExitThread.cpp) feeds it the key state,
// the tick and the counter; tests feed it their own.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <atomic>

namespace MOX {

// The measured clock in MHz; read it only after MOXCPUClockState (acquire),
// which is stored after it (release).
extern std::atomic<double> MOXCPUClockMHz;
// 0 not measured, 1 rough value, 2 precise value; never goes back.
extern std::atomic<zel_uint8> MOXCPUClockState;

class tMOXEmergencyExitLogic
{
public:
    // The first readings: the thread's start.
    tMOXEmergencyExitLogic(zel_uint32 now, zel_uint64 counter);

    // One check. held: Ctrl, Alt and F12 are all down now. Answers true when
    // the process must end now.
    [[nodiscard]] bool Step(bool held, zel_uint32 now, zel_uint64 counter);
    // How long the thread sleeps before the next check.
    [[nodiscard]] zel_uint32 WaitMs() const;

private:
    zel_uint32 ReferenceTick;
    zel_uint64 ReferenceCounter;
    zel_uint32 KeyReleaseTick;
};

// The keys held this long (strictly more) end the process.
inline constexpr zel_uint32 MOXEmergencyExitHoldMs = 3000;

} // namespace MOX
