// Stand-ins for what the event system needs of the controller form's event
// pump until it arrives: the pump functions of EventIntf.h keep their names
// and meaning, but nothing wakes a message loop and no thread paces
// continuous calling. Instead the stand-in counts what the pump would have
// done, so that tests can see it and drive breathing. The clock is the tick
// count's own (core/utils/TickCount.h), which tests replace.
//
// The controller form's pump replaces EventPumpStandIns.cpp.

#pragma once

#include "core/utils/TickCount.h"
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
};

tMOXEventPumpStandIn& MOXGetEventPumpStandIn();
// Everything back to the state at start.
void MOXResetEventPumpStandIn();

} // namespace MOX
