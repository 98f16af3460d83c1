// Layer input on a 1280x720 tree of 200 overlapping 64x64 ltAlpha layers
// with soft-edged discs (hit by mask, threshold 16):
//
//   the front-most layer at 100,000 random points through the manager,
//   beside pixman_region32_contains_point over a region of the same 200
//   rectangles (the anchor: a point test without any mask);
//   microseconds per mouse move with leave and enter changing every call;
//   microseconds per focus move across the tree.
//
// Release build, wall time over enough rounds to pass half a second.

#include "bench/MOXBenchTiming.h"
#include "core/visual/LayerManager.h"
#include "pixel/MOXPixelInstall.h"
#include "tests/core/visual/MOXLayerTestKit.h"
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using MOXBench::SecondsPer;

using namespace MOX;
using ZEL::iZELDispatch2;

constexpr zel_int kWidth = 1280, kHeight = 720, kLayers = 200, kSize = 64, kPoints = 100000;

// The device goes into the kit's static before the kit is made, and the static is cleared only
// after the kit is gone, so the device outlives everything that may draw to it.
struct tScene
{
    MOXTest::tMOXMemoryDrawDevice* Device = new MOXTest::tMOXMemoryDrawDevice(kWidth, kHeight);
    std::unique_ptr<MOXTest::tLayerKit> Kit;
    iZELDispatch2* Window = nullptr;
    std::vector<iZELDispatch2*> Objects;
    tZELNI_BaseLayer* Primary = nullptr;
    std::vector<tZELNI_BaseLayer*> Layers;
    std::vector<tMOXRect> Rects;

    tScene()
    {
        MOXTest::tLayerKit::Device = Device;
        Kit = std::make_unique<MOXTest::tLayerKit>();
        Window = Kit->NewWindow();
        Primary = Add(nullptr, {0, 0, kWidth, kHeight});
        // The primary is not hit, so a miss walks every candidate.
        Primary->SetHitThreshold(256);
        // A fixed seed gives the same layout on every run, so timings can be compared. x stays in
        // 0..1215 and y in 0..655, which keeps each 64x64 layer wholly inside the primary.
        std::mt19937 random(7);
        for (int i = 0; i < kLayers; ++i) {
            const zel_int x = zel_int(random() % zel_uint32(kWidth - kSize));
            const zel_int y = zel_int(random() % zel_uint32(kHeight - kSize));
            tZELNI_BaseLayer* l = Add(Primary, {x, y, x + kSize, y + kSize});
            l->SetType(ltAlpha);
            // Disc writes 64 rows of 64 pixels without a bounds check, so the image must have that
            // size first.
            l->SetImageSize(kSize, kSize);
            Disc(*l->GetMainImage());
            l->SetFocusable(true);
            Layers.push_back(l);
            // Same order and coordinates as Layers: pixman's region and the mouse moves are built
            // from this list.
            Rects.push_back({x, y, x + kSize, y + kSize});
        }
    }
    ~tScene()
    {
        // The primary leaves the manager first, then the objects go in reverse order of creation,
        // so the children are released before the primary, which was added first. The window, the
        // kit and the device follow.
        Manager()->DetachPrimaryLayer();
        for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
            (*it)->Release();
        Window->Release();
        Kit.reset();
        MOXTest::tLayerKit::Device = nullptr;
        Device->Destruct();
    }
    static void Disc(tMOXBaseBitmap& image)
    {
        // The centre is 31.5 and the radius 28. Alpha is 255 up to 24 pixels from the centre and
        // falls to 0 at 28; at 26, edge is 0.5 and alpha 127. The corners are clear, so a point
        // can lie in a rectangle and still miss the mask.
        const float c = kSize / 2.0f - 0.5f, r = kSize / 2.0f - 4;
        for (zel_int y = 0; y < kSize; ++y) {
            auto* row = static_cast<zel_uint32*>(image.GetScanLineForWrite(y));
            for (zel_int x = 0; x < kSize; ++x) {
                const float edge = (r - std::hypot(float(x) - c, float(y) - c)) / 4.0f;
                const zel_uint32 a = edge >= 1 ? 255 : edge <= 0 ? 0 : zel_uint32(edge * 255);
                row[x] = (a << 24) | 0x336699;
            }
        }
    }
    tZELNI_BaseLayer* Add(tZELNI_BaseLayer* parent, const tMOXRect& rect)
    {
        // Objects keeps the reference that the destructor releases; the returned layer pointer is
        // borrowed from it.
        Objects.push_back(Kit->NewLayer(Window, parent));
        tZELNI_BaseLayer* l = tZELNI_BaseLayer::FromObject(Objects.back());
        l->SetBounds(rect);
        l->SetVisible(true);
        return l;
    }
    tMOXLayerManager* Manager() { return MOXTest::tLayerKit::LastRealManager; }
};

} // namespace

