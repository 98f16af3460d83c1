/*
 * Serves reads of an archive member by walking its segments, with two process-wide stores behind
 * the streams that spare reopening files and inflating twice. Seek only records the new place; the
 * next Read has EnsureSegment position the archive file or obtain inflated bytes, from the segment
 * cache or through MOXInflateSegment, and then copies piece by piece across segment borders. When
 * a member stream ends, its file stream goes to the pool, where a later acquire for the same
 * archive object can pick it up. A compact event of a high enough level empties both stores.
 */
#include "core/base/MOXXP3ArchiveStream.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXStorageMedia.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXStorageOpen.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCriticalSection.h"
#include "script/runtime/ZELHashTable.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELCriticalSection;
using ZEL::tZELCriticalSectionHolder;
using ZEL::tZELRef;
using ZEL::tZELString;

namespace {

// Only compressed segments below this size are cached.
constexpr zel_uint64 kCacheableSize = 0x100000;

// Atomic because it may be set while other threads are inside Read, which loads it anew for each
// piece.
std::atomic<tMOXXP3ArchiveExtractionFilter> gFilter{nullptr};

} // namespace

void MOXSetXP3ArchiveExtractionFilter(tMOXXP3ArchiveExtractionFilter filter)
{
    // Relaxed order publishes the pointer alone; it does not order any other data that a filter
    // uses.
    gFilter.store(filter, std::memory_order_relaxed);
}

void MOXInflateSegment(tMOXSegmentData* data, zel_uint64 unpackedSize, tZELBinaryStream* file,
                       zel_uint64 archivedSize)
{
    // The index reader has limited both sizes to what the file and zlib allow.
    const std::unique_ptr<zel_uint8[]> packed = MOXAllocateXP3Buffer(archivedSize);
    // The file must already stand at the segment's first archived byte; EnsureSegment sets that
    // position just before the call.
    file->ReadExact(packed.get(), static_cast<zel_uint>(archivedSize));
    std::unique_ptr<zel_uint8[]> bytes = MOXAllocateXP3Buffer(unpackedSize);
    uLongf length = static_cast<uLongf>(unpackedSize);
    // Both tests are needed: a stream that inflates to 900 bytes where the index states 1000
    // returns Z_OK with length 900, while one that needs more than 1000 fails with a zlib error.
    if (uncompress(bytes.get(), &length, packed.get(), static_cast<uLong>(archivedSize)) != Z_OK ||
        length != unpackedSize)
        MOXThrowExceptionMessage(MOXUncompressionFailed);
    // Assigned only after success, so a raised error leaves the data object as it was and the
    // local buffers free themselves.
    data->Data = std::move(bytes);
    data->Size = static_cast<zel_uint32>(unpackedSize);
}

// ----- the member stream

tMOXXP3ArchiveStream::tMOXXP3ArchiveStream(tMOXXP3Archive* owner, zel_uint itemIndex,
                                           zel_uint64 memberSize, tZELBinaryStream* archiveFile)
    : Owner(tZELRef<tMOXXP3Archive>::Retain(owner)),
      CacheName(MOXString(MOXView(owner->GetStorageName()))), ItemIndex(itemIndex),
      Segments(owner->GetItem(itemIndex).Segments), ArchiveFile(archiveFile), MemberSize(memberSize)
{
    // Nothing is opened or positioned here. A member without segments keeps a null Segment, which
    // EnsureSegment and SeekToPosition avoid touching by returning early, and Read then gives 0
    // bytes.
    if (!Segments.empty()) {
        Segment = &Segments.front();
        SegmentRemaining = Segment->UnpackedSize;
    }
}

// The body runs before the Owner member drops its reference, so the archive is still alive when
// the pool files the stream under its address.
tMOXXP3ArchiveStream::~tMOXXP3ArchiveStream()
{
    MOXReleaseArchiveFileStream(Owner.Get(), ArchiveFile);
}

