#include "core/base/MOXArchive.h"

#include "core/base/MOXArchiveOpenerTable.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <utility>
#include <vector>

namespace MOX {

using ZEL::tZELCriticalSectionHolder;
using ZEL::tZELString;

// ----- the base of the readers

void tMOXArchive::BuildNameTable()
{
    NameTable = std::make_unique<tNameTable>();
    const zel_int count = GetCount();
    for (zel_int i = 0; i < count; ++i) {
        tZELString name;
        GetName(i, name);
        MOXNormalizeMemberName(name);
        NameTable->Insert(name, i);
    }
}

zel_int tMOXArchive::FindIndex(const tZELString& name)
{
    // Lookups come from opening and from the existence tests, both under the
    // storage lock; taking it here keeps the lazy table safe for any caller.
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    if (!NameTable) BuildNameTable();
    const auto* entry = NameTable->Lookup(name);
    return entry ? entry->GetValue() : -1;
}

bool tMOXArchive::IsExistent(const tZELString& name)
{
    return !name.IsEmpty() && FindIndex(name) >= 0;
}

ZEL::tZELBinaryStream* tMOXArchive::CreateStream(const tZELString& name)
{
    if (name.IsEmpty()) return nullptr;
    const zel_int index = FindIndex(name);
    if (index < 0) MOXThrowExceptionMessage(MOXStorageInArchiveNotFound, name, ArchiveName);
    return CreateStreamByIndex(index);
}

zel_int tMOXArchive::GetFirstIndexStartsWith(const tZELString& prefix)
{
    const std::u16string_view p = MOXView(prefix);
    const zel_int count = GetCount();
    tZELString name;
    zel_int lo = 0, hi = count;
    while (hi - lo > 1) {
        const zel_int mid = lo + (hi - lo) / 2;
        GetName(mid, name);
        // char16_t compares as unsigned code units.
        if (MOXView(name) < p)
            lo = mid;
        else
            hi = mid;
    }
    if (lo >= count) return -1;
    GetName(lo, name);
    if (MOXView(name).starts_with(p)) return lo;
    if (lo + 1 < count) {
        GetName(lo + 1, name);
        if (MOXView(name).starts_with(p)) return lo + 1;
    }
    return -1;
}

bool MOXSplitArchiveMember(const tZELString& name, tZELString& archive, tZELString& member)
{
    const std::u16string_view v = MOXView(name);
    const size_t cut = v.find(MOXGetArchiveDelimiter());
    if (cut == std::u16string_view::npos) return false;
    archive = MOXString(v.substr(0, cut));
    member = MOXString(v.substr(cut + 1));
    MOXNormalizeMemberName(member);
    return true;
}

// ----- the factory

namespace {

tMOXStorageOverrides gStorageOverrides;

} // namespace

tMOXArchive* MOXOpenArchive(const tZELString& name)
{
    const tMOXArchiveOpener opener = gStorageOverrides.ArchiveOpener;
    if (opener) return opener(name);
    const tMOXArchiveOpenerRows rows = MOXBuiltinArchiveOpeners();
    for (size_t i = 0; i + 1 < rows.Count; ++i) {
        try {
            return rows.Rows[i].Opener(name);
        } catch (...) {
            // Not this format: the next row tries.
        }
    }
    return rows.Rows[rows.Count - 1].Opener(name);
}

tMOXStorageOverrides MOXExchangeOverrides(tMOXStorageOverrides overrides)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    return std::exchange(gStorageOverrides, overrides);
}

void MOXGetOverrides(tMOXStorageOverrides& record)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    record = gStorageOverrides;
}

// ----- the cache

tMOXArchive* tMOXArchiveCache::Get(const tZELString& name)
{
    // Its callers hold it already; taken again, it keeps the order (the
    // storage lock before the cache's) for any other caller too.
    tZELCriticalSectionHolder storage(MOXGetStorageLock());
    const tZELString normalised = MOXNormalizeStorageName(name);
    {
        tZELCriticalSectionHolder hold(Lock);
        if (auto* entry = Archives.Lookup(normalised)) {
            Archives.MoveToFront(entry);
            return entry->GetValue().GetObject();
        }
    }
    // Opening runs under the storage lock alone: the reader opens its file
    // through the storage system on this thread.
    if (!MOXGetStorageMediaManager().CheckExistentStorage(normalised))
        MOXThrowExceptionMessage(MOXCannotFindStorage, normalised);
    const tMOXArchiveHolder archive(MOXOpenArchive(normalised));
    if (!archive) MOXThrowExceptionMessage(MOXCannotOpenStorage, normalised);
    const tHolder holder(archive.Get());
    std::vector<tHolder> dropped;
    {
        tZELCriticalSectionHolder hold(Lock);
        // Another thread may have opened the same archive meanwhile: its
        // reader goes outside the lock too, since freeing it takes the
        // stream pool's lock, which comes before this one.
        if (auto* entry = Archives.Lookup(normalised)) dropped.push_back(entry->GetValue());
        Archives.Insert(normalised, holder);
        while (Archives.GetCount() > kLimit) {
            dropped.push_back(Archives.GetOldest()->GetValue());
            Archives.DropOldest(1);
        }
    }
    // Whatever the dropped archives free, they free outside the lock.
    return holder.GetObject();
}

void tMOXArchiveCache::Forget(const tZELString& name)
{
    tHolder dropped;
    tZELCriticalSectionHolder hold(Lock);
    if (auto* entry = Archives.Lookup(name)) {
        dropped = entry->GetValue();
        Archives.Delete(name);
    }
}

void tMOXArchiveCache::Clear()
{
    std::vector<tHolder> dropped;
    tZELCriticalSectionHolder hold(Lock);
    for (auto* e = Archives.GetNewest(); e; e = e->GetOlder())
        dropped.push_back(e->GetValue());
    Archives.Clear();
}

zel_uint tMOXArchiveCache::GetCount()
{
    tZELCriticalSectionHolder hold(Lock);
    return Archives.GetCount();
}

tMOXArchiveCache& MOXGetArchiveCache()
{
    // Never destroyed: streams may still release archives while the process
    // ends; the at-exit list empties it.
    static tMOXArchiveCache* cache = new tMOXArchiveCache;
    return *cache;
}

namespace {

[[maybe_unused]] const bool gAtExitRegistered =
        (MOXAddAtExitHandler(tMOXAtExitRow::ArchiveCache, [] { MOXGetArchiveCache().Clear(); }),
         true);

} // namespace

} // namespace MOX
