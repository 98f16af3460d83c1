// A binary stream over a block of memory: a block of its own that grows as
// writes need room, or a block the caller lends for reading only (never
// written, resized or freed; the lender keeps it alive while the stream
// lives). Sizes and positions are 32-bit. One thread at a time.

#pragma once

#include "script/runtime/ZELBinaryStream.h"

namespace MOX {

class tMOXMemoryStream : public ZEL::tZELBinaryStream
{
public:
    // Empty, with no block.
    tMOXMemoryStream() = default;
    // Over the lent block, or, when block is null, over a new block of size
    // bytes (MOXInsufficientMemory when there is no memory for it).
    tMOXMemoryStream(const void* block, zel_uint size);
    tMOXMemoryStream(const tMOXMemoryStream&) = delete;
    tMOXMemoryStream& operator=(const tMOXMemoryStream&) = delete;
    ~tMOXMemoryStream() override;

    // A position outside 0 to the size, or an unknown origin, leaves the
    // position; answers the position.
    zel_uint64 Seek(zel_int64 offset, zel_int whence) override;
    zel_uint Read(void* buffer, zel_uint size) override;
    // MOXWriteError on a lent block; MOXInsufficientMemory when the block
    // cannot grow (also past 4 GB).
    zel_uint Write(const void* buffer, zel_uint size) override;
    // Ends the data at the position and fits the block to it exactly.
    void Truncate() override;
    zel_uint64 GetSize() override { return Size; }

    const void* GetBlock() const { return Block; }
    zel_uint GetCapacity() const { return Capacity; }
    bool IsBorrowed() const { return Borrowed; }

protected:
    // The block's memory functions: the run-time heap's.
    virtual void* Alloc(size_t size);
    virtual void* Realloc(void* block, size_t size);
    virtual void Free(void* block);

private:
    // Room for a write that ends at end (beyond the capacity or at it).
    void Grow(zel_uint64 end);

    unsigned char* Block = nullptr;
    bool Borrowed = false;
    zel_uint Size = 0;
    zel_uint Capacity = 0;
    zel_uint Position = 0;
};

} // namespace MOX
