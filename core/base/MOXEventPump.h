// The event pump's portable side: the wake-up request, the event switch,
// breathing, continuous-calling mode with its pacing choice, and the
// controller's watch-timer arithmetic. The functions themselves are declared
// with the event system (EventIntf.h); this header adds what the controller
// and the pacing threads need to meet them.
//
// The pump reaches the controller form through the host's screen
// (MOXHostUI.h), which forwards to the form while it hosts the pump; without
// one the pump still keeps its own state, so portable code runs without a
// screen. Everything here runs on
// the GUI thread, except that the pacing threads set MOXContinuousEventDue.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// Whether a wake-up message is outstanding.
bool MOXGetInvokeEventsPending();

// How deep MOXSetSystemEventDisabledState may nest the round it runs when
// delivery is switched on: a script that switches delivery on inside its
// handlers would otherwise recurse without end. Deeper switches leave the
// events to the next idle round.
constexpr zel_int MOXMaxEventSwitchRoundDepth = 8;

// "-waitvsync": whether continuous rounds follow the display's vertical
// blank. Re-read when the options changed; a re-read that finds "yes" loads
// the display library.
bool MOXGetWaitVSync();
// Starts the vertical-blank thread when "-waitvsync" is on and none runs;
// stops it when the option is off.
void MOXEnsureVSyncTimingThread();
// "-lowpri" is "yes": the GUI thread runs at the lowest priority while
// continuous calling spins. Read once.
bool MOXGetLowPriorityOption();

// Everything back to the state at start (tests; the controller stays).
void MOXResetEventPump();

// The tick arithmetic of the controller's 50 ms watch timer over the
// system's 32-bit millisecond tick, compared by unsigned differences so that
// it keeps working across the tick's wrap.
class tMOXWatchTicks
{
public:
    struct tDue
    {
        bool Compact = false;     // an idle compact event (level 5)
        bool Rehash = false;      // rehash the member tables
        bool HaltWarning = false; // a close request waits too long
    };
    // The timer's steps after its delivery round, at `now`; outside
    // continuous calling only for the compact and the rehash.
    [[nodiscard]] tDue Step(zel_uint32 now, bool continuousCalling);

    // A window queued a close request (0 is "none", so a request at tick 0
    // counts from 1).
    void NoteCloseRequest(zel_uint32 now) { CloseRequestTick = now ? now : 1; }
    void ClearCloseRequest() { CloseRequestTick = 0; }

    zel_uint32 LastCompactTick = 0;
    zel_uint32 CloseRequestTick = 0;
    zel_uint32 NoiseStampTick = 0;
    zel_uint32 LastRehashTick = 0;
    zel_uint32 IdleTickSum = 0;
};

constexpr zel_uint32 MOXIdleCompactMs = 4000;
constexpr zel_uint32 MOXRehashMs = 1500;
constexpr zel_uint32 MOXHaltWarningMs = 3100;
constexpr zel_uint32 MOXNoiseStampMs = 4100;

} // namespace MOX
