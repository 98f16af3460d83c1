/*
 * Decodes little-endian integers from a byte stream, each read going through Take, which moves the
 * caller's own position; calls must therefore follow the order of the data.
 */
#include "script/runtime/ZELSerialReader.h"

#include "script/runtime/ZELError.h"

namespace ZEL {

const zel_uint8* tZELSerialReader::Take(size_t n)
{
    const zel_uint8* p = *Position;
    if (End && (p > End || n > static_cast<size_t>(End - p))) ZELThrowError(ZELReadError);
    *Position = p + n;
    return p;
}

zel_uint32 tZELSerialReader::ReadUInt32LE()
{
    const zel_uint8* p = Take(4);
    return zel_uint32(p[0]) | zel_uint32(p[1]) << 8 | zel_uint32(p[2]) << 16 |
           zel_uint32(p[3]) << 24;
}

zel_uint64 tZELSerialReader::ReadUInt64LE()
{
    // The low half needs its own statement: inside one expression the two reads could run in
    // either order and swap the halves.
    zel_uint64 low = ReadUInt32LE();
    return low | zel_uint64(ReadUInt32LE()) << 32;
}

} // namespace ZEL
