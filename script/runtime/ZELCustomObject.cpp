/*
 * Implements a script object whose named members live in a chained hash table: a bucket is an
 * inline head entry plus a chain of heap entries. The interface slots look a member up and hand
 * its value to shared helpers that call, read or write it; a name that is not found may be
 * answered by a script method first. A member bound to this object as its this-object holds no
 * counted reference on it, or the object would keep itself alive, so code that stores or clears
 * values must pair its AddRef and Release with IsSelfBound. Releasing a value can run script that
 * comes back into the same table, so the table is settled before old values go. Invalidation runs
 * the finalizer, then the native instances, then empties the table.
 */
#include "script/runtime/ZELCustomObject.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELMemberValue.h"
#include "script/runtime/ZELObjectTracking.h"
#include "script/runtime/ZELScopeGuard.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <utility>

namespace ZEL {

// Read whenever a table size is worked out, so a change reaches existing objects when they next
// grow or rebuild. At 32 it does not bind, and kMaxHashBits is the effective cap.
zel_int ZELMemberHashBitsLimit = 32;

namespace {

// Tables never pass 2^30 buckets, whatever the limit allows.
constexpr zel_int kMaxHashBits = 30;

zel_int ClampBits(zel_int bits)
{
    // A negative request becomes 0 bits, which is one bucket. The cap of 30 also keeps `1 << bits`
    // within a signed 32-bit value.
    return std::clamp(std::min(bits, ZELMemberHashBitsLimit), 0, kMaxHashBits);
}

// A table grows on insertion past this many members per bucket.
constexpr zel_int kMembersPerBucket = 4;

// The hash bits of a table for a population: 1 + its significant bits, at
// least 2, within the limit.
zel_int TableBitsFor(zel_int count)
{
    // For 5 members: 3 significant bits, plus 1, gives 4 bits and 16 buckets. For 0 members the
    // floor of 2 bits gives 4 buckets.
    return ClampBits(
            std::max(2, 1 + static_cast<zel_int>(std::bit_width(static_cast<zel_uint32>(count)))));
}

zel_uint32 HashName(const zel_char* name)
{
    return ZELHashString(name, ZEL_strlen(name));
}

bool NameEquals(const tZELVariantString* s, const zel_char* name)
{
    if (!s) return false;
    const zel_char* text = s->GetText();
    // A shared string is recognised by its address, without comparing the text.
    if (text == name) return true;
    // One pass that stops at the first difference: name's terminator (or a
    // zero unit inside text) ends it before name is read past its end.
    const auto length = static_cast<size_t>(s->GetLength());
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != name[i] || !name[i]) return false;
    }
    // Text "ab" against name "abc" passes the loop, and name[2] being 'c' then makes the answer
    // false.
    return name[length] == 0;
}

const tZELString& DefaultFinalizeName()
{
    // Built at the first call rather than at program start, so it does not depend on the order in
    // which globals of different source files are initialised.
    static const tZELString name = ZELMapGlobalStringMap(tZELString(u"finalize"));
    return name;
}

const tZELString& DefaultMissingName()
{
    static const tZELString name = ZELMapGlobalStringMap(tZELString(u"missing"));
    return name;
}

} // namespace

// Objects whose release is put off until a table is settled, released in the
// order remembered when the scope ends (also when an exception passes). Small
// tables need no heap memory for it.
class tZELCustomObject::tDeferredReleases
{
public:
    tDeferredReleases() = default;
    tDeferredReleases(const tDeferredReleases&) = delete;
    tDeferredReleases& operator=(const tDeferredReleases&) = delete;
    ~tDeferredReleases()
    {
        // LocalCount only grows, so the local entries are the older ones and releasing them before
        // the spilled ones keeps the order of holding.
        for (zel_int i = 0; i < LocalCount; ++i)
            Local[i]->Release();
        for (iZELDispatch2* object : Spilled)
            object->Release();
    }

    // Takes a reference on the object.
    void Hold(iZELDispatch2* object)
    {
        // The reference is taken last: if push_back throws, the object has not been counted and
        // the destructor will not release it.
        if (!object) return;
        if (LocalCount < kLocal && Spilled.empty())
            Local[LocalCount++] = object;
        else
            Spilled.push_back(object);
        object->AddRef();
    }

private:
    // Both halves of a closure are held separately, so 20 places cover ten members that have an
    // object and a this-object.
    static constexpr zel_int kLocal = 20;
    iZELDispatch2* Local[kLocal];
    zel_int LocalCount = 0;
    std::vector<iZELDispatch2*> Spilled;
};

// ----- construction -------------------------------------------------------------

tZELCustomObject::tZELCustomObject(zel_int hashBits)
    : HashMask((1 << ClampBits(hashBits)) - 1), HashSize(1 << ClampBits(hashBits)),
      Table(new tMember[static_cast<size_t>(HashSize)]), RehashMark(ZELRehashCounter),
      FinalizeName(DefaultFinalizeName()), MissingName(DefaultMissingName())
{
    ZELRecordClassTable(ZEL_CLASS_PLAIN_OBJECT, this);
    if (ZELObjectMapEnabled()) ZELObjectMapAdd(static_cast<iZELDispatch2*>(this));
}

