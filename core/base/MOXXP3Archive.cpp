/*
 * Reads the index of an XP3 archive, which fills a file from its start or is appended to an
 * executable, and opens its members. The constructor finds the mark, follows the chain of index
 * blocks, turns their File chunks into items and sorts these by name, then closes the file. Member
 * streams later get a file of their own through the acquire and release calls. Positions in the
 * index count from the mark, so the base found first is added to them. Sizes are checked against
 * the file or the enclosing chunk before anything is read by them.
 */
#include "core/base/MOXXP3Archive.h"

#include "core/base/MOXInflateLimit.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXStorageMedia.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELString;

namespace {

constexpr zel_uint64 k4G = zel_uint64(1) << 32;
constexpr zel_uint kExeBlock = 0x40000;

// The mark is kept in two pieces with a byte between them, and joined only
// at run time: the program's own file must not hold it whole, or the search
// for an archive appended to the executable would find the program's data.
struct tMarkPieces
{
    zel_uint8 head[8];
    zel_uint8 gap;
    zel_uint8 tail[3];
};
// volatile makes the compiler fetch the pieces when the program runs; without it, the join below
// could be worked out in advance and the whole mark stored as a constant.
volatile const tMarkPieces kMarkPieces = {
        {0x58, 0x50, 0x33, 0x0D, 0x0A, 0x20, 0x0A, 0x1A}, 0xFF, {0x8B, 0x67, 0x01}};

const std::array<zel_uint8, 11>& Mark()
{
    static const std::array<zel_uint8, 11> mark = [] {
        std::array<zel_uint8, 11> joined{};
        for (int i = 0; i < 8; ++i)
            joined[i] = kMarkPieces.head[i];
        for (int i = 0; i < 3; ++i)
            joined[8 + i] = kMarkPieces.tail[i];
        return joined;
    }();
    return mark;
}

zel_uint16 ReadI16LE(const zel_uint8* p)
{
    return static_cast<zel_uint16>(p[0] | (p[1] << 8));
}

zel_uint32 ReadI32LE(const zel_uint8* p)
{
    return zel_uint32(p[0]) | (zel_uint32(p[1]) << 8) | (zel_uint32(p[2]) << 16) |
           (zel_uint32(p[3]) << 24);
}

zel_uint64 ReadI64LE(const zel_uint8* p)
{
    return ReadI32LE(p) + (zel_uint64(ReadI32LE(p + 4)) << 32);
}

[[noreturn]] void ThrowReadError()
{
    MOXThrowExceptionMessage(MOXReadError);
}

// Reads until the buffer is full or the stream ends.
zel_uint ReadFill(tZELBinaryStream* stream, zel_uint8* buffer, zel_uint size)
{
    // A single read may give fewer bytes than asked, so the loop goes on until a read gives none.
    // A result below size therefore means the end of the stream, which the mark search relies on
    // to stop.
    zel_uint done = 0;
    while (done < size) {
        const zel_uint n = stream->Read(buffer + done, size - done);
        if (!n) break;
        done += n;
    }
    return done;
}

tZELString DecimalU64(zel_uint64 n)
{
    const std::string digits = std::to_string(n);
    return MOXString(std::u16string(digits.begin(), digits.end()));
}

} // namespace

// A size that size_t cannot hold (on a 32-bit build) changes in the cast and is reported as lack
// of memory instead of giving a buffer that is too small. Size 0 still allocates one byte.
std::unique_ptr<zel_uint8[]> MOXAllocateXP3Buffer(zel_uint64 size)
{
    const auto count = static_cast<size_t>(size);
    zel_uint8* p = count == size ? new (std::nothrow) zel_uint8[count ? count : 1] : nullptr;
    if (!p) MOXThrowExceptionMessage(MOXInsufficientMemory);
    return std::unique_ptr<zel_uint8[]>(p);
}

