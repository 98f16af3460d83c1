// XP3 member reads beside the work underneath, on an archive file in a
// temporary folder:
// - compressed segments with the segment cache off (every read inflates)
//   beside zlib's uncompress of the same segment bytes held in memory;
// - cached segments beside memcpy of the same bytes;
// - a stored member beside reading the same bytes with tMOXFile;
// - loading an index of 100,000 members.

#include "core/base/MOXFile.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "script/runtime/ZELError.h"
#include "tools/xp3pack/MOXXP3Builder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace MOX;
using ZEL::tZELString;
using B = MOXTools::tMOXXP3Builder;

namespace {

// Sixteen segments of 256 KiB make 4194304 bytes, the size of the stored member too, so a whole
// read moves the same amount in both cases.
constexpr size_t kSegment = 256 * 1024;
constexpr int kSegments = 16;
// Eight segments of 64 KiB make 524288 bytes, half the cache limit that BM_XP3ReadCacheHits
// passes.
constexpr size_t kCachedSegment = 64 * 1024;
constexpr int kCachedSegments = 8;

// Text-like bytes that zlib packs about three to one.
std::string Content(size_t size, unsigned seed)
{
    // The modulus 10 in the loop below must equal the number of words here.
    static const char* const kWords[] = {"the ",    "layer ", "image ", "sound ",   "window ",
                                         "script ", "0x3F, ", "\n",     "archive ", "member "};
    std::string bytes;
    bytes.reserve(size + 16);
    // The bytes depend on size and seed alone, so an anchor can rebuild a member's content by
    // passing the same pair. Unsigned arithmetic wraps, so overflow here is well defined.
    unsigned x = seed * 2654435761u + 1;
    while (bytes.size() < size) {
        x = x * 1103515245u + 12345u;
        // The word is chosen by upper bits, because the lowest bits of such a generator repeat
        // after a few steps.
        bytes += kWords[(x >> 16) % 10];
        if ((x >> 8) % 7 == 0) bytes += static_cast<char>('A' + (x >> 20) % 26);
    }
    // The last word can overshoot: with size - 1 bytes present, "archive " and a letter add 9 and
    // reach size + 8, still within the reserved size + 16.
    bytes.resize(size);
    return bytes;
}

// A temporary folder holding the archives, removed at the end.
class tBenchArchives
{
public:
    tBenchArchives()
    {
        // The clock's tick count in the name keeps runs from sharing a folder, which matters
        // because the destructor removes the whole folder.
        Root = std::filesystem::temp_directory_path() /
               ("mox-xp3-bench-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(Root);

        B builder;
        B::tMember packed;
        packed.Name = u"packed.bin";
        packed.Bytes = Content(kSegment * kSegments, 1);
        // The segment lengths add up to the length of Bytes; change one and the other must follow.
        packed.Segments.assign(kSegments, kSegment);
        packed.Compress = true;
        builder.AddMember(packed);
        // The copy carries Compress over; name, bytes and segments are replaced.
        B::tMember cached = packed;
        cached.Name = u"cached.bin";
        cached.Bytes = Content(kCachedSegment * kCachedSegments, 2);
        cached.Segments.assign(kCachedSegments, kCachedSegment);
        builder.AddMember(cached);
        B::tMember stored;
        stored.Name = u"stored.bin";
        stored.Bytes = Content(4 << 20, 3);
        builder.AddMember(stored);
        Write("data.xp3", builder.Build());

        B many;
        // Member 12345 becomes folder45/member12345.txt. With one byte of content each, the
        // archive is nearly all index.
        for (int i = 0; i < 100000; ++i) {
            B::tMember m;
            m.Name = u"folder" + B::Utf16(std::to_string(i % 100)) + u"/member" +
                     B::Utf16(std::to_string(i)) + u".txt";
            m.Bytes.assign(1, 'x');
            many.AddMember(m);
        }
        Write("many.xp3", many.Build());
    }
    ~tBenchArchives()
    {
        // The overload with an error code doesn't throw; an exception leaving a destructor would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }

    tZELString Storage(const char* name) const
    {
        const std::u16string path = (Root / name).u16string();
        return MOXNormalizeStorageName(
                MOXSystemPathToLocalName(tZELString(path.c_str(), static_cast<int>(path.size()))));
    }
    // Unlike Storage, this leaves out the normalizing step: the result goes to tMOXFile, not to
    // the storage functions.
    tZELString Local(const char* name) const
    {
        const std::u16string path = (Root / name).u16string();
        return MOXSystemPathToLocalName(tZELString(path.c_str(), static_cast<int>(path.size())));
    }
    const std::filesystem::path& Path() const { return Root; }

private:
    void Write(const char* name, const std::string& bytes)
    {
        std::ofstream out(Root / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path Root;
};

const tBenchArchives& Archives()
{
    // Both archives are built on the first call and shared by the benchmarks until the program
    // exits, when the folder is removed. The callers reach this before their timed loops, so
    // building isn't measured.
    static const tBenchArchives archives;
    return archives;
}

std::unique_ptr<ZEL::tZELBinaryStream> OpenMember(const char16_t* member)
{
    // The stream's name is the archive's storage name, a ">" and the member's name. The caller
    // owns the stream.
    return std::unique_ptr<ZEL::tZELBinaryStream>(
            MOXCreateStream(Archives().Storage("data.xp3") + u">" + member, MOX_BS_READ));
}

void ReadWhole(benchmark::State& state, const char16_t* member, zel_uint32 limit)
{
    // The limit is set and the cache emptied before the stream is opened, so segments left by an
    // earlier benchmark can't serve this one. With a limit that lets segments stay, the first pass
    // fills the cache and later passes can hit it.
    MOXSegmentCacheLimit = limit;
    MOXClearSegmentCache();
    std::unique_ptr<ZEL::tZELBinaryStream> stream;
    try {
        stream = OpenMember(member);
    } catch (const ZEL::eZELError& e) {
        const ZEL::tZELString message = e.GetMessage();
        state.SkipWithError(
                std::string(message.c_str(), message.c_str() + message.GetLen()).c_str());
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(stream->GetSize()));
    for (auto _ : state) {
        // The previous pass left the position at the end, so without this seek the next read would
        // find nothing.
        stream->Seek(0, ZEL::ZEL_BS_SEEK_SET);
        benchmark::DoNotOptimize(stream->Read(buffer.data(), static_cast<zel_uint>(buffer.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
    // This keeps the limit of 0 used by the uncached case from reaching later benchmarks.
    MOXSegmentCacheLimit = 1048576;
}

void BM_XP3ReadCompressedUncached(benchmark::State& state)
{
    ReadWhole(state, u"packed.bin", 0);
}
BENCHMARK(BM_XP3ReadCompressedUncached);

// The anchor: the same segments' packed bytes, inflated from memory.
void BM_ZlibUncompressSameSegments(benchmark::State& state)
{
    std::vector<std::string> packed;
    // Size and seed are those of packed.bin, and the cuts fall at the same 256 KiB steps. Packing
    // is done before the loop, so inflating alone is timed.
    const std::string bytes = Content(kSegment * kSegments, 1);
    for (int i = 0; i < kSegments; ++i)
        packed.push_back(B::Deflate(std::string_view(bytes).substr(i * kSegment, kSegment)));
    std::vector<Bytef> out(kSegment);
    for (auto _ : state) {
        for (const std::string& p : packed) {
            // uncompress takes the buffer's capacity in length and overwrites it with the size
            // produced, so it must be set again for each segment.
            uLongf length = kSegment;
            benchmark::DoNotOptimize(uncompress(out.data(), &length,
                                                reinterpret_cast<const Bytef*>(p.data()),
                                                static_cast<uLong>(p.size())));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ZlibUncompressSameSegments);

void BM_XP3ReadCacheHits(benchmark::State& state)
{
    ReadWhole(state, u"cached.bin", 1048576);
}
BENCHMARK(BM_XP3ReadCacheHits);

void BM_MemcpySameBytes(benchmark::State& state)
{
    // Size and seed 2 match cached.bin, so the bytes copied are the same.
    const std::string bytes = Content(kCachedSegment * kCachedSegments, 2);
    std::vector<char> buffer(bytes.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(buffer.data());
        // Together with DoNotOptimize this makes the copied bytes count as used; otherwise the
        // compiler could drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpySameBytes);

void BM_XP3ReadStored(benchmark::State& state)
{
    ReadWhole(state, u"stored.bin", 1048576);
}
BENCHMARK(BM_XP3ReadStored);

// The anchor: the stored member's bytes read with the file layer.
void BM_MOXFileReadSameBytes(benchmark::State& state)
{
    // The holder must outlive the loop, since item below is a reference into the archive.
    const tMOXArchiveHolder archive(MOXOpenXP3Archive(Archives().Storage("data.xp3")));
    // Sorted, the stored member comes last.
    const auto& item = static_cast<tMOXXP3Archive*>(archive.Get())->GetItem(2);
    const auto size = static_cast<size_t>(item.UnpackedSize);
    tMOXFile file;
    // After SkipWithError the loop body doesn't run, so a failed open never reaches Seek.
    if (!file.Open(Archives().Local("data.xp3"), tMOXFile::fmRead)) state.SkipWithError("open");
    std::vector<char> buffer(size);
    for (auto _ : state) {
        // Reading UnpackedSize bytes from the first segment's start gives the member because it
        // was added without compression or segment cuts of its own.
        if (!file.Seek(item.Segments[0].Start)) state.SkipWithError("seek");
        benchmark::DoNotOptimize(file.Read(buffer.data(), size));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MOXFileReadSameBytes);

void BM_XP3LoadIndex100000(benchmark::State& state)
{
    // Asking for the name first also builds the archives outside the timed loop. Each pass then
    // opens and drops the archive anew.
    const tZELString name = Archives().Storage("many.xp3");
    for (auto _ : state) {
        const tMOXArchiveHolder archive(MOXOpenXP3Archive(name));
        benchmark::DoNotOptimize(archive->GetCount());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_XP3LoadIndex100000)->Unit(benchmark::kMillisecond);

} // namespace
