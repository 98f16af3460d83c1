// Composition of layer trees into the tests' memory draw device, frames per
// second of the whole frame composed again:
//
//   a 1280x720 opaque primary with eight full-size ltAlpha layers of sprite
//   alpha (opaque shapes with soft edges; random alpha as a second case),
//   the whole primary updated every frame, in the default split into bands
//   and with "-gsplit=no", on one pinned core with one draw thread and then
//   at 1, 2, 4 and 8 draw threads on as many cores;
//
// beside two anchors in the same run: memcpy of the bytes a frame reads (the
// primary and the eight layers) and pixman putting the same frame together
// (the primary with SRC, the eight premultiplied layers with OVER through
// pixman_image_composite32). Then milliseconds and pieces per frame for ten
// moving 128x128 sprites and for 200 small moving layers.
//
// Release build, the processor versions of the pixel routines, wall time
// over enough frames to pass half a second.

#include "bench/MOXBenchPin.h"
#include "bench/MOXBenchTiming.h"
#include "core/base/MOXStartup.h"
#include "core/base/SystemIntf.h"
#include "core/visual/LayerManager.h"
#include "pixel/MOXPixelInstall.h"
#include "tests/core/visual/MOXLayerTestKit.h"
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using MOXBench::SecondsPer;

using namespace MOX;
using ZEL::iZELDispatch2;

constexpr zel_int kWidth = 1280;
constexpr zel_int kHeight = 720;
constexpr zel_int kLayers = 8;

// Sprite alpha: soft-edged discs on transparency; or random alpha.
void PaintSprites(tMOXBaseBitmap& image, zel_uint32 seed, bool randomAlpha)
{
    std::mt19937 random(seed);
    const zel_int w = image.GetWidth(), h = image.GetHeight();
    std::vector<zel_uint32> row(size_t(w), 0);
    struct tDisc
    {
        float X, Y, R;
        zel_uint32 Color;
    };
    std::vector<tDisc> discs;
    for (int i = 0; i < 12; ++i)
        discs.push_back({float(random() % zel_uint32(w)), float(random() % zel_uint32(h)),
                         24.0f + float(random() % 96), zel_uint32(random() & 0xFFFFFF)});
    for (zel_int y = 0; y < h; ++y) {
        for (zel_int x = 0; x < w; ++x) {
            zel_uint32 pixel = random() & 0xFFFFFF;
            zel_uint32 alpha = randomAlpha ? random() >> 24 : 0;
            if (!randomAlpha)
                for (const tDisc& d : discs) {
                    const float dist = std::hypot(float(x) - d.X, float(y) - d.Y);
                    const float edge = (d.R - dist) / 4.0f;
                    if (edge <= 0) continue;
                    const zel_uint32 a = edge >= 1 ? 255 : zel_uint32(edge * 255);
                    if (a > alpha) {
                        alpha = a;
                        pixel = d.Color;
                    }
                }
            row[size_t(x)] = (alpha << 24) | pixel;
        }
        std::memcpy(image.GetScanLineForWrite(y), row.data(), size_t(w) * 4);
    }
}

// A window of the layer kit whose trees compose into a memory device.
struct tScene
{
    MOXTest::tMOXMemoryDrawDevice* Device = new MOXTest::tMOXMemoryDrawDevice(kWidth, kHeight);
    std::unique_ptr<MOXTest::tLayerKit> Kit;
    iZELDispatch2* Window = nullptr;
    std::vector<iZELDispatch2*> Objects;
    tZELNI_BaseLayer* Primary = nullptr;

    tScene()
    {
        MOXTest::tLayerKit::Device = Device;
        Kit = std::make_unique<MOXTest::tLayerKit>();
        Window = Kit->NewWindow();
        Primary = Add(nullptr, ltOpaque, {0, 0, kWidth, kHeight});
        PaintSprites(*Primary->GetMainImage(), 1, true);
        Primary->GetMainImage()->FillMask({0, 0, kWidth, kHeight}, 255);
    }
    ~tScene()
    {
        for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
            (*it)->Release();
        Window->Release();
        Kit.reset();
        MOXTest::tLayerKit::Device = nullptr;
        Device->Destruct();
    }
    tZELNI_BaseLayer* Add(tZELNI_BaseLayer* parent, zel_int type, const tMOXRect& rect)
    {
        Objects.push_back(Kit->NewLayer(Window, parent));
        tZELNI_BaseLayer* l = tZELNI_BaseLayer::FromObject(Objects.back());
        l->SetType(type);
        l->SetBounds(rect);
        l->SetImageSize(rect.right - rect.left, rect.bottom - rect.top);
        l->SetVisible(true);
        return l;
    }
    void Frame() { Device->Update(); }
};

