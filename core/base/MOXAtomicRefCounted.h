// tMOXAtomicRefCounted: the reference count of the storage objects that
// streams and decode threads take and drop on any thread (archives, XP3
// segment data, the file media). The count starts at one, the creator's; the
// last release deletes the object as the type T that derives from it.
//
// Script objects count their references on the GUI thread alone and keep
// their own count (tZELDispatch).

#pragma once

#include "script/runtime/ZELTypes.h"

#include <atomic>

namespace MOX {

template <typename T>
class tMOXAtomicRefCounted
{
public:
    tMOXAtomicRefCounted(const tMOXAtomicRefCounted&) = delete;
    tMOXAtomicRefCounted& operator=(const tMOXAtomicRefCounted&) = delete;

    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete static_cast<T*>(this);
    }

protected:
    tMOXAtomicRefCounted() = default;
    ~tMOXAtomicRefCounted() = default;

private:
    std::atomic<zel_int> RefCount{1};
};

} // namespace MOX
