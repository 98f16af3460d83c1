/*
 * Allocates more than asked, moves up to an aligned address inside the block and stores the raw
 * pointer just before it, where the release function finds it for delete[].
 */
#include "script/runtime/ZELAlignedAlloc.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace ZEL {

void* ZELAlignedAlloc(zel_uint size, zel_uint alignBits)
{
    constexpr size_t kSlot = sizeof(void*);
    if (alignBits >= std::numeric_limits<size_t>::digits - 1) throw std::bad_alloc();
    const size_t align = size_t(1) << alignBits;
    const size_t max = std::numeric_limits<size_t>::max();
    if (size > max - align || size + align > max - kSlot) throw std::bad_alloc();
    auto* raw = new char[size + align + kSlot];
    // The lowest multiple of the alignment with room for the slot before it.
    auto start = reinterpret_cast<std::uintptr_t>(raw) + kSlot + 1;
    // With 8-byte pointers, raw 0x1000 and alignBits 4, start is 0x1009 and the result 0x1010.
    std::uintptr_t aligned = (start + align - 1) & ~std::uintptr_t(align - 1);
    char* p = raw + (aligned - reinterpret_cast<std::uintptr_t>(raw));
    // Copied bytewise because a small alignment can leave the slot itself unaligned.
    std::memcpy(p - kSlot, &raw, kSlot);
    return p;
}

void ZELAlignedDealloc(void* p)
{
    char* raw;
    std::memcpy(&raw, static_cast<char*>(p) - sizeof(void*), sizeof raw);
    delete[] raw;
}

} // namespace ZEL