// Native instances are destroyed here, in the reverse order of their slots; until then they have
// only been told of the invalidation. Each call has its own catch, so a failure in one does not
// keep the others from being destroyed.
tZELCustomObject::~tZELCustomObject()
{
    for (zel_int i = kNativeInstanceSlots - 1; i >= 0; --i) {
        if (NativeClassIDs[i] != -1 && NativeInstances[i]) {
            try {
                NativeInstances[i]->Destroy();
            } catch (...) {
                ZELReportUnhandledException();
            }
        }
    }
    // Members added after the invalidation (by finalizers of released members)
    // still follow the self-reference rule.
    if (Count > 0) {
        try {
            ClearMembers();
        } catch (...) {
            ZELReportUnhandledException();
        }
    }
    // FreeTable knows nothing of self-bound values, so the members have to be cleared before it
    // runs.
    FreeTable(Table, HashSize);
    if (ZELObjectMapEnabled()) ZELObjectMapRemove(static_cast<iZELDispatch2*>(this));
}

// Starts with 3 bits, that is 8 buckets, unless ZELMemberHashBitsLimit is lower.
iZELDispatch2* ZELCreateCustomObject()
{
    return new tZELCustomObject(3);
}

// ----- the table ------------------------------------------------------------------

bool tZELCustomObject::IsSelfBound(const tZELVariant& value) const
{
    return value.Type() == vtObject &&
           value.AsObjectClosureNoAddRef().ObjThis == static_cast<const iZELDispatch2*>(this);
}

// Looks through the chain first and the head last. An entry must match in both hash and name, so a
// wrong hash can miss a member but cannot return a different one.
tZELCustomObject::tMember* tZELCustomObject::SearchBucket(zel_uint32 hash, const zel_char* name,
                                                          bool reorder)
{
    tMember* head = &Table[hash & static_cast<zel_uint32>(HashMask)];
    // The head can be unused while its chain still has entries, because removing a head's member
    // leaves the chain alone. Both must be checked before the bucket counts as empty.
    if (!(head->Flags & kInUse) && !head->Next) return nullptr;
    zel_int depth = 0;
    for (tMember *prev = head, *e = head->Next; e; prev = e, e = e->Next, ++depth) {
        if ((e->Flags & kInUse) && e->Hash == hash && NameEquals(e->Name, name)) {
            // An entry found fourth or later moves to the front of the chain: A B C D becomes D A
            // B C when D is found. Only links change, so pointers to entries stay valid, but a
            // walk along the chain would be upset, which is why callers can turn this off.
            if (reorder && depth >= 3) {
                prev->Next = e->Next;
                e->Next = head->Next;
                head->Next = e;
            }
            return e;
        }
    }
    if ((head->Flags & kInUse) && head->Hash == hash && NameEquals(head->Name, name)) return head;
    return nullptr;
}

// The hint caches the hash of the name between calls, with 0 meaning none yet. A stale hint costs
// one extra search; the true hash is then computed, written back and searched. After a miss the
// hint therefore holds the right hash, which the two adding methods rely on.
tZELCustomObject::tMember* tZELCustomObject::FindMember(const zel_char* name, zel_uint32* hint)
{
    if (!name) return nullptr;
    if (hint && *hint) {
        if (tMember* found = SearchBucket(*hint, name)) return found;
    }
    const zel_uint32 hash = HashName(name);
    if (hint) {
        // A hint that was right has been searched exactly already.
        if (*hint == hash) return nullptr;
        *hint = hash;
    }
    return SearchBucket(hash, name);
}

