// Layers: 60 random rectangles marked on a leaf under four cached layers and
// carried to the manager's update region, beside pixman_region32_union_rect
// of the same rectangles into one region per level (four caches and the
// manager's); loadImages of a 1920x1080 image the image cache holds, beside
// MOXLoadGraphic of it alone; a layer moved out of 1,000 siblings and back.
// The layers are those of the tests' layer kit, with its recording manager.

#include "bench/MOXLayerBench.h"
#include "bench/MOXBenchTable.h"

#include "core/base/SystemIntf.h"
#include "core/visual/GraphicsLoaderIntf.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/MOXGraphicCache.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/MOXLayerTestKit.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace MOX {

namespace {

using namespace MOXBench;
using ZEL::iZELDispatch2;

constexpr int kMarkLevels = 4;
constexpr int kMarkRects = 60;

// A window with layers; the objects go with it.
struct tTree
{
    MOXTest::tLayerKit Kit;
    iZELDispatch2* Window = Kit.NewWindow();
    std::vector<iZELDispatch2*> Objects;

    ~tTree()
    {
        for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
            (*it)->Release();
        Window->Release();
    }
    tZELNI_BaseLayer* Add(tZELNI_BaseLayer* parent, const tMOXRect& bounds)
    {
        Objects.push_back(Kit.NewLayer(Window, parent));
        tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(Objects.back());
        layer->SetBounds(bounds);
        if (parent) layer->SetVisible(true);
        return layer;
    }
};

const std::vector<tMOXRect>& MarkRects()
{
    static const std::vector<tMOXRect> rects = [] {
        std::mt19937 random(47);
        std::vector<tMOXRect> r;
        for (int i = 0; i < kMarkRects; ++i) {
            const int x = int(random() % 480), y = int(random() % 480);
            const int w = 1 + int(random() % 32), h = 1 + int(random() % 32);
            r.push_back({x, y, x + w, y + h});
        }
        return r;
    }();
    return rects;
}

void MarkOurs(benchmark::State& state)
{
    tTree tree;
    tZELNI_BaseLayer* layer = tree.Add(nullptr, {0, 0, 1024, 768});
    std::vector<tZELNI_BaseLayer*> cached;
    for (int level = 0; level < kMarkLevels; ++level) {
        layer = tree.Add(layer, {8, 8, 1000 - 8 * level, 740 - 8 * level});
        layer->SetCached(true);
        cached.push_back(layer);
    }
    tZELNI_BaseLayer* leaf = tree.Add(layer, {4, 4, 516, 516});
    MOXTest::tRecordingLayerManager& manager = *MOXTest::tLayerKit::LastManager;
    manager.KeepCalls = false;
    for (auto _ : state) {
        for (tZELNI_BaseLayer* c : cached)
            c->GetCacheDirtyRegion().Clear();
        manager.Updates.Clear();
        for (const tMOXRect& r : MarkRects())
            leaf->MarkRectDirty(r);
        benchmark::DoNotOptimize(manager.Updates.GetCount());
    }
    state.SetItemsProcessed(state.iterations());
}

void MarkPixman(benchmark::State& state)
{
    pixman_region32_t regions[kMarkLevels + 1];
    for (auto _ : state) {
        for (pixman_region32_t& region : regions)
            pixman_region32_init(&region);
        for (const tMOXRect& r : MarkRects()) {
            // The leaf's place in each level, as the report moves up.
            int dx = 4, dy = 4;
            for (pixman_region32_t& region : regions) {
                pixman_region32_union_rect(&region, &region, r.left + dx, r.top + dy,
                                           unsigned(r.right - r.left), unsigned(r.bottom - r.top));
                dx += 8;
                dy += 8;
            }
        }
        benchmark::DoNotOptimize(pixman_region32_n_rects(&regions[kMarkLevels]));
        for (pixman_region32_t& region : regions)
            pixman_region32_fini(&region);
    }
    state.SetItemsProcessed(state.iterations());
}

const ZEL::tZELString& CachedImageName()
{
    static const ZEL::tZELString name = [] {
        MOXTest::tBMPSpec spec;
        spec.Width = 1920;
        spec.Height = 1080;
        spec.Pixel = [](int x, int y) { return uint32_t(x * 2654435761u + y * 40503u); };
        MOXTest::tMOXMemoryMedia::Registered(u"mem").Put(u"./layers/big.bmp",
                                                         MOXTest::MakeBMP(spec));
        return ZEL::tZELString(u"mem://./layers/big.bmp");
    }();
    return name;
}

// The cache on, holding the image, for the life of a run.
struct tCacheOn
{
    tCacheOn()
    {
        MOXSetGraphicCacheMaxLimit(64 << 20);
        MOXSetGraphicCacheLimit(0xffffffff);
        tMOXBaseBitmap warm(1, 1, 32);
        MOXLoadGraphic(&warm, CachedImageName(), clNone, 0, 0, glmNormal, nullptr, nullptr);
    }
    ~tCacheOn() { MOXSetGraphicCacheLimit(0); }
};

void LoadImagesCached(benchmark::State& state)
{
    tCacheOn cache;
    tTree tree;
    tZELNI_BaseLayer* layer = tree.Add(tree.Add(nullptr, {0, 0, 1920, 1080}), {0, 0, 1920, 1080});
    for (auto _ : state) {
        iZELDispatch2* meta = layer->LoadImages(CachedImageName(), clNone);
        if (meta) meta->Release();
        benchmark::DoNotOptimize(layer->GetMainImage());
    }
    state.SetItemsProcessed(state.iterations());
}

void LoadGraphicCached(benchmark::State& state)
{
    tCacheOn cache;
    tMOXBaseBitmap bitmap(1, 1, 32);
    for (auto _ : state) {
        ZEL::tZELString province;
        iZELDispatch2* meta = nullptr;
        MOXLoadGraphic(&bitmap, CachedImageName(), clNone, 0, 0, glmNormal, &province, &meta);
        if (meta) meta->Release();
        benchmark::DoNotOptimize(bitmap.GetWidth());
    }
    state.SetItemsProcessed(state.iterations());
}

void Reparent(benchmark::State& state)
{
    tTree tree;
    tZELNI_BaseLayer* primary = tree.Add(nullptr, {0, 0, 640, 480});
    tZELNI_BaseLayer* crowd = tree.Add(primary, {0, 0, 640, 480});
    tZELNI_BaseLayer* other = tree.Add(primary, {0, 0, 640, 480});
    for (int i = 0; i < 1000; ++i)
        tree.Add(crowd, {i % 600, i % 400, i % 600 + 16, i % 400 + 16});
    tZELNI_BaseLayer* moving = crowd->GetChildAt(500);
    MOXTest::tLayerKit::LastManager->KeepCalls = false;
    for (auto _ : state) {
        moving->SetParent(other);
        moving->SetParent(crowd);
    }
    state.SetItemsProcessed(2 * state.iterations());
}

} // namespace

