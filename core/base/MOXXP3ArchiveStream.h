// Reading members of XP3 archives: the member stream, the pool of idle
// streams over archive files, the cache of inflated segments and the
// extraction filter.
//
// The GUI thread and the sound decode threads read members at once. The
// pool and the cache each have a lock of their own, taken after the storage
// lock and never together; a member stream is used by one thread at a time.

#pragma once

#include "core/base/MOXCompactHook.h"
#include "core/base/MOXXP3Archive.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELString.h"

#include <atomic>
#include <memory>

namespace MOX {

// The inflated bytes of one compressed segment, shared by the cache and the
// streams on it.
class tMOXSegmentData : public tMOXAtomicRefCounted<tMOXSegmentData>
{
public:
    tMOXSegmentData() = default;
    zel_uint32 GetSize() const { return Size; }
    const zel_uint8* GetData() const { return Data.get(); }

private:
    friend class tMOXAtomicRefCounted<tMOXSegmentData>;
    friend void MOXInflateSegment(tMOXSegmentData* data, zel_uint64 unpackedSize,
                                  ZEL::tZELBinaryStream* file, zel_uint64 archivedSize);
    ~tMOXSegmentData() = default;

    zel_uint32 Size = 0;
    std::unique_ptr<zel_uint8[]> Data;
};

// Reads the segment's archived bytes at the file's position and inflates
// them into the data; MOXUncompressionFailed unless they give exactly the
// unpacked size.
void MOXInflateSegment(tMOXSegmentData* data, zel_uint64 unpackedSize, ZEL::tZELBinaryStream* file,
                       zel_uint64 archivedSize);

// What the extraction filter receives for each piece of a read: packed, as
// plug-ins see it (24 bytes in the 32-bit build, 28 in the 64-bit one).
#pragma pack(push, 1)
struct tMOXXP3ExtractionFilterInfo
{
    zel_uint32 RecordSize;
    // The piece's first byte's position in the member.
    zel_uint64 Position;
    // The piece, in the reader's buffer, to change in place.
    void* Buffer;
    zel_uint32 ByteCount;
    zel_uint32 MemberHash;
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(tMOXXP3ExtractionFilterInfo) == 24);
static_assert(sizeof(void*) != 8 || sizeof(tMOXXP3ExtractionFilterInfo) == 28);

using tMOXXP3ArchiveExtractionFilter = void (*)(tMOXXP3ExtractionFilterInfo* info);

// Every piece of every member read goes through the filter from now on, in
// streams already open too; null removes it.
void MOXSetXP3ArchiveExtractionFilter(tMOXXP3ArchiveExtractionFilter filter);

class tMOXXP3ArchiveStream final : public ZEL::tZELBinaryStream
{
public:
    // Takes over the archive-file stream (from the pool, given back at the
    // end) and holds a reference to the owner while it lives.
    tMOXXP3ArchiveStream(tMOXXP3Archive* owner, zel_uint itemIndex, zel_uint64 memberSize,
                         ZEL::tZELBinaryStream* archiveFile);
    ~tMOXXP3ArchiveStream() override;

    // Never raises: a position before 0 or past the end leaves it as it is.
    zel_uint64 Seek(zel_int64 offset, zel_int whence) override;
    zel_uint Read(void* buffer, zel_uint count) override;
    // Writes nothing.
    zel_uint Write(const void* buffer, zel_uint count) override;
    zel_uint64 GetSize() override { return MemberSize; }

private:
    void SeekToPosition(zel_uint64 p);
    void EnsureSegment();
    bool OpenNextSegment();
    void EnterSegment(zel_uint index, zel_uint64 within);

    const ZEL::tZELRef<tMOXXP3Archive> Owner;
    // The archive's name, copied for this stream alone: strings count their
    // references without atomics, and streams run on several threads.
    const ZEL::tZELString CacheName;
    zel_uint ItemIndex;
    const std::vector<tMOXXP3ArchiveSegment>& Segments;
    ZEL::tZELBinaryStream* ArchiveFile;
    zel_uint64 MemberSize;
    zel_uint SegmentIndex = 0;
    const tMOXXP3ArchiveSegment* Segment = nullptr;
    zel_int32 LastOpenedSegment = -1;
    zel_uint64 Position = 0;
    zel_uint64 SegmentRemaining = 0;
    zel_uint64 SegmentPosition = 0;
    ZEL::tZELRef<tMOXSegmentData> SegmentData;
    bool SegmentOpened = false;
};

// ----- the archive-file stream pool: up to 8 idle streams, by archive object

// An idle stream of the archive, or a new one opened by the name.
[[nodiscard]] ZEL::tZELBinaryStream* MOXAcquireArchiveFileStream(tMOXXP3Archive* archive,
                                                                 const ZEL::tZELString& name);
// Keeps the stream for the archive, closing the one given back longest ago
// when the pool is full. After the shut-down the stream is left open.
void MOXReleaseArchiveFileStream(tMOXXP3Archive* archive, ZEL::tZELBinaryStream* stream);
// Closes the idle streams of the archive.
void MOXDropArchiveFileStreams(tMOXXP3Archive* archive);
// Closes the idle streams of every archive opened by the storage name: its
// file is about to be written.
void MOXDropArchiveFileStreamsByName(const ZEL::tZELString& name);
// Closes every idle stream.
void MOXFlushArchiveFileStreams();
// At exit: closes every idle stream and keeps none from now on.
void MOXShutdownArchiveFileStreams();
// The number of idle streams kept.
zel_uint MOXGetArchiveFileStreamCount();

// ----- the segment cache: inflated compressed segments below 1 MiB

// Bytes the cache may keep; 0 (low-memory mode) keeps nothing.
extern std::atomic<zel_uint32> MOXSegmentCacheLimit;

struct tMOXSegmentCacheSearchData
{
    ZEL::tZELString ArchiveName;
    zel_uint32 ItemIndex;
    zel_uint32 SegmentIndex;

    bool operator==(const tMOXSegmentCacheSearchData& other) const
    {
        return ItemIndex == other.ItemIndex && SegmentIndex == other.SegmentIndex &&
               ArchiveName == other.ArchiveName;
    }
};

struct tMOXSegmentCacheSearchHashFunc
{
    static zel_uint32 Make(const tMOXSegmentCacheSearchData& key);
};

// The data, or null.
[[nodiscard]] ZEL::tZELRef<tMOXSegmentData>
MOXFindSegmentCache(const tMOXSegmentCacheSearchData& key, zel_uint32 hash);
void MOXPushSegmentCache(const tMOXSegmentCacheSearchData& key, zel_uint32 hash,
                         tMOXSegmentData* data);
void MOXClearSegmentCache();
// Bytes and entries held now.
zel_uint32 MOXGetSegmentCacheBytes();
zel_uint MOXGetSegmentCacheCount();

// Compact events of level 10 and more empty the cache and close the idle
// archive-file streams.
class tMOXClearSegmentCacheCallback : public iMOXCompactEventCallback
{
public:
    void OnCompact(zel_int level) override;
};

} // namespace MOX
