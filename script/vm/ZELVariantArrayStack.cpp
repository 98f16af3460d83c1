#include "script/vm/ZELVariantArrayStack.h"

#include "script/vm/ZELExecutor.h"

namespace ZEL {

tZELVariantArrayStack* ZELVariantArrayStackInstance = nullptr;

namespace {

zel_int ReferenceCount = 0;

// Subtracted from the room while the supply is busy.
constexpr zel_int kBusyRoom = 1 << 30;

} // namespace

class tZELVariantArrayStack::tBusy
{
public:
    explicit tBusy(tZELVariantArrayStack& supply) : Supply(supply)
    {
        if (Supply.Busy++ == 0) Supply.Room -= kBusyRoom;
    }
    ~tBusy()
    {
        if (--Supply.Busy == 0) Supply.Room += kBusyRoom;
    }
    tBusy(const tBusy&) = delete;
    tBusy& operator=(const tBusy&) = delete;

private:
    tZELVariantArrayStack& Supply;
};

tZELVariantArrayStack::~tZELVariantArrayStack()
{
    // Never lowered again: finalizers run from here take heap frames.
    ++Busy;
    Current = nullptr;
    CurrentStart = Top = nullptr;
    UpdateRoom();
    BlocksInUse = 0;
    while (!Blocks.empty()) {
        tZELVariant* variants = Blocks.back().Variants;
        Blocks.pop_back();
        delete[] variants;
    }
}

void tZELVariantArrayStack::UpdateRoom()
{
    Room = Current ? Current->Capacity - static_cast<zel_int>(Top - CurrentStart) : 0;
    if (Busy != 0) Room -= kBusyRoom;
}

tZELRegisterFrame tZELVariantArrayStack::TakeFrameSlowly(zel_int count)
{
    if (Busy != 0 || count >= BlockCapacity) return {new tZELVariant[count], count, true};
    if (!Current || GetCurrentUsed() + count > Current->Capacity) PushBlock();
    tZELVariant* registers = Top;
    Top += count;
    UpdateRoom();
    return {registers, count, false};
}

void tZELVariantArrayStack::PushBlock()
{
    if (Current) Current->Used = GetCurrentUsed();
    if (static_cast<size_t>(BlocksInUse) == Blocks.size()) {
        Blocks.reserve(Blocks.size() + 1);
        Blocks.push_back({new tZELVariant[BlockCapacity], 0, BlockCapacity});
    }
    ++BlocksInUse;
    Current = &Blocks[static_cast<size_t>(BlocksInUse) - 1];
    Current->Capacity = BlockCapacity;
    Current->Used = 0;
    CurrentStart = Top = Current->Variants;
    UpdateRoom();
}

void tZELVariantArrayStack::PopBlock()
{
    --BlocksInUse;
    Current = BlocksInUse > 0 ? &Blocks[static_cast<size_t>(BlocksInUse) - 1] : nullptr;
    CurrentStart = Current ? Current->Variants : nullptr;
    Top = Current ? Current->Variants + Current->Used : nullptr;
    UpdateRoom();
}

void tZELVariantArrayStack::Compact()
{
    // A finalizer run by this compaction may ask for another one.
    if (Busy != 0) return;
    tBusy busy(*this);
    // Each block leaves the list before its values are released.
    while (Blocks.size() > static_cast<size_t>(BlocksInUse)) {
        tZELVariant* variants = Blocks.back().Variants;
        Blocks.pop_back();
        delete[] variants;
    }
    if (Current) {
        for (zel_int i = GetCurrentUsed(); i < Current->Capacity; ++i)
            Current->Variants[i].Clear();
    }
    // The current block's registers stay where they are; its record moves.
    Blocks.shrink_to_fit();
    Current = BlocksInUse > 0 ? &Blocks[static_cast<size_t>(BlocksInUse) - 1] : nullptr;
}

void ZELVariantArrayStackAddRef()
{
    if (ReferenceCount == 0) ZELVariantArrayStackInstance = new tZELVariantArrayStack;
    ++ReferenceCount;
}

void ZELVariantArrayStackRelease()
{
    if (--ReferenceCount != 0) return;
    // Forgotten first: a finalizer run while the blocks are freed finds no
    // supply and makes a new one of its own.
    tZELVariantArrayStack* supply = ZELVariantArrayStackInstance;
    ZELVariantArrayStackInstance = nullptr;
    delete supply;
}

void ZELVariantArrayStackCompact()
{
    ZELDropRunLeftovers();
    if (ZELVariantArrayStackInstance) ZELVariantArrayStackInstance->Compact();
}

} // namespace ZEL
