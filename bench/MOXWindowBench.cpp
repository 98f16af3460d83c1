// A window's display update and its input, frames and events per second:
//
//   the 1280x720 opaque primary with eight full-size ltAlpha layers of
//   random alpha (the scene of bench_compose) composed again every frame
//   through the window's update pass (UpdateContent: Update, Show, the
//   update state) into the tests' memory draw device, beside the same frame
//   composed by the device's Update alone;
//
//   10,000 click input events posted to a window and delivered in one round
//   (the window's script event, a method that does nothing, then the
//   device), beside 10,000 plain events posted and delivered to a target
//   that does nothing (bench_events' BM_MOXPostAndDeliver/10000).
//
// Release build, the processor versions of the pixel routines, one pinned
// core, one draw thread; the processor time of the measuring thread, the
// best of five turns per case.

#include "bench/MOXBenchPin.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXClassFactories.h"
#include "core/base/SystemIntf.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/WindowInputEvents.h"
#include "pixel/MOXPixelInstall.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELNativeClass.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/visual/MOXLayerTestKit.h"
#include "tests/core/visual/common/MOXDrawDeviceObject.h"
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace MOX;
using namespace ZEL;

constexpr zel_int kWidth = 1280;
constexpr zel_int kHeight = 720;
constexpr zel_int kLayers = 8;
constexpr zel_uint32 kEvents = 10000;

// The processor time of this thread in seconds: the machine may be shared,
// and everything measured here runs on this thread.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds per call of each piece of work, the best of five runs of at least
// a quarter of a second each, the pieces taking turns so that a change of
// the machine's load falls on all of them.
std::vector<double> SecondsPer(const std::vector<std::function<void()>>& works)
{
    std::vector<double> best(works.size(), 1e30);
    for (int run = 0; run < 5; ++run)
        for (size_t i = 0; i < works.size(); ++i) {
            works[i]();
            long calls = 0;
            const double start = ThreadSeconds();
            double elapsed = 0;
            do {
                works[i]();
                ++calls;
                elapsed = ThreadSeconds() - start;
            } while (elapsed < 0.25);
            best[i] = std::min(best[i], elapsed / double(calls));
        }
    return best;
}

void PaintRandom(tMOXBaseBitmap& image, zel_uint32 seed)
{
    std::mt19937 random(seed);
    for (zel_int y = 0; y < image.GetHeight(); ++y) {
        auto* row = static_cast<zel_uint32*>(image.GetScanLineForWrite(y));
        for (zel_int x = 0; x < image.GetWidth(); ++x)
            row[x] = random();
    }
}

// A platform window that may always fire its events.
class tBenchWindow final : public tZELNI_BaseWindow
{
public:
    bool CanFireEvents() override { return true; }
};

MOXTest::tMOXMemoryDrawDevice* gDevice = nullptr;

// A target whose every method does nothing.
class tNoOp final : public tZELDispatch
{
public:
    zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, zel_int,
                       tZELVariant**, iZELDispatch2*) override
    {
        ++Calls;
        return ZEL_R_OK;
    }
    zel_int64 Calls = 0;
};

zel_int64 gClicks = 0;

struct tScene
{
    std::unique_ptr<MOXTest::tLayerKit> Kit = std::make_unique<MOXTest::tLayerKit>();
    const tMOXOverrideScope<tMOXWindowOverrides> Platform{
            tMOXWindowOverrides{[]() -> tZELNI_BaseWindow* { return new tBenchWindow; },
                                []() -> iZELDispatch2* {
                                    gDevice = new MOXTest::tMOXMemoryDrawDevice(kWidth, kHeight);
                                    return MOXTest::NewDrawDeviceObject(gDevice);
                                }}};
    iZELDispatch2* WindowClass = MOXCreateNativeClass_Window();
    iZELDispatch2* WindowObject = nullptr;
    tZELNI_BaseWindow* Window = nullptr;
    std::vector<iZELDispatch2*> Objects;
    tZELNI_BaseLayer* Primary = nullptr;

