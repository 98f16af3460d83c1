// The three registries: native continuous hooks, script continuous handlers
// and compact hooks, with the continuous phase and the compact delivery.

#include "core/base/EventIntf.h"
#include "core/base/MOXErrorDisplay.h"
#include "core/base/MOXScriptManager.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELScopeGuard.h"

#include <algorithm>

namespace MOX {

using namespace ZEL;

namespace {

// Never destroyed: an owner may remove its hook from its own static clean-up.
struct tRegistries
{
    std::vector<iMOXContinuousEventCallback*> ContinuousHooks;
    // A script handler: the function and its this-object, both referenced
    // while listed; a removed one is the empty pair.
    std::vector<tZELClosureRef> ScriptHandlers;
    std::vector<iMOXCompactEventCallback*> CompactHooks;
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
    std::vector<tZELClosureRef>& handlers = Registries().ScriptHandlers;
    if (index < handlers.size()) handlers[index].Reset();
}

} // namespace

// ----- registration

void MOXAddContinuousEventHook(iMOXContinuousEventCallback* hook)
{
    MOXBeginContinuousEvent();
    Registries().ContinuousHooks.push_back(hook);
}

void MOXRemoveContinuousEventHook(iMOXContinuousEventCallback* hook)
{
    auto& hooks = Registries().ContinuousHooks;
    std::replace(hooks.begin(), hooks.end(), hook,
                 static_cast<iMOXContinuousEventCallback*>(nullptr));
}

void MOXAddContinuousHandler(iZELDispatch2* function, iZELDispatch2* objthis)
{
    auto& handlers = Registries().ScriptHandlers;
    for (const tZELClosureRef& h : handlers)
        if (h.Is(function, objthis)) return;
    MOXBeginContinuousEvent();
    handlers.push_back(tZELClosureRef::Retain(function, objthis));
}

void MOXRemoveContinuousHandler(iZELDispatch2* function, iZELDispatch2* objthis)
{
    if (!function) return;
    for (tZELClosureRef& h : Registries().ScriptHandlers)
        if (h.Is(function, objthis)) {
            h.Reset();
            return;
        }
}

void MOXAddCompactEventHook(iMOXCompactEventCallback* hook)
{
    Registries().CompactHooks.push_back(hook);
}

void MOXRemoveCompactEventHook(iMOXCompactEventCallback* hook)
{
    auto& hooks = Registries().CompactHooks;
    std::replace(hooks.begin(), hooks.end(), hook, static_cast<iMOXCompactEventCallback*>(nullptr));
}

void MOXClearScriptContinuousHandlers()
{
    std::vector<tZELClosureRef> handlers;
    handlers.swap(Registries().ScriptHandlers);
    for (tZELClosureRef& h : handlers)
        h.Reset();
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
    {
        const tZELScopeGuard leave([&registries] { --registries.CompactDepth; });
        // By index: hooks appended meanwhile are called in this delivery.
        for (size_t i = 0; i < hooks.size(); ++i) {
            iMOXCompactEventCallback* hook = hooks[i];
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
    }
    if (registries.CompactDepth == 0) std::erase(hooks, nullptr);
}

// ----- continuous calling

void MOXDeliverContinuousEvent()
{
    tRegistries& registries = Registries();
    // A round started from inside a continuous handler gets no continuous
    // phase of its own.
    if (registries.ContinuousRunning) return;
    const tZELTemporaryChange running(registries.ContinuousRunning, true);
    MOXRunGuarded(u"continuous event", [] { MOXCallContinuousHandlers(); });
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
        iMOXContinuousEventCallback* hook = hooks[i];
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
            if (handlers[i]) {
                zel_int hr;
                {
                    // One reference on each half while it is called, which
                    // may remove it from the list.
                    const tZELClosureRef handler = tZELClosureRef::Retain(handlers[i].Get());
                    // A handler that raises is dropped.
                    tZELScopeGuard drop([i] { DropScriptHandler(i); });
                    hr = handler.GetObject()->CallMember(0, nullptr, nullptr, nullptr, 1, params,
                                                         handler.GetCallThis());
                    drop.Disarm();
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
        if (emptied) std::erase_if(handlers, [](const tZELClosureRef& h) { return !h; });
    }

    if (hooks.empty() && handlers.empty()) MOXEndContinuousEvent();
}

} // namespace MOX
