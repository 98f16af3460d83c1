// tZELRef: one counted reference to an object, given back when the holder
// goes. It is the one type that owns references across a scope, in place of
// hand-written AddRef and Release pairs; a raw pointer means a borrowed one.
//
//   tZELRef<iZELDispatch2>::Adopt(p)   takes over the reference p came with
//                                      (a creator's, or one a callee handed)
//   tZELRef<iZELDispatch2>::Retain(p)  adds a reference of its own
//
// Works for every reference-counted type of the engine (objects, script
// blocks, the engine itself) and for the system's component objects: T needs
// AddRef and Release. A null holder holds nothing. Calls says how the holder
// reaches them; the default calls them directly, and a host with objects
// that need the calls made another way (from code exempt from a check, say)
// passes its own.

#pragma once

#include <utility>

namespace ZEL {

struct tZELRefCalls
{
    template <typename T>
    static void AddRef(T* object)
    {
        object->AddRef();
    }
    template <typename T>
    static void Release(T* object)
    {
        object->Release();
    }
};

template <typename T, typename Calls = tZELRefCalls>
class tZELRef
{
public:
    tZELRef() = default;
    tZELRef(const tZELRef&) = delete;
    tZELRef& operator=(const tZELRef&) = delete;
    tZELRef(tZELRef&& other) noexcept : Object(std::exchange(other.Object, nullptr)) {}
    tZELRef& operator=(tZELRef&& other) noexcept
    {
        if (this != &other) Reset(std::exchange(other.Object, nullptr));
        return *this;
    }
    ~tZELRef() { Reset(); }

    [[nodiscard]] static tZELRef Adopt(T* object) { return tZELRef(object); }
    [[nodiscard]] static tZELRef Retain(T* object)
    {
        if (object) Calls::AddRef(object);
        return tZELRef(object);
    }

    T* Get() const { return Object; }
    T* operator->() const { return Object; }
    explicit operator bool() const { return Object != nullptr; }
    // Gives up the reference without releasing it; the caller owns it now.
    [[nodiscard]] T* Leak() { return std::exchange(Object, nullptr); }
    // Releases what it held (after forgetting it: the release may run code
    // that looks here) and holds an adopted object instead.
    void Reset(T* adopted = nullptr)
    {
        if (T* old = std::exchange(Object, adopted)) Calls::Release(old);
    }

private:
    explicit tZELRef(T* object) : Object(object) {}

    T* Object = nullptr;
};

} // namespace ZEL