// On success base is the position of the mark's first byte. The stream is left wherever the search
// stopped, so the caller must set its position again. After a failed search of an executable base
// has moved as well and means nothing. raise decides only about a missing mark; an error from
// reading passes to the caller either way.
bool MOXFindXP3ArchiveMark(tZELBinaryStream* stream, zel_uint64& base, bool raise,
                           const tZELString& name)
{
    const std::array<zel_uint8, 11>& mark = Mark();
    zel_uint8 head[11];
    stream->SetPosition(0);
    stream->ReadExact(head, sizeof head);

    if (head[0] == 0x4D && head[1] == 0x5A) {
        // An executable: the archive appended to it starts on a 16-byte
        // boundary; the first one that holds the mark wins.
        base = 16;
        (void)stream->Seek(16, ZEL::ZEL_BS_SEEK_SET);
        // A small file needs no block larger than itself; blocks stay whole
        // multiples of 16 so that the boundaries stay in step.
        const zel_uint64 size = stream->GetSize();
        const zel_uint64 rest = size > 16 ? size - 16 : 0;
        // The rounding gives at least 16 bytes more than rest, so the first read already comes up
        // short and the loop ends after one block: 100 bytes left give (100 + 31) & ~15 = 128.
        const zel_uint blockSize =
                rest < kExeBlock ? static_cast<zel_uint>((rest + 31) & ~zel_uint64(15)) : kExeBlock;
        const std::unique_ptr<zel_uint8[]> block = MOXAllocateXP3Buffer(blockSize);
        for (;;) {
            const zel_uint n = ReadFill(stream, block.get(), blockSize);
            if (!n) break;
            // The mark's 11 bytes fit between two boundaries, and full blocks are multiples of 16
            // long, so a mark on a boundary never straddles two blocks.
            for (zel_uint offset = 0; offset + mark.size() <= n; offset += 16) {
                if (!std::memcmp(block.get() + offset, mark.data(), mark.size())) {
                    base += offset;
                    return true;
                }
            }
            if (n < blockSize) break;
            base += blockSize;
        }
        if (raise) MOXThrowExceptionMessage(MOXCannotUnbindXP3EXE, name);
        return false;
    }
    if (!std::memcmp(head, mark.data(), mark.size())) {
        base = 0;
        return true;
    }
    if (raise) MOXThrowExceptionMessage(MOXCannotFindXP3Mark, name);
    return false;
}

// A chunk is a four-byte name, a 64-bit content size and the content. start and size give the
// range to search and, when a chunk is found, come back as the range of its content; otherwise
// they stay as they were. Chunks of other names are stepped over, and the first match wins.
bool MOXFindXP3IndexChunk(const zel_uint8* data, const char* chunkName, zel_uint64& start,
                          zel_uint64& size)
{
    const zel_uint64 end = start + size;
    for (zel_uint64 at = start; at < end;) {
        if (end - at < 12) ThrowReadError();
        const zel_uint64 chunkSize = ReadI64LE(data + at + 4);
        // Comparing with what is left, not adding to at, cannot overflow. With 40 bytes left the
        // content may take at most 28, so the step below never passes end.
        if (chunkSize >= k4G || chunkSize > end - at - 12) ThrowReadError();
        if (!std::memcmp(data + at, chunkName, 4)) {
            start = at + 12;
            size = chunkSize;
            return true;
        }
        at += 12 + chunkSize;
    }
    return false;
}

// Strings count their references without atomics, so the archive keeps names
// of its own: it may die on any thread that drops a member stream.
tMOXXP3Archive::tMOXXP3Archive(const tZELString& name)
    : tMOXArchive(MOXString(MOXView(name))), StorageName(MOXString(MOXView(name)))
{
    std::unique_ptr<tZELBinaryStream> stream(MOXCreateStream(name, MOX_BS_READ));
    MOXAddLog(u"(info) Trying to read XP3 virtual file system information from : " + name);
    zel_uint64 segmentCount = 0;
    try {
        ReadIndex(*stream, segmentCount);
    } catch (...) {
        // The destructor does not run when the constructor raises; no member stream exists yet, so
        // this one file is all there is to close.
        stream.reset();
        MOXAddLog(u"(info) Failed.");
        throw;
    }
    stream.reset();
    MOXAddLog(u"(info) Done. (contains " + DecimalU64(static_cast<zel_uint>(MemberCount)) +
              u" file(s), " + DecimalU64(segmentCount) + u" segment(s))");
}

tMOXXP3Archive::~tMOXXP3Archive()
{
    // A later archive at this address must never get this one's file.
    MOXDropArchiveFileStreams(this);
}

