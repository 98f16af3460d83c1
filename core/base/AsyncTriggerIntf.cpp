/*
 * Script calls enter through the free functions in the member table, which find the native
 * instance by class ID and pass the work on to it. A trigger posts an event with the script object
 * as both source and target; when onFire arrives, the default handler runs the action stored at
 * construction. Owner links the two halves: it is set last in construction and cleared on
 * invalidation, and while it is null nothing is posted or cancelled.
 */
#include "core/base/AsyncTriggerIntf.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXEventAction.h"
#include "core/base/MOXMemberTable.h"

namespace MOX {

using namespace ZEL;

namespace {

// Made on first use and never deleted, so the reference stays valid even while other statics are
// being destroyed.
const tZELString& FireName()
{
    static const tZELString* name = new tZELString(u"onFire");
    return *name;
}

class tZELNI_AsyncTrigger final : public tZELNativeInstance
{
public:
    zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis) override
    {
        // A failure here returns before Owner is set, which leaves Trigger and Cancel without
        // effect on the half-built instance.
        if (const zel_int hr = Action.Set(numparams, params); hr < 0) return hr;
        // The native instance lives inside its owner: no reference.
        Owner = objthis;
        return ZEL_R_OK;
    }

    void Invalidate() override
    {
        // Must come before Owner is cleared: Cancel finds the pending events through Owner and
        // would otherwise leave them queued.
        Cancel();
        Owner = nullptr;
        Action.Reset();
    }

    void Trigger()
    {
        if (!Owner) return;
        // Three calls in a row leave one pending event when Cached is true, and three when it is
        // false.
        if (Cached) MOXCancelSourceEvents(Owner);
        MOXPostEvent(Owner, Owner, FireName(), 0, MOXEventPriorityOfMode(Mode), 0, nullptr);
    }

    void Cancel()
    {
        if (Owner) MOXCancelSourceEvents(Owner);
    }

    void SetCached(bool cached)
    {
        // Assigning the value already held returns here, so a pending event survives it.
        if (cached == Cached) return;
        Cached = cached;
        Cancel();
    }

    void SetMode(zel_int8 mode)
    {
        if (mode == Mode) return;
        Mode = mode;
        // The pending event was posted with the old mode's priority, so it is dropped rather than
        // delivered under it.
        Cancel();
    }

    zel_int Fire(tZELVariant* result)
    {
        Action.Call(FireName(), Owner, result);
        return ZEL_R_OK;
    }

    bool Cached = true;
    zel_int8 Mode = 0; // atmNormal

private:
    // Not counted as a reference; the owner holds this instance, and a reference back would keep
    // both alive.
    iZELDispatch2* Owner = nullptr;
    tMOXEventAction Action;
};

zel_int32 gClassID = -1;

template <typename Func>
zel_int With(iZELDispatch2* o, Func func)
{
    return MOXWithInstance<tZELNI_AsyncTrigger>(o, gClassID, func);
}

zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELConstructNativeInstance(gClassID, n, p, o);
}

// The work is done when the object is invalidated.
zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int Trigger(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tZELNI_AsyncTrigger* ni) { ni->Trigger(); });
}

zel_int Cancel(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tZELNI_AsyncTrigger* ni) { ni->Cancel(); });
}

// The default event method; a derived script class may override it.
zel_int OnFire(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return ZELWithNativeInstance<tZELNI_AsyncTrigger>(
            o, gClassID, [r](tZELNI_AsyncTrigger* ni) { return ni->Fire(r); });
}

zel_int GetCached(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tZELNI_AsyncTrigger* ni) { *r = ni->Cached; });
}

zel_int SetCached(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tZELNI_AsyncTrigger* ni) { ni->SetCached(static_cast<bool>(*v)); });
}

zel_int GetMode(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tZELNI_AsyncTrigger* ni) { *r = static_cast<zel_int64>(ni->Mode); });
}

zel_int SetMode(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tZELNI_AsyncTrigger* ni) {
        ni->SetMode(static_cast<zel_int8>(v->AsInteger()));
    });
}

constexpr tMOXMemberRow kMembers[] = {
        MOXConstructor(u"AsyncTrigger", Construct),
        MOXMethod(u"finalize", Finalize),
        MOXMethod(u"trigger", Trigger),
        MOXMethod(u"cancel", Cancel),
        MOXEvent(u"onFire", OnFire),
        MOXProperty(u"cached", GetCached, SetCached),
        MOXProperty(u"mode", GetMode, SetMode),
};

class tZELNC_AsyncTrigger final : public tZELNativeClass
{
public:
    tZELNC_AsyncTrigger() : tZELNativeClass(u"AsyncTrigger")
    {
        // The ID is registered once and shared, so a second class object reuses it and the lookups
        // in With still match.
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"AsyncTrigger");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    // The instance starts without owner or action; its Construct fills them in from the script's
    // arguments.
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_AsyncTrigger; }
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_AsyncTrigger()
{
    return new tZELNC_AsyncTrigger;
}

} // namespace MOX