zel_uint64 tMOXXP3ArchiveStream::Seek(zel_int64 offset, zel_int whence)
{
    // With a member of 100 bytes and Position 30, an offset of -40 from the current position is
    // refused and 30 is returned, while -10 from the end goes to 90. An unknown whence also
    // changes nothing.
    zel_uint64 origin;
    switch (whence) {
    case ZEL::ZEL_BS_SEEK_SET: origin = 0; break;
    case ZEL::ZEL_BS_SEEK_CUR: origin = Position; break;
    case ZEL::ZEL_BS_SEEK_END: origin = MemberSize; break;
    default: return Position;
    }
    // In unsigned arithmetic, so that no offset overflows.
    const zel_uint64 magnitude =
            offset < 0 ? zel_uint64(0) - static_cast<zel_uint64>(offset) : zel_uint64(offset);
    zel_uint64 target;
    if (offset < 0) {
        if (magnitude > origin) return Position;
        target = origin - magnitude;
    } else {
        // The first test guards the subtraction in the second, which would wrap around if origin
        // lay past MemberSize.
        if (origin > MemberSize || magnitude > MemberSize - origin) return Position;
        target = origin + magnitude;
    }
    SeekToPosition(target);
    return Position;
}

// Moves the bookkeeping only. Clearing SegmentOpened makes the next EnsureSegment act, while
// SegmentData and LastOpenedSegment stay, so that a return to the segment opened last needs no
// second inflation.
void tMOXXP3ArchiveStream::EnterSegment(zel_uint index, zel_uint64 within)
{
    SegmentIndex = index;
    Segment = &Segments[index];
    SegmentOpened = false;
    SegmentPosition = within;
    // A position past the segments is the end of the member.
    SegmentRemaining = within < Segment->UnpackedSize ? Segment->UnpackedSize - within : 0;
    Position = Segment->Offset + within;
}

// Needs Segments in ascending order of Offset.
void tMOXXP3ArchiveStream::SeekToPosition(zel_uint64 p)
{
    if (p == Position || Segments.empty()) return;
    // The last segment that starts at or before p, so that empty segments
    // are passed over.
    size_t lo = 0, hi = Segments.size();
    // The answer stays within [lo, hi). With offsets 0, 100, 100, 250 and p = 100, mid 2 moves lo
    // to 2, then mid 3 moves hi to 3, and segment 2 is taken instead of the empty segment 1.
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (p >= Segments[mid].Offset)
            lo = mid;
        else
            hi = mid;
    }
    EnterSegment(static_cast<zel_uint>(lo), p - Segments[lo].Offset);
}

// Makes the current segment readable: inflated bytes in SegmentData for a compressed one, the file
// placed at the next byte for a stored one. A pooled file stream arrives at whatever position its
// last user left, so a stored segment must pass through here before its first read.
void tMOXXP3ArchiveStream::EnsureSegment()
{
    if (SegmentOpened || Segments.empty()) return;
    try {
        if (static_cast<zel_int32>(SegmentIndex) == LastOpenedSegment) {
            // Back in the segment opened last: its inflated bytes are still
            // held; a stored one is read from where the stream now is.
            if (!Segment->Compressed) ArchiveFile->SetPosition(Segment->Start + SegmentPosition);
            return;
        }
        // Drops the previous segment's bytes first; from here to the end of the try block the held
        // state matches no segment, which is why a failure resets LastOpenedSegment as well.
        SegmentData.Reset();
        if (Segment->Compressed) {
            const bool cacheable = Segment->UnpackedSize < kCacheableSize;
            const tMOXSegmentCacheSearchData key{CacheName, ItemIndex, SegmentIndex};
            // The hash is made once and serves both the lookup and the push. A segment of exactly
            // 1048576 bytes is already too large and is inflated anew each time it is opened.
            const zel_uint32 hash = cacheable ? tMOXSegmentCacheSearchHashFunc::Make(key) : 0;
            if (cacheable) SegmentData = MOXFindSegmentCache(key, hash);
            if (!SegmentData) {
                ArchiveFile->SetPosition(Segment->Start);
                SegmentData = tZELRef<tMOXSegmentData>::Adopt(new tMOXSegmentData);
                MOXInflateSegment(SegmentData.Get(), Segment->UnpackedSize, ArchiveFile,
                                  Segment->ArchivedSize);
                // Pushed only when fully inflated, since other threads may use the data as soon as
                // it is in the cache. The stream keeps its own reference, so it can read on even
                // if the cache drops the entry at once.
                if (cacheable) MOXPushSegmentCache(key, hash, SegmentData.Get());
            }
        } else {
            ArchiveFile->SetPosition(Segment->Start + SegmentPosition);
        }
        SegmentOpened = true;
        LastOpenedSegment = static_cast<zel_int32>(SegmentIndex);
    } catch (...) {
        // Nothing half made may be taken for the segment later.
        SegmentData.Reset();
        LastOpenedSegment = -1;
        throw;
    }
}