// Each block begins with a flag byte: the low three bits say whether the index is stored or packed
// with zlib, and 0x80 says that the offset of another block follows the data. Sorting waits until
// the whole chain is read, since members of one block may belong between those of another.
void tMOXXP3Archive::ReadIndex(tZELBinaryStream& stream, zel_uint64& segmentCount)
{
    const zel_uint64 fileSize = stream.GetSize();
    zel_uint64 base = 0;
    MOXFindXP3ArchiveMark(&stream, base, true, StorageName);
    stream.SetPosition(base + 11);

    std::set<zel_uint64> visited;
    zel_uint8 flags = 0;
    do {
        // The first offset stands right after the mark, a later one right after the data of the
        // block just read. Parsing works on the buffer alone and leaves the stream there.
        const zel_uint64 indexOffset = stream.ReadInt64LE();
        // A chain that comes back to a block would never end.
        if (!visited.insert(indexOffset).second) ThrowReadError();
        // Leaves at least the flag byte inside the file, so the subtraction for left cannot wrap.
        // With a file of 1000 bytes and base 200, the last offset accepted is 799, and left is
        // then 0.
        if (indexOffset >= fileSize - base) ZEL::ZELThrowError(ZEL::ZELReadError);
        stream.SetPosition(base + indexOffset);
        stream.ReadExact(&flags, 1);
        zel_uint64 left = fileSize - base - indexOffset - 1;

        const int encoding = flags & 7;
        zel_uint64 indexSize = 0;
        std::unique_ptr<zel_uint8[]> index;
        if (encoding == 1) {
            const zel_uint64 packedSize = stream.ReadInt64LE();
            indexSize = stream.ReadInt64LE();
            if (packedSize >= k4G || indexSize >= k4G) ThrowReadError();
            // Sizes the file cannot back fail as their reads would, before
            // anything is allocated for them.
            if (left < 16 || packedSize > left - 16) ZEL::ZELThrowError(ZEL::ZELReadError);
            if (indexSize > packedSize * kMOXMaxInflateRatio)
                MOXThrowExceptionMessage(MOXUncompressionFailed);
            const std::unique_ptr<zel_uint8[]> packed = MOXAllocateXP3Buffer(packedSize);
            stream.ReadExact(packed.get(), static_cast<zel_uint>(packedSize));
            index = MOXAllocateXP3Buffer(indexSize);
            // uncompress replaces length with the bytes it produced. An index that inflates to
            // less than its declared size still gives Z_OK, and only the comparison of lengths
            // catches it.
            uLongf length = static_cast<uLongf>(indexSize);
            if (uncompress(index.get(), &length, packed.get(), static_cast<uLong>(packedSize)) !=
                        Z_OK ||
                length != indexSize)
                MOXThrowExceptionMessage(MOXUncompressionFailed);
        } else if (encoding == 0) {
            indexSize = stream.ReadInt64LE();
            if (indexSize >= k4G) ThrowReadError();
            if (left < 8 || indexSize > left - 8) ZEL::ZELThrowError(ZEL::ZELReadError);
            index = MOXAllocateXP3Buffer(indexSize);
            stream.ReadExact(index.get(), static_cast<zel_uint>(indexSize));
        } else {
            ThrowReadError();
        }
        ParseIndexBlock(index.get(), indexSize, base, fileSize, segmentCount);
    } while (flags & 0x80);

    // By unsigned code units; members of one name keep their index order.
    std::stable_sort(Items.begin(), Items.end(), [](const tArchiveItem& a, const tArchiveItem& b) {
        return MOXView(a.Name) < MOXView(b.Name);
    });
}

