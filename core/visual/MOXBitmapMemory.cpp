/*
 * Hands out pixel blocks through a replaceable pair of allocation functions and checks their guard
 * words when they come back. MOXAllocBitmapBits writes the header and both guards;
 * MOXFreeBitmapBits and MOXReleaseBitmapBits pass the pixel pointer to Inspect and free the block
 * when it answers Intact. On damage the former raises at once, while the latter notes it in
 * Pending, from where MOXRaisePendingBitmapGuardError raises it later. The function pair and the
 * pending damage are shared by all bitmaps.
 */
#include "core/visual/MOXBitmapMemory.h"

#include "core/base/MOXLog.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXVisualPlatform.h"
#include "script/runtime/ZELBuiltinClasses.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace MOX {

using ZEL::tZELString;

namespace {

// The pixels start at most 32 bytes into the block and the overrun guard takes 4 more, so a block
// needs at most 36 of these 40 bytes.
constexpr size_t kOverhead = 40;
constexpr zel_int kDistanceAt = -20;
constexpr zel_int kSizeAt = -16;
constexpr zel_int kCheckAAt = -12;
constexpr zel_int kCheckBAt = -8;
constexpr zel_int kUnderrunAt = -4;

tMOXGlobalMemory Memory = {MOXAllocGlobalMemory, MOXFreeGlobalMemory};
tMOXBitmapMemoryOverrides MemoryOverrides;

// The damage a destructor met, waiting to be raised on the GUI thread.
tMOXBitmapGuard Pending = tMOXBitmapGuard::Intact;

// Damaged blocks a destructor left unfreed, kept for the process.
std::vector<void*>& DamagedBlocks()
{
    // The vector is never deleted, so a destructor that runs during process exit can still add to
    // it.
    static std::vector<void*>* blocks = new std::vector<void*>;
    return *blocks;
}

zel_uint32 Word(const zel_uint8* at)
{
    zel_uint32 w;
    // Copied bytewise because the overrun guard sits at P + S, which is unaligned when S is not a
    // multiple of 4.
    std::memcpy(&w, at, sizeof w);
    return w;
}

void PutWord(zel_uint8* at, zel_uint32 w)
{
    std::memcpy(at, &w, sizeof w);
}

zel_uint32 CheckWord()
{
    const zel_uint32 high = static_cast<zel_uint32>(ZEL::ZELRand15());
    return (high << 16) + static_cast<zel_uint32>(ZEL::ZELRand15());
}

const zel_char* GuardText(tMOXBitmapGuard damage)
{
    return damage == tMOXBitmapGuard::Underrun
                   ? u"Layer bitmap: Buffer underrun detected. Check your drawing code!"
                   : u"Layer bitmap: Buffer overrun detected. Check your drawing code!";
}

// The guards of a block, underrun first. A header whose distance the block
// layout cannot give counts as an underrun: the size after it cannot be
// trusted either.
tMOXBitmapGuard Inspect(const zel_uint8* p)
{
    const zel_uint32 distance = Word(p + kDistanceAt);
    if (distance < 20 || distance > 32 || ~Word(p + kUnderrunAt) != Word(p + kCheckAAt))
        return tMOXBitmapGuard::Underrun;
    // The size word locates the overrun guard, so it is used after the underrun checks have held.
    if (~Word(p + Word(p + kSizeAt)) != Word(p + kCheckBAt)) return tMOXBitmapGuard::Overrun;
    return tMOXBitmapGuard::Intact;
}

void FreeBlock(zel_uint8* p)
{
    Memory.Free(p - Word(p + kDistanceAt));
}

} // namespace

const tMOXGlobalMemory& MOXGetGlobalMemory()
{
    return Memory;
}