// Makes room before a member is linked in. With 8 buckets the 33rd member sets it off: 33 has 6
// significant bits, so the table goes to 7 bits and 128 buckets. Contents change entries on the
// way, so pointers to entries found before the call must not be used after it.
void tZELCustomObject::GrowForOneMore()
{
    if (Count + 1 <= HashSize * kMembersPerBucket) return;
    // The size a rebuild would give the new population, so that the next
    // rebuild finds it right.
    const zel_int bits = TableBitsFor(Count + 1);
    const zel_int size = 1 << bits;
    // When the bit limit allows no larger table, the member is added all the same and the chains
    // just get longer.
    if (size <= HashSize) return;

    // Everything that can fail comes first: the table and a chain entry for
    // every head in use, in case its new bucket has a head in use already.
    auto* table = new tMember[static_cast<size_t>(size)];
    std::vector<tMember*> spare;
    try {
        // Room for the chain entries that give up their place to a head too.
        spare.reserve(static_cast<size_t>(Count) + 1);
        for (zel_int i = 0; i < HashSize; ++i)
            if (Table[i].Flags & kInUse) spare.push_back(new tMember);
    } catch (...) {
        for (tMember* entry : spare)
            delete entry;
        delete[] table;
        throw;
    }
    const auto mask = static_cast<zel_uint32>(size - 1);
    // Moves the contents of an entry in use into the entry dest.
    const auto move = [](tMember* from, tMember* dest) {
        // The name's reference travels with its pointer. As the value is moved and not copied, the
        // count of this object needs no correction for a self-bound value.
        dest->Name = std::exchange(from->Name, nullptr);
        dest->Hash = from->Hash;
        dest->Flags = from->Flags;
        dest->Value.TakeFrom(from->Value);
    };
    // A chain entry moves as it is, or into a free head of its new bucket.
    const auto place = [&](tMember* entry) {
        tMember* head = &table[entry->Hash & mask];
        if (!(head->Flags & kInUse)) {
            move(entry, head);
            // The emptied entry goes to the spare list, to be used for a later head or deleted at
            // the end.
            spare.push_back(entry);
            return;
        }
        entry->Next = head->Next;
        head->Next = entry;
    };
    for (zel_int i = 0; i < HashSize; ++i) {
        tMember* old = &Table[i];
        // Next is read and cleared before place runs, since place links the entry into another
        // chain or gives it up.
        for (tMember* e = std::exchange(old->Next, nullptr); e;) {
            tMember* next = e->Next;
            e->Next = nullptr;
            place(e);
            e = next;
        }
        if (!(old->Flags & kInUse)) continue;
        // One spare was made for each head in use and each such head takes one, so the list cannot
        // be empty here. If the new bucket's head is free, place copies the contents there and
        // puts the spare back.
        tMember* entry = spare.back();
        spare.pop_back();
        move(old, entry);
        place(entry);
    }
    for (tMember* entry : spare)
        delete entry;
    delete[] Table;
    Table = table;
    HashSize = size;
    HashMask = size - 1;
}

// Gives an unnamed entry in the bucket for the hash: the head when it is free, otherwise a new one
// at the front of the chain. The entry is not marked in use and Count is unchanged; the caller
// must fill in both, with nothing in between that can fail.
tZELCustomObject::tMember* tZELCustomObject::LinkEntry(zel_uint32 hash)
{
    tMember* head = &Table[hash & static_cast<zel_uint32>(HashMask)];
    if (head->Flags & kInUse) {
        auto* entry = new tMember;
        entry->Flags = kInitialised;
        entry->Next = head->Next;
        head->Next = entry;
        return entry;
    }
    if (!(head->Flags & kInitialised)) head->Flags = kInitialised;
    if (head->Name) {
        head->Name->Release();
        head->Name = nullptr;
    }
    return head;
}

// Finds the member or creates it with an empty value. An empty name throws, but only after the
// lookup has missed.
tZELCustomObject::tMember* tZELCustomObject::AddMember(const zel_char* name, zel_uint32* hint)
{
    if (!name) return nullptr;
    if (tMember* found = FindMember(name, hint)) return found;
    if (!*name) ZELThrowError(ZELIDExpected);
    // FindMember has left the name's hash in the hint.
    const zel_uint32 hash = hint ? *hint : HashName(name);
    tZELVariantString* s = ZELAllocVariantString(name);
    *s->GetHint() = hash;
    tMember* entry;
    try {
        // Growing must come before linking, because it replaces the table and would leave the new
        // entry's pointer stale.
        GrowForOneMore();
        entry = LinkEntry(hash);
    } catch (...) {
        s->Release();
        throw;
    }
    // The entry takes over the reference made by the allocation, so there is no AddRef here,
    // unlike in AddMemberByString, which shares a string that belongs to the caller.
    entry->Name = s;
    entry->Hash = hash;
    entry->Flags |= kInUse | kInitialised;
    ++Count;
    return entry;
}

// Uses the caller's string itself as the member's name, which saves a copy, and the string's own
// hint for the hash. FindMember has filled that hint by the time LinkEntry reads it.
tZELCustomObject::tMember* tZELCustomObject::AddMemberByString(tZELVariantString* name)
{
    if (!name) return nullptr;
    zel_uint32* hint = name->GetHint();
    if (tMember* found = FindMember(name->GetText(), hint)) return found;
    GrowForOneMore();
    tMember* entry = LinkEntry(*hint);
    name->AddRef();
    entry->Name = name;
    entry->Hash = *hint;
    entry->Flags |= kInUse | kInitialised;
    ++Count;
    return entry;
}