int main()
{
    MOXInitPixelRoutines();
    tScene scene;
    tMOXLayerManager* m = scene.Manager();
    std::mt19937 random(11);
    std::vector<std::pair<zel_int, zel_int>> points;
    // The braces fix the order of the two draws, x before y, so the seed gives the same points
    // with any compiler.
    for (int i = 0; i < kPoints; ++i)
        points.push_back({zel_int(random() % kWidth), zel_int(random() % kHeight)});

    // A total over all the rounds that SecondsPer runs, not a count for one pass; printing it at
    // the end keeps the lookups from being optimized away.
    long found = 0;
    const double ours = SecondsPer([&] {
        for (const auto& [x, y] : points)
            found += m->FindLayerAt(x, y, false, nullptr) != nullptr;
    });
    std::vector<pixman_box32_t> boxes;
    for (const tMOXRect& r : scene.Rects)
        boxes.push_back({r.left, r.top, r.right, r.bottom});
    pixman_region32_t region;
    // pixman breaks the overlapping rectangles into disjoint boxes sorted in bands, so its test
    // knows nothing of stacking order. The region is built outside the timed part.
    pixman_region32_init_rects(&region, boxes.data(), int(boxes.size()));
    long inside = 0;
    const double pixman = SecondsPer([&] {
        for (const auto& [x, y] : points)
            inside += pixman_region32_contains_point(&region, x, y, nullptr) != 0;
    });
    pixman_region32_fini(&region);

    // Every move lands on another layer's centre: leave and enter each call.
    size_t next = 0;
    const double move = SecondsPer([&] {
        for (int i = 0; i < 1000; ++i) {
            // 1000 moves make five passes over the 200 rectangles; next lives outside the lambda,
            // so the sequence runs on from round to round.
            const tMOXRect& r = scene.Rects[next++ % scene.Rects.size()];
            m->NotifyMouseMove(r.left + kSize / 2, r.top + kSize / 2, 0);
        }
    });
    const double focus = SecondsPer([&] {
        for (int i = 0; i < 1000; ++i)
            m->FocusNext();
    });

    std::printf("Layer input, %d overlapping %dx%d ltAlpha layers (mask, threshold 16) on "
                "%dx%d\n\n",
                kLayers, kSize, kSize, kWidth, kHeight);
    std::printf("| case | per call | ratio |\n|---|---|---|\n");
    // ours is the time of one pass over all points: 0.05 s would print as 0.5 us per call. A ratio
    // above 1 means that FindLayerAt is slower than pixman.
    std::printf("| FindLayerAt, %d random points | %.3f us | %.2fx pixman |\n", kPoints,
                ours / kPoints * 1e6, ours / pixman);
    std::printf("| pixman_region32_contains_point, same points and rectangles | %.3f us | |\n",
                pixman / kPoints * 1e6);
    std::printf("| NotifyMouseMove, leave and enter every call | %.3f us | |\n", move / 1000 * 1e6);
    std::printf("| FocusNext across the tree | %.3f us | |\n", focus / 1000 * 1e6);
    std::printf("\n(%ld hits, %ld inside the rectangles)\n", found, inside);
    return 0;
}
