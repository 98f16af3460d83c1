// XP3 archives: the engine's own archive format, read only. An archive is a
// file, or the tail of an executable, holding members stored as segments
// that are kept as they are or zlib-compressed, with an index (one or more
// chained blocks of chunks) that the reader reads once into a table sorted
// by member name. Members are read through tMOXXP3ArchiveStream
// (MOXXP3ArchiveStream.h).
//
// The reader trusts no size in the file: every chunk, name and segment is
// checked against the bytes that hold it and against the file, so a damaged
// archive gives the engine's read errors and never a read outside a buffer
// or an allocation of a size the file cannot back.

#pragma once

#include "core/base/MOXArchive.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELString.h"

#include <memory>
#include <vector>

namespace MOX {

struct tMOXXP3ArchiveSegment
{
    // Where its bytes lie in the file (the base already added).
    zel_uint64 Start;
    // Its first byte's position in the member.
    zel_uint64 Offset;
    zel_uint64 UnpackedSize;
    zel_uint64 ArchivedSize;
    bool Compressed;
};

class tMOXXP3Archive final : public tMOXArchive
{
public:
    struct tArchiveItem
    {
        // In member-name form.
        ZEL::tZELString Name;
        // The "adlr" value; never checked, handed to the extraction filter.
        zel_uint32 MemberHash = 0;
        zel_uint64 UnpackedSize = 0;
        zel_uint64 ArchivedSize = 0;
        std::vector<tMOXXP3ArchiveSegment> Segments;
    };

    // Reads the whole index of the storage, logging the attempt and its end.
    // Raises on any failure, with nothing left behind.
    explicit tMOXXP3Archive(const ZEL::tZELString& name);
    ~tMOXXP3Archive() override;

    zel_int GetCount() override { return MemberCount; }
    void GetName(zel_int index, ZEL::tZELString& name) override;
    // MOXReadError for an index out of range.
    [[nodiscard]] ZEL::tZELBinaryStream* CreateStreamByIndex(zel_int index) override;

    // The name the archive was opened with: member streams open its file by
    // it, and the segment cache keys by it.
    const ZEL::tZELString& GetStorageName() const { return StorageName; }
    const tArchiveItem& GetItem(zel_uint index) const { return Items[index]; }

private:
    void ReadIndex(ZEL::tZELBinaryStream& stream, zel_uint64& segmentCount);
    void ParseIndexBlock(const zel_uint8* data, zel_uint64 size, zel_uint64 base,
                         zel_uint64 fileSize, zel_uint64& segmentCount);

    ZEL::tZELString StorageName;
    zel_int MemberCount = 0;
    std::vector<tArchiveItem> Items;
};

// A buffer of a size an archive states; MOXInsufficientMemory when there is
// no memory for it (or the size exceeds the address space).
std::unique_ptr<zel_uint8[]> MOXAllocateXP3Buffer(zel_uint64 size);

// The archive factory's reader (MOXOpenArchive): a new archive with one
// reference for the caller.
[[nodiscard]] tMOXArchive* MOXOpenXP3Archive(const ZEL::tZELString& name);

// Whether the storage is an archive or an executable with one appended.
// Errors of opening it and of reading its first 11 bytes propagate; a
// missing mark answers false.
bool MOXIsXP3Archive(const ZEL::tZELString& name);

// Finds the mark at the start of the stream, or, for an executable ("MZ"),
// at the first 16-byte boundary from 16 on that holds it; base receives its
// offset. Without one, raises MOXCannotFindXP3Mark (MOXCannotUnbindXP3EXE
// for an executable) with the name when raise is set, else answers false.
// Fewer than 11 bytes raise ZELReadError either way.
bool MOXFindXP3ArchiveMark(ZEL::tZELBinaryStream* stream, zel_uint64& base, bool raise,
                           const ZEL::tZELString& name);

// Finds the chunk of the 4-byte name among the chunks that fill the range
// [start, start + size) of the index data. On a match the range becomes the
// chunk's data; otherwise it is left and false is answered. A chunk head or
// data that leaves the range raises MOXReadError.
bool MOXFindXP3IndexChunk(const zel_uint8* data, const char* chunkName, zel_uint64& start,
                          zel_uint64& size);

} // namespace MOX
