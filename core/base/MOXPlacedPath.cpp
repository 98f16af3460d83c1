/*
 * Turns the names callers give into the full names of storages that exist, and remembers each
 * answer. A lookup goes from the answer cache to the storage's own place and then to a table of
 * bare file names, which is rebuilt from the list of auto paths on the first miss that needs it
 * after a change. Changing the list only edits it and marks the table stale, so the cost falls on
 * a later lookup. One state record is shared under the storage lock, which nested calls take again
 * while it is held, so the lock has to be re-entrant.
 */
#include "core/base/MOXPlacedPath.h"

#include "core/base/MOXArchive.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStorageMedia.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"

#include <algorithm>
#include <vector>

namespace MOX {

using ZEL::tZELCriticalSectionHolder;
using ZEL::tZELString;

namespace {

using tStringHash = ZEL::tZELHashFunc<tZELString>;

struct tPlacedPathState
{
    // The caller's name to the normalised name, or to empty for "nowhere".
    ZEL::tZELHashCache<tZELString, tZELString, tStringHash, 64> Cache{256};
    // Normalised names, each once, in the order of addition.
    std::vector<tZELString> AutoPaths;
    // A bare file name to the auto-path entry that holds it.
    ZEL::tZELHashTable<tZELString, tZELString, tStringHash, 1024> AutoPathTable;
    // Starts true so that the first lookup that reaches the auto path builds the table.
    bool AutoPathTableStale = true;
    bool CompactHookAdded = false;
};

// Guarded by the storage lock; never destroyed, as worker threads may still
// open storages while the process ends.
tPlacedPathState& PlacedPathState()
{
    static tPlacedPathState* state = new tPlacedPathState;
    return *state;
}

// Registered by its address on the first lookup, so it has static storage.
tMOXClearAutoPathCacheCallback gPathCompactHook;

// The members of an archive folder ("" for the top) that lie directly in
// it, by bare name; the archive lists its names sorted, so they follow the
// folder's first member.
zel_int AddArchiveFolder(tPlacedPathState& s, const tZELString& entry)
{
    // With '>' as the delimiter, an entry ending in ">image/" gives the folder "image/": the
    // member "image/bg01.png" goes in as "bg01.png", while "image/old/bg02.png" is passed over for
    // its second '/'.
    tZELString archiveName, folder;
    (void)MOXSplitArchiveMember(entry, archiveName, folder);
    const tMOXArchiveHolder archive(MOXGetArchiveCache().Get(archiveName));
    const std::u16string_view f = MOXView(folder);

    zel_int found = 0;
    const zel_int count = archive->GetCount();
    tZELString name;
    // A negative index ends the loop before it starts, leaving the count at 0.
    for (zel_int i = archive->GetFirstIndexStartsWith(folder); i >= 0 && i < count; ++i) {
        archive->GetName(i, name);
        const std::u16string_view n = MOXView(name);
        if (!n.starts_with(f)) break;
        if (n.find(u'/', f.size()) != std::u16string_view::npos) continue;
        const tZELString bare = MOXExtractStorageName(name);
        // A member without a name would answer every name ending in '/'.
        if (bare.IsEmpty()) continue;
        s.AutoPathTable.Insert(bare, entry);
        ++found;
    }
    return found;
}

// Counts each name it hands to the table, including one that an earlier entry already supplied.
zel_int AddFolder(tPlacedPathState& s, const tZELString& entry)
{
    tMOXStorageNameLister lister;
    MOXGetStorageMediaManager().ListStorages(entry, &lister);
    zel_int found = 0;
    for (const tZELString& bare : lister.Names) {
        if (bare.IsEmpty()) continue;
        s.AutoPathTable.Insert(bare, entry);
        ++found;
    }
    return found;
}

void RequireFinalDelimiter(const tZELString& path)
{
    if (!MOXEndsWithPathDelimiter(path)) MOXThrowExceptionMessage(MOXMissingPathDelimiterAtLast);
}

} // namespace

tZELString MOXGetPlacedPath(const tZELString& name)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    tPlacedPathState& s = PlacedPathState();
    if (!s.CompactHookAdded) {
        s.CompactHookAdded = true;
        MOXAddCompactEventHook(&gPathCompactHook);
    }
    // The key is the name as given, so a hit costs no normalising. A remembered failure is also a
    // hit: the pointer is set and the string it points to is empty.
    if (const tZELString* cached = s.Cache.FindAndTouch(name)) return *cached;

