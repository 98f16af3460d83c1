// Stand-ins of the bitmaps' system services for the Linux build: the C heap
// for global memory, the standard library's processor count, and no
// processor preference; files viewed by reading them whole.

#include "core/visual/MOXVisualPlatform.h"

#include "core/base/MOXFile.h"

#include <algorithm>
#include <cstdint>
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

namespace {

class tReadFileView : public tMOXFileView
{
public:
    explicit tReadFileView(std::vector<zel_uint8> bytes) : Bytes(std::move(bytes))
    {
        Data = Bytes.data();
        Size = Bytes.size();
    }

private:
    std::vector<zel_uint8> Bytes;
};

} // namespace

tMOXFileViewResult MOXOpenFileView(const ZEL::tZELString& localName,
                                   std::unique_ptr<tMOXFileView>& view)
{
    tMOXFile file;
    if (!file.Open(localName, tMOXFile::fmRead)) return tMOXFileViewResult::CannotOpen;
    const zel_int64 size = file.GetSize();
    if (size < 0 || zel_uint64(size) > SIZE_MAX) return tMOXFileViewResult::CannotMap;
    std::vector<zel_uint8> bytes(static_cast<size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        return tMOXFileViewResult::CannotView;
    view = std::make_unique<tReadFileView>(std::move(bytes));
    return tMOXFileViewResult::Done;
}

} // namespace MOX
