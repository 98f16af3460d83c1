// The allocation count on the GNU C library, which lets a program provide
// malloc and its siblings and offers its own under __libc_ names to forward
// to. Every block still comes from the library's allocator, so blocks made by
// its other entry points (aligned allocations) are freed through the same
// free. Only the count is added: one relaxed atomic increment.

#include "bench/anchors/MOXAllocationCount.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace {

std::atomic<std::uint64_t> Allocations{0};

void Count()
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if defined(__GLIBC__)

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept
{
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept
{
    Count();
    return __libc_realloc(block, size);
}

void free(void* block) noexcept
{
    __libc_free(block);
}
}

namespace MOX {

bool MOXAllocationCountAvailable()
{
    return true;
}

} // namespace MOX

#else

namespace MOX {

bool MOXAllocationCountAvailable()
{
    return false;
}

} // namespace MOX

#endif

namespace MOX {

std::uint64_t MOXAllocationCount()
{
    return Allocations.load(std::memory_order_relaxed);
}

} // namespace MOX