    tScene()
    {
        (void)WindowClass->NewInstance(0, nullptr, nullptr, &WindowObject, 0, nullptr, WindowClass);
        Window = MOXGetWindowAt(0);
        // The window's own onClick does nothing.
        iZELDispatch2* method = ZELCreateNativeClassMethod(
                [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
                    ++gClicks;
                    return ZEL_R_OK;
                });
        const tZELVariant value(method, nullptr);
        method->Release();
        (void)WindowObject->SetMember(ZEL_F_CREATE, u"onClick", nullptr, &value, WindowObject);

        Primary = Add(nullptr, ltOpaque);
        PaintRandom(*Primary->GetMainImage(), 1);
        Primary->GetMainImage()->FillMask({0, 0, kWidth, kHeight}, 255);
        for (int i = 0; i < kLayers; ++i)
            PaintRandom(*Add(Primary, ltAlpha)->GetMainImage(), zel_uint32(10 + i));
    }
    ~tScene()
    {
        for (auto it = Objects.rbegin(); it != Objects.rend(); ++it) {
            (void)(*it)->Invalidate(0, nullptr, nullptr, *it);
            (*it)->Release();
        }
        (void)WindowObject->Invalidate(0, nullptr, nullptr, WindowObject);
        WindowObject->Release();
        WindowClass->Release();
        Kit.reset();
    }
    tZELNI_BaseLayer* Add(tZELNI_BaseLayer* parent, zel_int type)
    {
        Objects.push_back(Kit->NewLayer(WindowObject, parent));
        tZELNI_BaseLayer* l = tZELNI_BaseLayer::FromObject(Objects.back());
        l->SetType(type);
        l->SetBounds({0, 0, kWidth, kHeight});
        l->SetImageSize(kWidth, kHeight);
        l->SetVisible(true);
        return l;
    }
};

} // namespace

int main()
{
    MOXInitPixelRoutines();
    MOXBench::PinTo(1);
    MOXSetDrawThreadNum(1);
    tScene scene;

    const std::vector<double> frames = SecondsPer({[&] {
                                                       scene.Primary->MarkWholeDirty();
                                                       gDevice->Update();
                                                   },
                                                   [&] {
                                                       scene.Primary->MarkWholeDirty();
                                                       scene.Window->UpdateContent();
                                                   }});
    const double composeFps = 1.0 / frames[0], updateFps = 1.0 / frames[1];
    std::printf("A %dx%d opaque primary with %d full-size ltAlpha layers, the whole primary "
                "every frame, one pinned core, one draw thread\n",
                kWidth, kHeight, kLayers);
    std::printf("| case | frames/s | ratio |\n|---|---|---|\n");
    std::printf("| composition alone (device Update) | %.1f | 1.00 |\n", composeFps);
    std::printf("| the window's update pass (UpdateContent) | %.1f | %.3f |\n\n", updateFps,
                updateFps / composeFps);

    const zel_int64 clicksBefore = gClicks;
    long rounds = 0;
    tNoOp* target = new tNoOp;
    const tZELString name(u"onTimer");
    const std::vector<double> events =
            SecondsPer({[&] {
                            for (zel_uint32 i = 0; i < kEvents; ++i)
                                MOXPostEvent(nullptr, target, name, 0, 0, 0, nullptr);
                            MOXDeliverEvents();
                        },
                        [&] {
                            for (zel_uint32 i = 0; i < kEvents; ++i)
                                tMOXOnClickInputEvent::Post(scene.Window, zel_int32(i % 640),
                                                            zel_int32(i % 480));
                            MOXDeliverEvents();
                            ++rounds;
                        }});
    target->Release();
    if (gClicks - clicksBefore != zel_int64(rounds) * kEvents)
        std::printf("not every click reached the window\n");
    const double plainSeconds = events[0], inputSeconds = events[1];
    std::printf("%u events posted and delivered in one round\n", kEvents);
    std::printf("| case | ms per round | events/s | ratio |\n|---|---|---|---|\n");
    std::printf("| plain events to a no-op target (bench_events) | %.3f | %.0f | 1.00 |\n",
                plainSeconds * 1000, kEvents / plainSeconds);
    std::printf("| window clicks: script event, then the device | %.3f | %.0f | %.2f |\n",
                inputSeconds * 1000, kEvents / inputSeconds, inputSeconds / plainSeconds);
    return 0;
}