// Answers false when there is no such member. A head entry is part of the table array, so it is
// only marked unused, while a chain entry is unlinked and deleted.
bool tZELCustomObject::RemoveMember(const zel_char* name)
{
    if (!name) return false;
    const zel_uint32 hash = HashName(name);
    tMember* head = &Table[hash & static_cast<zel_uint32>(HashMask)];
    tMember* target = nullptr;
    tMember* prev = nullptr;
    if ((head->Flags & kInUse) && NameEquals(head->Name, name)) {
        target = head;
    } else {
        for (tMember *p = head, *e = head->Next; e; p = e, e = e->Next) {
            if ((e->Flags & kInUse) && e->Hash == hash && NameEquals(e->Name, name)) {
                target = e;
                prev = p;
                break;
            }
        }
    }
    if (!target) return false;

    // The old value outlives the entry, so what its release sets off finds the
    // table settled.
    const tZELVariant old(target->Value);
    // Gives back the reference that StoreValue dropped, so that Clear can release it. With a count
    // of 1, the copy makes 2, this makes 3, Clear leaves 2 and the end of the copy leaves 1 again.
    if (IsSelfBound(old)) AddRef();
    target->Value.Clear();
    target->Name->Release();
    target->Name = nullptr;
    if (target == head) {
        target->Flags &= ~kInUse;
    } else {
        prev->Next = target->Next;
        delete target;
    }
    --Count;
    return true;
}

// Replaces a value and keeps the self-reference rule on both sides: the old value regains its
// reference before the assignment releases it, and the new one loses its reference afterwards. The
// copy of the old value dies last, so a finalizer it sets off sees the new value in place. That
// finalizer may change the table, so callers must not use the member pointer afterwards.
void tZELCustomObject::StoreValue(tMember* member, const tZELVariant& value)
{
    const tZELVariant old(member->Value);
    const bool newSelf = IsSelfBound(value);
    if (IsSelfBound(old)) AddRef();
    member->Value = value;
    if (newSelf) Release();
}

// Replaces both attributes instead of adding to them: writing to a hidden member without
// ZEL_F_HIDDEN makes it visible.
void tZELCustomObject::SetAttributes(tMember* member, zel_uint32 flags)
{
    member->Flags &= ~(kHidden | kStatic);
    if (flags & ZEL_F_HIDDEN) member->Flags |= kHidden;
    if (flags & ZEL_F_STATIC) member->Flags |= kStatic;
}

// Empties the table but keeps its array. resetCount is false for a table that is being discarded,
// since Count then describes the population of the other one.
void tZELCustomObject::ClearTable(tMember* table, zel_int size, bool resetCount)
{
    tDeferredReleases deferred;
    // Pass one: take the objects out of the members without releasing them.
    auto takeObject = [&](tMember* e) {
        if (!(e->Flags & kInUse) || e->Value.Type() != vtObject) return;
        const tZELVariantClosure& c = e->Value.AsObjectClosureNoAddRef();
        // Both halves are held before Clear, so Clear cannot drop the last reference while the
        // table is still being walked.
        deferred.Hold(c.Object);
        deferred.Hold(c.ObjThis);
        // Only once holding cannot fail any more, so that the reference
        // stays balanced when memory runs out.
        if (IsSelfBound(e->Value)) AddRef();
        e->Value.Clear();
    };
    for (zel_int i = 0; i < size; ++i) {
        for (tMember* e = table[i].Next; e; e = e->Next)
            takeObject(e);
        takeObject(&table[i]);
    }
    // Pass two: empty the table.
    for (zel_int i = 0; i < size; ++i) {
        tMember& head = table[i];
        for (tMember* e = head.Next; e;) {
            tMember* next = e->Next;
            if (e->Name) e->Name->Release();
            delete e;
            e = next;
        }
        head.Next = nullptr;
        if (head.Flags & kInUse) {
            head.Name->Release();
            head.Name = nullptr;
            head.Value.Clear();
            head.Flags &= ~kInUse;
        }
    }
    // Must be done before the scope ends: finalizers run from there may add members, and these
    // have to be counted from 0.
    if (resetCount) Count = 0;
    // Pass three, as the scope ends: release the objects, finalizers included.
}

void tZELCustomObject::ClearMembers()
{
    ClearTable(Table, HashSize, true);
}

// Frees the entries, names and array without correcting the count for self-bound values, so it
// must be given a table that ClearTable has emptied.
void tZELCustomObject::FreeTable(tMember* table, zel_int size)
{
    for (zel_int i = 0; i < size; ++i) {
        for (tMember* e = table[i].Next; e;) {
            tMember* next = e->Next;
            if (e->Name) e->Name->Release();
            delete e;
            e = next;
        }
        if (table[i].Name) table[i].Name->Release();
    }
    delete[] table;
}

// Answers -1 when the member is missing and 0 when it is not an integer, so a stored -1 looks like
// a missing member. A larger integer keeps its low 32 bits: 0x100000005 gives 5.
zel_int tZELCustomObject::FindIntegerMember(const zel_char* name, zel_uint32* hint)
{
    const tMember* m = FindMember(name, hint);
    if (!m) return -1;
    if (m->Value.Type() != vtInteger) return 0;
    return static_cast<zel_int>(static_cast<zel_uint32>(m->Value.AsInteger()));
}

