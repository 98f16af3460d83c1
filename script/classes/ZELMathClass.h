// The script class `Math`: static functions over reals and the constants,
// on the rules of the Math core (ZELMathCore.h).
//
// Every function but `max`, `min` and `random` checks its argument count
// first (also when the result is discarded); a discarded result then ends the
// call before any argument is converted. Floating-point exceptions are
// masked, so domain errors give NaN or an infinity. `atan2` and `pow` convert
// their second argument before the first. Creating the class object seeds
// the calling thread's generator of `random` with the current time.
//
// Instances may be made with `new Math`; they carry no native data. The
// engine stores the `RandomGenerator` class object in the class object as its
// member "RandomGenerator".

#pragma once

#include "script/runtime/ZELNativeClass.h"

namespace ZEL {

class tZELNC_Math : public tZELNativeClass
{
public:
    tZELNC_Math();

    // The class ID of "Math", registered by the first class object.
    static inline zel_int32 ClassID = -1;
};

// A new class object with one reference for the caller (the engine makes it
// the global "Math").
iZELDispatch2* ZELCreateMathClass();

} // namespace ZEL
