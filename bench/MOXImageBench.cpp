// The image loader, the BMP reader and writer and the image cache beside
// their outside anchors (bench_images prints a table of rates and ratios):
//
//   BMP 24 and 32 bits, 1920 x 1080, loaded from a media in memory into a
//   bitmap, against a memcpy of the same file bytes into a fresh buffer;
//   MOXSaveAsBMP bmp32 of that image into the media against a memcpy of the
//   written file's bytes into a fresh buffer; a cache hit (MOXLoadGraphic of
//   a cached name) against a std::unordered_map lookup of the same name and
//   a bitmap copy (sharing the pixels, as a hit does).

#include "bench/MOXBenchTable.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/SystemIntf.h"
#include "core/visual/GraphicsLoaderIntf.h"
#include "core/visual/MOXLoadBMP.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/visual/MOXBMPBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

using namespace MOX;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

MOXTest::tMOXMemoryMedia& Media()
{
    return MOXTest::tMOXMemoryMedia::Registered(u"mem");
}

const std::string& File(int bits)
{
    static std::string files[2];
    std::string& file = files[bits == 32];
    if (file.empty()) {
        MOXTest::tBMPSpec spec;
        spec.Width = kWidth;
        spec.Height = kHeight;
        spec.BitCount = uint16_t(bits);
        spec.Pixel = [](int x, int y) { return uint32_t(x * 2654435761u + y * 40503u); };
        file = MOXTest::MakeBMP(spec);
        Media().Put(bits == 32 ? u"./b/img32.bmp" : u"./b/img24.bmp", file);
    }
    return file;
}

// A fresh buffer each time, as a load makes a fresh bitmap.
void CopyFresh(const std::string& bytes)
{
    std::unique_ptr<char[]> buffer(new char[bytes.size()]);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
}

void Register()
{
    for (int bits : {24, 32}) {
        const std::string tag = std::to_string(bits);
        benchmark::RegisterBenchmark(("load/bmp" + tag).c_str(), [bits](benchmark::State& state) {
            File(bits);
            const ZEL::tZELString name(bits == 32 ? u"mem://./b/img32.bmp"
                                                  : u"mem://./b/img24.bmp");
            for (auto _ : state) {
                tMOXBaseBitmap bitmap(1, 1, 32);
                MOXLoadImageFromStorage(&bitmap, name, clNone, 0, 0, glmNormal, nullptr, nullptr);
                benchmark::DoNotOptimize(bitmap.GetScanLine(0));
            }
            state.SetItemsProcessed(state.iterations());
        });
        benchmark::RegisterBenchmark(("memcpy/bmp" + tag).c_str(), [bits](benchmark::State& state) {
            const std::string& file = File(bits);
            for (auto _ : state)
                CopyFresh(file);
            state.SetItemsProcessed(state.iterations());
        });
    }

    benchmark::RegisterBenchmark("save/bmp32", [](benchmark::State& state) {
        File(32);
        tMOXBaseBitmap bitmap(1, 1, 32);
        MOXLoadImageFromStorage(&bitmap, u"mem://./b/img32.bmp", clNone, 0, 0, glmNormal, nullptr,
                                nullptr);
        // The file is written over: the media keeps its block, as a file
        // system keeps its pages.
        for (auto _ : state)
            MOXSaveAsBMP(u"mem://./b/out.bmp", u"bmp32", &bitmap);
        state.SetItemsProcessed(state.iterations());
    });
    benchmark::RegisterBenchmark("memcpy/save_bmp32", [](benchmark::State& state) {
        const std::string& file = File(32);
        for (auto _ : state)
            CopyFresh(file);
        state.SetItemsProcessed(state.iterations());
    });

    // Two names in turn, so that every round shares another buffer.
    benchmark::RegisterBenchmark("cache/hit", [](benchmark::State& state) {
        File(24);
        File(32);
        MOXSetGraphicCacheMaxLimit(64 << 20);
        MOXSetGraphicCacheLimit(0xffffffff);
        const ZEL::tZELString names[2] = {u"mem://./b/img24.bmp", u"mem://./b/img32.bmp"};
        tMOXBaseBitmap bitmap(1, 1, 32);
        for (const ZEL::tZELString& name : names)
            MOXLoadGraphic(&bitmap, name, clNone, 0, 0, glmNormal, nullptr, nullptr);
        size_t i = 0;
        for (auto _ : state) {
            MOXLoadGraphic(&bitmap, names[++i & 1], clNone, 0, 0, glmNormal, nullptr, nullptr);
            benchmark::DoNotOptimize(&bitmap);
        }
        state.SetItemsProcessed(state.iterations());
        MOXSetGraphicCacheLimit(0);
    });
    benchmark::RegisterBenchmark("cache/unordered_map", [](benchmark::State& state) {
        const tMOXBaseBitmap images[2] = {tMOXBaseBitmap(kWidth, kHeight, 32),
                                          tMOXBaseBitmap(kWidth, kHeight, 32)};
        std::unordered_map<std::u16string, const tMOXBaseBitmap*> map;
        for (int i = 0; i < 20; ++i)
            map[u"mem://./b/other" + std::u16string(1, char16_t(u'a' + i)) + u".bmp"] = &images[0];
        map[u"mem://./b/img24.bmp"] = &images[0];
        map[u"mem://./b/img32.bmp"] = &images[1];
        const std::u16string names[2] = {u"mem://./b/img24.bmp", u"mem://./b/img32.bmp"};
        tMOXBaseBitmap bitmap(1, 1, 32);
        size_t i = 0;
        for (auto _ : state) {
            const auto found = map.find(names[++i & 1]);
            bitmap.AssignBitmap(*found->second);
            benchmark::DoNotOptimize(&bitmap);
        }
        state.SetItemsProcessed(state.iterations());
    });
}

void PrintTable(const std::map<std::string, double>& r)
{
    using MOXBench::Rate;
    using MOXBench::Ratio;
    std::printf("\n%-28s %12s %12s %9s\n", "1920x1080 (per second)", "ours", "anchor", "ratio");
    const char* rows[][3] = {{"BMP 24 load vs memcpy", "load/bmp24", "memcpy/bmp24"},
                             {"BMP 32 load vs memcpy", "load/bmp32", "memcpy/bmp32"},
                             {"save bmp32 vs memcpy", "save/bmp32", "memcpy/save_bmp32"},
                             {"cache hit vs map+copy", "cache/hit", "cache/unordered_map"}};
    for (const auto& row : rows)
        std::printf("%-28s %12s %12s %9s\n", row[0], Rate(r, row[1], 1, 0).c_str(),
                    Rate(r, row[2], 1, 0).c_str(), Ratio(r, row[1], r, row[2]).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    MOXInitPixelRoutines();
    MOXInstallCPUPixelRoutines();
    Register();
    benchmark::Initialize(&argc, argv);
    MOXBench::tCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTable(collector.Rates);
    benchmark::Shutdown();
    return 0;
}