// Answers false at the last segment and leaves the state alone, so Read can be called again at the
// end and gives 0 bytes.
bool tMOXXP3ArchiveStream::OpenNextSegment()
{
    if (Segments.empty() || SegmentIndex + 1 >= Segments.size()) return false;
    EnterSegment(SegmentIndex + 1, 0);
    EnsureSegment();
    return true;
}

zel_uint tMOXXP3ArchiveStream::Read(void* buffer, zel_uint count)
{
    // Comes before the test for a count of 0, so even an empty read opens the current segment and
    // can raise.
    EnsureSegment();
    if (!count) return 0;
    auto* out = static_cast<zel_uint8*>(buffer);
    zel_uint done = 0;
    for (;;) {
        // Looping back instead of reading on lets empty segments be skipped one after another.
        if (!SegmentRemaining) {
            if (OpenNextSegment()) continue;
            return done;
        }
        // With segments of 100 and 50 bytes, a read of 30 at position 90 takes a piece of 10 and
        // then one of 20. The filter sees them as separate calls, at positions 90 and 100.
        const auto piece =
                static_cast<zel_uint>(std::min<zel_uint64>(count - done, SegmentRemaining));
        if (Segment->Compressed)
            std::memcpy(out + done, SegmentData->GetData() + SegmentPosition, piece);
        else
            ArchiveFile->ReadExact(out + done, piece);
        // The filter works on the caller's buffer after the copy, so the shared inflated bytes in
        // the cache stay unfiltered and a later change of filter takes effect on them.
        if (const tMOXXP3ArchiveExtractionFilter filter = gFilter.load(std::memory_order_relaxed)) {
            tMOXXP3ExtractionFilterInfo info;
            info.RecordSize = sizeof info;
            info.Position = Position;
            info.Buffer = out + done;
            info.ByteCount = piece;
            info.MemberHash = Owner->GetItem(ItemIndex).MemberHash;
            filter(&info);
        }
        // Advanced only after the piece has been read and filtered; the filter is given the
        // position before the piece.
        SegmentPosition += piece;
        Position += piece;
        SegmentRemaining -= piece;
        done += piece;
        if (done == count) return done;
    }
}

zel_uint tMOXXP3ArchiveStream::Write(const void*, zel_uint)
{
    return 0;
}

// ----- the archive-file stream pool

namespace {

constexpr size_t kPoolSlots = 8;

// An idle stream and the archive it belongs to. The slot owns the stream but holds no reference to
// the archive, so the archive's slots must be emptied before it dies, or a new archive at the same
// address could be given the wrong file. A null Stream marks a free slot.
struct tPoolSlot
{
    tMOXXP3Archive* Archive = nullptr;
    tZELBinaryStream* Stream = nullptr;
    zel_uint32 Age = 0;
};

struct tPool
{
    // Guards all the fields below.
    tZELCriticalSection Lock{ZEL::tZELLockRank::XP3StreamPool};
    std::vector<tPoolSlot> Slots;
    bool Made = false;
    bool ShutDown = false;
    zel_uint32 Age = 0;
};

tPool& Pool()
{
    // Never destroyed: streams may come back while the process ends.
    static tPool* pool = new tPool;
    return *pool;
}

// Empties the slots that match, closing their streams outside the lock.
template <typename tMatch>
void DropSlots(tMatch match)
{
    // Declared outside the inner block so that the streams are destroyed after the lock is
    // released.
    std::vector<std::unique_ptr<tZELBinaryStream>> closing;
    {
        tPool& p = Pool();
        tZELCriticalSectionHolder hold(p.Lock);
        if (p.ShutDown || !p.Made) return;
        for (tPoolSlot& slot : p.Slots) {
            if (slot.Stream && match(slot)) {
                closing.emplace_back(slot.Stream);
                slot = {};
            }
        }
    }
}

// Registers the shut-down during static initialization; the comma expression exists only to run
// the call.
[[maybe_unused]] const bool gPoolAtExit =
        (MOXAddAtExitHandler(tMOXAtExitRow::ArchiveFileStreams, MOXShutdownArchiveFileStreams),
         true);

} // namespace

