#include "core/utils/TimerIntf.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXClassFactories.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/utils/TickCount.h"

#include <algorithm>
#include <limits>

namespace MOX {

using namespace ZEL;

bool MOXLaxTimer = false;

namespace {

const tZELString& TimerEventName()
{
    // Never destroyed: the string pool may be gone before static destructors.
    static const tZELString* name = new tZELString(u"onTimer");
    return *name;
}

zel_uint64 NowUnits()
{
    return MOXGetTickCount() * MOXTimeUnitsPerMs;
}

tMOXTimerSet* gSet = nullptr;
iMOXTimerThread* gTimerThread = nullptr;
bool gClosed = false;
// How deep the GUI thread is in calls that change timers. Cancelling events
// under the lock releases objects, whose invalidation may unlist the last
// timer; the thread and the set then go only when the outermost call ends,
// never while their lock is held (the thread may be waiting for it).
int gDepth = 0;

void EndThread()
{
    iMOXTimerThread* thread = gTimerThread;
    tMOXTimerSet* set = gSet;
    gTimerThread = nullptr;
    gSet = nullptr;
    // The thread first: it runs its passes over the set.
    delete thread;
    delete set;
}

class tGuiCall
{
public:
    tGuiCall() { ++gDepth; }
    ~tGuiCall()
    {
        if (--gDepth == 0 && gSet && gSet->IsEmpty()) EndThread();
    }
    tGuiCall(const tGuiCall&) = delete;
    tGuiCall& operator=(const tGuiCall&) = delete;
};

// The set's lock, or none while no set exists (then no thread runs either).
std::unique_lock<std::recursive_mutex> LockSet()
{
    return gSet ? std::unique_lock<std::recursive_mutex>(gSet->GetLock())
                : std::unique_lock<std::recursive_mutex>();
}

[[maybe_unused]] const bool gTimerRegistered = [] {
    MOXAddAtExitHandler(tMOXAtExitRow::TimerThread, MOXCloseTimerThread);
    MOXAddBeforeRestartHandler(tMOXBeforeRestartRow::Timers, MOXRemoveAllTimers);
    return true;
}();

} // namespace

// ----- the timer as the GUI thread sees it

zel_int tZELNI_BaseTimer::Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    if (const zel_int hr = Action.Set(numparams, params); hr < 0) return hr;
    // The native instance lives inside its owner: no reference.
    Owner = objthis;
    return ZEL_R_OK;
}

void tZELNI_BaseTimer::Invalidate()
{
    if (Owner) MOXCancelSourceEvents(Owner);
    Owner = nullptr;
    Action.Reset();
}

void tZELNI_BaseTimer::Fire(zel_uint32 n)
{
    if (!Owner) return;
    const zel_int queued = MOXCountEventsInQueue(Owner, Owner, TimerEventName(), 0);
    const std::optional<zel_uint32> count = MOXTimerPostCount(n, queued, Capacity, MOXLaxTimer);
    if (!count) return;
    const zel_uint32 flags = MOX_EVENT_DISCARDABLE | MOXEventPriorityOfMode(Mode);
    const auto tag = static_cast<zel_uint32>(MOXTimerEventTag(Counter));
    for (zel_uint32 i = 0; i < *count; ++i)
        MOXPostEvent(Owner, Owner, TimerEventName(), tag, flags, 0, nullptr);
    ++Counter;
}

void tZELNI_BaseTimer::CancelEvents()
{
    if (Owner) MOXCancelEvents(Owner, Owner, TimerEventName(), 0);
}

void tZELNI_BaseTimer::CallAction(tZELVariant* result)
{
    Action.Call(TimerEventName(), Owner, result);
}

zel_int tZELNI_Timer::Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    if (const zel_int hr = tZELNI_BaseTimer::Construct(numparams, params, objthis); hr < 0)
        return hr;
    MOXAddTimer(this);
    return ZEL_R_OK;
}

tZELNI_Timer::~tZELNI_Timer()
{
    MOXRemoveTimer(this);
}

void tZELNI_Timer::Invalidate()
{
    MOXRemoveTimer(this);
    Pending = 0;
    CancelEvents();
    tZELNI_BaseTimer::Invalidate();
}

// ----- the timers' set

void tMOXTimerSet::Add(tZELNI_Timer* timer)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    if (std::find(Timers.begin(), Timers.end(), timer) == Timers.end()) Timers.push_back(timer);
}

bool tMOXTimerSet::Remove(tZELNI_Timer* timer)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    std::erase(Timers, timer);
    std::erase(PendingTimers, timer);
    timer->Pending = 0;
    return !Timers.empty();
}

bool tMOXTimerSet::IsEmpty()
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    return Timers.empty();
}

void tMOXTimerSet::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    for (tZELNI_Timer* timer : Timers) {
        timer->Schedule.Enabled = false;
        timer->Pending = 0;
    }
    Timers.clear();
    PendingTimers.clear();
    MessagePosted = false;
}

tMOXTimerSet::tPass tMOXTimerSet::RunPass(zel_uint64 now)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    bool fired = false;
    const std::optional<zel_uint64> wait = MOXRunTimerPassOver(
            Timers.size(), [this](size_t i) -> tMOXTimerSchedule& { return Timers[i]->Schedule; },
            now, fired,
            [this](size_t i, zel_uint32 n) {
                tZELNI_Timer* timer = Timers[i];
                if (timer->Pending == 0) PendingTimers.push_back(timer);
                // A GUI thread that is stuck for days must not wrap the
                // count back to few ticks.
                constexpr zel_uint32 kMax = std::numeric_limits<zel_uint32>::max();
                timer->Pending = timer->Pending > kMax - n ? kMax : timer->Pending + n;
            });
    const bool post = fired && !MessagePosted;
    if (post) MessagePosted = true;
    return {wait, post};
}

