#include "core/base/EventPumpStandIns.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXHostUI.h"

#include <chrono>

namespace MOX {

namespace {

tMOXEventPumpStandIn gPump;

} // namespace

tMOXEventPumpStandIn& MOXGetEventPumpStandIn()
{
    return gPump;
}

void MOXResetEventPumpStandIn()
{
    gPump = tMOXEventPumpStandIn();
    MOXSetTickCountSource({});
}

void MOXInvokeEvents()
{
    if (gPump.InvokePending) return;
    gPump.InvokePending = true;
    ++gPump.Invocations;
}

void MOXNotifyEventDeliveryBegun()
{
    gPump.InvokePending = false;
}

void MOXRepostInvokeEvents()
{
    ++gPump.Reposts;
}

void MOXSetSystemEventDisabledState(bool disabled)
{
    const bool wasDisabled = gPump.EventsDisabled;
    gPump.EventsDisabled = disabled;
    MOXGetHostUI().SetEventsDisabled(disabled);
    // Only a real change runs a round: a script that switches delivery on
    // from inside an event would otherwise start rounds without end.
    if (wasDisabled && !disabled) MOXDeliverEvents();
}

bool MOXGetSystemEventDisabledState()
{
    return gPump.EventsDisabled;
}

void MOXBreathe()
{
    // A depth rather than a flag: an inner breathing that ends must not let
    // the outer one deliver events in the middle of its native operation.
    ++gPump.BreathingDepth;
    try {
        if (gPump.ProcessMessages) gPump.ProcessMessages();
    } catch (...) {
        --gPump.BreathingDepth;
        throw;
    }
    --gPump.BreathingDepth;
}

bool MOXGetBreathing()
{
    return gPump.BreathingDepth > 0;
}

void MOXBeginContinuousEvent()
{
    gPump.ContinuousCalling = true;
    ++gPump.ContinuousBegins;
}

void MOXEndContinuousEvent()
{
    gPump.ContinuousCalling = false;
    ++gPump.ContinuousEnds;
}

} // namespace MOX
