// The AsyncTrigger class: a call turned into a later event.
//
// trigger() posts the event "onFire" to the trigger object itself; when it is
// delivered, the default event method onFire calls the owner's method (named
// by the second constructor argument, "action" by default; an empty name
// calls the first argument itself) with an event dictionary of type
// "onFire". With cached true (the default) a new trigger first cancels the
// pending one; mode picks the event's priority (atmNormal 0, atmExclusive 1,
// atmAtIdle 2). Changing cached or mode cancels what is pending.

#pragma once

#include "script/runtime/ZELNativeClass.h"

namespace MOX {

ZEL::tZELNativeClass* MOXCreateNativeClass_AsyncTrigger();

} // namespace MOX