// Fits the table to its present population, so unlike GrowForOneMore it can also shrink it: 256
// buckets with 5 members left become 16. Entries are copied, not moved, so a failure halfway
// leaves the old table whole.
void tZELCustomObject::RebuildTable()
{
    // Marked as done before anything can fail, so a failed rebuild is not tried again until the
    // counter changes.
    RehashMark = ZELRehashCounter;
    const zel_int size = 1 << TableBitsFor(Count);
    if (size == HashSize) return;

    tMember* table = new tMember[static_cast<size_t>(size)];
    const auto mask = static_cast<zel_uint32>(size - 1);
    auto copyEntry = [&](const tMember* e) {
        if (!(e->Flags & kInUse)) return;
        tMember* head = &table[e->Hash & mask];
        tMember* dest = head;
        if (head->Flags & kInUse) {
            dest = new tMember;
            dest->Next = head->Next;
            head->Next = dest;
        }
        e->Name->AddRef();
        dest->Name = e->Name;
        dest->Hash = e->Hash;
        dest->Flags = kInUse | kInitialised | (e->Flags & (kHidden | kStatic));
        dest->Value = e->Value;
        // The copy has just counted a reference on this object; dropping it keeps the new entry
        // under the self-reference rule. ClearTable restores it later, both for the old table and
        // for a half-built one.
        if (IsSelfBound(dest->Value)) Release();
    };
    try {
        for (zel_int i = 0; i < HashSize; ++i) {
            for (const tMember* e = Table[i].Next; e; e = e->Next)
                copyEntry(e);
            copyEntry(&Table[i]);
        }
    } catch (...) {
        // Clearing comes first so that self-bound copies get their reference back before they are
        // released. Count stays, because it still describes the old table.
        ClearTable(table, size, false);
        FreeTable(table, size);
        throw;
    }
    // Every object of the old table is held by the new one too, so emptying
    // the old one runs no finalizer.
    const zel_int count = Count;
    ClearTable(Table, HashSize, false);
    FreeTable(Table, HashSize);
    Table = table;
    HashSize = size;
    HashMask = size - 1;
    Count = count;
}

// ----- the missing-member protocol ----------------------------------------------

bool tZELCustomObject::CallMissingMethod(zel_int direction, const zel_char* name,
                                         tZELVariant& value)
{
    // While the method runs, further misses on this object are plain misses. Without this, a
    // missing-member method that is itself absent, or that touches an unknown name, would call
    // itself without end.
    if (!CallMissing || ProcessingMissing) return false;
    ProcessingMissing = true;
    const tZELScopeGuard endProcessing([this] { ProcessingMissing = false; });

    auto* property = new tZELSimpleGetSetProperty(value);
    // The method may keep the property; it must not reach the value after the
    // call.
    const tZELScopeGuard detach([property] {
        property->Detach();
        property->Release();
    });
    // The arguments are destroyed before the guard above runs; the reference kept from creation
    // holds the property alive until it has been detached.
    tZELVariant directionArg(direction), nameArg(name), propertyArg(property);
    tZELVariant* params[] = {&directionArg, &nameArg, &propertyArg};
    tZELVariant answer;
    const zel_int hr =
            CallMember(0, MissingName.c_str(), MissingName.GetHint(), &answer, 3, params, this);
    // Only a successful call with a true answer counts as handled; otherwise the caller goes on as
    // for an absent member.
    return hr >= 0 && static_cast<bool>(answer);
}

bool tZELCustomObject::GetMissingMember(const zel_char* name, tZELVariant& value)
{
    return CallMissingMethod(0, name, value);
}

bool tZELCustomObject::SetMissingMember(const zel_char* name, const tZELVariant& value)
{
    // The method gets a property it may write to, so it works on a copy and the caller's value
    // stays as it was.
    tZELVariant copy(value);
    return CallMissingMethod(1, name, copy);
}

// ----- interface slots ------------------------------------------------------------

template <typename FuncT>
zel_int tZELCustomObject::OnMemberValue(const zel_char* name, zel_uint32* hint, FuncT func)
{
    // The function gets either the value inside the table or a temporary filled by the
    // missing-member method. The temporary lives until the function returns.
    if (tMember* m = FindMember(name, hint)) return func(&m->Value);
    tZELVariant supplied;
    if (GetMissingMember(name, supplied)) return func(&supplied);
    return ZEL_R_MEMBER_NOT_FOUND;
}

zel_int tZELCustomObject::CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                     tZELVariant* result, zel_int numparams, tZELVariant** params,
                                     iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) return ZEL_R_INVALID_TYPE;
    return OnMemberValue(name, hint, [&](const tZELVariant* value) {
        return ZELCallMemberValue(flags, value, result, numparams, params, objthis);
    });
}

