// Stand-ins for what the event system needs of the controller form's event
// pump and of the tick count until those arrive: the pump functions of
// EventIntf.h and MOXGetTickCount keep their names and meaning, but nothing
// wakes a message loop and no thread paces continuous calling. Instead the
// stand-in counts what the pump would have done, so that tests can see it and
// drive breathing and the clock.
//
// The controller form's pump replaces EventPumpStandIns.cpp; the tick count
// moves to its own module then.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <functional>

namespace MOX {

struct tMOXEventPumpStandIn
{
    // Whether a wake-up is outstanding (MOXInvokeEvents until the next round
    // begins), and how many wake-ups and re-posts were asked for.
    bool InvokePending = false;
    zel_int Invocations = 0;
    zel_int Reposts = 0;
    // The event switch.
    bool EventsDisabled = false;
    // MOXBreathe's depth, and what it runs as the message processing (a
    // timer message may run a round, say).
    zel_int BreathingDepth = 0;
    std::function<void()> ProcessMessages;
    // Continuous-calling mode and how often it was entered and left.
    bool ContinuousCalling = false;
    zel_int ContinuousBegins = 0;
    zel_int ContinuousEnds = 0;
    // MOXGetTickCount's clock; empty: milliseconds of the steady clock.
    std::function<zel_uint64()> Clock;
};

tMOXEventPumpStandIn& MOXGetEventPumpStandIn();
// Everything back to the state at start.
void MOXResetEventPumpStandIn();

// The 64-bit millisecond tick.
zel_uint64 MOXGetTickCount();
// Called on the GUI thread before worker threads read the tick.
void MOXEnsureTickCountWatch();

} // namespace MOX
