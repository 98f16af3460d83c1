// Between the pump and its pacing threads: a call-limit thread that wakes the
// GUI thread at a fixed rate ("-contfreq") and a thread that follows the
// display's vertical blank ("-waitvsync"). Each thread only sets
// MOXContinuousEventDue and posts to a window of its own on the GUI thread,
// which wakes the message loop. Where the system has no such threads these
// do nothing.
//
// Called on the GUI thread.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// Makes the call-limit thread on first need, sets its interval (units of
// 1/65536 ms) and enables it; enabling fires at once.
void MOXEnableCallLimitPacing(zel_uint64 interval);
// Disables the thread when it exists; it stays and waits.
void MOXDisableCallLimitPacing();
void MOXReleaseContinuousHandlerCallLimitThread();

// Makes the vertical-blank thread when none exists (measuring the display's
// interval).
void MOXCreateVSyncTimingThread();
void MOXReleaseVSyncTimingThread();

// Loads the display library (by name, on first use) and makes its object.
void MOXEnsureDirectDrawObject();

} // namespace MOX
