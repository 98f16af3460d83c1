#include "core/base/MOXEventPump.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXEventPumpThreads.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXOptions.h"
#include "core/utils/TimerSchedule.h"
#include "script/runtime/ZELScopeGuard.h"

#include <optional>

namespace MOX {

using ZEL::tZELString;
using ZEL::tZELVariant;

namespace {

struct tPumpState
{
    bool InvokePending = false;
    // The event switch as the controller's event button shows it.
    bool EventsDisabled = false;
    // A depth rather than a flag: an inner breathing that ends must not let
    // the outer one deliver events in the middle of its native operation.
    zel_int BreathingDepth = 0;
    zel_int SwitchRoundDepth = 0;
    tMOXContFreqCache ContFreq;
    std::optional<zel_uint32> WaitVSyncGeneration;
    bool WaitVSync = false;
};

tPumpState gPump;

} // namespace

bool MOXGetInvokeEventsPending()
{
    return gPump.InvokePending;
}

void MOXResetEventPump()
{
    gPump = tPumpState();
}

// ----- waking the loop

void MOXInvokeEvents()
{
    if (gPump.InvokePending) return;
    gPump.InvokePending = true;
    MOXGetHostUI().PostInvokeEventsMessage();
}

void MOXNotifyEventDeliveryBegun()
{
    gPump.InvokePending = false;
    MOXGetHostUI().NotifyEventDelivered();
}

void MOXRepostInvokeEvents()
{
    MOXGetHostUI().PostInvokeEventsMessage();
}

// ----- the event switch

void MOXSetSystemEventDisabledState(bool disabled)
{
    const bool wasDisabled = gPump.EventsDisabled;
    gPump.EventsDisabled = disabled;
    MOXGetHostUI().SetEventsDisabled(disabled);
    // Only a real change runs a round, and only so deep: a script that
    // switches delivery on from inside its handlers would otherwise start
    // rounds without end.
    if (!wasDisabled || disabled) return;
    if (gPump.SwitchRoundDepth >= MOXMaxEventSwitchRoundDepth) {
        MOXInvokeEvents();
        return;
    }
    ++gPump.SwitchRoundDepth;
    const ZEL::tZELScopeGuard leave([] { --gPump.SwitchRoundDepth; });
    MOXDeliverEvents();
}

bool MOXGetSystemEventDisabledState()
{
    return gPump.EventsDisabled;
}

// ----- breathing

void MOXBreathe()
{
    ++gPump.BreathingDepth;
    const ZEL::tZELScopeGuard leave([] { --gPump.BreathingDepth; });
    MOXGetHostUI().ProcessMessages();
}

bool MOXGetBreathing()
{
    return gPump.BreathingDepth > 0;
}

// ----- continuous calling

bool MOXGetWaitVSync()
{
    const zel_uint32 generation = MOXGetCommandLineArgumentGeneration();
    if (gPump.WaitVSyncGeneration != generation) {
        gPump.WaitVSyncGeneration = generation;
        gPump.WaitVSync = MOXOptionIs(tMOXOption::WaitVSync, u"yes");
        if (gPump.WaitVSync) MOXEnsureDirectDrawObject();
    }
    return gPump.WaitVSync;
}

void MOXEnsureVSyncTimingThread()
{
    if (MOXGetWaitVSync())
        MOXCreateVSyncTimingThread();
    else
        MOXReleaseVSyncTimingThread();
}

bool MOXGetLowPriorityOption()
{
    static const bool low = MOXOptionIs(tMOXOption::LowPri, u"yes");
    return low;
}

void MOXBeginContinuousEvent()
{
    tZELString text;
    const bool present = MOXGetCommandLine(tMOXOption::ContFreq, &text);
    const zel_int64 rate = gPump.ContFreq.Get(MOXGetCommandLineArgumentGeneration(), present,
                                              present ? tZELVariant(text).AsInteger() : 0);
    if (!MOXGetWaitVSync()) {
        // A rate of 0 or less spins the idle loop; the vertical blank, when
        // followed, paces the rounds instead of either.
        if (const std::optional<zel_uint64> interval = tMOXPacingSchedule::IntervalForRate(rate))
            MOXEnableCallLimitPacing(*interval);
        else
            MOXGetHostUI().BeginContinuousEvent();
    }
    MOXEnsureVSyncTimingThread();
}

void MOXEndContinuousEvent()
{
    MOXDisableCallLimitPacing();
    MOXGetHostUI().EndContinuousEvent();
}

// ----- the watch timer

tMOXWatchTicks::tDue tMOXWatchTicks::Step(zel_uint32 now, bool continuousCalling)
{
    tDue due;
    if (!continuousCalling && now - LastCompactTick > MOXIdleCompactMs) {
        LastCompactTick = now;
        due.Compact = true;
    }
    if (!continuousCalling && now - LastRehashTick > MOXRehashMs) {
        LastRehashTick = now;
        due.Rehash = true;
    }
    due.HaltWarning = CloseRequestTick != 0 && now - CloseRequestTick > MOXHaltWarningMs;
    if (now - NoiseStampTick > MOXNoiseStampMs) NoiseStampTick = now;
    return due;
}

} // namespace MOX
