// Where storages lie. A storage is looked for, in this order, in the
// placed-path cache, at its own name (a relative name against the current
// directory), and by its bare file name in the auto path: folders and
// archives (an archive's name followed by the delimiter, optionally a folder
// inside it ending with '/') whose files are found whatever folders a name
// gives. "image/bg01.png" that is not where it says is found as "bg01.png" in
// the auto path; of two auto-path entries holding a bare name, the one added
// later answers.
//
// The cache keeps the answers for the names exactly as callers give them,
// "not found" included, until an event clears it: a change of the auto path
// or the current directory, an open for writing, MOXClearStorageCaches, a
// compact event of level 10 or more, or 256 newer names. Answers are not
// checked again: a file made or removed behind the storage system's back
// keeps its old answer until then.
//
// Everything here runs under the storage lock (MOXGetStorageLock).

#pragma once

#include "core/base/MOXCompactHook.h"
#include "script/runtime/ZELString.h"

namespace MOX {

// The normalised name of the storage, or empty when it is nowhere. Raises
// for a name that cannot be normalised and for an archive in the way (the
// name's or one in the auto path) that does not exist or cannot be read;
// such errors are not cached.
ZEL::tZELString MOXGetPlacedPath(const ZEL::tZELString& name);
// The same, raising MOXCannotFindStorage with the name when it is nowhere.
ZEL::tZELString MOXSearchPlacedPath(const ZEL::tZELString& name);
bool MOXIsExistentStorage(const ZEL::tZELString& name);
// Whether exactly this name exists, with no search; the name is normalised
// first, or taken as normalised. A member of an archive that does not exist
// raises MOXCannotFindStorage with the archive's name rather than answering
// false.
bool MOXIsExistentStorageNoSearch(const ZEL::tZELString& name);
bool MOXIsExistentStorageNoSearchNoNormalize(const ZEL::tZELString& name);

// The path must end with '/', '\' or the archive delimiter
// (MOXMissingPathDelimiterAtLast otherwise). Adding one that is listed
// already, or removing one that is not, only clears the caches.
void MOXAddAutoPath(const ZEL::tZELString& path);
void MOXRemoveAutoPath(const ZEL::tZELString& path);
// Fills the bare-name table of the auto path when a change made it stale,
// logging what it found; answers the number of names found (0 when it was
// not stale). An archive that cannot be read leaves it stale and raises.
zel_int MOXRebuildAutoPathTable();

// Empties the placed-path cache and the auto-path table.
void MOXClearPlacedPathCaches();
// Drops every cached search result and the inflated archive segments.
void MOXClearStorageCaches();

// The storage system's compact hook: levels of 10 and more clear the
// placed-path cache and the auto-path table.
class tMOXClearAutoPathCacheCallback : public iMOXCompactEventCallback
{
public:
    void OnCompact(zel_int level) override;
};

} // namespace MOX
