// A list of borrowed object pointers that can be walked safely while the
// objects it lists change it: layers keep their children in it, and windows,
// menus and message receivers keep their lists the same way.
//
// Removal stores null in the slot instead of closing the gap, so positions
// held by a walk stay valid; a compaction pass squeezes the nulls out, and
// every reader that needs the real count runs it first. While the list is
// locked, the first change copies the items into a backup, and a locked walk
// reads the backup: entries added during the walk are not visited, entries
// removed during it are nulled in the backup too and skipped, and moves do
// not make it skip or repeat anyone. Dropping the last lock frees the backup.
//
// GUI thread only; nothing here is counted or owned.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <memory>

namespace MOX {

template <typename T>
class tObjectList
{
public:
    tObjectList() = default;
    tObjectList(const tObjectList&) = delete;
    tObjectList& operator=(const tObjectList&) = delete;

    // Slots in use, nulls included.
    zel_int GetCount() const { return Count; }
    zel_int GetCapacity() const { return Capacity; }
    // The count after squeezing the nulls out.
    zel_int GetActualCount()
    {
        Compact();
        return Count;
    }
    T* operator[](zel_int index) const { return Items[index]; }

    zel_int Find(const T* object) const
    {
        for (zel_int i = 0; i < Count; ++i)
            if (Items[i] == object) return i;
        return -1;
    }

    // Appends; a full list squeezes its nulls out first, and grows to
    // count + 65 slots when that leaves it full, so that adding and removing
    // without a reader in between does not grow it for ever.
    void Add(T* object)
    {
        BeforeChange();
        if (Count == Capacity) Compact();
        if (Count == Capacity) Grow(Count + 65);
        Items[Count++] = object;
    }
    // Appends unless listed already.
    void AddUnique(T* object)
    {
        if (Find(object) < 0) Add(object);
    }
    // Nulls the object's slots, in the backup too.
    void Remove(const T* object)
    {
        BeforeChange();
        for (zel_int i = 0; i < Count; ++i)
            if (Items[i] == object) {
                Items[i] = nullptr;
                Holes = true;
            }
        if (BackupValid)
            for (zel_int i = 0; i < BackupCount; ++i)
                if (Backup[i] == object) Backup[i] = nullptr;
    }
    void Set(zel_int index, T* object)
    {
        BeforeChange();
        Items[index] = object;
        if (!object) Holes = true;
    }
    void Clear()
    {
        BeforeChange();
        Count = 0;
        Holes = false;
    }
    void Compact()
    {
        // Searches lock the list on every call: no scan without nulls.
        if (!Holes) return;
        Holes = false;
        zel_int kept = 0;
        for (zel_int i = 0; i < Count; ++i)
            if (Items[i]) ++kept;
        if (kept == Count) return;
        BeforeChange();
        zel_int d = 0;
        for (zel_int i = 0; i < Count; ++i)
            if (Items[i]) Items[d++] = Items[i];
        Count = d;
    }

    // The safe walk; see tObjectListSafeLockHolder.
    void Lock()
    {
        if (LockCount == 0) Compact();
        ++LockCount;
    }
    void Unlock()
    {
        if (--LockCount == 0) {
            Backup.reset();
            BackupCount = 0;
            BackupValid = false;
        }
    }
    bool IsLocked() const { return LockCount > 0; }
    zel_int GetSafeLockedObjectCount() const { return BackupValid ? BackupCount : Count; }
    T* GetSafeLockedObjectAt(zel_int index) const
    {
        return BackupValid ? Backup[index] : Items[index];
    }

private:
    void BeforeChange()
    {
        if (LockCount == 0 || BackupValid) return;
        Backup.reset(new T*[Count > 0 ? Count : 1]);
        for (zel_int i = 0; i < Count; ++i)
            Backup[i] = Items[i];
        BackupCount = Count;
        BackupValid = true;
    }
    void Grow(zel_int capacity)
    {
        std::unique_ptr<T*[]> items(new T*[capacity]);
        for (zel_int i = 0; i < Count; ++i)
            items[i] = Items[i];
        Items = std::move(items);
        Capacity = capacity;
    }

    std::unique_ptr<T*[]> Items;
    std::unique_ptr<T*[]> Backup;
    zel_int BackupCount = 0;
    zel_int Capacity = 0;
    zel_int Count = 0;
    zel_int LockCount = 0;
    bool BackupValid = false;
    // Whether a slot may hold null.
    bool Holes = false;
};

// Holds the list's lock for a scope; walks read GetCount and operator[],
// which see the list as it was when the walk began (nulls for entries
// removed since).
template <typename T>
class tObjectListSafeLockHolder
{
public:
    explicit tObjectListSafeLockHolder(tObjectList<T>& list) : List(list) { List.Lock(); }
    ~tObjectListSafeLockHolder() { List.Unlock(); }
    tObjectListSafeLockHolder(const tObjectListSafeLockHolder&) = delete;
    tObjectListSafeLockHolder& operator=(const tObjectListSafeLockHolder&) = delete;

    zel_int GetCount() const { return List.GetSafeLockedObjectCount(); }
    T* operator[](zel_int index) const { return List.GetSafeLockedObjectAt(index); }

private:
    tObjectList<T>& List;
};

} // namespace MOX
