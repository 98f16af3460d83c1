// Archives: the base of every archive reader, the cache of open archives and
// the factory that picks a reader for a storage from the rows of
// MOXArchiveOpenerTable.h. Readers include this header, never the table.
//
// A reader lists its members by index, each name already in member-name form
// (MOXNormalizeMemberName) and in ascending order of unsigned UTF-16 code
// units, a name that is a prefix of another first; the folder search and the
// auto path rely on that order. Archives are reference counted across
// threads: a member stream holds its archive and may let it go on any thread.

#pragma once

#include "core/base/MOXAtomicRefCounted.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELCriticalSection.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELString.h"

#include <memory>

namespace MOX {

class tMOXArchive : public tMOXAtomicRefCounted<tMOXArchive>
{
public:
    // The name is the normalised storage name the archive is opened under;
    // errors about the archive carry it. The count starts at one, the
    // creator's.
    explicit tMOXArchive(const ZEL::tZELString& name) : ArchiveName(name) {}
    virtual ~tMOXArchive() = default;

    virtual zel_int GetCount() = 0;
    // The name of the member as listed.
    virtual void GetName(zel_int index, ZEL::tZELString& name) = 0;
    // A new read-only stream over the member, which the caller owns.
    [[nodiscard]] virtual ZEL::tZELBinaryStream* CreateStreamByIndex(zel_int index) = 0;

    const ZEL::tZELString& GetArchiveName() const { return ArchiveName; }

    // On names in member-name form. False for the empty name.
    bool IsExistent(const ZEL::tZELString& name);
    // Null for the empty name; raises MOXStorageInArchiveNotFound for a name
    // the archive does not hold. Of two members of one name, the later.
    [[nodiscard]] ZEL::tZELBinaryStream* CreateStream(const ZEL::tZELString& name);
    // The index of the first member whose name begins with the prefix, found
    // by halving over the sorted names; -1 when there is none. An empty
    // prefix gives 0 when the archive has members.
    zel_int GetFirstIndexStartsWith(const ZEL::tZELString& prefix);

private:
    // Made at the first lookup: a member's name to its index, the higher
    // index winning for a name listed twice.
    void BuildNameTable();
    // The index of a member, -1 when it is not there.
    zel_int FindIndex(const ZEL::tZELString& name);

    using tNameTable =
            ZEL::tZELHashTable<ZEL::tZELString, zel_int, ZEL::tZELHashFunc<ZEL::tZELString>, 1024>;

    // Made with the table: an archive only opened and read by index never
    // pays for its 1024 buckets.
    std::unique_ptr<tNameTable> NameTable;
    ZEL::tZELString ArchiveName;
};

// Holds a reference it was given and drops it when it goes.
class tMOXArchiveHolder : public ZEL::tZELRef<tMOXArchive>
{
public:
    explicit tMOXArchiveHolder(tMOXArchive* adopted) : tZELRef(Adopt(adopted)) {}
};

// A name split at its first archive delimiter: the archive's storage name
// and the rest in member-name form. False, with nothing set, for a name
// without the delimiter.
bool MOXSplitArchiveMember(const ZEL::tZELString& name, ZEL::tZELString& archive,
                           ZEL::tZELString& member);

// Opens the archive at a normalised storage name with the reader that takes
// it; raises the reader's errors for a storage that is no archive. The
// archive comes with one reference for the caller. An opener is one
// reader's; MOXOpenArchive asks the table's rows.
using tMOXArchiveOpener = tMOXArchive* (*)(const ZEL::tZELString& name);
[[nodiscard]] tMOXArchive* MOXOpenArchive(const ZEL::tZELString& name);

// What tests may put in place of the storage system's own workings; a null
// field is the program's own.
struct tMOXStorageOverrides
{
    // Opens archives in place of the table's readers (MOXOpenXP3Archive).
    tMOXArchiveOpener ArchiveOpener = nullptr;
    // Times the auto-path table's rebuild in its log line in place of the
    // engine's clock.
    zel_uint64 (*AutoPathClock)() = nullptr;
};
// Installs a record and answers the one it replaces (tMOXOverrideScope).
tMOXStorageOverrides MOXExchangeOverrides(tMOXStorageOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXStorageOverrides& record);

// The open archives, by normalised storage name, the 64 used last. The
// cache holds one reference on each; an archive pushed out lives on while
// its streams hold it. Called with the storage lock held, which comes before
// the cache's own lock.
class tMOXArchiveCache
{
public:
    static constexpr zel_uint kLimit = 64;

    tMOXArchiveCache() = default;
    tMOXArchiveCache(const tMOXArchiveCache&) = delete;
    tMOXArchiveCache& operator=(const tMOXArchiveCache&) = delete;

    // The archive with one reference for the caller, opened when it is not
    // cached. Raises MOXCannotFindStorage with the normalised name when the
    // archive does not exist, or the reader's errors.
    [[nodiscard]] tMOXArchive* Get(const ZEL::tZELString& name);
    // Drops the archive at a normalised name, when cached: its file is about
    // to change, so its index would no longer be true.
    void Forget(const ZEL::tZELString& name);
    // Drops every archive.
    void Clear();
    zel_uint GetCount();

private:
    using tHolder = ZEL::tZELRefHolder<tMOXArchive>;

    ZEL::tZELCriticalSection Lock{ZEL::tZELLockRank::ArchiveCache};
    // Least recently used first out, beyond the limit.
    ZEL::tZELHashTable<ZEL::tZELString, tHolder, ZEL::tZELHashFunc<ZEL::tZELString>, 64> Archives;
};

// The program's cache, emptied by the at-exit list.
tMOXArchiveCache& MOXGetArchiveCache();

} // namespace MOX
