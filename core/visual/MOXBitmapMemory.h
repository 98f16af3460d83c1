// Guarded pixel memory. Every pixel block of a bitmap comes from the system's
// global memory with a small header before the pixels and check words around
// them, so that drawing code that writes past either end of its pixels is
// caught when the block is released:
//
//   P - 20  32 bits  the distance from the block's start to P (a pointer
//                    would not fit in 64-bit builds)
//   P - 16  32 bits  the requested size S in bytes
//   P - 12  32 bits  check word A, random
//   P -  8  32 bits  check word B, random
//   P -  4  32 bits  ~A, the underrun guard
//   P .. P + S - 1   the pixels
//   P + S   32 bits  ~B, the overrun guard
//
// The block has S + 40 bytes and P is its start plus 32, rounded down to a
// multiple of 16, so the pixels always start on a 16-byte boundary. A check
// word is two steps of the run time's 15-bit generator: the first shifted
// left by 16 plus the second.
//
// Sizes come from image files, so they are checked before any arithmetic can
// wrap: a side below 0 or above 32,767, or a block above 1 GiB, is refused
// like a block the system cannot give.

#pragma once

#include "script/runtime/ZELString.h"

#include <cstddef>

namespace MOX {

constexpr zel_int MOXMaxBitmapSide = 32767;
constexpr zel_int64 MOXMaxBitmapBlock = zel_int64(1) << 30;

// Whether an image of the size fits a 32-bit bitmap; image readers ask this
// of their headers before their library allocates anything for the image.
constexpr bool MOXFitsBitmapLimits(zel_int64 width, zel_int64 height)
{
    return width <= MOXMaxBitmapSide && height <= MOXMaxBitmapSide &&
           width * height * 4 <= MOXMaxBitmapBlock;
}

// Where bitmaps take their global memory from (MOXVisualPlatform.h unless a
// test replaced it). Alloc answers null when there is no memory.
struct tMOXGlobalMemory
{
    void* (*Alloc)(size_t bytes, bool zeroed);
    void (*Free)(void* block);
};
[[nodiscard]] const tMOXGlobalMemory& MOXGetGlobalMemory();

// What tests may put in place of the bitmaps' global memory; a null field is
// the system's. Installed and restored whole through tMOXOverrideScope.
struct tMOXBitmapMemoryOverrides
{
    void* (*Alloc)(size_t bytes, bool zeroed) = nullptr;
    void (*Free)(void* block) = nullptr;
};
// Installs a record and answers the one it replaces.
tMOXBitmapMemoryOverrides MOXExchangeOverrides(tMOXBitmapMemoryOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXBitmapMemoryOverrides& record);

// A guarded block of size bytes (width and height name the image in the
// error); null for 0 bytes. Raises MOXCannotAllocateBitmapBits ("at
// MOXAllocBitmapBits", the block size and the sides) when the sides or the
// size are out of range or the system has no memory.
[[nodiscard]] void* MOXAllocBitmapBits(zel_int64 size, zel_int width, zel_int height);

// Checks the underrun guard, then the overrun guard, then frees the block;
// null is ignored. A damaged guard raises "Layer bitmap: Buffer underrun
// detected. Check your drawing code!" (or its "overrun" twin) and leaves the
// block unfreed: its neighbours may be damaged too.
void MOXFreeBitmapBits(void* bits);

enum class tMOXBitmapGuard
{
    Intact,
    Underrun,
    Overrun,
};

// MOXFreeBitmapBits for destructors, which must not raise: answers what it
// found instead. A damaged block is logged as important and left unfreed,
// and its error waits for MOXRaisePendingBitmapGuardError.
tMOXBitmapGuard MOXReleaseBitmapBits(void* bits) noexcept;

// Raises the error of a damaged block that a destructor met, once; nothing
// when there is none. The bitmap operations that may raise call it first,
// and those that drop a buffer call it again after dropping it, so the error
// reaches the script that caused the release.
void MOXRaisePendingBitmapGuardError();

} // namespace MOX
