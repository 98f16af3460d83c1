/*
 * Holds a counted script object and a method name, and on each call passes that method a newly
 * made event object. Call does nothing until Set has succeeded, and again after Reset.
 */
#include "core/base/MOXEventAction.h"

#include "core/base/EventIntf.h"
#include "script/runtime/ZELRef.h"

namespace MOX {

using namespace ZEL;

tMOXEventAction::tMOXEventAction() : Name(MOXGetActionName()) {}

zel_int tMOXEventAction::Set(zel_int numparams, tZELVariant** params)
{
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    // The name is replaced only when one is given, so a later Set without it keeps the earlier
    // name.
    if (numparams >= 2 && params[1]->Type() != vtVoid) Name = tZELString(*params[1]);
    // Converted before the old action is released: if this raises, Action is still the previous
    // one.
    const tZELVariantClosure& action = params[0]->AsObjectClosureNoAddRef();
    Action.Reset();
    Action = tZELClosureRef::Retain(action);
    return ZEL_R_OK;
}

void tMOXEventAction::Call(const tZELString& type, iZELDispatch2* owner, tZELVariant* result)
{
    if (!Action) return;
    // The action may invalidate the owner, which lets go of them.
    const tZELClosureRef hold = tZELClosureRef::Retain(Action.GetObject(), Action.GetCallThis());
    // Taken from hold, since Action may be emptied during the call.
    iZELDispatch2* object = hold.GetObject();
    iZELDispatch2* objthis = hold.GetObjThis();
    const tZELRef<iZELDispatch2> event = MOXCreateEventObject(type.c_str(), owner, owner);
    tZELVariant eventValue(event.Get(), event.Get());
    tZELVariant* params[] = {&eventValue};
    const bool named = !Name.IsEmpty();
    (void)object->CallMember(0, named ? Name.c_str() : nullptr, named ? Name.GetHint() : nullptr,
                             result, 1, params, objthis);
}

zel_uint32 MOXEventPriorityOfMode(zel_int8 mode)
{
    switch (mode) {
    case 1: return MOX_EVENT_EXCLUSIVE;
    case 2: return MOX_EVENT_IDLE;
    default: return MOX_EVENT_NORMAL;
    }
}

} // namespace MOX
