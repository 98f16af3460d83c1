// What the default event methods of AsyncTrigger and Timer call: the object
// given to the constructor (with its this-object) and the name of its method,
// "action" unless the constructor names another. Both references are counted.
//
// The modes of both classes (the script constants atmNormal 0, atmExclusive
// 1, atmAtIdle 2) choose the priority of the events they post.

#pragma once

#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELVariant.h"

namespace MOX {

class tMOXEventAction
{
public:
    tMOXEventAction();

    // From the constructor's arguments: the first is the object, a second
    // that is not void the method's name. ZEL_R_BAD_PARAM_COUNT without
    // arguments; the variant conversion error when the first is no object.
    [[nodiscard]] zel_int Set(zel_int numparams, ZEL::tZELVariant** params);
    void Reset() { Action.Reset(); }
    // Calls the method (the object itself when the name is empty) with one
    // event object of the type whose target is the owner; the call's result
    // becomes the result. Nothing happens without an object.
    void Call(const ZEL::tZELString& type, ZEL::iZELDispatch2* owner, ZEL::tZELVariant* result);

private:
    ZEL::tZELClosureRef Action;
    ZEL::tZELString Name;
};

// The posting priority of a mode; other values are normal.
[[nodiscard]] zel_uint32 MOXEventPriorityOfMode(zel_int8 mode);

} // namespace MOX
