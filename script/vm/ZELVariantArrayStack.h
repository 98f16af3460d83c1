// The supply of register frames. Every run of a code context needs a frame of
// registers, and script code makes runs all the time (every call, property
// access and event handler), so frames are handed out in last-in, first-out
// order from blocks of 1024 values that stay allocated: a frame from a block
// costs no allocation and no construction of values. Its registers hold what
// earlier runs left there; the executor writes a register before it reads
// it. A frame never spans two blocks: when the current block has no room the
// next one (allocated once, then reused) becomes current. Frames of 1024
// registers or more come from the heap.
//
// Leftover values beyond the frames in use keep their strings and objects
// alive until they are overwritten or the supply compacts. Compacting
// releases them and frees the blocks not in use; that can run script
// finalizers, which run code and so take frames: while the supply compacts
// or is destroyed, every frame comes from the heap, and a compaction asked
// for meanwhile does nothing. A frame remembers where it came from, so it is
// given back the same way whatever happened in between.
//
// There is one supply in the process, made by the first reference and freed
// by the last (ZELVariantArrayStackAddRef / Release): the engine holds one
// for its life and the executor one per run. It is used on the thread that
// runs scripts only and has no lock.

#pragma once

#include "script/runtime/ZELEngineServices.h"
#include "script/runtime/ZELVariant.h"

#include <vector>

namespace ZEL {

struct tZELRegisterFrame
{
    // The first register of the frame (its lowest).
    tZELVariant* Registers;
    zel_int Count;
    bool FromHeap;
};

class tZELVariantArrayStack
{
public:
    static constexpr zel_int BlockCapacity = 1024;

    tZELVariantArrayStack() = default;
    tZELVariantArrayStack(const tZELVariantArrayStack&) = delete;
    tZELVariantArrayStack& operator=(const tZELVariantArrayStack&) = delete;
    ~tZELVariantArrayStack();

    // A frame of count registers (count > 0). Raises std::bad_alloc.
    tZELRegisterFrame TakeFrame(zel_int count)
    {
        // The common case, a frame with room to spare in the current block,
        // is one comparison; everything else is TakeFrameSlowly's.
        if (count < Room) {
            tZELVariant* registers = Top;
            Top += count;
            Room -= count;
            return {registers, count, false};
        }
        return TakeFrameSlowly(count);
    }
    // Gives back the frame taken last. A heap frame's values are released.
    void GiveBackFrame(const tZELRegisterFrame& frame)
    {
        if (frame.FromHeap) {
            delete[] frame.Registers;
            return;
        }
        Top = frame.Registers;
        Room += frame.Count;
        if (Top == CurrentStart) PopBlock();
    }

    // The next block becomes current with nothing used; the previous one.
    void PushBlock();
    void PopBlock();
    // Frees the blocks not in use and releases the leftovers of the current
    // one; nothing while compacting already.
    void Compact();

    // ----- state, for tests
    zel_int GetBlocksAllocated() const { return static_cast<zel_int>(Blocks.size()); }
    zel_int GetBlocksInUse() const { return BlocksInUse; }
    // Registers in use in the current block; 0 when none is current.
    zel_int GetCurrentUsed() const
    {
        return Current ? static_cast<zel_int>(Top - CurrentStart) : 0;
    }
    const tZELVariant* GetBlockVariants(zel_int index) const
    {
        return Blocks[static_cast<size_t>(index)].Variants;
    }
    bool IsBusy() const { return Busy != 0; }

private:
    struct tBlock
    {
        tZELVariant* Variants;
        // Registers in use; the current block's is Top - CurrentStart.
        zel_int Used;
        zel_int Capacity;
    };
    // Holds the supply busy for a scope.
    class tBusy;

    tZELRegisterFrame TakeFrameSlowly(zel_int count);
    // Room again from the current block and Busy.
    void UpdateRoom();

    std::vector<tBlock> Blocks;
    zel_int BlocksInUse = 0;
    tBlock* Current = nullptr;
    zel_int Busy = 0;
    // The current block's first register and its first free one.
    tZELVariant* CurrentStart = nullptr;
    tZELVariant* Top = nullptr;
    // The registers free in the current block; far below zero while busy,
    // so that no frame fits, and counted on exactly all the same so that the
    // frames given back meanwhile leave it right.
    zel_int Room = 0;
};

// ZELVariantArrayStackAddRef makes the supply when it does not exist, then
// counts a reference; the last ZELVariantArrayStackRelease frees it;
// ZELVariantArrayStackCompact compacts it when it exists (declared in
// ZELEngineServices.h for the engine).
// The supply; null while nobody holds a reference.
extern tZELVariantArrayStack* ZELVariantArrayStackInstance;
inline tZELVariantArrayStack* ZELGetVariantArrayStack()
{
    return ZELVariantArrayStackInstance;
}

} // namespace ZEL
