/*
 * Builds exact transfers, little-endian reads and a size query on the virtual Seek, Read and Write
 * that each stream supplies. The integer readers go through ReadExact, so data that ends early
 * raises ZELReadError instead of giving a partial value.
 */
#include "script/runtime/ZELBinaryStream.h"

#include "script/runtime/ZELError.h"

namespace ZEL {

void tZELBinaryStream::Truncate()
{
    ZELThrowError(ZELWriteError);
}

void tZELBinaryStream::SetPosition(zel_uint64 position)
{
    if (Seek(static_cast<zel_int64>(position), ZEL_BS_SEEK_SET) != position)
        ZELThrowError(ZELSeekError);
}

void tZELBinaryStream::ReadExact(void* buffer, zel_uint size)
{
    if (Read(buffer, size) != size) ZELThrowError(ZELReadError);
}

void tZELBinaryStream::WriteExact(const void* buffer, zel_uint size)
{
    if (Write(buffer, size) != size) ZELThrowError(ZELWriteError);
}

namespace {

template <typename T>
T ReadLE(tZELBinaryStream& stream)
{
    zel_uint8 bytes[sizeof(T)];
    stream.ReadExact(bytes, sizeof bytes);
    T value = 0;
    // Starts at the last byte, the highest, so the host's byte order does not matter: bytes 34 12
    // give 0x12, then 0x1234.
    for (size_t i = sizeof bytes; i-- > 0;)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

} // namespace

zel_uint64 tZELBinaryStream::ReadInt64LE()
{
    return ReadLE<zel_uint64>(*this);
}

zel_uint32 tZELBinaryStream::ReadInt32LE()
{
    return ReadLE<zel_uint32>(*this);
}

zel_uint16 tZELBinaryStream::ReadInt16LE()
{
    return ReadLE<zel_uint16>(*this);
}

zel_uint64 tZELBinaryStream::GetSizeBySeek()
{
    // The position is taken before the seek to the end, which would lose it.
    const zel_uint64 position = Seek(0, ZEL_BS_SEEK_CUR);
    const zel_uint64 size = Seek(0, ZEL_BS_SEEK_END);
    Seek(static_cast<zel_int64>(position), ZEL_BS_SEEK_SET);
    return size;
}

} // namespace ZEL
