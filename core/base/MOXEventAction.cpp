#include "core/base/MOXEventAction.h"

#include "core/base/EventIntf.h"

namespace MOX {

using namespace ZEL;

tMOXEventAction::tMOXEventAction() : Name(MOXGetActionName()) {}

zel_int tMOXEventAction::Set(zel_int numparams, tZELVariant** params)
{
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (numparams >= 2 && params[1]->Type() != vtVoid) Name = tZELString(*params[1]);
    const tZELVariantClosure& action = params[0]->AsObjectClosureNoAddRef();
    Release();
    Object = action.Object;
    ObjThis = action.ObjThis;
    if (Object) Object->AddRef();
    if (ObjThis) ObjThis->AddRef();
    return ZEL_R_OK;
}

void tMOXEventAction::Release()
{
    iZELDispatch2* object = Object;
    iZELDispatch2* objthis = ObjThis;
    Object = ObjThis = nullptr;
    if (object) object->Release();
    if (objthis) objthis->Release();
}

void tMOXEventAction::Call(const tZELString& type, iZELDispatch2* owner, tZELVariant* result)
{
    if (!Object) return;
    // The action may invalidate the owner, which lets go of them.
    iZELDispatch2* object = Object;
    iZELDispatch2* objthis = ObjThis ? ObjThis : Object;
    const tZELVariant hold(object, objthis);
    iZELDispatch2* event = MOXCreateEventObject(type.c_str(), owner, owner);
    tZELVariant eventValue(event, event);
    event->Release();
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
