/*
 * Builds script containers for native code: the class table gives a factory, the factory a class
 * object, and that object the instance, which is then filled element by element.
 */
#include "script/classes/ZELClassResults.h"

#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"

namespace ZEL {

namespace {

// An instance of a built-in class made through its factory.
iZELDispatch2* NewInstanceOf(tZELBuiltinClassIndex index)
{
    const tZELBuiltinClassFactory factory = ZELGetBuiltinClassFactory(index);
    if (!factory) ZELThrowError(ZELInternalError);
    iZELDispatch2* cls = factory();
    if (!cls) ZELThrowError(ZELInternalError);
    iZELDispatch2* object = nullptr;
    const zel_int hr = cls->NewInstance(0, nullptr, nullptr, &object, 0, nullptr, cls);
    // Released before the result is checked, so that success and failure alike have only the
    // object left to deal with.
    cls->Release();
    if (hr < 0 || !object) {
        if (object) object->Release();
        // A success code without an object becomes -1, so that it still counts as a failure.
        ZELThrowFromResultCode(hr < 0 ? hr : -1);
    }
    return object;
}

} // namespace

iZELDispatch2* ZELNewResultArray()
{
    return NewInstanceOf(ZELBuiltinArray);
}

void ZELSetResultArrayElement(iZELDispatch2* array, zel_int index, const tZELVariant& value,
                              zel_uint32 flags)
{
    ZELThrowFromResultCode(array->SetMemberByIndex(flags, index, &value, array));
}

iZELDispatch2* ZELNewResultDictionary()
{
    return NewInstanceOf(ZELBuiltinDictionary);
}

} // namespace ZEL