tZELBinaryStream* MOXAcquireArchiveFileStream(tMOXXP3Archive* archive, const tZELString& name)
{
    // Opening takes the storage lock, which comes before the pool's.
    tZELCriticalSectionHolder storage(MOXGetStorageLock());
    tPool& p = Pool();
    tZELCriticalSectionHolder hold(p.Lock);
    if (!p.ShutDown) {
        if (!p.Made) {
            p.Slots.assign(kPoolSlots, {});
            p.Made = true;
        }
        for (tPoolSlot& slot : p.Slots) {
            if (slot.Stream && slot.Archive == archive) {
                tZELBinaryStream* stream = slot.Stream;
                // The slot is emptied before the stream is handed out, so no second caller can get
                // the same one.
                slot = {};
                return stream;
            }
        }
    }
    return MOXCreateStream(name, MOX_BS_READ);
}

void MOXReleaseArchiveFileStream(tMOXXP3Archive* archive, tZELBinaryStream* stream)
{
    // Declared before the lock holder, hence destroyed after it: a displaced stream is closed with
    // the lock already released.
    std::unique_ptr<tZELBinaryStream> closing;
    tPool& p = Pool();
    tZELCriticalSectionHolder hold(p.Lock);
    if (p.ShutDown || !p.Made) return;
    auto slot = std::find_if(p.Slots.begin(), p.Slots.end(),
                             [](const tPoolSlot& s) { return !s.Stream; });
    // No free slot: the smallest Age marks the stream returned longest ago. With ages 3 to 10 in
    // the slots, the one with 3 is closed and the new entry gets 11.
    if (slot == p.Slots.end()) {
        slot = std::min_element(
                p.Slots.begin(), p.Slots.end(),
                [](const tPoolSlot& a, const tPoolSlot& b) { return a.Age < b.Age; });
        closing.reset(slot->Stream);
    }
    *slot = {archive, stream, ++p.Age};
}

void MOXDropArchiveFileStreams(tMOXXP3Archive* archive)
{
    DropSlots([archive](const tPoolSlot& slot) { return slot.Archive == archive; });
}

void MOXDropArchiveFileStreamsByName(const tZELString& name)
{
    // A slot's archive is alive: its destructor empties its slots first.
    DropSlots([&name](const tPoolSlot& slot) { return slot.Archive->GetStorageName() == name; });
}

void MOXFlushArchiveFileStreams()
{
    DropSlots([](const tPoolSlot&) { return true; });
}

void MOXShutdownArchiveFileStreams()
{
    // Must come before ShutDown is set, because DropSlots returns at once when it sees that flag.
    MOXFlushArchiveFileStreams();
    tPool& p = Pool();
    tZELCriticalSectionHolder hold(p.Lock);
    p.ShutDown = true;
    p.Slots.clear();
    p.Made = false;
}

// Streams in use are not counted, since acquiring one empties its slot. Before the first acquire
// and after the shut-down the result is 0.
zel_uint MOXGetArchiveFileStreamCount()
{
    tPool& p = Pool();
    tZELCriticalSectionHolder hold(p.Lock);
    return static_cast<zel_uint>(std::count_if(p.Slots.begin(), p.Slots.end(),
                                               [](const tPoolSlot& s) { return s.Stream; }));
}

// ----- the segment cache

std::atomic<zel_uint32> MOXSegmentCacheLimit{1048576};

// Different keys may share a hash: for one archive, item 5 with segment 3 gives 5 ^ 12 = 9, as
// does item 1 with segment 2 (1 ^ 8). The key's operator== tells them apart.
zel_uint32 tMOXSegmentCacheSearchHashFunc::Make(const tMOXSegmentCacheSearchData& key)
{
    return ZEL::ZELHashString(key.ArchiveName) ^ key.ItemIndex ^ (key.SegmentIndex << 2);
}

