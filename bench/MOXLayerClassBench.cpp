// The class Layer driven from script, frames per second and the cost of one
// call:
//
//   the 1280x720 opaque primary with eight full-size ltAlpha layers of
//   random alpha (bench_compose's scene) in a window without a form whose
//   pass-through device draws into the tests' memory drawer; each frame a
//   script function makes 100 setPos calls and one update, then the window's
//   update pass (UpdateContent) composes and shows the frame; beside the
//   same frame driven natively (SetPosition and MarkWholeDirty on the nodes);
//
//   one call of setPos, fillRect (8 x 8), loadImages (an image the cache
//   holds) and stopTransition (a method that does nothing) through the
//   members' glue, called from C++ with the member objects of the class.
//
// Release build, the processor versions of the pixel routines, one pinned
// core, one draw thread; wall-clock time, the best of three turns.

#include "bench/MOXBenchPin.h"
#include "bench/MOXBenchTiming.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/SystemIntf.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/GraphicsLoaderIntf.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/MOXGraphicCache.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "pixel/MOXPixelInstall.h"
#include "script/runtime/ZELNativeClass.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/common/MOXMemoryDrawer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <tuple>
#include <vector>

namespace {

using namespace MOX;
using namespace ZEL;

// Measures what driving layers from script costs, first for whole frames and then for single
// calls. The program installs its window and drawer before it starts the script engine, lets a
// script build the scene, and then reaches the same layers from C++ so that a scripted and a
// native frame do matching work. The second part fetches member objects of the class once and
// calls them directly, taking a method that does nothing as the unit. The order matters: the extra
// layer and the image cache come in only after the frames have been timed.
constexpr zel_int kWidth = 1280;
constexpr zel_int kHeight = 720;
constexpr zel_int kLayers = 8;
constexpr zel_int kMoves = 100;

void PaintRandom(tMOXBaseBitmap& image, zel_uint32 seed)
{
    // Alpha is random too, so the children blend with all degrees of opacity; the primary has its
    // alpha overwritten afterwards in main.
    std::mt19937 random(seed);
    for (zel_int y = 0; y < image.GetHeight(); ++y) {
        auto* row = static_cast<zel_uint32*>(image.GetScanLineForWrite(y));
        for (zel_int x = 0; x < image.GetWidth(); ++x)
            row[x] = random();
    }
}

// The window that the script's new Window() gets through the override in main. It differs from its
// base only in answering that events can be fired.
class tBenchWindow final : public tZELNI_BaseWindow
{
public:
    bool CanFireEvents() override { return true; }
};

// The returned variant keeps the object it holds alive. Callers that take a pointer with
// AsObjectNoAddRef must keep the variant for as long as they use that pointer.
tZELVariant Eval(const char16_t* expression)
{
    tZELVariant result;
    MOXExecuteExpression(tZELString(expression), &result);
    return result;
}

// A member of the class as an object, called with the layer as this.
struct tMember
{
    tZELVariant Object;
    explicit tMember(const char16_t* name)
    {
        // Kept in a variable because c below is borrowed from it and takes no reference of its
        // own.
        const tZELVariant cls = Eval(u"Layer");
        iZELDispatch2* c = cls.AsObjectNoAddRef();
        (void)c->GetMember(ZEL_F_IGNORE_PROPERTY, name, nullptr, &Object, c);
    }
    void Call(iZELDispatch2* layer, std::vector<tZELVariant>& args) const
    {
        // The pointer list is rebuilt on every call, so its cost is part of each measured time.
        // The arguments themselves are reused, and are handed over as pointers to the caller's
        // variants.
        std::vector<tZELVariant*> params;
        for (tZELVariant& a : args)
            params.push_back(&a);
        tZELVariant result;
        // The member name is null because Object is the function itself; the layer goes in last,
        // as this. A negative result means failure and is printed, since a failing call would
        // otherwise look like a fast one.
        if (Object.AsObjectNoAddRef()->CallMember(0, nullptr, nullptr, &result,
                                                  zel_int(params.size()), params.data(), layer) < 0)
            std::printf("a call failed\n");
    }
};

} // namespace

