/*
 * Each function here first offers an operation to the object inside a stored value, through that
 * object's methods called without a member name, and otherwise works on the plain value or answers
 * with a fixed code. Reads, writes and compound operations share one pattern: a success or a real
 * error from the object is final, and a no-property code leads on to the stored variant. Failures
 * travel back as negative codes, which callers must test. The property class at the end is the
 * other side of the same protocol, an object that answers nameless reads and writes from a variant
 * it points to.
 */
#include "script/runtime/ZELMemberValue.h"

#include "script/runtime/ZELError.h"

#include <string_view>

namespace ZEL {

namespace {

bool SameName(const zel_char* a, std::u16string_view b)
{
    // The null test must come first, since a string view cannot be built from a null pointer; a
    // null name matches no class.
    return a && std::u16string_view(a) == b;
}

} // namespace

zel_int ZELCallMemberValue(zel_uint32 flags, const tZELVariant* value, tZELVariant* result,
                           zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    if (value->Type() != vtObject) return ZEL_R_INVALID_TYPE;
    const tZELHeldClosure held(*value);
    if (!held.Object) return ZEL_R_INVALID_TYPE;
    zel_int hr = held.Object->CallMember(flags, nullptr, nullptr, result, numparams, params,
                                         held.This(objthis));
    // Only this one code leads to the second attempt. Other failures, ZEL_R_NOT_IMPLEMENTED
    // included, go back to the caller as they are.
    if (hr != ZEL_R_INVALID_TYPE) return hr;

    // Not callable itself: a property whose value is callable.
    tZELVariant target;
    // The getter runs with flags 0, as the caller's flags belong to the call and not to this read.
    hr = held.Object->GetMember(0, nullptr, nullptr, &target, held.This(objthis));
    if (hr < 0) return hr;
    // A getter that yields, say, the integer 5 raises a conversion error here instead of returning
    // a code.
    if (target.Type() != vtObject) ZELThrowVariantConvertError(target, vtObject);
    const tZELHeldClosure callee(target);
    if (!callee.Object) return ZEL_R_INVALID_TYPE;
    // The fallback is the caller's objthis, not the property's context, and there is no third
    // attempt if this call fails.
    return callee.Object->CallMember(flags, nullptr, nullptr, result, numparams, params,
                                     callee.This(objthis));
}

zel_int ZELGetMemberValue(zel_uint32 flags, const tZELVariant* value, tZELVariant* result,
                          iZELDispatch2* objthis)
{
    if (!(flags & ZEL_F_IGNORE_PROPERTY) && value->Type() == vtObject) {
        const tZELHeldClosure held(*value);
        // A null object gets a no-property code, so it is read as a plain value below.
        const zel_int hr = held.Object ? held.Object->GetMember(0, nullptr, nullptr, result,
                                                                held.This(objthis))
                                       : ZEL_R_NOT_IMPLEMENTED;
        if (hr >= 0 || !ZELIsNoPropertyResult(hr)) return hr;
        // No property: the value itself, as it was when the call began.
        if (!result) return ZEL_R_INVALID_PARAM;
        // Taken from the held pointers because the getter may have changed or dropped the stored
        // value.
        result->SetObject(held.Object, held.Context);
        return ZEL_R_OK;
    }
    if (!result) return ZEL_R_INVALID_PARAM;
    *result = *value;
    return ZEL_R_OK;
}

zel_int ZELSetPropertyValue(const tZELVariant& value, const tZELVariant* param,
                            iZELDispatch2* objthis)
{
    if (value.Type() != vtObject) return ZEL_R_INVALID_TYPE;
    const tZELHeldClosure held(value);
    if (!held.Object) return ZEL_R_NOT_IMPLEMENTED;
    return held.Object->SetMember(0, nullptr, nullptr, param, held.This(objthis));
}

zel_int ZELSetMemberValue(zel_uint32 flags, tZELVariant* value, const tZELVariant* param,
                          iZELDispatch2* objthis)
{
    if (!(flags & ZEL_F_IGNORE_PROPERTY) && value->Type() == vtObject) {
        const zel_int hr = ZELSetPropertyValue(*value, param, objthis);
        // Past this point the object has no setter to offer, so assigning 5 replaces the object
        // itself with 5.
        if (hr >= 0 || !ZELIsNoPropertyResult(hr)) return hr;
    }
    if (!param) return ZEL_R_INVALID_PARAM;
    *value = *param;
    return ZEL_R_OK;
}

zel_int ZELInvalidateMemberValue(zel_uint32 flags, const tZELVariant* value, iZELDispatch2* objthis)
{
    if (!ZELIsObjectWithObject(*value)) return ZEL_R_FALSE;
    const tZELHeldClosure held(*value);
    return held.Object->Invalidate(flags, nullptr, nullptr, held.This(objthis));
}

zel_int ZELIsValidMemberValue(zel_uint32 flags, const tZELVariant* value, iZELDispatch2* objthis)
{
    if (!ZELIsObjectWithObject(*value)) return ZEL_R_TRUE;
    const tZELHeldClosure held(*value);
    return held.Object->IsValid(flags, nullptr, nullptr, held.This(objthis));
}

zel_int ZELNewInstanceOfMemberValue(zel_uint32 flags, const tZELVariant* value,
                                    iZELDispatch2** result, zel_int numparams, tZELVariant** params,
                                    iZELDispatch2* objthis)
{
    if (!ZELIsObjectWithObject(*value)) return ZEL_R_INVALID_TYPE;
    const tZELHeldClosure held(*value);
    return held.Object->NewInstance(flags, nullptr, nullptr, result, numparams, params,
                                    held.This(objthis));
}

zel_int ZELIsInstanceOfValue(zel_uint32 flags, const tZELVariant* value, const zel_char* className,
                             iZELDispatch2* objthis)
{
    const tZELVariantType type = value->Type();
    if (type == vtVoid) return ZEL_R_FALSE;
    // Tested after void but before the object is asked, so even a null object counts as an
    // "Object", though of no other class.
    if (SameName(className, u"Object")) return ZEL_R_TRUE;
    switch (type) {
    case vtInteger:
    case vtReal: return SameName(className, u"Number") ? ZEL_R_TRUE : ZEL_R_FALSE;
    case vtString: return SameName(className, u"String") ? ZEL_R_TRUE : ZEL_R_FALSE;
    case vtOctet: return SameName(className, u"Octet") ? ZEL_R_TRUE : ZEL_R_FALSE;
    case vtObject: {
        if (!ZELIsObjectWithObject(*value)) return ZEL_R_FALSE;
        const tZELHeldClosure held(*value);
        return held.Object->IsInstanceOf(flags, nullptr, nullptr, className, held.This(objthis));
    }
    default: return ZEL_R_FALSE;
    }
}

zel_int ZELDoOperationOnProperty(zel_uint32 op, const tZELVariant& value, tZELVariant* result,
                                 iZELDispatch2* objthis, const tZELVariant* param)
{
    if (!ZELIsObjectWithObject(value)) return ZEL_R_INVALID_TYPE;
    const tZELHeldClosure held(value);
    tZELVariant current;
    zel_int hr = held.Object->GetMember(0, nullptr, nullptr, &current, held.This(objthis));
    if (hr < 0) return hr;
    // Works on a local copy, so a failing setter leaves both the stored value and result
    // untouched.
    ZELDoVariantOperation(op, current, param);
    hr = held.Object->SetMember(0, nullptr, nullptr, &current, held.This(objthis));
    if (hr < 0) return hr;
    if (result) *result = current;
    return ZEL_R_OK;
}

zel_int ZELDoOperationOnMemberValue(zel_uint32 flags, tZELVariant* value, tZELVariant* result,
                                    iZELDispatch2* objthis, const tZELVariant* param)
{
    const zel_uint32 op = flags & ZEL_F_OPERATION_MASK;
    // Checked before any getter runs, so a refused operation has no side effects.
    if (!ZELIsValidOperation(op, param)) return ZEL_R_INVALID_PARAM;
    // An object value is a property whatever the flags say.
    if (ZELIsObjectWithObject(*value)) {
        const zel_int hr = ZELDoOperationOnProperty(op, *value, result, objthis, param);
        if (hr >= 0 || !ZELIsNoPropertyResult(hr)) return hr;
    }
    // Done in place: adding 3 to a stored 5 leaves 8 in the member, and result receives the same
    // 8.
    ZELDoVariantOperation(op, *value, param);
    if (result) *result = *value;
    return ZEL_R_OK;
}

// ----- tZELSimpleGetSetProperty -------------------------------------------------

zel_int tZELSimpleGetSetProperty::GetMember(zel_uint32, const zel_char* name, zel_uint32*,
                                            tZELVariant* result, iZELDispatch2*)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    // This is a no-property code, so ZELGetMemberValue then hands out the detached property object
    // itself.
    if (!Value) return ZEL_R_INVALID_OBJECT;
    if (result) *result = *Value;
    return ZEL_R_OK;
}

zel_int tZELSimpleGetSetProperty::SetMember(zel_uint32, const zel_char* name, zel_uint32*,
                                            const tZELVariant* param, iZELDispatch2*)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    if (!Value) return ZEL_R_INVALID_OBJECT;
    if (!param) return ZEL_R_INVALID_PARAM;
    *Value = *param;
    return ZEL_R_OK;
}

zel_int tZELSimpleGetSetProperty::SetMemberByString(zel_uint32 flags, tZELVariantString* name,
                                                    const tZELVariant* param,
                                                    iZELDispatch2* objthis)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    return SetMember(flags, nullptr, nullptr, param, objthis);
}

} // namespace ZEL
