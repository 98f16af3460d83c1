// The three registries: native continuous hooks, script continuous handlers
// and compact hooks, with the continuous phase and the compact delivery.

#include "core/base/EventIntf.h"
#include "core/base/ScriptMgnIntf.h"
#include "core/base/ScriptsIntf.h"
#include "core/utils/TickCount.h"

#include <algorithm>

namespace MOX {

using namespace ZEL;

namespace {

// A script handler: the function and its this-object, both referenced while
// listed; a removed one is the empty pair.
struct tScriptHandler
{
    iZELDispatch2* Function;
    iZELDispatch2* This;

    void Release()
    {
        iZELDispatch2* function = Function;
        iZELDispatch2* objthis = This;
        Function = This = nullptr;
        if (function) function->Release();
        if (objthis) objthis->Release();
    }
};

// Never destroyed: an owner may remove its hook from its own static clean-up.
struct tRegistries
{
    std::vector<tMOXContinuousEventCallbackIntf*> ContinuousHooks;
    std::vector<tScriptHandler> ScriptHandlers;
    std::vector<tMOXCompactEventCallbackIntf*> CompactHooks;
    bool ContinuousRunning = false;
    zel_int CompactDepth = 0;
};

tRegistries& Registries()
{
    static tRegistries* registries = new tRegistries;
    return *registries;
}

// Drops the script handler at the index: nulled, its references released.
void DropScriptHandler(size_t index)
{
    std::vector<tScriptHandler>& handlers = Registries().ScriptHandlers;
    if (index < handlers.size()) handlers[index].Release();
}

// One reference on each half of a pair while it is called, which may remove
// it from the list.
class tCallHold
{
public:
    explicit tCallHold(const tScriptHandler& handler) : Handler(handler)
    {
        Handler.Function->AddRef();
        if (Handler.This) Handler.This->AddRef();
    }
    ~tCallHold()
    {
        if (Handler.This) Handler.This->Release();
        Handler.Function->Release();
    }
    tCallHold(const tCallHold&) = delete;
    tCallHold& operator=(const tCallHold&) = delete;

private:
    tScriptHandler Handler;
};

} // namespace

// ----- registration

void MOXAddContinuousEventHook(tMOXContinuousEventCallbackIntf* hook)
{
    MOXBeginContinuousEvent();
    Registries().ContinuousHooks.push_back(hook);
}

void MOXRemoveContinuousEventHook(tMOXContinuousEventCallbackIntf* hook)
{
    auto& hooks = Registries().ContinuousHooks;
    std::replace(hooks.begin(), hooks.end(), hook,
                 static_cast<tMOXContinuousEventCallbackIntf*>(nullptr));
}

void MOXAddContinuousHandler(iZELDispatch2* function, iZELDispatch2* objthis)
{
    auto& handlers = Registries().ScriptHandlers;
    for (const tScriptHandler& h : handlers)
        if (h.Function == function && h.This == objthis) return;
    MOXBeginContinuousEvent();
    function->AddRef();
    if (objthis) objthis->AddRef();
    handlers.push_back({function, objthis});
}

void MOXRemoveContinuousHandler(iZELDispatch2* function, iZELDispatch2* objthis)
{
    if (!function) return;
    for (tScriptHandler& h : Registries().ScriptHandlers)
        if (h.Function == function && h.This == objthis) {
            h.Release();
            return;
        }
}

void MOXAddCompactEventHook(tMOXCompactEventCallbackIntf* hook)
{
    Registries().CompactHooks.push_back(hook);
}

void MOXRemoveCompactEventHook(tMOXCompactEventCallbackIntf* hook)
{
    auto& hooks = Registries().CompactHooks;
    std::replace(hooks.begin(), hooks.end(), hook,
                 static_cast<tMOXCompactEventCallbackIntf*>(nullptr));
}

void MOXClearScriptContinuousHandlers()
{
    std::vector<tScriptHandler> handlers;
    handlers.swap(Registries().ScriptHandlers);
    for (tScriptHandler& h : handlers)
        h.Release();
}

// ----- compact events

void MOXDeliverCompactEvent(zel_int level)
{
    tRegistries& registries = Registries();
    auto& hooks = registries.CompactHooks;
    if (hooks.empty()) return;

    // A nested delivery (a hook that compacts again) must not shrink the list
    // under the outer walk.
    ++registries.CompactDepth;
    try {
        // By index: hooks appended meanwhile are called in this delivery.
        for (size_t i = 0; i < hooks.size(); ++i) {
            tMOXCompactEventCallbackIntf* hook = hooks[i];
            if (!hook) continue;
            try {
                try {
                    hook->OnCompact(level);
                } catch (...) {
                    MOXConvertToEngineError();
                }
            } catch (eZELScriptError& e) {
                // Shown at once: a cache's failure is no script's to handle.
                MOXDumpHardwareException();
                (void)e.AppendTrace(tZELString(u"Compact Event"));
                MOXShowScriptErrorWithSource(e);
            } catch (const eZEL& e) {
                MOXDumpHardwareException();
                MOXShowExceptionMessage(e);
            } catch (...) {
                MOXDumpHardwareException();
                throw;
            }
        }
    } catch (...) {
        --registries.CompactDepth;
        throw;
    }
    if (--registries.CompactDepth == 0) std::erase(hooks, nullptr);
}

// ----- continuous calling

void MOXDeliverContinuousEvent()
{
    tRegistries& registries = Registries();
    // A round started from inside a continuous handler gets no continuous
    // phase of its own.
    if (registries.ContinuousRunning) return;
    registries.ContinuousRunning = true;
    try {
        MOXRunGuarded(u"continuous event", [] { MOXCallContinuousHandlers(); });
    } catch (...) {
        registries.ContinuousRunning = false;
        throw;
    }
    registries.ContinuousRunning = false;
}

void MOXCallContinuousHandlers()
{
    tRegistries& registries = Registries();
    MOXEnsureTickCountWatch();
    const zel_uint64 tick = MOXGetTickCount();

    // Native hooks, by index: those added meanwhile are called in this pass.
    // An entry removed before the walk reaches it is erased after the walk;
    // one removed later goes in the next phase.
    auto& hooks = registries.ContinuousHooks;
    bool nulled = false;
    for (size_t i = 0; i < hooks.size(); ++i) {
        tMOXContinuousEventCallbackIntf* hook = hooks[i];
        if (!hook) {
            nulled = true;
            continue;
        }
        hook->OnContinuousCallback(tick);
        // An exclusive event waiting stops the phase after this call, with
        // no clean-up; one waiting from the start lets one hook run.
        if (MOXIsExclusiveEventPosted()) return;
    }
    if (nulled) std::erase(hooks, nullptr);

    auto& handlers = registries.ScriptHandlers;
    if (!MOXGetBreathing() && !handlers.empty()) {
        tZELVariant tickValue(static_cast<zel_int64>(tick));
        tZELVariant* params[] = {&tickValue};
        bool emptied = false;
        for (size_t i = 0; i < handlers.size(); ++i) {
            const tScriptHandler handler = handlers[i];
            if (handler.Function) {
                zel_int hr;
                try {
                    const tCallHold hold(handler);
                    hr = handler.Function->CallMember(0, nullptr, nullptr, nullptr, 1, params,
                                                      handler.This ? handler.This
                                                                   : handler.Function);
                } catch (...) {
                    DropScriptHandler(i);
                    throw;
                }
                // A failing handler (its object invalidated, say) is dropped.
                if (hr < 0) {
                    DropScriptHandler(i);
                    emptied = true;
                }
                if (MOXIsExclusiveEventPosted()) return;
            } else {
                emptied = true;
            }
        }
        if (emptied) std::erase_if(handlers, [](const tScriptHandler& h) { return !h.Function; });
    }

    if (hooks.empty() && handlers.empty()) MOXEndContinuousEvent();
}

} // namespace MOX