struct tResult
{
    double Fps;
    double PiecesPerFrame;
};

// The eight-layer frame composed again and again.
tResult EightLayers(bool randomAlpha, zel_int split, int threads, bool pin)
{
    MOXBench::PinTo(pin ? 1 : threads);
    MOXSetDrawThreadNum(threads);
    MOXGetSubsystemSettings().LayerSplitMode = split;
    tScene scene;
    for (int i = 0; i < kLayers; ++i) {
        tZELNI_BaseLayer* l = scene.Add(scene.Primary, ltAlpha, {0, 0, kWidth, kHeight});
        PaintSprites(*l->GetMainImage(), zel_uint32(10 + i), randomAlpha);
    }
    const zel_int before = scene.Device->Pieces;
    long frames = 0;
    const double seconds = SecondsPer([&] {
        scene.Primary->MarkWholeDirty();
        scene.Frame();
        ++frames;
    });
    return {1.0 / seconds, double(scene.Device->Pieces - before) / double(frames)};
}

// Milliseconds and pieces per frame of a scene whose layers move each frame.
tResult Moving(int count, zel_int side, bool small)
{
    MOXBench::PinTo(1);
    MOXSetDrawThreadNum(1);
    MOXGetSubsystemSettings().LayerSplitMode = 1;
    tScene scene;
    std::mt19937 random(5);
    std::vector<tZELNI_BaseLayer*> sprites;
    for (int i = 0; i < count; ++i) {
        const zel_int x = zel_int(random() % zel_uint32(kWidth - side));
        const zel_int y = zel_int(random() % zel_uint32(kHeight - side));
        tZELNI_BaseLayer* l = scene.Add(scene.Primary, ltAlpha, {x, y, x + side, y + side});
        PaintSprites(*l->GetMainImage(), zel_uint32(100 + i), small);
        sprites.push_back(l);
    }
    scene.Frame();
    const zel_int before = scene.Device->Pieces;
    long frames = 0;
    const double seconds = SecondsPer([&] {
        for (size_t i = 0; i < sprites.size(); ++i) {
            tZELNI_BaseLayer* l = sprites[i];
            const zel_int dx = (frames + zel_int(i)) % 2 ? 3 : -3;
            l->SetPosition(l->GetLeft() + dx, l->GetTop() + (dx > 0 ? 2 : -2));
        }
        scene.Frame();
        ++frames;
    });
    return {seconds * 1000, double(scene.Device->Pieces - before) / double(frames)};
}

// The bytes a frame reads, copied.
double MemcpyFps()
{
    MOXBench::PinTo(1);
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<std::vector<zel_uint8>> sources(kLayers + 1, std::vector<zel_uint8>(bytes, 7));
    std::vector<zel_uint8> dest(bytes);
    return 1.0 / SecondsPer([&] {
               for (const auto& s : sources)
                   std::memcpy(dest.data(), s.data(), bytes);
               __asm__ volatile("" : : "r"(dest.data()) : "memory");
           });
}

