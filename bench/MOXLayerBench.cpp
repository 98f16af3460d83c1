// Layers: 60 random rectangles marked on a leaf under four cached layers and
// carried to the manager's update region, beside pixman_region32_union_rect
// of the same rectangles into one region per level (four caches and the
// manager's); loadImages of a 1920x1080 image the image cache holds, beside
// MOXLoadGraphic of it alone; a layer moved out of 1,000 siblings and back.
// The layers are those of the tests' layer kit, with its recording manager.
//
// Layer drawing on a shown 1920x1080 layer: pileRect of the whole frame and
// of 64x64 from a source layer of the same size beside pixman's OVER
// composite of the same rectangles (premultiplied source, as pixman takes
// it); stretchCopy of a 1280x720 source to the frame (1.5 times, bilinear
// through the transform rows) and affineCopy of a 2304x1920 source turned by
// 30 degrees about the frame's centre (so that it covers the frame) beside
// pixman's BILINEAR transformed SRC composite; fillRect of the frame beside
// memset of the same rows. One draw thread, the processor versions of the
// routines, processor time: the layer's checks, clip and update included.

#include "bench/MOXLayerBench.h"
#include "bench/MOXBenchTable.h"
#include "bench/MOXPixelBenchSupport.h"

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
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace MOX {

namespace {

using namespace MOXBench;
using ZEL::iZELDispatch2;

// Times layer operations and, where there is an anchor, a plainer routine doing comparable work on
// the same data, so that a result can be read as a ratio. The layer cases build a tTree, or a
// tDrawStage on top of one, prepare their inputs before the timed loop and report passes or pixels
// to the benchmark library. Fixed seeds give both sides of a pair the same rectangles and source
// pixels. MOXRegisterLayerBenchmarks names the cases and MOXPrintLayerTable looks the rates up by
// those same names, so a case must be renamed in both.
constexpr int kMarkLevels = 4;
constexpr int kMarkRects = 60;

// A window with layers; the objects go with it.
struct tTree
{
    // Kit has to stay the first member: Window's initializer calls it, so it must be constructed
    // before Window.
    MOXTest::tLayerKit Kit;
    iZELDispatch2* Window = Kit.NewWindow();
    // One owned reference for each layer object, in order of creation, which puts a parent before
    // its children.
    std::vector<iZELDispatch2*> Objects;

    ~tTree()
    {
        // Walking backwards releases children before their parents, and the window goes last
        // because the layers were created on it.
        for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
            (*it)->Release();
        Window->Release();
    }
    // Creates a layer under parent, or the primary layer when parent is null, and gives it its
    // bounds as left, top, right, bottom. The returned pointer is borrowed: the reference stays in
    // Objects, so it must not be released by the caller or used after the tree is gone.
    tZELNI_BaseLayer* Add(tZELNI_BaseLayer* parent, const tMOXRect& bounds)
    {
        Objects.push_back(Kit.NewLayer(Window, parent));
        tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(Objects.back());
        layer->SetBounds(bounds);
        // Only layers with a parent are switched visible here; a case that wants a hidden layer
        // must hide it afterwards, as tDrawStage does with its source.
        if (parent) layer->SetVisible(true);
        return layer;
    }
};

const std::vector<tMOXRect>& MarkRects()
{
    // Built once and shared, so that MarkOurs and MarkPixman join exactly the same rectangles in
    // the same order.
    static const std::vector<tMOXRect> rects = [] {
        std::mt19937 random(47);
        std::vector<tMOXRect> r;
        for (int i = 0; i < kMarkRects; ++i) {
            // Position is at most 479 and size at most 32, so a right or bottom edge reaches 511
            // at most and stays inside the 512x512 leaf of MarkOurs. Each draw is a separate
            // initializer, which fixes the order in which the generator is read.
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
        // Every level sits at (8, 8) in its parent and ends at the parent's right and bottom
        // edges: level 0 is 992x732 and level 1's right edge is 1000 - 8 = 992. The rectangles
        // marked on the leaf therefore aren't cut off by a level on their way up.
        layer = tree.Add(layer, {8, 8, 1000 - 8 * level, 740 - 8 * level});
        // Each of these levels keeps a dirty region of its own, which is why the pixman side needs
        // one region per level besides the manager's.
        layer->SetCached(true);
        cached.push_back(layer);
    }
    tZELNI_BaseLayer* leaf = tree.Add(layer, {4, 4, 516, 516});
    MOXTest::tRecordingLayerManager& manager = *MOXTest::tLayerKit::LastManager;
    manager.KeepCalls = false;
    for (auto _ : state) {
        // Empties the regions of the four caches and the manager, so that every pass grows them
        // from nothing. Without this, later passes would only join rectangles that are already
        // covered.
        for (tZELNI_BaseLayer* c : cached)
            c->GetCacheDirtyRegion().Clear();
        manager.Updates.Clear();
        for (const tMOXRect& r : MarkRects())
            leaf->MarkRectDirty(r);
        benchmark::DoNotOptimize(manager.Updates.GetCount());
    }
    // One item is a whole pass of 60 rectangles, as in MarkPixman, so the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations());
}

void MarkPixman(benchmark::State& state)
{
    // Index 0 is the innermost cached level and index 4, kMarkLevels, matches the manager's
    // region.
    pixman_region32_t regions[kMarkLevels + 1];
    for (auto _ : state) {
        // Setting up and freeing the regions is inside the timed loop, just as clearing them is in
        // MarkOurs.
        for (pixman_region32_t& region : regions)
            pixman_region32_init(&region);
        for (const tMOXRect& r : MarkRects()) {
            // The leaf's place in each level, as the report moves up.
            int dx = 4, dy = 4;
            for (pixman_region32_t& region : regions) {
                // The region is both source and destination, so the union accumulates. The offsets
                // run 4, 12, 20, 28 and 36: the leaf's own 4, then 8 more for each cached level
                // passed. A rectangle at x = 100 thus lands at 104 in the innermost cache and at
                // 136 in the last region.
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
    // The first call also registers the bitmap with the memory media, so the name must be obtained
    // through this function before the image is loaded. Later calls only return the string.
    static const ZEL::tZELString name = [] {
        MOXTest::tBMPSpec spec;
        spec.Width = 1920;
        spec.Height = 1080;
        // The multiplications are unsigned and wrap modulo 2^32, which gives a varied but
        // repeatable picture without a generator.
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
        // At four bytes a pixel the picture takes 1920 x 1080 x 4 = 8,294,400 bytes, well below
        // this maximum of 64 MiB.
        MOXSetGraphicCacheMaxLimit(64 << 20);
        MOXSetGraphicCacheLimit(0xffffffff);
        // This load happens before the timed loop, so that the decoding of the BMP isn't counted
        // in the first pass. The bitmap itself is thrown away; only what the cache keeps matters.
        tMOXBaseBitmap warm(1, 1, 32);
        MOXLoadGraphic(&warm, CachedImageName(), clNone, 0, 0, glmNormal, nullptr, nullptr);
    }
    // Puts the limit to 0 so that the setting doesn't carry over into cases that run later in the
    // same process.
    ~tCacheOn() { MOXSetGraphicCacheLimit(0); }
};

void LoadImagesCached(benchmark::State& state)
{
    tCacheOn cache;
    tTree tree;
    // The inner Add makes the primary layer and the outer one its child; the image is loaded into
    // the child.
    tZELNI_BaseLayer* layer = tree.Add(tree.Add(nullptr, {0, 0, 1920, 1080}), {0, 0, 1920, 1080});
    for (auto _ : state) {
        iZELDispatch2* meta = layer->LoadImages(CachedImageName(), clNone);
        // The returned object, if there is one, belongs to the caller and would pile up over the
        // iterations if it were not released.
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
        // The province name and the meta object start empty on each pass, so no result of an
        // earlier load is passed back in, while the bitmap is reused as the layer's image is in
        // LoadImagesCached.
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
    // The modulos keep all the 16x16 children inside the 640x480 parent: the largest edges are 599
    // + 16 = 615 and 399 + 16 = 415.
    for (int i = 0; i < 1000; ++i)
        tree.Add(crowd, {i % 600, i % 400, i % 600 + 16, i % 400 + 16});
    // Taken from the middle of the 1,000 siblings. The pointer stays valid through the moves
    // because the tree holds a reference to the object.
    tZELNI_BaseLayer* moving = crowd->GetChildAt(500);
    MOXTest::tLayerKit::LastManager->KeepCalls = false;
    for (auto _ : state) {
        // Moving there and back leaves the layer under crowd at the end of each pass, so the next
        // pass starts with the same parent. Each pass is two moves, hence the factor 2 in the item
        // count.
        moving->SetParent(other);
        moving->SetParent(crowd);
    }
    state.SetItemsProcessed(2 * state.iterations());
}

// ----- drawing

constexpr zel_int kFrameW = 1920, kFrameH = 1080;

// Random pixels, plain alpha, from a seed.
void RandomPixels(tMOXBaseBitmap& b, zel_uint32 seed)
{
    // The generator's 32-bit values fill all four channels, alpha included. The same seed and size
    // give the same pixels, so a case of ours and its pixman partner start from equal sources.
    std::mt19937 random(seed);
    for (zel_int y = 0; y < b.GetHeight(); ++y) {
        auto* row = static_cast<zel_uint32*>(b.GetScanLineForWrite(y));
        for (zel_int x = 0; x < b.GetWidth(); ++x)
            row[x] = random();
    }
}

// The same pixels premultiplied, rows from the top, for pixman.
std::vector<zel_uint32> PremultipliedPixels(const tMOXBaseBitmap& b)
{
    // The copy is tightly packed whatever the bitmap's pitch is, because each row is fetched by
    // its number. The caller must keep the vector alive as long as a pixman image points into it.
    std::vector<zel_uint32> pixels;
    pixels.reserve(size_t(b.GetWidth()) * size_t(b.GetHeight()));
    for (zel_int y = 0; y < b.GetHeight(); ++y) {
        const auto* row = static_cast<const zel_uint32*>(b.GetScanLine(y));
        for (zel_int x = 0; x < b.GetWidth(); ++x)
            pixels.push_back(Premultiply(row[x]));
    }
    return pixels;
}

// A shown opaque 1920x1080 layer under the primary layer, and a source layer
// of the size asked for.
struct tDrawStage
{
    // Owns both layers; Target and Source are borrowed pointers into it.
    tTree Tree;
    tZELNI_BaseLayer* Target;
    tZELNI_BaseLayer* Source;

    tDrawStage(zel_int sourceW, zel_int sourceH)
    {
        tZELNI_BaseLayer* primary = Tree.Add(nullptr, {0, 0, kFrameW, kFrameH});
        Target = Tree.Add(primary, {0, 0, kFrameW, kFrameH});
        Target->SetType(ltOpaque);
        RandomPixels(*Target->GetMainImage(), 5);
        Source = Tree.Add(primary, {0, 0, sourceW, sourceH});
        // Add has just made the layer visible. Hidden, it serves purely as a source of pixels and
        // takes no part in what is shown, even when it is larger than the frame.
        Source->SetVisible(false);
        RandomPixels(*Source->GetMainImage(), 6);
        MOXTest::tLayerKit::LastManager->KeepCalls = false;
    }
};

tMOXRect PileArea(zel_int side)
{
    // A side of 0 stands for the whole frame. Otherwise the square starts at (100, 100), so a side
    // of 64 gives {100, 100, 164, 164}.
    return side ? tMOXRect{100, 100, 100 + side, 100 + side} : tMOXRect{0, 0, kFrameW, kFrameH};
}

void PileOurs(benchmark::State& state, zel_int side)
{
    // Declared before the stage and held through the loop, so the processor versions are in use
    // for the whole run.
    tCPURoutines routines;
    tDrawStage stage(kFrameW, kFrameH);
    const tMOXRect r = PileArea(side);
    for (auto _ : state) {
        // The rectangle is read from and drawn to the same place, as in PilePixman. The last
        // argument is full opacity, which is why pixman gets no mask there.
        stage.Target->PileRect(r.left, r.top, stage.Source, r, 255);
        benchmark::ClobberMemory();
    }
    // The rate counts pixels, 4,096 a pass for the 64x64 square and 2,073,600 for the frame.
    Rate(state, size_t(r.GetWidth()) * size_t(r.GetHeight()));
}

void PilePixman(benchmark::State& state, zel_int side)
{
    tDrawStage stage(kFrameW, kFrameH);
    std::vector<zel_uint32> source = PremultipliedPixels(*stage.Source->GetMainImage());
    // pixman draws on an opaque buffer of its own, not on the stage's layer; the stage only
    // supplies the source pixels here.
    std::vector<zel_uint32> target(size_t(kFrameW) * kFrameH, 0xFF204060);
    pixman_image_t* src = Bits(kFrameW, kFrameH, source.data());
    pixman_image_t* dest = Bits(kFrameW, kFrameH, target.data());
    const tMOXRect r = PileArea(side);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dest, r.left, r.top, 0, 0, r.left,
                                 r.top, r.GetWidth(), r.GetHeight());
        benchmark::ClobberMemory();
    }
    // The images are dropped while the two vectors they point into still exist.
    pixman_image_unref(src);
    pixman_image_unref(dest);
    Rate(state, size_t(r.GetWidth()) * size_t(r.GetHeight()));
}

// The stretch and the turn: their sources and samplings.
struct tTransformCase
{
    zel_int SourceW, SourceH;
    bool Turned;
};
// 1920 / 1280 and 1080 / 720 are both 1.5, so the stretch keeps the proportions.
constexpr tTransformCase kStretch = {1280, 720, false};
// Turned by 30 degrees, the frame reaches 960 x 0.866 + 540 x 0.5 = 1,101 pixels sideways and 960
// x 0.5 + 540 x 0.866 = 948 up and down from its centre. Half the source is 1,152 by 960, so every
// frame pixel finds a source pixel; a smaller source would leave corners empty.
constexpr tTransformCase kTurn = {2304, 1920, true};

// Both TransformOurs and TransformPixman take their geometry from here, which keeps the two sides
// sampling the same source positions.
tSampling SamplingOf(const tTransformCase& k)
{
    return k.Turned ? TurnedSampling(kFrameW, kFrameH, k.SourceW, k.SourceH, 30)
                    : ScaledSampling(kFrameW, kFrameH, k.SourceW, k.SourceH);
}

void TransformOurs(benchmark::State& state, const tTransformCase& k)
{
    tCPURoutines routines;
    tDrawStage stage(k.SourceW, k.SourceH);
    const tMOXRect frame = {0, 0, kFrameW, kFrameH}, from = {0, 0, k.SourceW, k.SourceH};
    tMOXAffine turn;
    // Expresses the sampling as the points that AffineCopy takes. The stretch doesn't use them,
    // since it is given by its two rectangles.
    SamplingPoints(SamplingOf(k), k.SourceW, k.SourceH, turn.Points);
    for (auto _ : state) {
        if (k.Turned)
            stage.Target->AffineCopy(stage.Source, from, turn, stFastLinear, false);
        else
            stage.Target->StretchCopy(frame, stage.Source, from, stFastLinear);
        benchmark::ClobberMemory();
    }
    // Counts destination pixels, so the two transforms compare with each other although their
    // sources differ in size.
    Rate(state, size_t(kFrameW) * kFrameH);
}

void TransformPixman(benchmark::State& state, const tTransformCase& k)
{
    tDrawStage stage(k.SourceW, k.SourceH);
    std::vector<zel_uint32> source = PremultipliedPixels(*stage.Source->GetMainImage());
    std::vector<zel_uint32> target(size_t(kFrameW) * kFrameH, 0xFF204060);
    pixman_image_t* src = Bits(k.SourceW, k.SourceH, source.data());
    pixman_image_t* dest = Bits(kFrameW, kFrameH, target.data());
    // The helper runs the timed loop on the state it is given, so there is none here. SRC replaces
    // the destination, so the buffer's initial colour has no influence on the result.
    PixmanTransformed(state, PIXMAN_OP_SRC, src, dest, kFrameW, kFrameH, SamplingOf(k), true, 0);
    pixman_image_unref(src);
    pixman_image_unref(dest);
}

void FillOurs(benchmark::State& state)
{
    tCPURoutines routines;
    // The fill needs no source, so the source layer is kept to a single pixel.
    tDrawStage stage(1, 1);
    zel_uint32 color = 0x80123456;
    for (auto _ : state) {
        // The lowest bit flips on every pass, 0x80123457 then 0x80123456, so each pass writes a
        // value other than the one already there.
        stage.Target->FillRect({0, 0, kFrameW, kFrameH}, color ^= 1);
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(kFrameW) * kFrameH);
}

void FillMemset(benchmark::State& state)
{
    tDrawStage stage(1, 1);
    tMOXBaseBitmap& image = *stage.Target->GetMainImage();
    // Writes straight into the layer's main image, without the layer's clip or update, so the gap
    // to FillOurs includes that work as well as the filling.
    zel_uint8* first = static_cast<zel_uint8*>(image.GetScanLineForWrite(0));
    // The pitch is kept signed, so that first + pitch * y also works for a bitmap whose rows run
    // backwards in memory.
    const std::ptrdiff_t pitch = image.GetPitch();
    int value = 0x5A;
    for (auto _ : state) {
        value ^= 1;
        for (zel_int y = 0; y < kFrameH; ++y)
            std::memset(first + pitch * y, value, size_t(kFrameW) * 4);
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(kFrameW) * kFrameH);
}

} // namespace

void MOXRegisterLayerBenchmarks()
{
    benchmark::RegisterBenchmark("layers/mark60/ours", MarkOurs);
    benchmark::RegisterBenchmark("layers/mark60/pixman", MarkPixman);
    benchmark::RegisterBenchmark("layers/loadImages/cached", LoadImagesCached);
    benchmark::RegisterBenchmark("layers/MOXLoadGraphic/cached", LoadGraphicCached);
    benchmark::RegisterBenchmark("layers/reparent/1000", Reparent);
    // The lambdas below run long after this function has returned, so they capture side by value.
    for (const zel_int side : {0, 64}) {
        const std::string size = side ? "64x64" : "frame";
        benchmark::RegisterBenchmark(("layers/pileRect/ours/" + size).c_str(),
                                     [side](benchmark::State& s) { PileOurs(s, side); });
        benchmark::RegisterBenchmark(("layers/pileRect/pixman/" + size).c_str(),
                                     [side](benchmark::State& s) { PilePixman(s, side); });
    }
    // Capturing the pointer k is sound because it points to a constant at namespace scope, not to
    // something local to this loop.
    for (const tTransformCase* k : {&kStretch, &kTurn}) {
        const std::string name = k->Turned ? "affineCopy/rot30" : "stretchCopy/x1.5";
        benchmark::RegisterBenchmark(("layers/" + name + "/ours").c_str(),
                                     [k](benchmark::State& s) { TransformOurs(s, *k); });
        benchmark::RegisterBenchmark(("layers/" + name + "/pixman").c_str(),
                                     [k](benchmark::State& s) { TransformPixman(s, *k); });
    }
    benchmark::RegisterBenchmark("layers/fillRect/ours", FillOurs);
    benchmark::RegisterBenchmark("layers/fillRect/memset", FillMemset);
}

void MOXPrintLayerTable(const std::map<std::string, double>& rates)
{
    std::printf("\n%-40s %12s %12s %9s %9s\n", "layers (per second; pixels for drawing)", "ours",
                "anchor", "time", "speed");
    // Ours and Anchor must spell the registered names exactly, since they are the keys into the
    // rates. A null Anchor marks a case with nothing to compare to, and its anchor and ratio
    // columns show a dash.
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
            {"pileRect 1920x1080 vs pixman OVER", "layers/pileRect/ours/frame",
             "layers/pileRect/pixman/frame"},
            {"pileRect 64x64 vs pixman OVER", "layers/pileRect/ours/64x64",
             "layers/pileRect/pixman/64x64"},
            {"stretchCopy x1.5 bilinear vs pixman", "layers/stretchCopy/x1.5/ours",
             "layers/stretchCopy/x1.5/pixman"},
            {"affineCopy 30 deg bilinear vs pixman", "layers/affineCopy/rot30/ours",
             "layers/affineCopy/rot30/pixman"},
            {"fillRect 1920x1080 vs memset", "layers/fillRect/ours", "layers/fillRect/memset"},
    };
    // With 200 passes a second for ours and 100 for the anchor, time is 100 / 200 = 0.5 and speed
    // is 200 / 100 = 2.
    for (const auto& row : rows) {
        // Rates are operations a second: the time ratio is the anchor's rate
        // over ours, the speed ratio ours over the anchor's.
        std::printf("%-40s %12s %12s %9s %9s\n", row.What, Rate(rates, row.Ours, 1, 0).c_str(),
                    row.Anchor ? Rate(rates, row.Anchor, 1, 0).c_str() : "-",
                    row.Anchor ? Ratio(rates, row.Anchor, rates, row.Ours).c_str() : "-",
                    row.Anchor ? Ratio(rates, row.Ours, rates, row.Anchor).c_str() : "-");
    }
}

} // namespace MOX
