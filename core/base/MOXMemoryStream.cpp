/*
 * Keeps a byte stream in one contiguous block, either owned and resized through the virtual memory
 * functions or lent and read only. Reads and writes start at Position and advance it; Write calls
 * Grow when the room runs out, and Truncate gives the spare room back. Position <= Size <=
 * Capacity holds between calls, and the unsigned subtractions and copies rely on it.
 */
#include "core/base/MOXMemoryStream.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace MOX {

namespace {

// The growth step by the capacity so far: few reallocations for streams
// filled by many small writes.
struct tGrowthStep
{
    zel_uint64 Below;
    zel_uint64 Step;
};
// The first row whose Below exceeds the capacity applies, so the rows must ascend; the last one
// catches every 32-bit capacity.
constexpr tGrowthStep kGrowthSteps[] = {
        {65536, 4096},
        {524288, 16384},
        {4194304, 262144},
        {~zel_uint64(0), 2072576},
};

constexpr zel_uint64 kMaxSize = 0xFFFFFFFFu;

} // namespace

tMOXMemoryStream::tMOXMemoryStream(const void* block, zel_uint size) : Size(size), Capacity(size)
{
    if (block) {
        // Casting const away is harmless only because Write and Truncate refuse a lent block
        // before touching it, and the destructor does not free it.
        Block = static_cast<unsigned char*>(const_cast<void*>(block));
        Borrowed = true;
    } else if (size) {
        Block = static_cast<unsigned char*>(Alloc(size));
        if (!Block) MOXThrowExceptionMessage(MOXInsufficientMemory);
    }
}

tMOXMemoryStream::~tMOXMemoryStream()
{
    if (Block && !Borrowed) Free(Block);
}

zel_uint64 tMOXMemoryStream::Seek(zel_int64 offset, zel_int whence)
{
    zel_int64 base;
    switch (whence) {
    case ZEL::ZEL_BS_SEEK_SET: base = 0; break;
    case ZEL::ZEL_BS_SEEK_CUR: base = Position; break;
    case ZEL::ZEL_BS_SEEK_END: base = Size; break;
    default: return Position;
    }
    // Both lie within 32 bits, so only an offset far outside can overflow.
    if (offset >= -zel_int64(kMaxSize) - 1 && offset <= zel_int64(kMaxSize)) {
        const zel_int64 to = base + offset;
        // With a size of 100, -10 from the end moves to 90, while +1 from the end is refused and
        // the position stays.
        if (to >= 0 && to <= zel_int64(Size)) Position = static_cast<zel_uint>(to);
    }
    return Position;
}

zel_uint tMOXMemoryStream::Read(void* buffer, zel_uint size)
{
    const zel_uint n = size < Size - Position ? size : Size - Position;
    if (n) std::memcpy(buffer, Block + Position, n);
    Position += n;
    return n;
}

void tMOXMemoryStream::Grow(zel_uint64 end)
{
    zel_uint64 step = 0;
    for (const tGrowthStep& g : kGrowthSteps)
        if (Capacity < g.Below) {
            step = g.Step;
            break;
        }
    zel_uint64 capacity = Capacity + step;
    // An empty stream grows to 4096 for a write of 100 bytes, but to exactly 5000 for one of 5000.
    if (end >= capacity) capacity = end;
    if (capacity > kMaxSize) capacity = kMaxSize;
    if (capacity > SIZE_MAX) MOXThrowExceptionMessage(MOXInsufficientMemory);
    // With no block yet this acts as a first allocation. The result goes to a local first: on
    // failure the old block is still valid and owned, and the stream is unchanged.
    void* grown = Realloc(Block, static_cast<size_t>(capacity));
    if (!grown) MOXThrowExceptionMessage(MOXInsufficientMemory);
    Block = static_cast<unsigned char*>(grown);
    Capacity = static_cast<zel_uint>(capacity);
}

zel_uint tMOXMemoryStream::Write(const void* buffer, zel_uint size)
{
    if (Borrowed) MOXThrowExceptionMessage(MOXWriteError);
    // In 64 bits: a write past 4 GB must not wrap to a small end.
    const zel_uint64 end = zel_uint64(Position) + size;
    if (end > kMaxSize) MOXThrowExceptionMessage(MOXInsufficientMemory);
    if (end >= Capacity) Grow(end);
    if (size) std::memcpy(Block + Position, buffer, size);
    Position = static_cast<zel_uint>(end);
    if (Position > Size) Size = Position;
    return size;
}

void tMOXMemoryStream::Truncate()
{
    if (Borrowed) MOXThrowExceptionMessage(MOXWriteError);
    // Handled apart because resizing to 0 bytes may answer null, which would look like a lack of
    // memory.
    if (Position == 0) {
        if (Block) Free(Block);
        Block = nullptr;
    } else {
        void* fitted = Realloc(Block, Position);
        if (!fitted) MOXThrowExceptionMessage(MOXInsufficientMemory);
        Block = static_cast<unsigned char*>(fitted);
    }
    Size = Capacity = Position;
}

void* tMOXMemoryStream::Alloc(size_t size)
{
    return std::malloc(size);
}

void* tMOXMemoryStream::Realloc(void* block, size_t size)
{
    return std::realloc(block, size);
}

void tMOXMemoryStream::Free(void* block)
{
    std::free(block);
}

} // namespace MOX
