// tZELClosureRef: one counted reference on each half of a closure pair (an
// object and the this-object it is called with), given back when the holder
// goes. It is how the host keeps a script callback (an event action, a
// continuous handler, System's handlers) beside tZELRef, which holds one
// object.
//
//   tZELClosureRef::Retain(object, objthis)   adds a reference on each half
//
// The object is null in an empty holder; the this-object may be null in a
// full one, and calls then pass the object itself (GetCallThis).

#pragma once

#include "script/runtime/ZELDispatchIntf.h"
#include "script/runtime/ZELVariant.h"

#include <utility>

namespace ZEL {

class tZELClosureRef
{
public:
    tZELClosureRef() = default;
    tZELClosureRef(const tZELClosureRef&) = delete;
    tZELClosureRef& operator=(const tZELClosureRef&) = delete;
    tZELClosureRef(tZELClosureRef&& other) noexcept
        : Closure(std::exchange(other.Closure, tZELVariantClosure{nullptr, nullptr}))
    {}
    tZELClosureRef& operator=(tZELClosureRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            Closure = std::exchange(other.Closure, tZELVariantClosure{nullptr, nullptr});
        }
        return *this;
    }
    ~tZELClosureRef() { Reset(); }

    [[nodiscard]] static tZELClosureRef Retain(iZELDispatch2* object, iZELDispatch2* objthis)
    {
        if (object) object->AddRef();
        if (objthis) objthis->AddRef();
        return tZELClosureRef(object, objthis);
    }
    [[nodiscard]] static tZELClosureRef Retain(const tZELVariantClosure& closure)
    {
        return Retain(closure.Object, closure.ObjThis);
    }

    iZELDispatch2* GetObject() const { return Closure.Object; }
    iZELDispatch2* GetObjThis() const { return Closure.ObjThis; }
    // The this-object of a call: the object itself when the pair has none.
    iZELDispatch2* GetCallThis() const
    {
        return Closure.ObjThis ? Closure.ObjThis : Closure.Object;
    }
    const tZELVariantClosure& Get() const { return Closure; }
    bool Is(const iZELDispatch2* object, const iZELDispatch2* objthis) const
    {
        return Closure.Object == object && Closure.ObjThis == objthis;
    }
    explicit operator bool() const { return Closure.Object != nullptr; }

    // Releases both halves, the object first, after forgetting them: a
    // release may run code that looks here.
    void Reset()
    {
        const tZELVariantClosure old = std::exchange(Closure, tZELVariantClosure{nullptr, nullptr});
        if (old.Object) old.Object->Release();
        if (old.ObjThis) old.ObjThis->Release();
    }

private:
    tZELClosureRef(iZELDispatch2* object, iZELDispatch2* objthis) : Closure{object, objthis} {}

    tZELVariantClosure Closure{nullptr, nullptr};
};

} // namespace ZEL
