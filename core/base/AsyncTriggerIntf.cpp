#include "core/base/AsyncTriggerIntf.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXEventAction.h"

namespace MOX {

using namespace ZEL;

namespace {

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
        if (const zel_int hr = Action.Set(numparams, params); hr < 0) return hr;
        // The native instance lives inside its owner: no reference.
        Owner = objthis;
        return ZEL_R_OK;
    }

    void Invalidate() override
    {
        Cancel();
        Owner = nullptr;
        Action.Reset();
    }

    void Trigger()
    {
        if (!Owner) return;
        if (Cached) MOXCancelSourceEvents(Owner);
        MOXPostEvent(Owner, Owner, FireName(), 0, MOXEventPriorityOfMode(Mode), 0, nullptr);
    }

    void Cancel()
    {
        if (Owner) MOXCancelSourceEvents(Owner);
    }

    void SetCached(bool cached)
    {
        if (cached == Cached) return;
        Cached = cached;
        Cancel();
    }

    void SetMode(zel_int8 mode)
    {
        if (mode == Mode) return;
        Mode = mode;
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
    iZELDispatch2* Owner = nullptr;
    tMOXEventAction Action;
};

class tZELNC_AsyncTrigger final : public tZELNativeClass
{
public:
    tZELNC_AsyncTrigger() : tZELNativeClass(u"AsyncTrigger")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"AsyncTrigger");
        SetClassID(ClassID);

        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID, n, p, o);
        });
        // The work is done when the object is invalidated.
        RegisterMethod(u"finalize", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
            return ZEL_R_OK;
        });
        RegisterMethod(u"trigger", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tZELNI_AsyncTrigger* ni) { ni->Trigger(); });
        });
        RegisterMethod(u"cancel", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tZELNI_AsyncTrigger* ni) { ni->Cancel(); });
        });
        // The default event method; a derived script class may override it.
        RegisterMethod(u"onFire", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
            return ZELWithNativeInstance<tZELNI_AsyncTrigger>(
                    o, ClassID, [r](tZELNI_AsyncTrigger* ni) { return ni->Fire(r); });
        });
        RegisterProperty(
                u"cached",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return With(o, [r](tZELNI_AsyncTrigger* ni) { *r = ni->Cached; });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return With(o, [v](tZELNI_AsyncTrigger* ni) {
                        ni->SetCached(static_cast<bool>(*v));
                    });
                });
        RegisterProperty(
                u"mode",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return With(o, [r](tZELNI_AsyncTrigger* ni) {
                        *r = static_cast<zel_int64>(ni->Mode);
                    });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return With(o, [v](tZELNI_AsyncTrigger* ni) {
                        ni->SetMode(static_cast<zel_int8>(v->AsInteger()));
                    });
                });
    }

    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_AsyncTrigger; }

private:
    template <typename Func>
    static zel_int With(iZELDispatch2* o, Func func)
    {
        return ZELWithNativeInstance<tZELNI_AsyncTrigger>(o, ClassID, [&](tZELNI_AsyncTrigger* ni) {
            func(ni);
            return ZEL_R_OK;
        });
    }
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_AsyncTrigger()
{
    return new tZELNC_AsyncTrigger;
}

} // namespace MOX
