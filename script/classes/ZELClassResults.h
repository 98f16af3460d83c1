// How the built-in classes RegExp and RandomGenerator hand out their results
// as script containers: the Arrays of `exec`, `match` and `split` and the
// Dictionary of `serialize`.
//
// Every container is made and filled here, so that the classes depend only
// on these three functions. Arrays and Dictionaries come from the class
// factories of the built-in class table (a new class object per container,
// released at once); a container class that is not installed raises the
// internal error. Each function hands out one reference, owned by the caller.

#pragma once

#include "script/runtime/ZELVariant.h"

namespace ZEL {

// A new empty Array.
[[nodiscard]] iZELDispatch2* ZELNewResultArray();
// Sets element index of the Array (flags: ZEL_F_CREATE, with
// ZEL_F_IGNORE_PROPERTY for match results); a failure code is raised.
void ZELSetResultArrayElement(iZELDispatch2* array, zel_int index, const tZELVariant& value,
                              zel_uint32 flags);
// A new empty Dictionary.
[[nodiscard]] iZELDispatch2* ZELNewResultDictionary();

} // namespace ZEL