zel_int tZELCustomObject::GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                    tZELVariant* result, iZELDispatch2* objthis)
{
    // Done before any lookup, because rebuilding replaces the entries and a member pointer taken
    // earlier would dangle.
    if (RehashMark != ZELRehashCounter) RebuildTable();
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) return ZEL_R_INVALID_TYPE;
    tMember* m = FindMember(name, hint);
    if (!m) {
        tZELVariant supplied;
        if (GetMissingMember(name, supplied))
            return ZELGetMemberValue(flags, &supplied, result, objthis);
        // A member is created only after the missing-member method has declined, so that method
        // takes precedence over ZEL_F_CREATE.
        if (!(flags & ZEL_F_CREATE)) return ZEL_R_MEMBER_NOT_FOUND;
        m = AddMember(name, hint);
    }
    return ZELGetMemberValue(flags, &m->Value, result, objthis);
}

zel_int tZELCustomObject::WriteMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                      tZELVariantString* nameString, const tZELVariant* param,
                                      iZELDispatch2* objthis)
{
    // The method is asked only for names the object lacks. The member is looked up afresh
    // afterwards, since the method may have changed the table even when it declined.
    if (CallMissing && !FindMember(name, hint) &&
        SetMissingMember(name, param ? *param : tZELVariant()))
        return ZEL_R_OK;

    tMember* m = nullptr;
    if (flags & ZEL_F_CREATE)
        m = nameString ? AddMemberByString(nameString) : AddMember(name, hint);
    else
        m = FindMember(name, hint);
    if (!m) return ZEL_R_MEMBER_NOT_FOUND;
    SetAttributes(m, flags);

    if (!(flags & ZEL_F_IGNORE_PROPERTY) && ZELIsObjectWithObject(m->Value)) {
        const zel_int hr = ZELSetPropertyValue(m->Value, param, objthis);
        // A result that means "not a property" falls through to an ordinary overwrite; success or
        // another failure is the final answer.
        if (hr >= 0 || !ZELIsNoPropertyResult(hr)) return hr;
        // The callee may have changed the table.
        m = FindMember(name, hint);
        if (!m) return ZEL_R_MEMBER_NOT_FOUND;
    }
    if (!param) return ZEL_R_INVALID_PARAM;
    StoreValue(m, *param);
    return ZEL_R_OK;
}

zel_int tZELCustomObject::SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                    const tZELVariant* param, iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) return ZEL_R_INVALID_TYPE;
    return WriteMember(flags, name, hint, nullptr, param, objthis);
}

zel_int tZELCustomObject::SetMemberByString(zel_uint32 flags, tZELVariantString* name,
                                            const tZELVariant* param, iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) return ZEL_R_INVALID_TYPE;
    // The entry may keep the string as its name: hold it across the write.
    const tZELString keep(name);
    return WriteMember(flags, name->GetText(), name->GetHint(), name, param, objthis);
}

zel_int tZELCustomObject::CountMembers(zel_int* result, const zel_char*, zel_uint32*,
                                       iZELDispatch2*)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!result) return ZEL_R_INVALID_PARAM;
    *result = Count;
    return ZEL_R_OK;
}

// Calls back with name, flags and, unless ZEL_F_ENUM_NO_VALUE is set, the value. Members added by
// a callback are not visited, and the order is that of the buckets, not of insertion. A failed
// read, a failed callback or a false answer stops the walk, and the result is still ZEL_R_OK.
zel_int tZELCustomObject::EnumerateMembers(zel_uint32 flags, tZELVariantClosure* callback,
                                           iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!callback) return ZEL_R_OK;
    // A callback may drop the last outside reference, and the loop still needs the object and its
    // table.
    AddRef();
    const tZELScopeGuard release([this] { Release(); });

    // The names first: callbacks may change the table under the walk. Each
    // member is looked up again (without reordering its chain) when its turn
    // comes.
    struct tName
    {
        tZELString Name;
        zel_uint32 Hash;
    };
    std::vector<tName> names;
    names.reserve(static_cast<size_t>(Count));
    for (zel_int i = 0; i < HashSize; ++i) {
        for (const tMember* e = Table[i].Next; e; e = e->Next)
            if (e->Flags & kInUse) names.push_back({e->Name, e->Hash});
        if (Table[i].Flags & kInUse) names.push_back({Table[i].Name, Table[i].Hash});
    }

    const bool withValue = !(flags & ZEL_F_ENUM_NO_VALUE);
    tZELVariant nameArg, flagsArg, valueArg;
    tZELVariant* params[] = {&nameArg, &flagsArg, &valueArg};
    for (const tName& name : names) {
        // The stored hash is looked up in the table as it is now, so a growth or rebuild caused by
        // a callback does no harm.
        const tMember* m = SearchBucket(name.Hash, name.Name.c_str(), false);
        if (!m) continue; // removed by an earlier callback
        nameArg = name.Name;
        flagsArg = static_cast<zel_int64>(((m->Flags & kHidden) ? ZEL_F_HIDDEN : 0) |
                                          ((m->Flags & kStatic) ? ZEL_F_STATIC : 0));
        if (withValue && ZELGetMemberValue(flags, &m->Value, &valueArg, objthis) < 0) break;
        if (!callback->Object) ZELThrowNullAccess();
        tZELVariant more;
        const zel_int hr = callback->Object->CallMember(
                0, nullptr, nullptr, &more, withValue ? 3 : 2, params,
                callback->ObjThis ? callback->ObjThis : callback->Object);
        if (hr < 0 || !static_cast<bool>(more)) break;
    }
    return ZEL_R_OK;
}

