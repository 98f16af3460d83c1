// The script class `Exception`: what scripts throw and catch for errors. An
// instance is a plain script object whose state is two ordinary members,
// "message" and "trace", set by the constructor; the class attaches no native
// data. The engine makes its own errors into instances of whatever class the
// global name "Exception" names at that moment.

#pragma once

#include "script/runtime/ZELNativeClass.h"

namespace ZEL {

class tZELNC_Exception : public tZELNativeClass
{
public:
    tZELNC_Exception();

    // The class ID of "Exception", registered by the first class object.
    static inline zel_int32 ClassID = -1;

protected:
    ~tZELNC_Exception() override;
};

// A new Exception class object (one reference): the global "Exception".
iZELDispatch2* ZELCreateExceptionClass();

} // namespace ZEL
