// The pass-through device's piece copies: a 1280x720 frame handed over piece
// by piece, as composition does, through the device (the options check on
// every piece) into the tests' memory drawer, beside memcpy of the same
// bytes:
//
//   bands of 1280x128 (the composition's band height for wide pieces) and
//   tiles of 64x64 (many small pieces: the cost per call shows);
//   the anchors: one memcpy of each piece's bytes, and memcpy row by row of
//   its rows, between bitmaps of the same allocator as the device's.
//
// Release build, wall time over enough rounds to pass half a second; the
// fastest of five rounds counts. Prints a table of bytes per second and the
// device's ratio to each anchor, and checks the frame afterwards.

#include "bench/MOXBenchTiming.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXBitmap.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/visual/MOXDrawDeviceTestKit.h"
#include "tests/core/visual/common/MOXMemoryDrawer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace MOX;

constexpr zel_int32 kWidth = 1280, kHeight = 720;

// Seconds per call of work, the fastest of five rounds of at least 0.1 s.
double SecondsPer(const std::function<void()>& work)
{
    return MOXBench::SecondsPer(work, 0.1, 5);
}

std::vector<tMOXRect> Pieces(zel_int32 w, zel_int32 h)
{
    std::vector<tMOXRect> pieces;
    for (zel_int32 y = 0; y < kHeight; y += h)
        for (zel_int32 x = 0; x < kWidth; x += w)
            pieces.push_back({x, y, std::min(x + w, kWidth), std::min(y + h, kHeight)});
    return pieces;
}

} // namespace

int main()
{
    const tMOXOverrideScope drawers(MOXTest::MemoryDrawerServices());
    std::vector<std::string> calls;
    MOXTest::tRecordingManager manager(calls, "m", kWidth, kHeight);
    auto* device = new tMOXPassThroughDrawDevice;
    device->AddLayerManager(&manager);
    device->SetDestRectangle({0, 0, kWidth, kHeight});
    device->SetTargetWindow(reinterpret_cast<tMOXWindowHandle>(std::uintptr_t(0x10)), false);
    device->StartBitmapCompletion(&manager);
    auto* drawer = dynamic_cast<MOXTest::tMOXMemoryDrawer*>(device->GetDrawer());
    if (!drawer) {
        std::fprintf(stderr, "no memory drawer\n");
        return 1;
    }

    // The composed picture in a bitmap of the engine, as the manager hands
    // over its target bitmap; the anchors write into another one, so that
    // all three buffers come from the same allocator.
    tMOXBaseBitmap picture(kWidth, kHeight, 32);
    for (zel_int32 r = 0; r < kHeight; ++r) {
        auto* row = static_cast<zel_uint32*>(picture.GetScanLineForWrite(r));
        for (zel_int32 c = 0; c < kWidth; ++c)
            row[c] = zel_uint32((r * kWidth + c) * 2654435761u);
    }
    const tMOXBitmap& pixels = picture.GetBitmap();
    const auto* source = static_cast<const zel_uint8*>(pixels.GetBits());
    const tMOXBitmapInfo& info = pixels.GetBitmapInfo();
    tMOXBaseBitmap anchor(kWidth, kHeight, 32);
    auto* target = static_cast<zel_uint8*>(anchor.GetScanLineForWrite(kHeight - 1));
    const ptrdiff_t pitch = ptrdiff_t(pixels.GetPitchBytes());
    const double bytes = double(kWidth) * kHeight * 4;

    std::printf("%-16s %14s %14s %14s %8s %8s\n", "pieces", "device MB/s", "memcpy MB/s",
                "rows MB/s", "/memcpy", "/rows");
    bool ok = true;
    for (const auto& [name, w, h] :
         {std::tuple{"bands 1280x128", kWidth, 128}, std::tuple{"tiles 64x64", 64, 64}}) {
        const std::vector<tMOXRect> pieces = Pieces(w, h);
        const double viaDevice = SecondsPer([&] {
            for (const tMOXRect& p : pieces)
                device->NotifyBitmapCompleted(&manager, p.left, p.top, source, &info, p, ltOpaque,
                                              255);
        });
        // Each piece's bytes as one block, at the place of its rows.
        const double viaMemcpy = SecondsPer([&] {
            for (const tMOXRect& p : pieces) {
                const ptrdiff_t at = ptrdiff_t(kHeight - p.bottom) * pitch +
                                     ptrdiff_t(p.left) * 4 * p.GetHeight();
                std::memcpy(target + at, source + at, size_t(p.GetWidth()) * p.GetHeight() * 4);
            }
        });
        // The same rows to the same places.
        const double viaRows = SecondsPer([&] {
            for (const tMOXRect& p : pieces)
                for (zel_int32 r = p.bottom - 1; r >= p.top; --r) {
                    const ptrdiff_t at = ptrdiff_t(kHeight - 1 - r) * pitch + ptrdiff_t(p.left) * 4;
                    std::memcpy(target + at, source + at, size_t(p.GetWidth()) * 4);
                }
        });
        std::printf("%-16s %14.0f %14.0f %14.0f %7.2fx %7.2fx\n", name, bytes / viaDevice / 1e6,
                    bytes / viaMemcpy / 1e6, bytes / viaRows / 1e6, viaMemcpy / viaDevice,
                    viaRows / viaDevice);
        // The frame holds the picture, top-down.
        for (zel_int32 r = 0; r < kHeight && ok; ++r)
            ok = std::memcmp(drawer->Frame.GetScanLine(r), picture.GetScanLine(r),
                             size_t(kWidth) * 4) == 0;
    }
    device->Destruct();
    if (!ok) {
        std::fprintf(stderr, "the frame differs from the picture\n");
        return 1;
    }
    return 0;
}