// Deletes real members only: the missing-member method is not asked, and the hint is ignored.
zel_int tZELCustomObject::DeleteMember(zel_uint32, const zel_char* name, zel_uint32*,
                                       iZELDispatch2*)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) return ZEL_R_MEMBER_NOT_FOUND;
    return RemoveMember(name) ? ZEL_R_OK : ZEL_R_MEMBER_NOT_FOUND;
}

zel_int tZELCustomObject::Invalidate(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                     iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) {
        // The finalizer may drop the caller's last reference.
        AddRef();
        const tZELScopeGuard release([this] { Release(); });
        InvalidateOnce();
        // Also the answer when an invalidation is already running and InvalidateOnce has returned
        // without doing anything.
        return ZEL_R_TRUE;
    }
    return OnMemberValue(name, hint, [&](const tZELVariant* value) {
        return ZELInvalidateMemberValue(flags, value, objthis);
    });
}

zel_int tZELCustomObject::IsValid(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                  iZELDispatch2* objthis)
{
    if (!name) return Invalidated ? ZEL_R_FALSE : ZEL_R_TRUE;
    return OnMemberValue(name, hint, [&](const tZELVariant* value) {
        return ZELIsValidMemberValue(flags, value, objthis);
    });
}

zel_int tZELCustomObject::NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                      iZELDispatch2** result, zel_int numparams,
                                      tZELVariant** params, iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) return ZEL_R_INVALID_TYPE;
    return OnMemberValue(name, hint, [&](const tZELVariant* value) {
        return ZELNewInstanceOfMemberValue(flags, value, result, numparams, params, objthis);
    });
}

zel_int tZELCustomObject::IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                       const zel_char* className, iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) {
        if (!className) return ZEL_R_FALSE;
        // Each object is an "Object", whether or not a class name was recorded for it.
        if (std::u16string_view(className) == u"Object") return ZEL_R_TRUE;
        for (const tZELString& c : ClassNames)
            if (c == className) return ZEL_R_TRUE;
        return ZEL_R_FALSE;
    }
    return OnMemberValue(name, hint, [&](const tZELVariant* value) {
        return ZELIsInstanceOfValue(flags, value, className, objthis);
    });
}

zel_int tZELCustomObject::DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                      tZELVariant* result, const tZELVariant* param,
                                      iZELDispatch2* objthis)
{
    if (Invalidated) return ZEL_R_INVALID_OBJECT;
    if (!name) return ZEL_R_INVALID_TYPE;
    const zel_uint32 op = flags & ZEL_F_OPERATION_MASK;
    if (!ZELIsValidOperation(op, param)) return ZEL_R_INVALID_PARAM;

    tMember* m = FindMember(name, hint);
    if (!m) {
        // Read and written through this object's slots, and so through the
        // missing-member method.
        if (CallMissing)
            return tZELDispatch::DoOperation(flags, name, hint, result, param, objthis);
        return ZEL_R_MEMBER_NOT_FOUND;
    }
    // An object value is a property whatever the flags say.
    if (ZELIsObjectWithObject(m->Value)) {
        const zel_int hr = ZELDoOperationOnProperty(op, m->Value, result, objthis, param);
        if (hr >= 0 || !ZELIsNoPropertyResult(hr)) return hr;
        // The property attempt may have run script that moved or removed the member, so the old
        // pointer is no longer good.
        m = FindMember(name, hint);
        if (!m) return ZEL_R_MEMBER_NOT_FOUND;
    }
    if (m->Value.Type() == vtObject) {
        // Replacing an object may run its finalizer: operate on a copy and
        // store it as a write does.
        tZELVariant value(m->Value);
        ZELDoVariantOperation(op, value, param);
        StoreValue(m, value);
        // Taken from the copy, because a finalizer run by StoreValue may have made m stale.
        if (result) *result = value;
        return ZEL_R_OK;
    }
    ZELDoVariantOperation(op, m->Value, param);
    if (IsSelfBound(m->Value)) Release(); // whatever the operation stored
    if (result) *result = m->Value;
    return ZEL_R_OK;
}

