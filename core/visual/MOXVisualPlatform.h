// The operating-system services that bitmaps and the draw-thread pool use.
// The Windows build implements them with the system's calls (win32/), the
// Linux build with the C library and the standard threads (posix/).

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cstddef>

namespace MOX {

// A fixed block of the system's global memory, at least 8-byte aligned;
// cleared when zeroed is true, else left as it comes. Null when the system
// has no such block.
[[nodiscard]] void* MOXAllocGlobalMemory(size_t bytes, bool zeroed);
void MOXFreeGlobalMemory(void* block);

// The number of processors the system reports (at least 1).
[[nodiscard]] zel_int MOXQueryProcessorCount();

// The processor the system should prefer for the calling thread; a number
// of 32 or more leaves the choice to the system.
void MOXSetCurrentThreadIdealProcessor(zel_uint32 processor);

} // namespace MOX
