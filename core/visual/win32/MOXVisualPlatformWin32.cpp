// The bitmaps' system services on Windows: fixed global memory, the
// processor count of the system information, and ideal processors.

#include "core/visual/MOXVisualPlatform.h"

#include <windows.h>

namespace MOX {

void* MOXAllocGlobalMemory(size_t bytes, bool zeroed)
{
    return reinterpret_cast<void*>(GlobalAlloc(zeroed ? GPTR : GMEM_FIXED, bytes));
}

void MOXFreeGlobalMemory(void* block)
{
    if (block) GlobalFree(reinterpret_cast<HGLOBAL>(block));
}

zel_int MOXQueryProcessorCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors ? static_cast<zel_int>(info.dwNumberOfProcessors) : 1;
}

void MOXSetCurrentThreadIdealProcessor(zel_uint32 processor)
{
    if (processor < 32) SetThreadIdealProcessor(GetCurrentThread(), processor);
}

} // namespace MOX
