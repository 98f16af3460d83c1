// The bitmaps' system services on Windows: fixed global memory, the
// processor count of the system information, ideal processors, and files
// mapped read-only.

#include "core/visual/MOXVisualPlatform.h"

#include "core/base/win32/MOXWideAPI.h"
#include "core/base/win32/MOXWideText.h"
#include "script/runtime/ZELCharUtils.h"

#include <windows.h>

#include <cstdint>

namespace MOX {

// Both flags ask for fixed memory, for which the returned handle is the address itself; movable
// memory would need GlobalLock. Null on failure. The block goes back through MOXFreeGlobalMemory.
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
    // Callers get at least 1, so they can divide work by the result.
    return info.dwNumberOfProcessors ? static_cast<zel_int>(info.dwNumberOfProcessors) : 1;
}

void MOXSetCurrentThreadIdealProcessor(zel_uint32 processor)
{
    // Higher numbers leave the thread as it was. The setting is a preference for the scheduler and
    // does not bind the thread.
    if (processor < 32) SetThreadIdealProcessor(GetCurrentThread(), processor);
}

namespace {

// Takes over the file, the mapping and the view, and keeps them open as long as the data may be
// read.
class tMappedFileView : public tMOXFileView
{
public:
    tMappedFileView(HANDLE file, HANDLE mapping, const void* view, size_t size)
        : File(file), Mapping(mapping)
    {
        Data = static_cast<const zel_uint8*>(view);
        Size = size;
    }
    ~tMappedFileView() override
    {
        // The view goes before the handles it rests on; an empty file has none.
        if (Data) UnmapViewOfFile(Data);
        CloseHandle(Mapping);
        CloseHandle(File);
    }

private:
    HANDLE File;
    HANDLE Mapping;
};

} // namespace

// Sets view only when the result is Done. Each failure closes the handles opened so far.
tMOXFileViewResult MOXOpenFileView(const ZEL::tZELString& localName,
                                   std::unique_ptr<tMOXFileView>& view)
{
    HANDLE file;
    if (MOXWideAPI.CreateFileW) {
        file = MOXWideAPI.CreateFileW(MOXWide(localName), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        ZEL::tZELNarrowStringHolder narrow(localName.c_str());
        file = CreateFileA(narrow.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return tMOXFileViewResult::CannotOpen;
    LARGE_INTEGER size{};
    // Where size_t has 32 bits, a 5 GiB file would otherwise be cut down to a size of 1 GiB.
    if (!GetFileSizeEx(file, &size) || zel_uint64(size.QuadPart) > SIZE_MAX) {
        CloseHandle(file);
        return tMOXFileViewResult::CannotMap;
    }
    // An empty file cannot be mapped; it views as nothing, which the reader
    // refuses as it would any short file.
    if (size.QuadPart == 0) {
        view = std::make_unique<tMappedFileView>(file, nullptr, nullptr, 0);
        return tMOXFileViewResult::Done;
    }
    // A maximum size of 0 means the file's current size.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        CloseHandle(file);
        return tMOXFileViewResult::CannotMap;
    }
    // Offset 0 and length 0 map the whole file.
    const void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!data) {
        CloseHandle(mapping);
        CloseHandle(file);
        return tMOXFileViewResult::CannotView;
    }
    // From here on the view object closes both handles.
    view = std::make_unique<tMappedFileView>(file, mapping, data, size_t(size.QuadPart));
    return tMOXFileViewResult::Done;
}

} // namespace MOX
