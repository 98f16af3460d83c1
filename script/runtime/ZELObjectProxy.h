// tZELObjectProxy makes two objects look like one: every member operation is
// tried on the first object and, when that one answers "member not found", on
// the second. The executor keeps one in each running function's frame to
// resolve names on the function's this object first and on the global object
// after it.
//
// The proxy is not reference counted: it lives inside its owner, AddRef and
// Release answer 1 and never delete it. It holds one reference on each object
// it forwards to, except a first object that its owner holds for as long as
// the proxy forwards to it (the executor's this, held by this's register):
// a call then saves a pair of reference counts.

#pragma once

#include "script/runtime/ZELDispatch.h"

namespace ZEL {

class tZELObjectProxy : public iZELDispatch2
{
public:
    tZELObjectProxy() { ZELRecordClassTable(ZEL_CLASS_OBJECT_PROXY, this); }
    tZELObjectProxy(const tZELObjectProxy&) = delete;
    tZELObjectProxy& operator=(const tZELObjectProxy&) = delete;
    virtual ~tZELObjectProxy();

    // Both objects at once (either may be null), a reference added to each;
    // the references held before are dropped.
    void SetObjects(iZELDispatch2* first, iZELDispatch2* second);
    // The same, with no reference on first: the caller keeps it alive until
    // the objects are set again.
    void SetObjectsFirstHeld(iZELDispatch2* first, iZELDispatch2* second);
    iZELDispatch2* GetFirstNoAddRef() const { return First; }
    // Whether the proxy holds these objects as SetObjectsFirstHeld set them.
    bool HoldsFirstHeld(iZELDispatch2* first, iZELDispatch2* second) const
    {
        return First == first && !FirstCounted && Second == second;
    }
    iZELDispatch2* GetSecondNoAddRef() const { return Second; }
    // The object as a proxy of this very class, or null.
    static tZELObjectProxy* AsProxy(iZELDispatch2* object)
    {
        return object && ZELIsOfClass(object, ZEL_CLASS_OBJECT_PROXY)
                       ? static_cast<tZELObjectProxy*>(object)
                       : nullptr;
    }

    zel_int AddRef() override { return 1; }
    zel_int Release() override { return 1; }
    // Every other slot: the member operations and SetMemberByString go to the
    // first object, then to the second; the rest answer "not implemented".
    ZEL_DISPATCH_OVERRIDE_ALL_BUT_REFS

private:
    // Calls op(object, objthis) on the first object, then on the second when
    // the first lacks the member.
    template <typename OpT>
    zel_int Forward(iZELDispatch2* objthis, OpT op);

    void Replace(iZELDispatch2* first, bool firstCounted, iZELDispatch2* second);

    iZELDispatch2* First = nullptr;
    iZELDispatch2* Second = nullptr;
    // Whether the proxy holds a reference on First.
    bool FirstCounted = false;
};

} // namespace ZEL
