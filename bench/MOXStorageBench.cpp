// Opening storages beside the work underneath: a cached placed-path answer
// beside a lookup of the same names in a std::unordered_map, and an open, a
// 4 KiB read and a close through MOXCreateStream beside the same on the file
// layer (tMOXFile) alone, on one local file.

#include "bench/MOXBenchFolder.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageOpen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace MOX;
using ZEL::tZELString;

namespace {

constexpr int kNames = 200;

// A folder of files that is the current directory while it lives.
class tBenchFolder
{
public:
    tBenchFolder() : Folder("mox-bench-")
    {
        std::filesystem::create_directories(Folder.Path() / "image");
        for (int i = 0; i < kNames; ++i) {
            std::ofstream out(Folder.Path() / "image" / ("bg" + std::to_string(i) + ".png"),
                              std::ios::binary);
            out << std::string(8192, static_cast<char>('a' + i % 26));
        }
        Folder.MakeCurrent();
    }

    static std::u16string Name(int i)
    {
        const std::string n = "image/bg" + std::to_string(i) + ".png";
        return std::u16string(n.begin(), n.end());
    }

    // The local name of a file, as the file layer takes it.
    tZELString Local(int i) const
    {
        const std::u16string path =
                (Folder.Path() / "image" / ("bg" + std::to_string(i) + ".png")).u16string();
        return MOXSystemPathToLocalName(tZELString(path.c_str(), static_cast<int>(path.size())));
    }

private:
    MOXBench::tMOXBenchFolder Folder;
};

std::vector<tZELString> Names()
{
    std::vector<tZELString> names;
    for (int i = 0; i < kNames; ++i)
        names.emplace_back(tBenchFolder::Name(i).c_str());
    return names;
}

void BM_MOXGetPlacedPathCached(benchmark::State& state)
{
    const tBenchFolder folder;
    const std::vector<tZELString> names = Names();
    for (const tZELString& name : names)
        benchmark::DoNotOptimize(MOXGetPlacedPath(name));
    size_t i = 0;
    for (auto _ : state) {
        tZELString placed = MOXGetPlacedPath(names[i]);
        benchmark::DoNotOptimize(placed);
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_MOXGetPlacedPathCached);

// The reference: the same names, their answers kept in a hash map of
// standard strings, the answer copied out as MOXGetPlacedPath gives it.
void BM_UnorderedMapLookup(benchmark::State& state)
{
    const tBenchFolder folder;
    std::unordered_map<std::u16string, std::u16string> map;
    std::vector<std::u16string> keys;
    for (const tZELString& name : Names()) {
        keys.emplace_back(name.c_str());
        map[keys.back()] = MOXGetPlacedPath(name).c_str();
    }
    size_t i = 0;
    for (auto _ : state) {
        const auto found = map.find(keys[i]);
        std::u16string answer = found->second;
        benchmark::DoNotOptimize(answer);
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_MOXCreateStreamRead4K(benchmark::State& state)
{
    const tBenchFolder folder;
    const std::vector<tZELString> names = Names();
    std::vector<char> buffer(4096);
    size_t i = 0;
    for (auto _ : state) {
        const std::unique_ptr<ZEL::tZELBinaryStream> stream(MOXCreateStream(names[i], MOX_BS_READ));
        benchmark::DoNotOptimize(stream->Read(buffer.data(), 4096));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_MOXCreateStreamRead4K);

// The reference: the file layer alone on the same files by their local
// names.
void BM_MOXFileRead4K(benchmark::State& state)
{
    const tBenchFolder folder;
    std::vector<tZELString> locals;
    for (int i = 0; i < kNames; ++i)
        locals.push_back(folder.Local(i));
    std::vector<char> buffer(4096);
    size_t i = 0;
    for (auto _ : state) {
        tMOXFile file;
        if (!file.Open(locals[i], tMOXFile::fmRead)) state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(file.Read(buffer.data(), 4096));
        file.Close();
        if (++i == locals.size()) i = 0;
    }
}
BENCHMARK(BM_MOXFileRead4K);

} // namespace