tMOXBitmapMemoryOverrides MOXExchangeOverrides(tMOXBitmapMemoryOverrides overrides)
{
    // A block goes to the Free in force when it is released, not the one that matched its Alloc,
    // so exchange records while no block is held.
    Memory = {overrides.Alloc ? overrides.Alloc : MOXAllocGlobalMemory,
              overrides.Free ? overrides.Free : MOXFreeGlobalMemory};
    return std::exchange(MemoryOverrides, overrides);
}

void MOXGetOverrides(tMOXBitmapMemoryOverrides& record)
{
    record = MemoryOverrides;
}

void* MOXAllocBitmapBits(zel_int64 size, zel_int width, zel_int height)
{
    const bool sidesOk =
            width >= 0 && height >= 0 && width <= MOXMaxBitmapSide && height <= MOXMaxBitmapSide;
    // The largest size accepted is 1,073,741,784 bytes, 1 GiB less the 40 of overhead, which also
    // fits the 32-bit size word.
    const bool sizeOk = size >= 0 && size + zel_int64(kOverhead) <= MOXMaxBitmapBlock;
    if (sidesOk && sizeOk && size == 0) return nullptr;
    void* block = sidesOk && sizeOk ? Memory.Alloc(static_cast<size_t>(size) + kOverhead, false)
                                    : nullptr;
    if (!block) {
        // The block size, then the sides: "1064(16x16)".
        tZELString detail(std::to_string(size + zel_int64(kOverhead)).c_str());
        detail += u"(";
        detail += tZELString(width);
        detail += u"x";
        detail += tZELString(height);
        detail += u")";
        MOXThrowExceptionMessage(MOXCannotAllocateBitmapBits, u"at MOXAllocBitmapBits", detail);
    }
    zel_uint8* const start = static_cast<zel_uint8*>(block);
    // A start at 0x1008 gives 0x1028, rounded down to 0x1020: the distance stored is 24.
    zel_uint8* const p = reinterpret_cast<zel_uint8*>(
            (reinterpret_cast<std::uintptr_t>(start) + 32) & ~std::uintptr_t(15));
    const zel_uint32 a = CheckWord();
    const zel_uint32 b = CheckWord();
    PutWord(p + kDistanceAt, static_cast<zel_uint32>(p - start));
    PutWord(p + kSizeAt, static_cast<zel_uint32>(size));
    PutWord(p + kCheckAAt, a);
    PutWord(p + kCheckBAt, b);
    PutWord(p + kUnderrunAt, ~a);
    PutWord(p + size, ~b);
    return p;
}

void MOXFreeBitmapBits(void* bits)
{
    if (!bits) return;
    zel_uint8* const p = static_cast<zel_uint8*>(bits);
    const tMOXBitmapGuard damage = Inspect(p);
    if (damage != tMOXBitmapGuard::Intact) MOXThrowExceptionMessage(GuardText(damage));
    FreeBlock(p);
}

tMOXBitmapGuard MOXReleaseBitmapBits(void* bits) noexcept
{
    if (!bits) return tMOXBitmapGuard::Intact;
    zel_uint8* const p = static_cast<zel_uint8*>(bits);
    const tMOXBitmapGuard damage = Inspect(p);
    if (damage == tMOXBitmapGuard::Intact) {
        FreeBlock(p);
        return damage;
    }
    // The first damage met is the one kept until it is raised. It is set before the try block, so
    // a failure to store or log the block cannot lose it.
    if (Pending == tMOXBitmapGuard::Intact) Pending = damage;
    try {
        DamagedBlocks().push_back(p);
        MOXAddImportantLog(GuardText(damage));
    } catch (...) {
        // The error itself still waits to be raised.
    }
    return damage;
}

void MOXRaisePendingBitmapGuardError()
{
    if (Pending == tMOXBitmapGuard::Intact) return;
    const tMOXBitmapGuard damage = Pending;
    // Cleared before the raise, which leaves the function, so the same damage is not raised twice.
    Pending = tMOXBitmapGuard::Intact;
    MOXThrowExceptionMessage(GuardText(damage));
}

} // namespace MOX
