#include "script/runtime/ZELObjectProxy.h"

namespace ZEL {

tZELObjectProxy::~tZELObjectProxy()
{
    SetObjects(nullptr, nullptr);
}

void tZELObjectProxy::SetObjects(iZELDispatch2* first, iZELDispatch2* second)
{
    if (first) first->AddRef();
    Replace(first, true, second);
}

void tZELObjectProxy::SetObjectsFirstHeld(iZELDispatch2* first, iZELDispatch2* second)
{
    Replace(first, false, second);
}

void tZELObjectProxy::Replace(iZELDispatch2* first, bool firstCounted, iZELDispatch2* second)
{
    if (second) second->AddRef();
    iZELDispatch2* oldFirst = FirstCounted ? First : nullptr;
    iZELDispatch2* oldSecond = Second;
    First = first;
    FirstCounted = firstCounted;
    Second = second;
    if (oldFirst) oldFirst->Release();
    if (oldSecond) oldSecond->Release();
}

// A proxy without a first object forwards to the second alone; without either
// it has no members.
template <typename OpT>
zel_int tZELObjectProxy::Forward(iZELDispatch2* objthis, OpT op)
{
    if (First) {
        const zel_int hr = op(First, objthis ? objthis : First);
        if (hr != ZEL_R_MEMBER_NOT_FOUND || Second == First) return hr;
    }
    if (!Second) return ZEL_R_MEMBER_NOT_FOUND;
    return op(Second, objthis ? objthis : Second);
}

zel_int tZELObjectProxy::CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                    tZELVariant* result, zel_int numparams, tZELVariant** params,
                                    iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->CallMember(flags, name, hint, result, numparams, params, t);
    });
}

zel_int tZELObjectProxy::CallMemberByIndex(zel_uint32 flags, zel_int index, tZELVariant* result,
                                           zel_int numparams, tZELVariant** params,
                                           iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->CallMemberByIndex(flags, index, result, numparams, params, t);
    });
}

zel_int tZELObjectProxy::GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                   tZELVariant* result, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->GetMember(flags, name, hint, result, t);
    });
}

zel_int tZELObjectProxy::GetMemberByIndex(zel_uint32 flags, zel_int index, tZELVariant* result,
                                          iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->GetMemberByIndex(flags, index, result, t);
    });
}

zel_int tZELObjectProxy::SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                   const tZELVariant* param, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->SetMember(flags, name, hint, param, t);
    });
}

zel_int tZELObjectProxy::SetMemberByIndex(zel_uint32 flags, zel_int index, const tZELVariant* param,
                                          iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->SetMemberByIndex(flags, index, param, t);
    });
}

zel_int tZELObjectProxy::CountMembers(zel_int* result, const zel_char* name, zel_uint32* hint,
                                      iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->CountMembers(result, name, hint, t);
    });
}

zel_int tZELObjectProxy::CountMembersByIndex(zel_int* result, zel_int index, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->CountMembersByIndex(result, index, t);
    });
}

zel_int tZELObjectProxy::SetMemberByString(zel_uint32 flags, tZELVariantString* name,
                                           const tZELVariant* param, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->SetMemberByString(flags, name, param, t);
    });
}

zel_int tZELObjectProxy::EnumerateMembers(zel_uint32, tZELVariantClosure*, iZELDispatch2*)
{
    return ZEL_R_NOT_IMPLEMENTED;
}

zel_int tZELObjectProxy::DeleteMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                      iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->DeleteMember(flags, name, hint, t);
    });
}

zel_int tZELObjectProxy::DeleteMemberByIndex(zel_uint32 flags, zel_int index,
                                             iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->DeleteMemberByIndex(flags, index, t);
    });
}

zel_int tZELObjectProxy::Invalidate(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                    iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->Invalidate(flags, name, hint, t);
    });
}

zel_int tZELObjectProxy::InvalidateByIndex(zel_uint32 flags, zel_int index, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->InvalidateByIndex(flags, index, t);
    });
}

zel_int tZELObjectProxy::IsValid(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                 iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->IsValid(flags, name, hint, t);
    });
}

zel_int tZELObjectProxy::IsValidByIndex(zel_uint32 flags, zel_int index, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->IsValidByIndex(flags, index, t);
    });
}

zel_int tZELObjectProxy::NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                     iZELDispatch2** result, zel_int numparams,
                                     tZELVariant** params, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->NewInstance(flags, name, hint, result, numparams, params, t);
    });
}

zel_int tZELObjectProxy::NewInstanceByIndex(zel_uint32 flags, zel_int index, iZELDispatch2** result,
                                            zel_int numparams, tZELVariant** params,
                                            iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->NewInstanceByIndex(flags, index, result, numparams, params, t);
    });
}

zel_int tZELObjectProxy::ReservedA()
{
    return ZEL_R_NOT_IMPLEMENTED;
}

zel_int tZELObjectProxy::IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                      const zel_char* className, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->IsInstanceOf(flags, name, hint, className, t);
    });
}

zel_int tZELObjectProxy::IsInstanceOfByIndex(zel_uint32 flags, zel_int index,
                                             const zel_char* className, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->IsInstanceOfByIndex(flags, index, className, t);
    });
}

zel_int tZELObjectProxy::DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                     tZELVariant* result, const tZELVariant* param,
                                     iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->DoOperation(flags, name, hint, result, param, t);
    });
}

zel_int tZELObjectProxy::DoOperationByIndex(zel_uint32 flags, zel_int index, tZELVariant* result,
                                            const tZELVariant* param, iZELDispatch2* objthis)
{
    return Forward(objthis, [&](iZELDispatch2* o, iZELDispatch2* t) {
        return o->DoOperationByIndex(flags, index, result, param, t);
    });
}

zel_int tZELObjectProxy::AccessNativeInstance(zel_int, zel_int32, iZELNativeInstance**)
{
    return ZEL_R_NOT_IMPLEMENTED;
}

zel_int tZELObjectProxy::AccessInstanceInfo(zel_int, zel_uint, tZELVariant*)
{
    return ZEL_R_NOT_IMPLEMENTED;
}

zel_int tZELObjectProxy::ReservedB()
{
    return ZEL_R_NOT_IMPLEMENTED;
}

zel_int tZELObjectProxy::ReservedC()
{
    return ZEL_R_NOT_IMPLEMENTED;
}

} // namespace ZEL
