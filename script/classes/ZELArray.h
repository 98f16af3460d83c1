// The script class `Array`: the language's list, an object whose items are a
// vector of values reached by numeric member names (0 the first item, -1 the
// last) and by the methods of the class, and the functions through which
// native code makes and reads arrays.
//
// An Array object is a tZELArrayObject (a custom object whose named members
// are the class's methods) holding a tZELArrayNI (the items). Member names
// that read as numbers ("3", " -1 ", "+ 2", "1.9") go to the items; every
// other name is an ordinary member.
//
// Self-bound items: an item holding an object value whose context is the
// array itself (a method of the array, say) holds no counted reference to the
// array, or an array holding its own methods would keep itself alive. Every
// store of such an item gives the array's reference back, and every removal
// or overwrite takes it again before the item goes.
//
// Items leave the array before their values are released: what a released
// object's finalizer does to the array finds it settled.
//
// Sizes: an array holds at most ZELArrayMaxItems items. A count or index that
// asks for more raises ZELRangeError before any item changes, so a script
// cannot make the engine allocate gigabytes with a single negative count.

#pragma once

#include "script/classes/ZELStructText.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELItemList.h"
#include "script/runtime/ZELNativeClass.h"

#include <vector>

namespace ZEL {

// The class ID of "Array", registered on first use.
zel_int32 ZELArrayClassID();

class tZELArrayNI : public tZELNativeInstance, public tZELSaveStructuredDataCallback
{
public:
    tZELArrayNI() = default;
    ~tZELArrayNI() override;
    tZELArrayNI(const tZELArrayNI&) = delete;
    tZELArrayNI& operator=(const tZELArrayNI&) = delete;

    // Succeeds without arguments; any argument answers ZEL_R_BAD_PARAM_COUNT.
    zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis) override;
    void SaveStructuredData(ZELArrayStructureStack& stack, iZELTextWriteStream& stream,
                            const tZELString& indent) override;

    zel_uint Count() const { return static_cast<zel_uint>(Items.size()); }

    // ----- changes under the self-bound rule
    // Removes every item; the values are released after the array is empty.
    void ClearItems();
    void Store(size_t index, const tZELVariant& value);
    void Append(const tZELVariant& value);
    void Insert(size_t index, const tZELVariant& value);
    // Makes room for count void items at index.
    void InsertVoid(size_t index, size_t count);
    void Remove(size_t index);
    // Removes the items at the indexes (ascending).
    void RemoveAt(const std::vector<size_t>& indexes);
    // Appends void items or removes the last ones.
    void Resize(zel_uint64 count);
    // Replaces the items by a deep copy of an Array's items; raises
    // ZELSpecifyDicOrArray for any other source, leaving the items alone.
    void AssignStructure(iZELDispatch2* source, ZELArrayStructureStack& stack);

    // Raises ZELRangeError when an array cannot hold count items.
    static void CheckCount(zel_uint64 count);

    tZELValueVector Items;
    // The object that holds this instance (not counted); set whenever the
    // instance is looked up through it.
    iZELDispatch2* Owner = nullptr;

private:
    bool IsSelfBound(const tZELVariant& value) const;
};

// The Array native instance of an object, or null. Records the object as the
// instance's owner.
tZELArrayNI* ZELGetArrayInstance(iZELDispatch2* object);

class tZELArrayClass : public tZELNativeClass
{
public:
    tZELArrayClass();

protected:
    ~tZELArrayClass() override;
    iZELNativeInstance* CreateNativeInstance() override;
    iZELDispatch2* CreateBaseObject() override;
};

// Whether a member name addresses an item, and which: optional blanks, an
// optional sign (blanks may follow it), a decimal digit, then only digits and
// points, optional blanks and the end ("1.9" is item 1; "1e3", "0x10", "-"
// and "" are ordinary names).
[[nodiscard]] bool ZELParseArrayIndexName(zel_int& index, const zel_char* name);

// The by-name member slots read a name written as an index as that item
// (tZELItemMembers); the items themselves are answered in the by-index slots.
class tZELArrayObject : public tZELItemMembers<tZELItemListObject, ZELParseArrayIndexName>
{
public:
    tZELArrayObject();

    ZEL_DISPATCH_OVERRIDE_ITEM_SLOTS
    zel_int SetMemberByString(zel_uint32 flags, tZELVariantString* name, const tZELVariant* param,
                              iZELDispatch2* objthis) override;
    // Not offered: items are no named members (ZEL_R_NOT_IMPLEMENTED).
    zel_int EnumerateMembers(zel_uint32 flags, tZELVariantClosure* callback,
                             iZELDispatch2* objthis) override;

protected:
    ~tZELArrayObject() override;
    // Empties the items, then finalizes as a plain object.
    void Finalize() override;

private:
    template <typename FuncT, typename... ArgsT>
    zel_int ReadItem(zel_uint32 flags, zel_int index, iZELDispatch2* objthis, FuncT operation,
                     ArgsT... args);
    template <typename FuncT>
    zel_int WriteItem(zel_uint32 flags, zel_int index, iZELDispatch2* objthis, FuncT func);
};

// ZELCreateArrayObject, ZELGetArrayElementCount and ZELCopyArrayElementTo,
// the functions for native code, are declared with the built-in class table
// (ZELBuiltinClasses.h).

// A new Array class object (one reference): the global "Array".
iZELDispatch2* ZELCreateArrayClass();

} // namespace ZEL