// Appends one item for each File chunk of the block and adds its segments to the running count. If
// a later chunk is damaged, the items already appended stay in Items, but the exception also ends
// the constructor, so no caller sees a half-read archive.
void tMOXXP3Archive::ParseIndexBlock(const zel_uint8* data, zel_uint64 size, zel_uint64 base,
                                     zel_uint64 fileSize, zel_uint64& segmentCount)
{
    const zel_uint64 archiveSize = fileSize - base;
    zel_uint64 rangeStart = 0, rangeSize = size;
    zel_uint64 fileStart = rangeStart, fileLength = rangeSize;
    while (MOXFindXP3IndexChunk(data, "File", fileStart, fileLength)) {
        // Each sub-chunk is searched from the start of the member's chunks.
        const auto find = [&](const char* chunk, zel_uint64& start, zel_uint64& length) {
            start = fileStart;
            length = fileLength;
            if (!MOXFindXP3IndexChunk(data, chunk, start, length)) ThrowReadError();
        };
        tArchiveItem item;
        zel_uint64 start, length;

        find("info", start, length);
        // The fixed fields take 22 bytes and the name follows them, its length counted in 16-bit
        // units: a name of 5 units needs a chunk of at least 32 bytes.
        if (length < 22) ThrowReadError();
        item.UnpackedSize = ReadI64LE(data + start + 4);
        item.ArchivedSize = ReadI64LE(data + start + 12);
        const zel_uint nameLength = ReadI16LE(data + start + 20);
        if (22 + zel_uint64(nameLength) * 2 > length) ThrowReadError();
        std::u16string name(nameLength, u'\0');
        for (zel_uint i = 0; i < nameLength; ++i)
            name[i] = static_cast<char16_t>(ReadI16LE(data + start + 22 + i * 2));
        item.Name = MOXString(name);
        // Must happen before ReadIndex sorts, because the order is that of the normalized names.
        MOXNormalizeMemberName(item.Name);

        find("segm", start, length);
        zel_uint64 offset = 0;
        // An entry takes 28 bytes, and a remainder too short for one is ignored: a chunk of 60
        // bytes gives two entries.
        for (zel_uint64 i = 0; i < length / 28; ++i) {
            const zel_uint8* entry = data + start + i * 28;
            const zel_uint32 encoding = ReadI32LE(entry) & 7;
            if (encoding > 1) ThrowReadError();
            tMOXXP3ArchiveSegment segment;
            const zel_uint64 stored = ReadI64LE(entry + 4);
            segment.UnpackedSize = ReadI64LE(entry + 12);
            segment.ArchivedSize = ReadI64LE(entry + 20);
            segment.Compressed = encoding == 1;
            // Sizes the reader's 32-bit counts hold, bytes that lie inside
            // the file, and no more inflated bytes than zlib can make.
            if (segment.UnpackedSize >= k4G || segment.ArchivedSize >= k4G) ThrowReadError();
            // The bytes the segment takes in the file. For a stored segment that is the unpacked
            // size; its archived size plays no part in the range test.
            const zel_uint64 extent =
                    segment.Compressed ? segment.ArchivedSize : segment.UnpackedSize;
            // The first test keeps the subtraction in the second from wrapping; adding stored and
            // extent instead could overflow for a huge stored value.
            if (stored > archiveSize || extent > archiveSize - stored) ThrowReadError();
            if (segment.Compressed &&
                segment.UnpackedSize > segment.ArchivedSize * kMOXMaxInflateRatio)
                ThrowReadError();
            segment.Start = base + stored;
            // Where the segment begins within the unpacked member. Segments of 100 and 50 bytes
            // get the offsets 0 and 100, and the sum of 150 must then equal the member's size. A
            // member without segments passes only if its size is 0.
            segment.Offset = offset;
            offset += segment.UnpackedSize;
            item.Segments.push_back(segment);
            ++segmentCount;
        }
        // The segments are the member: a size they do not fill is damage.
        if (offset != item.UnpackedSize) ThrowReadError();

        find("adlr", start, length);
        if (length < 4) ThrowReadError();
        item.MemberHash = ReadI32LE(data + start);

        Items.push_back(std::move(item));
        ++MemberCount;

        // The next search starts right behind this File chunk. If the content began at 12 and was
        // 100 long, it starts at 112 with size - 112 bytes to go; when none are left, the search
        // finds nothing and the loop ends.
        rangeStart = fileStart + fileLength;
        rangeSize = size - rangeStart;
        fileStart = rangeStart;
        fileLength = rangeSize;
    }
}

void tMOXXP3Archive::GetName(zel_int index, tZELString& name)
{
    name = Items[static_cast<size_t>(index)].Name;
}

tZELBinaryStream* tMOXXP3Archive::CreateStreamByIndex(zel_int index)
{
    // Tested before a file is acquired, so a bad index leaves nothing to give back.
    if (index < 0 || static_cast<size_t>(index) >= Items.size()) ThrowReadError();
    tZELBinaryStream* file = MOXAcquireArchiveFileStream(this, StorageName);
    try {
        return new tMOXXP3ArchiveStream(this, static_cast<zel_uint>(index),
                                        Items[static_cast<size_t>(index)].UnpackedSize, file);
    } catch (...) {
        // No member stream came into being to hand the file back, so it is released here before
        // the error goes on.
        MOXReleaseArchiveFileStream(this, file);
        throw;
    }
}

tMOXArchive* MOXOpenXP3Archive(const tZELString& name)
{
    return new tMOXXP3Archive(name);
}

// Looks for the mark only and does not read the index, so an archive with a damaged index still
// answers true and fails when it is opened.
bool MOXIsXP3Archive(const tZELString& name)
{
    const std::unique_ptr<tZELBinaryStream> stream(MOXCreateStream(name, MOX_BS_READ));
    zel_uint64 base = 0;
    return MOXFindXP3ArchiveMark(stream.get(), base, false, name);
}

} // namespace MOX