void MOXRegisterLayerBenchmarks()
{
    benchmark::RegisterBenchmark("layers/mark60/ours", MarkOurs);
    benchmark::RegisterBenchmark("layers/mark60/pixman", MarkPixman);
    benchmark::RegisterBenchmark("layers/loadImages/cached", LoadImagesCached);
    benchmark::RegisterBenchmark("layers/MOXLoadGraphic/cached", LoadGraphicCached);
    benchmark::RegisterBenchmark("layers/reparent/1000", Reparent);
}

void MOXPrintLayerTable(const std::map<std::string, double>& rates)
{
    std::printf("\n%-40s %12s %12s %9s\n", "layers (per second)", "ours", "anchor", "time");
    const struct
    {
        const char* What;
        const char* Ours;
        const char* Anchor;
    } rows[] = {
            {"60 rects, 4 cached levels vs pixman", "layers/mark60/ours", "layers/mark60/pixman"},
            {"loadImages hit vs MOXLoadGraphic hit", "layers/loadImages/cached",
             "layers/MOXLoadGraphic/cached"},
            {"re-parent among 1,000 siblings", "layers/reparent/1000", nullptr},
    };
    for (const auto& row : rows) {
        // Rates are operations a second: the time ratio is the anchor's rate
        // over ours.
        std::printf("%-40s %12s %12s %9s\n", row.What, Rate(rates, row.Ours, 1, 0).c_str(),
                    row.Anchor ? Rate(rates, row.Anchor, 1, 0).c_str() : "-",
                    row.Anchor ? Ratio(rates, row.Anchor, rates, row.Ours).c_str() : "-");
    }
}

} // namespace MOX
