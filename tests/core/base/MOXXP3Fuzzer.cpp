// libFuzzer target: any bytes served as an XP3 archive through the memory
// media. Whatever they hold, opening raises the engine's error or lists
// members; each member then reads whole to exactly its size or raises, and
// reads after seeks give the same bytes as the whole read, with an
// extraction filter that depends on the position installed. An odd input
// size turns the segment cache off, so that cached and uncached reads both
// run.

#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

void PositionFilter(MOX::tMOXXP3ExtractionFilterInfo* info)
{
    Check(info->RecordSize == sizeof *info);
    auto* bytes = static_cast<uint8_t*>(info->Buffer);
    for (uint32_t i = 0; i < info->ByteCount; ++i)
        bytes[i] ^= static_cast<uint8_t>((info->Position + i) * 31 + info->MemberHash);
}

void ReadMember(MOX::tMOXArchive& archive, zel_int index, uint32_t seed)
{
    const std::unique_ptr<ZEL::tZELBinaryStream> stream(archive.CreateStreamByIndex(index));
    const uint64_t size = stream->GetSize();
    // Members above a few megabytes are read in part only.
    const uint64_t limit = size < (8u << 20) ? size : (8u << 20);
    std::string whole(static_cast<size_t>(limit), '\0');
    uint64_t done = 0;
    uint32_t step = seed % 4093 + 1;
    while (done < limit) {
        const auto count = static_cast<zel_uint>(std::min<uint64_t>(step, limit - done));
        const zel_uint got = stream->Read(whole.data() + done, count);
        Check(got == count);
        done += got;
        step = step * 3 % 65521 + 1;
    }
    if (size == limit) {
        char extra;
        Check(stream->Read(&extra, 1) == 0);
    }
    for (int i = 0; i < 8 && limit; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint64_t at = seed % limit;
        Check(stream->Seek(static_cast<int64_t>(at), ZEL::ZEL_BS_SEEK_SET) == at);
        std::string part(static_cast<size_t>(std::min<uint64_t>(seed % 300 + 1, limit - at)), '\0');
        Check(stream->Read(part.data(), static_cast<zel_uint>(part.size())) == part.size());
        Check(part == whole.substr(static_cast<size_t>(at), part.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MOXTest::tMOXMemoryMedia& media = MOXTest::tMOXMemoryMedia::Registered(u"mem");
    MOX::MOXSetXP3ArchiveExtractionFilter(PositionFilter);
    media.Put(u"./fuzz/in.xp3", std::string_view(reinterpret_cast<const char*>(data), size));
    MOX::MOXClearSegmentCache();
    MOX::MOXSegmentCacheLimit = size & 1 ? 0 : 1048576;
    MOX::tMOXArchive* opened = nullptr;
    try {
        opened = MOX::MOXOpenXP3Archive(u"mem://./fuzz/in.xp3");
    } catch (const ZEL::eZEL&) {
        return 0;
    }
    const MOX::tMOXArchiveHolder archive(opened);
    const zel_int count = archive->GetCount();
    for (zel_int i = 0; i < count && i < 64; ++i) {
        try {
            ReadMember(*archive.Get(), i, static_cast<uint32_t>(size * 7 + i));
        } catch (const ZEL::eZEL&) {
        }
    }
    return 0;
}
