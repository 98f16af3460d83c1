// tZELBinaryStream: the byte-stream interface of the whole system. The engine
// defines it; the host implements it for local files, archive members, memory
// buffers, COM streams and the leak-report pipe, and every reader and writer of
// a binary format works through it. The helpers turn short reads, short
// writes and failed seeks into engine errors (ZELReadError, ZELWriteError,
// ZELSeekError).

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

// Seek origins.
inline constexpr zel_int ZEL_BS_SEEK_SET = 0;
inline constexpr zel_int ZEL_BS_SEEK_CUR = 1;
inline constexpr zel_int ZEL_BS_SEEK_END = 2;

class tZELBinaryStream
{
public:
    // Moves to offset from the origin; answers the new position.
    virtual zel_uint64 Seek(zel_int64 offset, zel_int whence) = 0;
    // Answers the bytes read: fewer than asked at the end of the data.
    virtual zel_uint Read(void* buffer, zel_uint size) = 0;
    virtual zel_uint Write(const void* buffer, zel_uint size) = 0;
    // Ends the data at the current position. A stream that cannot raises
    // ZELWriteError (the base does).
    virtual void Truncate();
    virtual zel_uint64 GetSize() = 0;
    virtual ~tZELBinaryStream() = default;

    zel_uint64 GetPosition() { return Seek(0, ZEL_BS_SEEK_CUR); }
    // ZELSeekError unless the stream lands exactly there.
    void SetPosition(zel_uint64 position);
    // ZELReadError or ZELWriteError when fewer bytes than asked move.
    void ReadExact(void* buffer, zel_uint size);
    void WriteExact(const void* buffer, zel_uint size);
    zel_uint64 ReadInt64LE();
    zel_uint32 ReadInt32LE();
    zel_uint16 ReadInt16LE();
    // The size found by seeking to the end and back; the position is kept.
    zel_uint64 GetSizeBySeek();
};

} // namespace ZEL
