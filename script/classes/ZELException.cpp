/*
 * Builds the class object for a script class whose constructor stores its first two arguments in
 * the instance as the members "message" and "trace". Each name goes through the global string map
 * once and stays in a function-local static, so later constructions reuse the same string and its
 * hint. Message is written first, and a failure there ends the construction before the second
 * argument is looked at.
 */
#include "script/classes/ZELException.h"

#include "script/runtime/ZELGlobalStringMap.h"

namespace ZEL {

namespace {

const tZELString& MessageName()
{
    static const tZELString name = ZELMapGlobalStringMap(tZELString(u"message"));
    return name;
}

const tZELString& TraceName()
{
    static const tZELString name = ZELMapGlobalStringMap(tZELString(u"trace"));
    return name;
}

// Argument index, or the empty string when it is absent or void; any other
// value is taken unchanged (a number stays a number).
tZELVariant ArgumentOrEmpty(zel_int numparams, tZELVariant** params, zel_int index)
{
    // The count is tested before the element is read, so a call without arguments gives two empty
    // strings.
    if (numparams > index && params[index]->Type() != vtVoid) return *params[index];
    return tZELVariant(tZELString());
}

zel_int ExceptionFinalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int ExceptionConstruct(tZELVariant*, zel_int numparams, tZELVariant** params,
                           iZELDispatch2* objthis)
{
    if (!objthis) return ZEL_R_NATIVE_CLASS_CRASH;
    const tZELVariant message = ArgumentOrEmpty(numparams, params, 0);
    zel_int hr = objthis->SetMember(ZEL_F_CREATE, MessageName().c_str(), MessageName().GetHint(),
                                    &message, objthis);
    if (hr < 0) return hr;
    const tZELVariant trace = ArgumentOrEmpty(numparams, params, 1);
    hr = objthis->SetMember(ZEL_F_CREATE, TraceName().c_str(), TraceName().GetHint(), &trace,
                            objthis);
    // Only negative codes reach the caller; other success codes become ZEL_R_OK.
    return hr < 0 ? hr : ZEL_R_OK;
}

} // namespace

tZELNC_Exception::tZELNC_Exception() : tZELNativeClass(u"Exception")
{
    if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Exception");
    SetClassID(ClassID);
    RegisterMethod(u"finalize", ExceptionFinalize);
    RegisterConstructor(ExceptionConstruct);
}

tZELNC_Exception::~tZELNC_Exception() = default;

iZELDispatch2* ZELCreateExceptionClass()
{
    return new tZELNC_Exception;
}

} // namespace ZEL
