// The hash-table template of the engine and of the host's maps and caches.
//
// A table has a fixed, power-of-two number of buckets, each with an entry of
// its own inside the table, so the first key of a bucket costs no
// allocation; further keys of the bucket are allocated one by one and
// chained directly behind the bucket's own entry. Every entry in use also
// stands in a recency list whose head is the newest entry: inserting or
// replacing makes an entry the newest, a lookup leaves the list alone unless
// the caller moves the entry to the front. `tZELHashCache` adds an entry limit
// and drops the least recently used entries beyond it.
//
// The string hash is the one-at-a-time hash over UTF-16 code units. The
// empty string hashes to 0, and a non-empty string never does (its 0 becomes
// 0xFFFFFFFF), because 0 in a string object's hash hint means "not computed".

#pragma once

#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELString.h"

#include <memory>
#include <new>
#include <utility>

namespace ZEL {

zel_uint32 ZELHashString(const tZELString& s);
zel_uint32 ZELHashString(const zel_char* text, size_t length);
// The same steps over the pointer's bytes, least significant first, each
// byte taken as a signed 8-bit value.
zel_uint32 ZELHashPointer(const void* p);

template <typename T>
struct tZELHashFunc;

template <>
struct tZELHashFunc<tZELString>
{
    static zel_uint32 Make(const tZELString& key) { return ZELHashString(key); }
};

template <typename T>
struct tZELHashFunc<T*>
{
    static zel_uint32 Make(const T* key) { return ZELHashPointer(key); }
};

// The value of a table used as a set.
struct tZELEmptyClass
{};

// Holds one reference to a reference-counted object (AddRef and Release,
// reached through Calls as in tZELRef): copying adds one, destruction and
// replacement drop one.
template <typename T, typename Calls = tZELRefCalls>
class tZELRefHolder
{
public:
    tZELRefHolder() = default;
    explicit tZELRefHolder(T* object) : Object(object)
    {
        if (Object) Calls::AddRef(Object);
    }
    tZELRefHolder(const tZELRefHolder& other) : tZELRefHolder(other.Object) {}
    tZELRefHolder& operator=(const tZELRefHolder& other)
    {
        if (other.Object) Calls::AddRef(other.Object);
        if (Object) Calls::Release(Object);
        Object = other.Object;
        return *this;
    }
    ~tZELRefHolder()
    {
        if (Object) Calls::Release(Object);
    }
    T* GetObjectNoAddRef() const { return Object; }
    T* GetObject() const
    {
        if (Object) Calls::AddRef(Object);
        return Object;
    }

private:
    T* Object = nullptr;
};

template <typename KeyT, typename ValueT, typename HashFuncT = tZELHashFunc<KeyT>,
          zel_int HashSize = 64>
class tZELHashTable
{
    static_assert(HashSize > 0 && (HashSize & (HashSize - 1)) == 0,
                  "the bucket count is a power of two");

public:
    class tEntry
    {
    public:
        zel_uint32 GetHash() const { return Hash; }
        const KeyT& GetKey() const { return *std::launder(reinterpret_cast<const KeyT*>(KeyData)); }
        ValueT& GetValue() { return *std::launder(reinterpret_cast<ValueT*>(ValueData)); }
        const ValueT& GetValue() const
        {
            return *std::launder(reinterpret_cast<const ValueT*>(ValueData));
        }
        // Neighbours in the recency list (null at its ends).
        tEntry* GetNewer() const { return Newer; }
        tEntry* GetOlder() const { return Older; }

    private:
        friend class tZELHashTable;
        enum : zel_uint32
        {
            kInUse = 1,
            kBucketOwn = 2
        };

        KeyT& Key() { return *std::launder(reinterpret_cast<KeyT*>(KeyData)); }
        bool InUse() const { return Flags & kInUse; }

        zel_uint32 Hash = 0;
        zel_uint32 Flags = kBucketOwn;
        alignas(KeyT) unsigned char KeyData[sizeof(KeyT)];
        alignas(ValueT) unsigned char ValueData[sizeof(ValueT)];
        tEntry* Prev = nullptr; // chain of the bucket
        tEntry* Next = nullptr;
        tEntry* Newer = nullptr; // recency list
        tEntry* Older = nullptr;
    };

    tZELHashTable() = default;
    tZELHashTable(const tZELHashTable&) = delete;
    tZELHashTable& operator=(const tZELHashTable&) = delete;
    ~tZELHashTable() { Clear(); }

    zel_uint GetCount() const { return Count; }
    tEntry* GetNewest() const { return Newest; }
    tEntry* GetOldest() const { return Oldest; }

    // Inserts or replaces; either way the entry becomes the newest.
    tEntry* Insert(const KeyT& key, const ValueT& value)
    {
        return InsertWithHash(key, HashFuncT::Make(key), value);
    }

    tEntry* InsertWithHash(const KeyT& key, zel_uint32 hash, const ValueT& value)
    {
        tEntry* own = &Buckets[hash & (HashSize - 1)];
        for (tEntry* e = own->Next; e; e = e->Next)
            if (Matches(e, key, hash)) return Replace(e, value);
        if (own->InUse() && Matches(own, key, hash)) return Replace(own, value);

        tEntry* e = own;
        std::unique_ptr<tEntry> chained;
        if (own->InUse()) {
            chained.reset(new tEntry);
            chained->Flags = 0;
            e = chained.get();
        }
        Fill(e, key, hash, value);
        if (chained) {
            chained.release();
            e->Prev = own;
            e->Next = own->Next;
            if (own->Next) own->Next->Prev = e;
            own->Next = e;
        }
        LinkNewest(e);
        ++Count;
        return e;
    }