// Registering takes the first free slot and answers -1 when there is none. A class ID is not
// checked for duplicates, and a lookup finds the one registered first. The pointer is kept as it
// is, and the destructor calls Destroy on it.
zel_int tZELCustomObject::AccessNativeInstance(zel_int request, zel_int32 classId,
                                               iZELNativeInstance** instance)
{
    if (request != ZEL_NIR_REGISTER && request != ZEL_NIR_GET) return ZEL_R_NOT_IMPLEMENTED;
    if (!instance) return ZEL_R_INVALID_PARAM;
    if (request == ZEL_NIR_REGISTER) {
        for (zel_int i = 0; i < kNativeInstanceSlots; ++i) {
            if (NativeClassIDs[i] == -1) {
                NativeClassIDs[i] = classId;
                NativeInstances[i] = *instance;
                return ZEL_R_OK;
            }
        }
        return -1;
    }
    // -1 marks a free slot, so searching for it would match one and hand out its pointer.
    if (classId == -1) return -1;
    for (zel_int i = 0; i < kNativeInstanceSlots; ++i) {
        if (NativeClassIDs[i] == classId) {
            *instance = NativeInstances[i];
            return ZEL_R_OK;
        }
    }
    return -1;
}

zel_int tZELCustomObject::AccessInstanceInfo(zel_int request, zel_uint index, tZELVariant* value)
{
    switch (request) {
    case ZEL_III_GET_CLASS_NAME:
        if (!value) return ZEL_R_INVALID_PARAM;
        // A negative answer past the last name lets a caller count the index up from 0 until it
        // fails.
        if (index >= ClassNames.size()) return -1;
        *value = ClassNames[index];
        return ZEL_R_OK;
    case ZEL_III_ADD_CLASS_NAME:
        if (!value) return ZEL_R_INVALID_PARAM;
        ClassNames.emplace_back(*value);
        // The first name recorded labels the object in the object map; later ones do not replace
        // it.
        if (ClassNames.size() == 1 && ZELObjectMapEnabled())
            ZELObjectMapSetTypeName(static_cast<iZELDispatch2*>(this),
                                    u"instance of class " + ClassNames.front());
        return ZEL_R_OK;
    case ZEL_III_SET_FINALIZE_NAME:
        if (!value) return ZEL_R_INVALID_PARAM;
        FinalizeName = tZELString(*value);
        // An empty name switches the finalizer call off; the missing-member method below works the
        // same way.
        CallFinalize = !FinalizeName.IsEmpty();
        return ZEL_R_OK;
    case ZEL_III_SET_MISSING_NAME:
        if (!value) return ZEL_R_INVALID_PARAM;
        MissingName = tZELString(*value);
        CallMissing = !MissingName.IsEmpty();
        return ZEL_R_OK;
    default: return ZEL_R_NOT_IMPLEMENTED;
    }
}

// ----- invalidation -----------------------------------------------------------------

void tZELCustomObject::InvalidateOnce()
{
    // A finalizer that invalidates its own object ends up here again and must not start a second
    // round.
    if (Invalidating) return;
    Invalidating = true;
    // A throwing Finalize leaves the object valid; the guard is cleared anyway.
    const tZELScopeGuard endInvalidating([this] { Invalidating = false; });
    if (!Invalidated) {
        // Invalidated is set afterwards because CallMember refuses an invalidated object, and the
        // finalizer has to be called and to reach the members.
        Finalize();
        Invalidated = true;
    }
}

// The order matters: the script finalizer and the native instances may still use the members, so
// these go last. An exception from either leaves the remaining steps undone and passes to the
// caller.
void tZELCustomObject::Finalize()
{
    if (CallFinalize) {
        // A missing method answers "not found" silently.
        (void)CallMember(0, FinalizeName.c_str(), FinalizeName.GetHint(), nullptr, 0, nullptr,
                         this);
    }
    for (zel_int i = kNativeInstanceSlots - 1; i >= 0; --i)
        if (NativeClassIDs[i] != -1 && NativeInstances[i]) NativeInstances[i]->Invalidate();
    ClearMembers();
}

void tZELCustomObject::PrepareDestruction()
{
    if (ZELObjectMapEnabled())
        ZELObjectMapSetFlags(static_cast<iZELDispatch2*>(this), ZEL_OHMF_DELETING, 0xFFFFFFFFu);
    try {
        InvalidateOnce();
    } catch (...) {
        ZELReportUnhandledException();
    }
    // Invalidating is still set only when an invalidation further up the call stack is under way;
    // that one is left to finish by itself.
    if (!Invalidated && !Invalidating) TearDownAfterFailedInvalidation();
}

// The finalizer threw while the object was being released: finish the
// invalidation without it, so that the native instances hear of it and the
// members go before the object does.
void tZELCustomObject::TearDownAfterFailedInvalidation()
{
    // Starts again from the last slot, so an instance that Finalize reached before the exception
    // has Invalidate called a second time.
    for (zel_int i = kNativeInstanceSlots - 1; i >= 0; --i) {
        if (NativeClassIDs[i] == -1 || !NativeInstances[i]) continue;
        try {
            NativeInstances[i]->Invalidate();
        } catch (...) {
            ZELReportUnhandledException();
        }
    }
    try {
        ClearMembers();
    } catch (...) {
        ZELReportUnhandledException();
    }
    Invalidated = true;
}

} // namespace ZEL
