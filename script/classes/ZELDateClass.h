// The script class `Date`: one moment per object, read and written as local
// calendar fields through the Date core (ZELDateCore.h), whose failures are
// raised here with the engine's messages. A failure never changes the
// object's moment.

#pragma once

#include "script/classes/ZELDateCore.h"
#include "script/runtime/ZELNativeClass.h"

namespace ZEL {

class tZELNI_Date : public tZELNativeInstance
{
public:
    tZELDateCore Date;
};

class tZELNC_Date : public tZELNativeClass
{
public:
    tZELNC_Date();

    // The class ID of "Date", registered by the first class object.
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Date; }
};

// A new class object with one reference for the caller (the engine makes it
// the global "Date").
iZELDispatch2* ZELCreateDateClass();

// Raises the message of a Date failure (nothing for None).
void ZELRaiseDateError(tZELDateError error);

} // namespace ZEL
