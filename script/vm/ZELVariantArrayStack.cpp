#include "script/vm/ZELVariantArrayStack.h"

#include "script/vm/ZELExecutor.h"

namespace ZEL {

tZELVariantArrayStack* ZELVariantArrayStackInstance = nullptr;

namespace {

zel_int ReferenceCount = 0;

// Holds the supply busy for a scope.
class tBusy
{
public:
    explicit tBusy(zel_int& busy) : Busy(busy) { ++Busy; }
    ~tBusy() { --Busy; }
    tBusy(const tBusy&) = delete;
    tBusy& operator=(const tBusy&) = delete;

private:
    zel_int& Busy;
};

} // namespace

tZELVariantArrayStack::~tZELVariantArrayStack()
{
    // Never lowered again: finalizers run from here take heap frames.
    ++Busy;
    Current = nullptr;
    BlocksInUse = 0;
    while (!Blocks.empty()) {
        tZELVariant* variants = Blocks.back().Variants;
        Blocks.pop_back();
        delete[] variants;
    }
}

void tZELVariantArrayStack::PushBlock()
{
    if (static_cast<size_t>(BlocksInUse) == Blocks.size()) {
        Blocks.reserve(Blocks.size() + 1);
        Blocks.push_back({new tZELVariant[BlockCapacity], 0, BlockCapacity});
    }
    ++BlocksInUse;
    Current = &Blocks[static_cast<size_t>(BlocksInUse) - 1];
    Current->Capacity = BlockCapacity;
    Current->Used = 0;
}

void tZELVariantArrayStack::PopBlock()
{
    --BlocksInUse;
    Current = BlocksInUse > 0 ? &Blocks[static_cast<size_t>(BlocksInUse) - 1] : nullptr;
}

void tZELVariantArrayStack::Compact()
{
    // A finalizer run by this compaction may ask for another one.
    if (Busy != 0) return;
    tBusy busy(Busy);
    // Each block leaves the list before its values are released.
    while (Blocks.size() > static_cast<size_t>(BlocksInUse)) {
        tZELVariant* variants = Blocks.back().Variants;
        Blocks.pop_back();
        delete[] variants;
    }
    if (Current) {
        for (zel_int i = Current->Used; i < Current->Capacity; ++i)
            Current->Variants[i].Clear();
    }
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
