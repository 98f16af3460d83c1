/*
 * Lends out 32-bit scratch bitmaps from two pools, one for bitmaps of at least the asked size and
 * one for exact sizes. Each pool works as a stack: the first InUse entries are lent, the rest wait
 * for reuse, and giving back only lowers the count. Lenders must therefore end in the reverse
 * order of their start. References share a single holder, which the first creates and the last
 * deletes.
 */
#include "core/visual/MOXTempBitmapHolder.h"

#include <algorithm>

namespace MOX {

namespace {

tMOXTempBitmapHolder* TheHolder = nullptr;

} // namespace

tMOXTempBitmapHolder::tMOXTempBitmapHolder() : InitialBitmap(32, 32, 32)
{
    InitialBitmap.Fill({0, 0, 32, 32}, 0x00FFFFFF);
}

tMOXTempBitmapHolder::~tMOXTempBitmapHolder()
{
    if (CompactHookRegistered) MOXRemoveCompactEventHook(this);
}

tMOXBaseBitmap* tMOXTempBitmapHolder::Lend(zel_int width, zel_int height)
{
    if (!CompactHookRegistered) {
        MOXAddCompactEventHook(this);
        CompactHookRegistered = true;
    }
    // Works on even widths and never shrinks: a pooled 100 x 50 bitmap asked for 81 x 60 becomes
    // 100 x 60.
    if (width & 1) ++width;
    if (static_cast<zel_int>(Pool.size()) < InUse + 1) {
        Pool.push_back(std::make_unique<tMOXBaseBitmap>(width, height, 32));
    } else {
        tMOXBaseBitmap& bitmap = *Pool[InUse];
        if (bitmap.GetWidth() < width || bitmap.GetHeight() < height)
            bitmap.SetSize(std::max(width, bitmap.GetWidth()), std::max(height, bitmap.GetHeight()),
                           false);
    }
    // Counted last, so a failed allocation or resize leaves the count as it was. The pointer
    // survives growth of the pool, which moves only the owning pointers.
    return Pool[InUse++].get();
}

tMOXBaseBitmap* tMOXTempBitmapHolder::LendExact(zel_int width, zel_int height)
{
    if (!CompactHookRegistered) {
        MOXAddCompactEventHook(this);
        CompactHookRegistered = true;
    }
    if (static_cast<zel_int>(ExactPool.size()) < ExactInUse + 1) {
        ExactPool.push_back(std::make_unique<tMOXBaseBitmap>(width, height, 32));
    } else {
        tMOXBaseBitmap& bitmap = *ExactPool[ExactInUse];
        // Any difference resizes, also downwards, which is why these bitmaps have their own pool.
        if (bitmap.GetWidth() != width || bitmap.GetHeight() != height)
            bitmap.SetSize(width, height, false);
    }
    return ExactPool[ExactInUse++].get();
}

void tMOXTempBitmapHolder::GiveBack(bool exact)
{
    zel_int& inUse = exact ? ExactInUse : InUse;
    if (inUse > 0) --inUse;
}

void tMOXTempBitmapHolder::OnCompact(zel_int level)
{
    if (level < MOX_COMPACT_DEACTIVATE) return;
    // Cuts only idle bitmaps off the end; lent ones sit below the count and stay valid.
    Pool.resize(InUse);
    ExactPool.resize(ExactInUse);
}

bool tMOXTempBitmapHolder::Exists()
{
    return TheHolder != nullptr;
}

zel_int tMOXTempBitmapHolder::GetInUseCount()
{
    return TheHolder ? TheHolder->InUse + TheHolder->ExactInUse : 0;
}

zel_int tMOXTempBitmapHolder::GetPoolCount()
{
    return TheHolder ? static_cast<zel_int>(TheHolder->Pool.size()) : 0;
}

const tMOXBaseBitmap* tMOXTempBitmapHolder::GetPoolBitmap(zel_int index)
{
    // The index must be below GetPoolCount; exact bitmaps are not reachable here.
    return TheHolder ? TheHolder->Pool[index].get() : nullptr;
}

tMOXTempBitmapHolderRef::tMOXTempBitmapHolderRef()
{
    if (TheHolder)
        ++TheHolder->RefCount;
    else
        TheHolder = new tMOXTempBitmapHolder;
    Holder = TheHolder;
}

tMOXTempBitmapHolderRef::tMOXTempBitmapHolderRef(const tMOXTempBitmapHolderRef& other)
    : Holder(other.Holder)
{
    ++Holder->RefCount;
}

tMOXTempBitmapHolderRef::~tMOXTempBitmapHolderRef()
{
    if (--Holder->RefCount > 0) return;
    // Cleared before the delete, so Exists does not report a holder that is being destroyed.
    if (TheHolder == Holder) TheHolder = nullptr;
    delete Holder;
}

tMOXTempBitmapLender::tMOXTempBitmapLender(zel_int width, zel_int height, bool exact)
    : Exact(exact), Bitmap(exact ? Holder->LendExact(width, height) : Holder->Lend(width, height))
{}

tMOXTempBitmapLender::~tMOXTempBitmapLender()
{
    Holder->GiveBack(Exact);
}

} // namespace MOX
