// Regions: 1,000 random 32x32 rectangles united into a 1024x768 area, then
// 1,000 others subtracted; a region of 60 rectangles (a 10x6 grid of tiles)
// cut by 20. pixman does the same with pixman_region32_union_rect and
// pixman_region32_subtract (a rectangle made a region first, as pixman has
// no rectangle subtraction). Bitmaps: a 1920x1080 bitmap copied and written
// once, which copies its pixels, beside malloc and memcpy of as many bytes.
// The pool: a round of empty bands at 2, 4 and 8 threads.

#include "bench/MOXBitmapBench.h"
#include "bench/MOXBenchTable.h"

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXDrawThreadPool.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace MOX {

namespace {

using namespace MOXBench;

struct tRegionWork
{
    std::vector<tMOXRect> Add, Remove;
};

const tRegionWork& RandomWork()
{
    static const tRegionWork work = [] {
        tRegionWork w;
        std::mt19937 rng(42);
        for (int i = 0; i < 2000; ++i) {
            const zel_int x = zel_int(rng() % (1024 - 32)), y = zel_int(rng() % (768 - 32));
            (i < 1000 ? w.Add : w.Remove).push_back({x, y, x + 32, y + 32});
        }
        return w;
    }();
    return work;
}

const tRegionWork& GridWork()
{
    static const tRegionWork work = [] {
        tRegionWork w;
        for (zel_int ty = 0; ty < 6; ++ty)
            for (zel_int tx = 0; tx < 10; ++tx)
                w.Add.push_back({tx * 100, ty * 100, tx * 100 + 90, ty * 100 + 90});
        std::mt19937 rng(7);
        for (int i = 0; i < 20; ++i) {
            const zel_int x = zel_int(rng() % 900), y = zel_int(rng() % 500);
            w.Remove.push_back(
                    {x, y, x + 10 + zel_int(rng() % 120), y + 10 + zel_int(rng() % 120)});
        }
        return w;
    }();
    return work;
}

void OursRegion(benchmark::State& state, const tRegionWork& work)
{
    for (auto _ : state) {
        tMOXComplexRect region;
        for (const tMOXRect& r : work.Add)
            region.Unite(r);
        for (const tMOXRect& r : work.Remove)
            region.Subtract(r);
        benchmark::DoNotOptimize(region.GetCount());
    }
    state.SetItemsProcessed(state.iterations());
}

void PixmanRegion(benchmark::State& state, const tRegionWork& work)
{
    for (auto _ : state) {
        pixman_region32_t region, cut;
        pixman_region32_init(&region);
        for (const tMOXRect& r : work.Add)
            pixman_region32_union_rect(&region, &region, r.left, r.top, zel_uint(r.GetWidth()),
                                       zel_uint(r.GetHeight()));
        for (const tMOXRect& r : work.Remove) {
            pixman_region32_init_rect(&cut, r.left, r.top, zel_uint(r.GetWidth()),
                                      zel_uint(r.GetHeight()));
            pixman_region32_subtract(&region, &region, &cut);
            pixman_region32_fini(&cut);
        }
        benchmark::DoNotOptimize(pixman_region32_n_rects(&region));
        pixman_region32_fini(&region);
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr zel_int kW = 1920, kH = 1080;

void FirstWrite(benchmark::State& state)
{
    tMOXBaseBitmap shared(kW, kH, 32);
    for (zel_int y = 0; y < kH; ++y)
        std::memset(shared.GetScanLineForWrite(y), y & 0xFF, size_t(kW) * 4);
    for (auto _ : state) {
        tMOXBaseBitmap copy(shared);
        static_cast<zel_uint32*>(copy.GetScanLineForWrite(0))[0] = 1;
        benchmark::DoNotOptimize(copy.GetScanLine(0));
    }
    state.SetItemsProcessed(state.iterations());
}

void MallocCopy(benchmark::State& state)
{
    const size_t bytes = size_t(kW) * kH * 4;
    std::vector<zel_uint8> shared(bytes, 0x5A);
    for (auto _ : state) {
        void* copy = std::malloc(bytes);
        std::memcpy(copy, shared.data(), bytes);
        static_cast<zel_uint32*>(copy)[0] = 1;
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

void EmptyBands(benchmark::State& state, zel_int threads)
{
    MOXSetDrawThreadNum(threads);
    for (auto _ : state) {
        MOXBeginThreadTask(threads);
        for (zel_int i = 0; i < threads; ++i)
            MOXExecThreadTask([](void*) {}, nullptr);
        MOXEndThreadTask();
    }
    state.SetItemsProcessed(state.iterations());
    MOXSetDrawThreadNum(1);
}

} // namespace

void MOXRegisterBitmapBenchmarks()
{
    benchmark::RegisterBenchmark("bmp/region/ours/random",
                                 [](benchmark::State& s) { OursRegion(s, RandomWork()); });
    benchmark::RegisterBenchmark("bmp/region/pixman/random",
                                 [](benchmark::State& s) { PixmanRegion(s, RandomWork()); });
    benchmark::RegisterBenchmark("bmp/region/ours/grid",
                                 [](benchmark::State& s) { OursRegion(s, GridWork()); });
    benchmark::RegisterBenchmark("bmp/region/pixman/grid",
                                 [](benchmark::State& s) { PixmanRegion(s, GridWork()); });
    benchmark::RegisterBenchmark("bmp/firstwrite/ours", FirstWrite);
    benchmark::RegisterBenchmark("bmp/firstwrite/malloc", MallocCopy);
    for (zel_int threads : {2, 4, 8})
        benchmark::RegisterBenchmark(("bmp/bands/" + std::to_string(threads)).c_str(),
                                     [threads](benchmark::State& s) { EmptyBands(s, threads); });
}

void MOXPrintBitmapTable(const std::map<std::string, double>& rates)
{
    std::printf(
            "\nRegions, batches per second; ratio ours/pixman (1 or more: as fast or faster)\n");
    std::printf("%-36s %10s %10s %7s\n", "case", "ours", "pixman", "ratio");
    for (const char* name : {"random", "grid"}) {
        const std::string ours = std::string("bmp/region/ours/") + name,
                          pixman = std::string("bmp/region/pixman/") + name;
        std::printf("%-36s %10s %10s %7s\n",
                    std::string(name) == "random" ? "1000 unions + 1000 subtractions"
                                                  : "60 rectangles cut by 20",
                    Rate(rates, ours, 1, 0).c_str(), Rate(rates, pixman, 1, 0).c_str(),
                    Ratio(rates, ours, rates, pixman).c_str());
    }
    std::printf("\nFirst write to a shared 1920x1080 bitmap, copies per second\n");
    std::printf("%-36s %10s %10s %7s\n", "", "ours", "malloc", "ratio");
    std::printf("%-36s %10s %10s %7s\n", "copy on first write",
                Rate(rates, "bmp/firstwrite/ours", 1, 1).c_str(),
                Rate(rates, "bmp/firstwrite/malloc", 1, 1).c_str(),
                Ratio(rates, "bmp/firstwrite/ours", rates, "bmp/firstwrite/malloc").c_str());
    std::printf("\nDraw-thread pool, microseconds per round of empty bands\n");
    for (const char* threads : {"2", "4", "8"}) {
        const auto found = rates.find(std::string("bmp/bands/") + threads);
        if (found == rates.end() || found->second <= 0) continue;
        std::printf("%s threads %10.2f\n", threads, 1e6 / found->second);
    }
}

} // namespace MOX
