/*
 * Routes member operations through a pair of objects and keeps the reference counts on that pair
 * balanced. Both setters and the destructor end in Replace, the one place here that changes the
 * pair. The methods expanded from the slot table either go through Forward, which decides whose
 * answer counts, or return ZEL_R_NOT_IMPLEMENTED at once.
 */
#include "script/runtime/ZELObjectProxy.h"

namespace ZEL {

tZELObjectProxy::~tZELObjectProxy()
{
    // Gives back the counted references; a first object set by SetObjectsFirstHeld is not
    // released, because Replace looks at FirstCounted.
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
    // New references are taken before old ones are dropped, so setting the same object again
    // cannot bring its count to zero in between.
    if (second) second->AddRef();
    iZELDispatch2* oldFirst = FirstCounted ? First : nullptr;
    iZELDispatch2* oldSecond = Second;
    First = first;
    FirstCounted = firstCounted;
    Second = second;
    // Released last, once the fields hold the new pair: a release may delete the object and run
    // code that reaches this proxy.
    if (oldFirst) oldFirst->Release();
    if (oldSecond) oldSecond->Release();
}

// A proxy without a first object forwards to the second alone; without either
// it has no members.
template <typename OpT>
zel_int tZELObjectProxy::Forward(iZELDispatch2* objthis, OpT op)
{
    if (First) {
        // With a null objthis, each object tried stands as its own this, so a fallback runs on
        // Second with Second, not First.
        const zel_int hr = op(First, objthis ? objthis : First);
        // Any other result, a failure included, is final; the second try is also skipped when it
        // would ask the same object again.
        if (hr != ZEL_R_MEMBER_NOT_FOUND || Second == First) return hr;
    }
    if (!Second) return ZEL_R_MEMBER_NOT_FOUND;
    return op(Second, objthis ? objthis : Second);
}

// The forwarding slots, generated from the slot table. Each passes its own
// arguments on, except that the lambda's objthis (the object's own or the
// caller's) stands for the caller's.
#define ZEL_PROXY_CALL(Name, Params, Args)                                                         \
    zel_int tZELObjectProxy::Name Params                                                           \
    {                                                                                              \
        return Forward(objthis, [&](iZELDispatch2* object, iZELDispatch2* objthis) {               \
            return object->Name Args;                                                              \
        });                                                                                        \
    }
#define ZEL_PROXY_PAIR(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs)                      \
    ZEL_PROXY_CALL(Name, ZEL_SLOT_NAME_PARAMS(Pre, Post), ZEL_SLOT_NAME_ARGS(PreArgs, PostArgs))   \
    ZEL_PROXY_CALL(NameByIndex, ZEL_SLOT_INDEX_PARAMS(Pre, Post),                                  \
                   ZEL_SLOT_INDEX_ARGS(PreArgs, PostArgs))
#define ZEL_PROXY_ONE_FORWARD(Name, Params, Args) ZEL_PROXY_CALL(Name, Params, Args)
#define ZEL_PROXY_ONE_LOCAL(Name, Params, Args)                                                    \
    zel_int tZELObjectProxy::Name Params                                                           \
    {                                                                                              \
        ZELIgnoreSlotArgs Args;                                                                    \
        return ZEL_R_NOT_IMPLEMENTED;                                                              \
    }
// Forward here is a column of the slot table, pasted onto the macro name to pick the FORWARD or
// LOCAL body.
#define ZEL_PROXY_ONE(Name, Forward, Params, Args) ZEL_PROXY_ONE_##Forward(Name, Params, Args)
ZEL_DISPATCH_SLOTS(ZEL_SLOT_IGNORE, ZEL_PROXY_PAIR, ZEL_PROXY_ONE)
#undef ZEL_PROXY_CALL
#undef ZEL_PROXY_PAIR
#undef ZEL_PROXY_ONE_FORWARD
#undef ZEL_PROXY_ONE_LOCAL
#undef ZEL_PROXY_ONE

} // namespace ZEL