int main()
{
    MOXInitPixelRoutines();
    MOXBench::PinTo(1);
    MOXSetDrawThreadNum(1);
    MOXLoadOptions();
    // Both overrides have to be in place before the script engine restarts and creates the window.
    // As locals of main they stay in force until the program ends.
    const tMOXOverrideScope platform(
            tMOXWindowOverrides{[]() -> tZELNI_BaseWindow* { return new tBenchWindow; }});
    const tMOXOverrideScope drawers(MOXTest::MemoryDrawerServices());
    MOXRestartScriptEngine();

    // The literals join into one line without breaks, so a // comment inside the script would
    // swallow everything after it. In frame, i & 7 goes round the eight layers: i = 13 picks layer
    // 5 and puts it at (1, 0). The objects are globals because later scripts and Eval refer to
    // them by name.
    MOXExecuteScript(u"global.w = new Window();"
                     u"global.p = new Layer(w, null);"
                     u"p.setSize(1280, 720);"
                     u"global.layers = [];"
                     u"for (var i = 0; i < 8; i++) {"
                     u"    var l = new Layer(w, p);"
                     u"    l.setPos(0, 0, 1280, 720);"
                     u"    l.visible = true;"
                     u"    layers.add(l);"
                     u"}"
                     u"global.frame = function() {"
                     u"    for (var i = 0; i < 100; i++) layers[i & 7].setPos(i & 1, i & 2);"
                     u"    p.update();"
                     u"};");
    tZELNI_BaseWindow* window = MOXGetWindowAt(0);
    auto* device = dynamic_cast<tMOXPassThroughDrawDevice*>(window->GetDrawDevice());
    device->SetTargetWindow(reinterpret_cast<tMOXWindowHandle>(std::uintptr_t(0x40)), true);
    // The destination has the primary layer's size, so the picture is shown without scaling.
    device->SetDestRectangle({0, 0, kWidth, kHeight});
    tZELNI_BaseLayer* primary = device->GetPrimaryLayer();
    PaintRandom(*primary->GetMainImage(), 1);
    // Must follow PaintRandom, which leaves random alphas: this sets them all to 255 and makes the
    // primary opaque, while its colours stay random.
    primary->GetMainImage()->FillMask({0, 0, kWidth, kHeight}, 255);
    std::vector<tZELNI_BaseLayer*> children;
    for (zel_int i = 0; i < primary->GetChildrenCount(); ++i) {
        children.push_back(primary->GetChildAt(i));
        // Seeds 10 to 17 give each layer its own picture, distinct from the primary's seed 1.
        PaintRandom(*children.back()->GetMainImage(), zel_uint32(10 + i));
    }
    // The native frame indexes children with i & 7 and so relies on there being eight.
    if (int(children.size()) != kLayers) std::printf("the scene has %zu layers\n", children.size());

    // Holds the function object for as long as frameFunction is used by the scripted frame.
    const tZELVariant frame = Eval(u"global.frame");
    iZELDispatch2* frameFunction = frame.AsObjectNoAddRef();
    const auto scripted = [&] {
        tZELVariant result;
        (void)frameFunction->CallMember(0, nullptr, nullptr, &result, 0, nullptr, nullptr);
        window->UpdateContent();
    };
    // The counterpart of the script's frame, with the same layers and positions in the same order.
    // MarkWholeDirty stands where the script calls p.update().
    const auto native = [&] {
        for (zel_int i = 0; i < kMoves; ++i)
            children[size_t(i & 7)]->SetPosition(i & 1, i & 2);
        primary->MarkWholeDirty();
        window->UpdateContent();
    };
    // Starts far above any real time, so the first measurement always replaces it.
    double scriptSeconds = 1e30, nativeSeconds = 1e30;
    for (int turn = 0; turn < 3; ++turn) {
        // The two cases take turns, so a slow spell of the machine is less likely to hit just one
        // of them, and the minimum keeps the least disturbed turn.
        nativeSeconds = std::min(nativeSeconds, MOXBench::SecondsPer(native, 0.5));
        scriptSeconds = std::min(scriptSeconds, MOXBench::SecondsPer(scripted, 0.5));
    }
    std::printf("A %dx%d opaque primary with %d full-size ltAlpha layers, %d moves and one update "
                "per frame, the window's update pass into the memory drawer, one pinned core, "
                "one draw thread\n",
                kWidth, kHeight, kLayers, kMoves);
    std::printf("| case | frames/s | ratio |\n|---|---|---|\n");
    std::printf("| native: SetPosition, MarkWholeDirty, UpdateContent | %.1f | 1.00 |\n",
                1.0 / nativeSeconds);
    // Dividing the times this way gives the script's share of the native frame rate: 2 ms native
    // and 2.5 ms scripted print as 500 and 400 frames a second and 0.800.
    std::printf("| script: setPos, update, UpdateContent | %.1f | %.3f |\n\n", 1.0 / scriptSeconds,
                nativeSeconds / scriptSeconds);

    // Single calls through the glue.
    MOXTest::tBMPSpec spec;
    spec.Width = 64;
    spec.Height = 64;
    spec.Pixel = [](int x, int y) { return uint32_t(x * 2654435761u + y * 40503u); };
    MOXTest::tMOXMemoryMedia::Registered(u"mem").Put(u"./bench/small.bmp", MOXTest::MakeBMP(spec));
    // The cache is switched on before the script below loads the image, so that this first load
    // can fill it and the timed loadImages calls find it there.
    MOXSetGraphicCacheMaxLimit(64 << 20);
    MOXSetGraphicCacheLimit(0xffffffff);
    // The new layer also goes under p, which would change the scene, so it is created only after
    // the frames have been timed.
    MOXExecuteScript(u"global.s = new Layer(w, p); s.loadImages('mem://./bench/small.bmp');");
    const tZELVariant small = Eval(u"global.s");
    iZELDispatch2* layer = small.AsObjectNoAddRef();
    // The lookup by name happens here, once for each member, and so is not part of the times
    // below.
    const tMember setPos(u"setPos"), fillRect(u"fillRect"), loadImages(u"loadImages"),
            stopTransition(u"stopTransition");
    std::vector<tZELVariant> posArgs = {tZELVariant(zel_int32{3}), tZELVariant(zel_int32{4})};
    // Left, top, width, height and colour: the square ends at 8 + 8 = 16, inside the 64x64 image.
    std::vector<tZELVariant> fillArgs = {tZELVariant(zel_int32{8}), tZELVariant(zel_int32{8}),
                                         tZELVariant(zel_int32{8}), tZELVariant(zel_int32{8}),
                                         tZELVariant(zel_int32{0x336699})};
    std::vector<tZELVariant> loadArgs = {tZELVariant(u"mem://./bench/small.bmp")};
    std::vector<tZELVariant> noArgs;
    const int kCalls = 1000;
    // Times blocks of 1,000 calls and divides, so that reading the clock weighs little on one
    // call. The result is in seconds per call.
    const auto per = [&](const tMember& member, std::vector<tZELVariant>& args) {
        return MOXBench::SecondsPer(
                       [&] {
                           for (int i = 0; i < kCalls; ++i)
                               member.Call(layer, args);
                       },
                       0.3, 3) /
               kCalls;
    };
    // Measured first, as the other rows are divided by it: it holds the cost of the glue and of
    // tMember::Call without any work by the method.
    const double empty = per(stopTransition, noArgs);
    std::printf("One call through the members' glue\n| member | ns per call | ratio to the empty "
                "method |\n|---|---|---|\n");
    std::printf("| stopTransition (does nothing) | %.1f | 1.0 |\n", empty * 1e9);
    // Each tuple stores its label as a plain pointer, so labels of different lengths still give
    // tuples of one type, which the braced list needs.
    for (const auto& [name, member, args] :
         {std::tuple{"setPos(3, 4)", &setPos, &posArgs},
          std::tuple{"fillRect(8, 8, 8, 8, colour)", &fillRect, &fillArgs},
          std::tuple{"loadImages (cached 64x64 BMP)", &loadImages, &loadArgs}}) {
        const double seconds = per(*member, *args);
        std::printf("| %s | %.1f | %.1f |\n", name, seconds * 1e9, seconds / empty);
    }

    // Takes the objects apart in dependency order, children before the primary layer and the
    // window last, while the engine is still running to execute the script.
    MOXExecuteScript(u"invalidate s; for (var i = 0; i < layers.count; i++) invalidate layers[i];"
                     u"invalidate p; invalidate w;");
    MOXShutdownScriptEngine();
    MOXSetGraphicCacheLimit(0);
    return 0;
}