// pixman putting the frame together: the primary with SRC, the layers with
// OVER (premultiplied, as pixman takes them).
double PixmanFps(bool randomAlpha)
{
    MOXBench::PinTo(1);
    auto image = [](std::vector<zel_uint32>& pixels) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(),
                                        kWidth * 4);
    };
    std::vector<zel_uint32> framePixels(size_t(kWidth) * kHeight);
    pixman_image_t* frame = image(framePixels);
    std::vector<std::vector<zel_uint32>> pixels;
    std::vector<pixman_image_t*> layers;
    for (int i = 0; i <= kLayers; ++i) {
        tMOXBaseBitmap b(kWidth, kHeight, 32);
        PaintSprites(b, zel_uint32(i == 0 ? 1 : 10 + i - 1), i == 0 || randomAlpha);
        std::vector<zel_uint32> p(size_t(kWidth) * kHeight);
        for (zel_int y = 0; y < kHeight; ++y) {
            const auto* row = static_cast<const zel_uint32*>(b.GetScanLine(y));
            for (zel_int x = 0; x < kWidth; ++x) {
                const zel_uint32 v = row[x], a = i == 0 ? 255 : v >> 24;
                const zel_uint32 r = ((v >> 16) & 0xFF) * a / 255, g = ((v >> 8) & 0xFF) * a / 255,
                                 bl = (v & 0xFF) * a / 255;
                p[size_t(y) * kWidth + size_t(x)] = (a << 24) | (r << 16) | (g << 8) | bl;
            }
        }
        pixels.push_back(std::move(p));
    }
    for (auto& p : pixels)
        layers.push_back(image(p));
    const double fps = 1.0 / SecondsPer([&] {
                           pixman_image_composite32(PIXMAN_OP_SRC, layers[0], nullptr, frame, 0, 0,
                                                    0, 0, 0, 0, kWidth, kHeight);
                           for (int i = 1; i <= kLayers; ++i)
                               pixman_image_composite32(PIXMAN_OP_OVER, layers[size_t(i)], nullptr,
                                                        frame, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
                       });
    for (pixman_image_t* l : layers)
        pixman_image_unref(l);
    pixman_image_unref(frame);
    return fps;
}

} // namespace

int main()
{
    MOXInitPixelRoutines();
    std::printf("Composition of a %dx%d opaque primary with %d full-size ltAlpha layers into "
                "memory, the whole primary every frame\n\n",
                kWidth, kHeight, kLayers);
    const double copyFps = MemcpyFps();
    for (const bool randomAlpha : {false, true}) {
        const char* alpha = randomAlpha ? "random alpha" : "sprite alpha";
        const tResult bands = EightLayers(randomAlpha, 1, 1, true);
        const tResult whole = EightLayers(randomAlpha, 0, 1, true);
        const double pixmanFps = PixmanFps(randomAlpha);
        std::printf("%s, one pinned core, one draw thread\n", alpha);
        std::printf("| case | frames/s | pieces/frame | memcpy / ours | pixman / ours |\n");
        std::printf("|---|---|---|---|---|\n");
        std::printf("| -gsplit default (bands) | %.1f | %.0f | %.2f | %.2f |\n", bands.Fps,
                    bands.PiecesPerFrame, copyFps / bands.Fps, pixmanFps / bands.Fps);
        std::printf("| -gsplit=no | %.1f | %.0f | %.2f | %.2f |\n", whole.Fps, whole.PiecesPerFrame,
                    copyFps / whole.Fps, pixmanFps / whole.Fps);
        std::printf("| memcpy of the bytes read | %.1f | | | |\n", copyFps);
        std::printf("| pixman SRC + 8 OVER | %.1f | | | |\n\n", pixmanFps);
    }
    std::printf("Draw threads (sprite alpha, as many cores as threads)\n");
    std::printf("| threads | bands frames/s | -gsplit=no frames/s |\n|---|---|---|\n");
    for (const int threads : {1, 2, 4, 8}) {
        const tResult bands = EightLayers(false, 1, threads, false);
        const tResult whole = EightLayers(false, 0, threads, false);
        std::printf("| %d | %.1f | %.1f |\n", threads, bands.Fps, whole.Fps);
    }
    const tResult sprites = Moving(10, 128, false);
    const tResult small = Moving(200, 24, true);
    std::printf("\nMoving layers over the primary, one draw thread\n");
    std::printf("| scene | ms/frame | pieces/frame |\n|---|---|---|\n");
    std::printf("| 10 sprites 128x128 | %.3f | %.1f |\n", sprites.Fps, sprites.PiecesPerFrame);
    std::printf("| 200 layers 24x24 | %.3f | %.1f |\n", small.Fps, small.PiecesPerFrame);
    return 0;
}
