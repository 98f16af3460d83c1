// Reading the engine's serialised values (strings, octets, tagged values) from
// a byte position that the reader advances. With an end bound every read is
// checked against it and an overrun raises ZELReadError; without one (a null
// end) the caller vouches for the buffer, as plug-ins do for data they made.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

class tZELSerialReader
{
public:
    tZELSerialReader(const zel_uint8** position, const zel_uint8* end)
        : Position(position), End(end)
    {}

    zel_uint32 ReadUInt32LE();
    zel_uint64 ReadUInt64LE();
    // The next n bytes, after which the position has moved past them.
    const zel_uint8* Take(size_t n);

private:
    const zel_uint8** Position;
    const zel_uint8* End;
};

} // namespace ZEL
