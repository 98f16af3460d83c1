// tZELCustomObject: the ordinary script object, and the base of every object
// with named members (class instances, the global object, code contexts,
// native class objects, arrays and dictionaries).
//
// Members live in a hash table of 2^n buckets. Each bucket is itself a member
// entry (the chain head), so a member alone in its bucket costs no allocation;
// further members of the bucket are chained directly behind the head. A
// member is looked up by the one-at-a-time hash of its name; callers pass the
// address of a cached hash (the hint) so that a constant name is hashed once,
// and a lookup corrects a stale hint. An entry found three or more places deep
// in a chain moves to the front. Tables are resized to their populations when
// the host has asked for it (ZELDoRehash) and the object is next read with
// GetMember, which also shrinks them; besides, a table that fills past four
// members per bucket grows as the member is added, so that an object filled
// between two requests (a large saved dictionary read back) never slows to a
// search of long chains. Growing moves the entries as they are, so it takes
// and drops no references; it may change the order of enumeration, as the
// rebuild does.
//
// Self references: a member whose value is a closure bound to the object
// itself (its context is the object) holds no counted reference to the object,
// or every object with methods would keep itself alive. Every store of such a
// value gives one reference of the object back, and every overwrite, removal
// or clear of one takes it again first.
//
// Releasing a member's value can run finalizers, which may touch this very
// object. So every change first brings the table to a consistent state and
// only then drops the old values: ClearMembers empties the whole table before
// it releases the objects its members held, and a single write or removal
// keeps the old value alive until the entry is settled. Enumeration walks a
// list of the member names taken before the first callback and looks each
// member up again, so a callback may add, remove or rehash freely.
//
// Invalidation is one-way: the finalize method (default "finalize") runs,
// the attached native instances are told, and the members are cleared; from
// then on nearly every operation answers ZEL_R_INVALID_OBJECT. The last
// Release invalidates an object that the script did not. A missing-member
// method (default "missing", off until named) may supply or accept members
// that do not exist.

#pragma once

#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELVariantString.h"

#include <vector>

namespace ZEL {

// Upper limit of the hash bits of every member table. The host lowers it on
// machines with little memory; 0 gives every table one bucket.
extern zel_int ZELMemberHashBitsLimit;

class tZELCustomObject : public tZELDispatch
{
public:
    // One member, or a bucket head that holds none.
    struct tMember
    {
        tZELVariantString* Name = nullptr; // one reference; null while unused
        zel_uint32 Hash = 0;
        zel_uint32 Flags = 0; // the bits below
        tZELVariant Value;
        tMember* Next = nullptr;
    };
    static constexpr zel_uint32 kInUse = 0x1;
    static constexpr zel_uint32 kInitialised = 0x2;
    static constexpr zel_uint32 kHidden = 0x8;
    static constexpr zel_uint32 kStatic = 0x10;

    static constexpr zel_int kNativeInstanceSlots = 4;