void tMOXTimerSet::HandOver()
{
    // Posting under the lock keeps every pending timer listed meanwhile;
    // timer events are never delivered at once, so no script runs here.
    std::lock_guard<std::recursive_mutex> lock(Lock);
    for (size_t i = 0; i < PendingTimers.size(); ++i) {
        tZELNI_Timer* timer = PendingTimers[i];
        if (!timer->Pending) continue;
        timer->Fire(timer->Pending);
        timer->Pending = 0;
    }
    PendingTimers.clear();
    MessagePosted = false;
}

// ----- between the class and the thread

void MOXAddTimer(tZELNI_Timer* timer)
{
    if (gClosed) return;
    if (!gSet) {
        MOXEnsureTickCountWatch();
        gSet = new tMOXTimerSet;
        try {
            gTimerThread = MOXCreateTimerThread(*gSet);
        } catch (...) {
            delete gSet;
            gSet = nullptr;
            throw;
        }
    }
    gSet->Add(timer);
}

void MOXRemoveTimer(tZELNI_Timer* timer)
{
    tGuiCall call;
    if (gSet) (void)gSet->Remove(timer);
}

void MOXSetTimerEnabled(tZELNI_Timer& timer, bool enabled)
{
    tGuiCall call;
    {
        const auto lock = LockSet();
        timer.Schedule.Enabled = enabled;
        if (!enabled) {
            timer.CancelEvents();
            timer.Pending = 0;
            return;
        }
        timer.Schedule.NextTick = NowUnits() + timer.Schedule.Interval;
    }
    if (gTimerThread) gTimerThread->Wake();
}

void MOXSetTimerInterval(tZELNI_Timer& timer, zel_uint64 units)
{
    tGuiCall call;
    {
        const auto lock = LockSet();
        timer.Schedule.Interval = units;
        if (!timer.Schedule.Enabled) return;
        timer.CancelEvents();
        timer.Pending = 0;
        timer.Schedule.NextTick = NowUnits() + units;
    }
    if (gTimerThread) gTimerThread->Wake();
}

tMOXTimerSet* MOXGetTimerSet()
{
    return gSet;
}

zel_uint32 MOXGetTimerThreadId()
{
    return gTimerThread ? gTimerThread->GetThreadId() : 0;
}

void MOXRemoveAllTimers()
{
    // The timers' queued events go with the event queues' own restart
    // handler; cancelling them here could release objects mid-walk.
    if (gSet) gSet->Clear();
    if (gDepth == 0) EndThread();
}

void MOXCloseTimerThread()
{
    gClosed = true;
    if (gSet) gSet->Clear();
    EndThread();
}

// ----- the script class

namespace {

zel_int32 gClassID = -1;

template <typename Func>
zel_int With(iZELDispatch2* o, Func func)
{
    return MOXWithInstance<tZELNI_Timer>(o, gClassID, func);
}

zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELConstructNativeInstance(gClassID, n, p, o);
}

// Stopping happens when the object is invalidated.
zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

// The default event method; a derived script class may override it.
zel_int OnTimer(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [r](tZELNI_Timer* ni) { ni->CallAction(r); });
}

zel_int GetInterval(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tZELNI_Timer* ni) { *r = MOXTimerIntervalToMs(ni->Schedule.Interval); });
}

zel_int SetInterval(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tZELNI_Timer* ni) {
        MOXSetTimerInterval(*ni, MOXTimerIntervalFromMs(v->AsReal()));
    });
}

zel_int GetEnabled(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tZELNI_Timer* ni) { *r = ni->Schedule.Enabled; });
}

zel_int SetEnabled(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tZELNI_Timer* ni) { MOXSetTimerEnabled(*ni, static_cast<bool>(*v)); });
}

zel_int GetCapacity(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tZELNI_Timer* ni) { *r = static_cast<zel_int64>(ni->Capacity); });
}

zel_int SetCapacity(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tZELNI_Timer* ni) { ni->Capacity = static_cast<zel_int>(v->AsInteger()); });
}

zel_int GetMode(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tZELNI_Timer* ni) { *r = static_cast<zel_int64>(ni->Mode); });
}

zel_int SetMode(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tZELNI_Timer* ni) { ni->Mode = static_cast<zel_int8>(v->AsInteger()); });
}

constexpr tMOXMemberRow kMembers[] = {
        MOXConstructor(u"Timer", Construct),
        MOXMethod(u"finalize", Finalize),
        MOXEvent(u"onTimer", OnTimer),
        MOXProperty(u"interval", GetInterval, SetInterval),
        MOXProperty(u"enabled", GetEnabled, SetEnabled),
        MOXProperty(u"capacity", GetCapacity, SetCapacity),
        MOXProperty(u"mode", GetMode, SetMode),
};

class tZELNC_Timer final : public tZELNativeClass
{
public:
    tZELNC_Timer() : tZELNativeClass(u"Timer")
    {
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"Timer");
        SetClassID(gClassID);
        if (MOXOptionIs(tMOXOption::LaxTimer, u"yes")) MOXLaxTimer = true;
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Timer; }
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_Timer()
{
    return new tZELNC_Timer;
}

} // namespace MOX
