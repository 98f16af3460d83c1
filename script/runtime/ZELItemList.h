// The base of the built-in Array's objects as the executor sees them: an
// object whose numbered items are a vector of values that the executor reads
// and writes in place when no rule of the item slots is involved (an item
// that is an object may be a property; an object stored with the array as its
// context is self-bound; a write far past the end grows the array by many
// items). The array recognises its class by its table, as the other
// recognised classes do, and shows its items here while its native instance
// has them and it is valid.

#pragma once

#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELValueVector.h"

namespace ZEL {

// The most items an array holds.
inline constexpr zel_uint ZELArrayMaxItems = 1u << 26;

// The table of the Array objects' class, recorded by its constructor as
// ZELRecordClassTable records the other recognised classes.
inline const void* ZELArrayObjectTable = nullptr;

class tZELItemListObject : public tZELCustomObject
{
public:
    explicit tZELItemListObject(zel_int hashBits) : tZELCustomObject(hashBits) {}

    // The object as an Array object, or null.
    static tZELItemListObject* AsItemList(iZELDispatch2* object)
    {
        return object && ZELGetClassTable(object) == ZELArrayObjectTable
                       ? static_cast<tZELItemListObject*>(object)
                       : nullptr;
    }
    // The items, or null while they must be reached through the slots.
    tZELValueVector* GetItemsInPlace() const { return IsInvalidated() ? nullptr : ItemsInPlace; }
    void SetItemsInPlace(tZELValueVector* items) { ItemsInPlace = items; }
    // Items that go away are shown no longer.
    void ForgetItemsInPlace(const tZELValueVector* items)
    {
        if (ItemsInPlace == items) ItemsInPlace = nullptr;
    }

protected:
    ~tZELItemListObject() override = default;

private:
    tZELValueVector* ItemsInPlace = nullptr;
};

} // namespace ZEL