namespace {

using tSegmentHolder = ZEL::tZELRefHolder<tMOXSegmentData>;

struct tSegmentCache
{
    tZELCriticalSection Lock{ZEL::tZELLockRank::XP3SegmentCache};
    ZEL::tZELHashTable<tMOXSegmentCacheSearchData, tSegmentHolder, tMOXSegmentCacheSearchHashFunc,
                       64>
            Table;
    // The sum of GetSize() over the entries in Table; each change to the table must adjust it
    // under the same lock.
    zel_uint32 Bytes = 0;
};

tSegmentCache& SegmentCache()
{
    // Never destroyed, so a thread still reading while the process ends finds it intact.
    static tSegmentCache* cache = new tSegmentCache;
    return *cache;
}

tMOXClearSegmentCacheCallback gSegmentCompactHook;

// Drops the entries unused for longest until the total fits; the caller holds the lock. With the
// limit at 1048576 and entries of 600000 and 500000 bytes, the older goes and 500000 remain. At a
// limit of 0 even the entry just pushed is dropped.
void Trim(tSegmentCache& c)
{
    const zel_uint32 limit = MOXSegmentCacheLimit.load(std::memory_order_relaxed);
    while (c.Bytes > limit && c.Table.GetCount()) {
        c.Bytes -= c.Table.GetOldest()->GetValue().GetObjectNoAddRef()->GetSize();
        c.Table.DropOldest(1);
    }
}

} // namespace

tZELRef<tMOXSegmentData> MOXFindSegmentCache(const tMOXSegmentCacheSearchData& key, zel_uint32 hash)
{
    tSegmentCache& c = SegmentCache();
    tZELCriticalSectionHolder hold(c.Lock);
    auto* entry = c.Table.LookupWithHash(key, hash);
    if (!entry) return {};
    // Marks the entry as recently used, which keeps it from being the next one Trim drops.
    c.Table.MoveToFront(entry);
    // The reference is taken while the lock is held; otherwise another thread could evict the
    // entry and free the bytes before the caller has hold of them.
    return tZELRef<tMOXSegmentData>::Retain(entry->GetValue().GetObjectNoAddRef());
}

void MOXPushSegmentCache(const tMOXSegmentCacheSearchData& key, zel_uint32 hash,
                         tMOXSegmentData* data)
{
    // Outside the cache's lock: the hook list has its own rules.
    static const bool hooked = (MOXAddCompactEventHook(&gSegmentCompactHook), true);
    (void)hooked;
    tSegmentCache& c = SegmentCache();
    tZELCriticalSectionHolder hold(c.Lock);
    // Two threads that missed one segment both push it; the total counts it
    // once.
    if (auto* old = c.Table.LookupWithHash(key, hash))
        c.Bytes -= old->GetValue().GetObjectNoAddRef()->GetSize();
    // The entry keeps a name of its own, touched only under the lock.
    const tMOXSegmentCacheSearchData own{MOXString(MOXView(key.ArchiveName)), key.ItemIndex,
                                         key.SegmentIndex};
    // The new holder replaces an entry under the same key, whose size has been taken off the total
    // above.
    c.Table.InsertWithHash(own, hash, tSegmentHolder(data));
    c.Bytes += data->GetSize();
    Trim(c);
}

void MOXClearSegmentCache()
{
    tSegmentCache& c = SegmentCache();
    tZELCriticalSectionHolder hold(c.Lock);
    // Streams reading from a cached segment hold references of their own, so their bytes outlive
    // this.
    c.Table.Clear();
    c.Bytes = 0;
}

zel_uint32 MOXGetSegmentCacheBytes()
{
    tSegmentCache& c = SegmentCache();
    tZELCriticalSectionHolder hold(c.Lock);
    return c.Bytes;
}

zel_uint MOXGetSegmentCacheCount()
{
    tSegmentCache& c = SegmentCache();
    tZELCriticalSectionHolder hold(c.Lock);
    return c.Table.GetCount();
}

void tMOXClearSegmentCacheCallback::OnCompact(zel_int level)
{
    if (level < 10) return;
    MOXClearSegmentCache();
    MOXFlushArchiveFileStreams();
}

} // namespace MOX
