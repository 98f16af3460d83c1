// Stand-ins of the bitmaps' system services for the Linux build: the C heap
// for global memory, the standard library's processor count, and no
// processor preference.

#include "core/visual/MOXVisualPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace MOX {

void* MOXAllocGlobalMemory(size_t bytes, bool zeroed)
{
    return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void MOXFreeGlobalMemory(void* block)
{
    std::free(block);
}

zel_int MOXQueryProcessorCount()
{
    return static_cast<zel_int>(std::max(1u, std::thread::hardware_concurrency()));
}

void MOXSetCurrentThreadIdealProcessor(zel_uint32) {}

} // namespace MOX
