// Aligned blocks keep their raw address at full pointer width, so that 64-bit
// builds free what they allocated.

#include "script/runtime/ZELAlignedAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

using namespace ZEL;

namespace {

TEST(ZELAlignedAlloc, AlignedUsableBlocks)
{
    for (zel_uint bits : {0u, 2u, 4u, 6u, 12u}) {
        for (zel_uint size : {0u, 1u, 10u, 4096u}) {
            void* p = ZELAlignedAlloc(size, bits);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::uintptr_t(1) << bits), 0u);
            std::memset(p, 0xAB, size); // ASan checks the room
            ZELAlignedDealloc(p);
        }
    }
}

TEST(ZELAlignedAlloc, ImpossibleSizesFail)
{
    // An alignment as wide as the address space is refused before any
    // allocation is tried.
    const zel_uint bits = std::numeric_limits<std::uintptr_t>::digits - 1;
    EXPECT_THROW((void)ZELAlignedAlloc(16, bits), std::bad_alloc);
    EXPECT_THROW((void)ZELAlignedAlloc(16, 200), std::bad_alloc);
}

} // namespace