    explicit tZELCustomObject(zel_int hashBits = 3);

    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override;
    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override;
    zel_int SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                      const tZELVariant* param, iZELDispatch2* objthis) override;
    zel_int CountMembers(zel_int* result, const zel_char* name, zel_uint32* hint,
                         iZELDispatch2* objthis) override;
    zel_int SetMemberByString(zel_uint32 flags, tZELVariantString* name, const tZELVariant* param,
                              iZELDispatch2* objthis) override;
    zel_int EnumerateMembers(zel_uint32 flags, tZELVariantClosure* callback,
                             iZELDispatch2* objthis) override;
    zel_int DeleteMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         iZELDispatch2* objthis) override;
    zel_int Invalidate(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       iZELDispatch2* objthis) override;
    zel_int IsValid(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                    iZELDispatch2* objthis) override;
    zel_int NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        iZELDispatch2** result, zel_int numparams, tZELVariant** params,
                        iZELDispatch2* objthis) override;
    zel_int IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         const zel_char* className, iZELDispatch2* objthis) override;
    zel_int DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        tZELVariant* result, const tZELVariant* param,
                        iZELDispatch2* objthis) override;
    zel_int AccessNativeInstance(zel_int request, zel_int32 classId,
                                 iZELNativeInstance** instance) override;
    zel_int AccessInstanceInfo(zel_int request, zel_uint index, tZELVariant* value) override;

    // Marks the object as being deleted for the object hash map, then
    // invalidates it. A finalizer's exception is reported, not thrown (the
    // object is being released), and the object is torn down without it.
    void PrepareDestruction() override;

    // ----- the table, for derived classes and the engine
    // The entry of a member, or null.
    tMember* FindMember(const zel_char* name, zel_uint32* hint);
    // The same for a name given as a string object (with its own hint),
    // first trying the one case that needs no search: the bucket head holds
    // the member under that very string object (a constant name that made
    // the member). Names are unique in a table, so the head answers as the
    // full search would.
    tMember* FindMemberQuickly(tZELVariantString* name)
    {
        zel_uint32* hint = name->GetHint();
        if (*hint) {
            tMember* head = &Table[*hint & static_cast<zel_uint32>(HashMask)];
            if (head->Name == name && (head->Flags & kInUse)) return head;
        }
        return FindMember(name->GetText(), hint);
    }
    // The entry of a member, made void when absent. An empty name raises
    // ZELIDExpected; a null name answers null.
    tMember* AddMember(const zel_char* name, zel_uint32* hint);
    // The same, the new entry keyed by the string object itself.
    tMember* AddMemberByString(tZELVariantString* name);
    bool RemoveMember(const zel_char* name);
    void ClearMembers();
    // The low 32 bits of an integer member's value (0 for other values), or -1
    // when the member is absent (the lexer's reserved-word lookup).
    zel_int FindIntegerMember(const zel_char* name, zel_uint32* hint);
    // Resizes the table to its population (within ZELMemberHashBitsLimit).
    void RebuildTable();
    // The rebuild that GetMember runs first, when a rehash was requested
    // since the last one.
    void RebuildIfRequested()
    {
        if (RehashMark != ZELRehashCounter) RebuildTable();
    }
    // Applies the hidden and static bits of a write's flags to the entry, as
    // every write does.
    static void SetAttributes(tMember* member, zel_uint32 flags);

    bool IsInvalidated() const { return Invalidated; }
    // Whether a missing-member method answers for absent members.
    bool CallsMissing() const { return CallMissing; }
    // The object as a plain script object (of this very class, whose slots
    // no derived class replaces), or null.
    static tZELCustomObject* AsPlain(iZELDispatch2* object)
    {
        return object && ZELIsOfClass(object, ZEL_CLASS_PLAIN_OBJECT)
                       ? static_cast<tZELCustomObject*>(object)
                       : nullptr;
    }
    zel_int GetMemberCount() const { return Count; }
    zel_int GetHashSize() const { return HashSize; }

protected:
    // Slot 30.
    ~tZELCustomObject() override;

    // Slot 31: the work of invalidation (finalize method, native instances,
    // members). Runs once, through InvalidateOnce.
    virtual void Finalize();

    void InvalidateOnce();
    // Class objects never call a finalize method of their own.
    void SetCallFinalize(bool on) { CallFinalize = on; }

private:
    class tDeferredReleases;

    // An entry found deep in its chain moves to the front when reorder is set.
    tMember* SearchBucket(zel_uint32 hash, const zel_char* name, bool reorder = true);
    tMember* LinkEntry(zel_uint32 hash);
    // Grows the table when one more member would pass the bound of members
    // per bucket and the limit of hash bits allows; called before a member
    // is linked, since growing moves the entries.
    void GrowForOneMore();
    // Stores a value with the self-reference rule; the old value is dropped
    // only after the entry holds the new one.
    void StoreValue(tMember* member, const tZELVariant& value);
    void ClearTable(tMember* table, zel_int size, bool resetCount);
    static void FreeTable(tMember* table, zel_int size);
    bool IsSelfBound(const tZELVariant& value) const;
    zel_int WriteMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        tZELVariantString* nameString, const tZELVariant* param,
                        iZELDispatch2* objthis);
    // The missing-member protocol: answers whether the method handled the
    // member (and, for a read, the value it supplied).
    bool GetMissingMember(const zel_char* name, tZELVariant& value);
    // func(value) on the member's value, or on the value the missing-member
    // method supplies; ZEL_R_MEMBER_NOT_FOUND without either.
    template <typename FuncT>
    zel_int OnMemberValue(const zel_char* name, zel_uint32* hint, FuncT func);
    bool SetMissingMember(const zel_char* name, const tZELVariant& value);
    bool CallMissingMethod(zel_int direction, const zel_char* name, tZELVariant& value);
    void TearDownAfterFailedInvalidation();

    zel_int Count = 0;
    zel_int HashMask = 0;
    zel_int HashSize = 0;
    tMember* Table = nullptr;
    zel_int RehashMark = 0;
    bool Invalidated = false;
    bool Invalidating = false;
    iZELNativeInstance* NativeInstances[kNativeInstanceSlots] = {};
    zel_int32 NativeClassIDs[kNativeInstanceSlots] = {-1, -1, -1, -1};
    bool CallFinalize = true;
    tZELString FinalizeName;
    bool CallMissing = false;
    bool ProcessingMissing = false;
    tZELString MissingName;
    std::vector<tZELString> ClassNames;
};

// A new plain script object (8 buckets) with one reference for the caller.
iZELDispatch2* ZELCreateCustomObject();

} // namespace ZEL