    tEntry* Lookup(const KeyT& key) const { return LookupWithHash(key, HashFuncT::Make(key)); }

    tEntry* LookupWithHash(const KeyT& key, zel_uint32 hash) const
    {
        tEntry* own = const_cast<tEntry*>(&Buckets[hash & (HashSize - 1)]);
        if (own->InUse() && Matches(own, key, hash)) return own;
        for (tEntry* e = own->Next; e; e = e->Next)
            if (Matches(e, key, hash)) return e;
        return nullptr;
    }

    // A lookup that counts as a use: a found entry becomes the newest.
    ValueT* FindAndTouch(const KeyT& key)
    {
        return FindAndTouchWithHash(key, HashFuncT::Make(key));
    }

    ValueT* FindAndTouchWithHash(const KeyT& key, zel_uint32 hash)
    {
        tEntry* e = LookupWithHash(key, hash);
        if (!e) return nullptr;
        MoveToFront(e);
        return &e->GetValue();
    }

    void MoveToFront(tEntry* e)
    {
        if (e == Newest) return;
        Unlink(e);
        LinkNewest(e);
    }

    bool Delete(const KeyT& key) { return DeleteWithHash(key, HashFuncT::Make(key)); }

    bool DeleteWithHash(const KeyT& key, zel_uint32 hash)
    {
        tEntry* e = LookupWithHash(key, hash);
        if (!e) return false;
        Remove(e);
        return true;
    }

    // Removes up to n entries from the old end of the recency list; answers
    // the number removed.
    zel_uint DropOldest(zel_uint n)
    {
        zel_uint removed = 0;
        while (removed < n && Oldest) {
            Remove(Oldest);
            ++removed;
        }
        return removed;
    }

    void Clear()
    {
        for (tEntry& own : Buckets) {
            for (tEntry* e = own.Next; e;) {
                tEntry* next = e->Next;
                Destroy(e);
                delete e;
                e = next;
            }
            if (own.InUse()) Destroy(&own);
            own.Flags = tEntry::kBucketOwn;
            own.Next = own.Prev = own.Newer = own.Older = nullptr;
        }
        Count = 0;
        Newest = Oldest = nullptr;
    }

private:
    static bool Matches(const tEntry* e, const KeyT& key, zel_uint32 hash)
    {
        return e->Hash == hash && e->GetKey() == key;
    }

    tEntry* Replace(tEntry* e, const ValueT& value)
    {
        MoveToFront(e);
        e->GetValue() = value;
        return e;
    }

    static void Fill(tEntry* e, const KeyT& key, zel_uint32 hash, const ValueT& value)
    {
        new (e->KeyData) KeyT(key);
        try {
            new (e->ValueData) ValueT(value);
        } catch (...) {
            e->Key().~KeyT();
            throw;
        }
        e->Hash = hash;
        e->Flags |= tEntry::kInUse;
    }

    static void Destroy(tEntry* e)
    {
        e->Flags &= ~zel_uint32(tEntry::kInUse);
        e->GetValue().~ValueT();
        e->Key().~KeyT();
    }

    void LinkNewest(tEntry* e)
    {
        e->Newer = nullptr;
        e->Older = Newest;
        if (Newest) Newest->Newer = e;
        Newest = e;
        if (!Oldest) Oldest = e;
    }

    void Unlink(tEntry* e)
    {
        (e->Newer ? e->Newer->Older : Newest) = e->Older;
        (e->Older ? e->Older->Newer : Oldest) = e->Newer;
        e->Newer = e->Older = nullptr;
    }

    void Remove(tEntry* e)
    {
        Unlink(e);
        --Count;
        Destroy(e);
        if (!(e->Flags & tEntry::kBucketOwn)) {
            e->Prev->Next = e->Next;
            if (e->Next) e->Next->Prev = e->Prev;
            delete e;
        }
    }

    tEntry Buckets[HashSize];
    zel_uint Count = 0;
    tEntry* Newest = nullptr;
    tEntry* Oldest = nullptr;
};

// A table with an entry limit: inserting beyond it drops the least recently
// used entries.
template <typename KeyT, typename ValueT, typename HashFuncT = tZELHashFunc<KeyT>,
          zel_int HashSize = 64>
class tZELHashCache : public tZELHashTable<KeyT, ValueT, HashFuncT, HashSize>
{
    using tBase = tZELHashTable<KeyT, ValueT, HashFuncT, HashSize>;

public:
    explicit tZELHashCache(zel_uint maxCount) : MaxCount(maxCount) {}

    zel_uint GetMaxCount() const { return MaxCount; }
    void SetMaxCount(zel_uint maxCount)
    {
        MaxCount = maxCount;
        Trim();
    }

    void Insert(const KeyT& key, const ValueT& value)
    {
        InsertWithHash(key, HashFuncT::Make(key), value);
    }

    void InsertWithHash(const KeyT& key, zel_uint32 hash, const ValueT& value)
    {
        tBase::InsertWithHash(key, hash, value);
        Trim();
    }

private:
    void Trim()
    {
        if (this->GetCount() > MaxCount) this->DropOldest(this->GetCount() - MaxCount);
    }

    zel_uint MaxCount;
};

} // namespace ZEL
