// Linked into a test or fuzz executable, this replaces the global operator new
// and delete so that the engine's test allocation refusal
// (ZELTestAllocationRefusal) governs every allocation made with new, as it
// governs the engine's own string buffers: one policy then fails or bounds
// all the memory a script can reach.

#include "tests/common/ZELTestAllocator.h"

#include "script/runtime/ZELEngineConfig.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

zel_int64 gAllocations = 0;
zel_int64 gFailAt = 0;

bool CountAndRefuse(size_t)
{
    return ++gAllocations == gFailAt;
}

void* Allocate(size_t size)
{
    if (ZEL::ZELAllocationRefused(size)) throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateOrNull(size_t size) noexcept
{
    if (ZEL::ZELAllocationRefused(size)) return nullptr;
    return std::malloc(size ? size : 1);
}

} // namespace

tZELFailingAllocations::tZELFailingAllocations(zel_int64 failAt)
{
    gAllocations = 0;
    gFailAt = failAt;
    ZEL::ZELTestAllocationRefusal = CountAndRefuse;
}

tZELFailingAllocations::~tZELFailingAllocations()
{
    ZEL::ZELTestAllocationRefusal = nullptr;
}

zel_int64 tZELFailingAllocations::Count()
{
    return gAllocations;
}

zel_int64 tZELFailingAllocations::SweepStep(zel_int64 count, zel_int64 allocationsInAll)
{
    const char* every = std::getenv("MOX_ALLOCATION_FAILURE_EVERY");
    return every ? std::max<zel_int64>(1, std::atoll(every))
                 : std::max<zel_int64>(1, count * count / allocationsInAll);
}

void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