    const tZELString normalised = MOXNormalizeStorageName(name);
    tZELString answer;
    // The storage's own place is tried first, so a file in the auto path cannot hide one that is
    // where the name says.
    if (MOXIsExistentStorageNoSearchNoNormalize(normalised)) {
        answer = normalised;
    } else {
        // Only the last part counts: "image/bg01.png" is looked up as "bg01.png", and an entry
        // ending in "cg/" answers with itself followed by "bg01.png". The two join directly
        // because an auto path is accepted only with a final delimiter.
        const tZELString bare = MOXExtractStorageName(normalised);
        (void)MOXRebuildAutoPathTable();
        if (!bare.IsEmpty())
            if (const auto* entry = s.AutoPathTable.Lookup(bare)) answer = entry->GetValue() + bare;
    }
    // Reached only when nothing above raised, so an archive that could not be read is asked again
    // at the next lookup.
    s.Cache.Insert(name, answer);
    return answer;
}

tZELString MOXSearchPlacedPath(const tZELString& name)
{
    tZELString placed = MOXGetPlacedPath(name);
    if (placed.IsEmpty()) MOXThrowExceptionMessage(MOXCannotFindStorage, name);
    return placed;
}

bool MOXIsExistentStorage(const tZELString& name)
{
    return !MOXGetPlacedPath(name).IsEmpty();
}

bool MOXIsExistentStorageNoSearch(const tZELString& name)
{
    return MOXIsExistentStorageNoSearchNoNormalize(MOXNormalizeStorageName(name));
}

bool MOXIsExistentStorageNoSearchNoNormalize(const tZELString& name)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    tZELString archiveName, member;
    if (!MOXSplitArchiveMember(name, archiveName, member))
        return MOXGetStorageMediaManager().CheckExistentStorage(name);
    const tMOXArchiveHolder archive(MOXGetArchiveCache().Get(archiveName));
    return archive->IsExistent(member);
}

void MOXAddAutoPath(const tZELString& path)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    RequireFinalDelimiter(path);
    const tZELString normalised = MOXNormalizeStorageName(path);
    std::vector<tZELString>& list = PlacedPathState().AutoPaths;
    // A path listed already keeps its place, so adding it again does not give it precedence;
    // removing it first and then adding it does.
    if (std::find(list.begin(), list.end(), normalised) == list.end()) list.push_back(normalised);
    MOXClearPlacedPathCaches();
}

void MOXRemoveAutoPath(const tZELString& path)
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    RequireFinalDelimiter(path);
    const tZELString normalised = MOXNormalizeStorageName(path);
    std::vector<tZELString>& list = PlacedPathState().AutoPaths;
    list.erase(std::remove(list.begin(), list.end(), normalised), list.end());
    MOXClearPlacedPathCaches();
}

zel_int MOXRebuildAutoPathTable()
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    tPlacedPathState& s = PlacedPathState();
    if (!s.AutoPathTableStale) return 0;

    // Emptied before filling, because a run that raised midway leaves its names behind while the
    // table is still marked stale.
    s.AutoPathTable.Clear();
    tMOXStorageOverrides overrides;
    MOXGetOverrides(overrides);
    zel_uint64 (*const clock)() = overrides.AutoPathClock;
    const auto now = [clock] { return clock ? clock() : MOXGetTickCount(); };
    const zel_uint64 start = now();
    MOXAddLog(u"(info) Rebuilding Auto Path Table ...");
    zel_int found = 0;
    const zel_char delimiter = MOXGetArchiveDelimiter();
    // Entries go in by order of addition, so where two hold the same bare name the later insert
    // decides the answer. An entry with the archive delimiter anywhere in it is listed through its
    // archive, the rest as plain folders.
    for (const tZELString& entry : s.AutoPaths)
        found += MOXView(entry).find(delimiter) == std::u16string_view::npos
                         ? AddFolder(s, entry)
                         : AddArchiveFolder(s, entry);
    const zel_uint64 elapsed = now() - start;
    // Two entries that both hold "bg01.png" count as 2 found but 1 activated.
    MOXAddLog(tZELString(u"(info) Total ") + tZELString(found) + u" file(s) found, " +
              tZELString(static_cast<zel_int>(s.AutoPathTable.GetCount())) +
              u" file(s) activated. (" + tZELString(static_cast<zel_int>(elapsed)) + u"ms)");
    // Cleared last, so an archive that raises above leaves the table stale and the next lookup
    // tries again.
    s.AutoPathTableStale = false;
    return found;
}

// Both go together: cached answers were made from the table, and a hit returns before the rebuild
// that would correct it.
void MOXClearPlacedPathCaches()
{
    tZELCriticalSectionHolder hold(MOXGetStorageLock());
    tPlacedPathState& s = PlacedPathState();
    s.Cache.Clear();
    s.AutoPathTable.Clear();
    s.AutoPathTableStale = true;
}

void MOXClearStorageCaches()
{
    MOXClearPlacedPathCaches();
    // A rewritten archive must not be served its old inflated segments.
    MOXClearSegmentCache();
}

void tMOXClearAutoPathCacheCallback::OnCompact(zel_int level)
{
    if (level >= 10) MOXClearPlacedPathCaches();
}

} // namespace MOX
