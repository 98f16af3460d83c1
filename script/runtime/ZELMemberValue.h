// Member values: one member operation applied to one stored value.
//
// A member holds a tZELVariant. When that value is an object, the object
// decides what reading, writing, calling or operating on the member means: a
// property object answers GetMember and SetMember without a name by running
// its getter and setter, a function object answers CallMember without a name.
// An object whose nameless GetMember or SetMember fails with one of the
// "no-property" codes (ZEL_R_INVALID_OBJECT, ZEL_R_INVALID_TYPE,
// ZEL_R_NOT_IMPLEMENTED) is read and written as a plain value. The custom
// object, the code contexts, the executor and the array object all go through
// these functions, so a member behaves the same wherever it is stored.
//
// The this object of an operation on an object value is the value's own
// context when it has one, else the objthis given. The value's object and
// context are held for the length of every call, so a callee that drops the
// member (and with it the stored value) cannot pull them away mid-call. Only
// the writers (ZELSetMemberValue, ZELDoOperationOnMemberValue) touch the
// storage again after an object answered a no-property code; a container whose
// members a callee can remove looks the member up again instead, as the custom
// object does.

#pragma once

#include "script/runtime/ZELDispatch.h"

namespace ZEL {

[[nodiscard]] inline bool ZELIsNoPropertyResult(zel_int hr)
{
    return hr == ZEL_R_INVALID_OBJECT || hr == ZEL_R_INVALID_TYPE || hr == ZEL_R_NOT_IMPLEMENTED;
}

// True for an object value whose object is not null.
[[nodiscard]] inline bool ZELIsObjectWithObject(const tZELVariant& value)
{
    return value.Type() == vtObject && value.AsObjectClosureNoAddRef().Object;
}

// One reference on the object and on the context of an object value, for the
// length of a call on it.
class tZELHeldClosure
{
public:
    explicit tZELHeldClosure(const tZELVariant& value)
        : Object(value.AsObjectClosureNoAddRef().Object),
          Context(value.AsObjectClosureNoAddRef().ObjThis)
    {
        if (Object) Object->AddRef();
        if (Context) Context->AddRef();
    }
    tZELHeldClosure(const tZELHeldClosure&) = delete;
    tZELHeldClosure& operator=(const tZELHeldClosure&) = delete;
    ~tZELHeldClosure()
    {
        if (Object) Object->Release();
        if (Context) Context->Release();
    }

    // The this object of a call: the value's own context, else the caller's.
    iZELDispatch2* This(iZELDispatch2* objthis) const { return Context ? Context : objthis; }

    iZELDispatch2* const Object;
    iZELDispatch2* const Context;
};

zel_int ZELCallMemberValue(zel_uint32 flags, const tZELVariant* value, tZELVariant* result,
                           zel_int numparams, tZELVariant** params, iZELDispatch2* objthis);
zel_int ZELGetMemberValue(zel_uint32 flags, const tZELVariant* value, tZELVariant* result,
                          iZELDispatch2* objthis);
zel_int ZELSetMemberValue(zel_uint32 flags, tZELVariant* value, const tZELVariant* param,
                          iZELDispatch2* objthis);
zel_int ZELInvalidateMemberValue(zel_uint32 flags, const tZELVariant* value,
                                 iZELDispatch2* objthis);
zel_int ZELIsValidMemberValue(zel_uint32 flags, const tZELVariant* value, iZELDispatch2* objthis);
zel_int ZELNewInstanceOfMemberValue(zel_uint32 flags, const tZELVariant* value,
                                    iZELDispatch2** result, zel_int numparams, tZELVariant** params,
                                    iZELDispatch2* objthis);
// The instanceof operator on any value: void is an instance of nothing, every
// other value of "Object", numbers of "Number", strings of "String", octets of
// "Octet"; objects answer for themselves.
zel_int ZELIsInstanceOfValue(zel_uint32 flags, const tZELVariant* value, const zel_char* className,
                             iZELDispatch2* objthis);
// Compound assignment: operation number flags & ZEL_F_OPERATION_MASK. A value
// holding an object is read and written through that object's GetMember and
// SetMember unless it answers a no-property code.
zel_int ZELDoOperationOnMemberValue(zel_uint32 flags, tZELVariant* value, tZELVariant* result,
                                    iZELDispatch2* objthis, const tZELVariant* param);

// The property halves of ZELSetMemberValue and ZELDoOperationOnMemberValue,
// for containers that store the plain value themselves: the object of an
// object value is written (or read, operated on and written) through its
// nameless GetMember and SetMember. A no-property code (ZELIsNoPropertyResult)
// says that the caller is to treat the value as plain; the value is not
// touched here.
zel_int ZELSetPropertyValue(const tZELVariant& value, const tZELVariant* param,
                            iZELDispatch2* objthis);
zel_int ZELDoOperationOnProperty(zel_uint32 op, const tZELVariant& value, tZELVariant* result,
                                 iZELDispatch2* objthis, const tZELVariant* param);

// The property object through which a missing-member method reads or supplies
// a value: GetMember and SetMember without a name read and write the referenced
// value, which its creator owns. The creator detaches it before the value goes
// away; a detached property (one a script kept after the call) answers
// ZEL_R_INVALID_OBJECT instead of reaching a value that no longer exists.
class tZELSimpleGetSetProperty : public tZELDispatch
{
public:
    explicit tZELSimpleGetSetProperty(tZELVariant& value) : Value(&value) {}

    void Detach() { Value = nullptr; }

    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override;
    zel_int SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                      const tZELVariant* param, iZELDispatch2* objthis) override;
    zel_int SetMemberByString(zel_uint32 flags, tZELVariantString* name, const tZELVariant* param,
                              iZELDispatch2* objthis) override;

private:
    tZELVariant* Value;
};

} // namespace ZEL
