// The operating-system services that bitmaps, the draw-thread pool and the
// pre-rendered fonts use.
// The Windows build implements them with the system's calls (win32/), the
// Linux build with the C library and the standard threads (posix/).

#pragma once

#include "script/runtime/ZELString.h"

#include <cstddef>
#include <memory>
#include <vector>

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

// A whole file's bytes, read-only, for as long as the view lives: mapped on
// Windows, read into memory elsewhere, or bytes given by a test.
class tMOXFileView
{
public:
    virtual ~tMOXFileView() = default;
    const zel_uint8* GetData() const { return Data; }
    size_t GetSize() const { return Size; }

protected:
    const zel_uint8* Data = nullptr;
    size_t Size = 0;
};

enum class tMOXFileViewResult
{
    Done,
    CannotOpen, // the file cannot be opened for reading
    CannotMap,  // no mapping of the file could be made
    CannotView, // the mapping could not be viewed
};

// Views the local file; view is set only when the result is Done.
[[nodiscard]] tMOXFileViewResult MOXOpenFileView(const ZEL::tZELString& localName,
                                                 std::unique_ptr<tMOXFileView>& view);
// A view of the bytes, which it keeps.
[[nodiscard]] std::unique_ptr<tMOXFileView> MOXMakeMemoryFileView(std::vector<zel_uint8> bytes);

} // namespace MOX
