// Transitions composed frame after frame, time per frame beside the row
// routines that write the same frame:
//
//   a 1280x720 opaque primary layer as the destination and an invisible
//   full-size child with another picture as the source; the transition
//   (without children: the whole screen changes) held at a phase by the test
//   clock, the primary composed every frame into a device that only counts
//   the pieces it is handed (as DrawDib shows the bitmap it gets), in the
//   default split into bands of 8 rows;
//
// beside anchors in the same run that write the frame once into a third
// buffer from the two pictures' rows: MOXConstAlphaBlend_SD for "crossfade",
// and with the same rule image and one blend table made per frame
// MOXUnivTransBlend_switch for "universal" at vague 64 and MOXUnivTransBlend
// at vague 600; and the same rows written into a buffer of one band, which
// stays in the cache as the piece the composition lends does, so that the
// framework's own share (the pieces, a bitmap lent and the providers rebound
// for each) shows in the second ratio. Then: with children (each
// piece composed and then put through the handler), an ltAlpha primary
// beside the _d rows, phases 0 and the maximum, "-gsplit=no", and "scroll"
// beside memcpy of the frame's rows.
//
// Release build, the processor versions of the pixel routines, one pinned
// core, one draw thread; each case and its anchor measured in turns, the
// best of five turns each.

#include "bench/MOXBenchPin.h"
#include "bench/MOXBenchTiming.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXEventPump.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXStartup.h"
#include "core/base/SystemIntf.h"
#include "core/utils/TickCount.h"
#include "core/visual/LayerIntf.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/MOXLayerTestKit.h"
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace MOX;
using ZEL::iZELDispatch2;
using ZEL::tZELString;
using ZEL::tZELVariant;

constexpr zel_int kWidth = 1280;
constexpr zel_int kHeight = 720;
constexpr zel_int64 kTime = 1000;
constexpr zel_uint64 kStart = 1000;
constexpr int kTurns = 5;
constexpr double kSeconds = 0.2;

const tMOXRect kWhole{0, 0, kWidth, kHeight};

zel_uint64 Now = kStart;

// The rule: a diagonal gradient with noise, as 8-bit grey.
zel_uint8 RuleValue(int x, int y)
{
    return zel_uint8((x * 255 / kWidth + y * 255 / kHeight) / 2 + (x * 7 + y * 13) % 5);
}

const tZELString& RuleName()
{
    static const tZELString name = [] {
        MOXTest::tBMPSpec spec;
        spec.Width = kWidth;
        spec.Height = kHeight;
        spec.BitCount = 8;
        for (uint32_t i = 0; i < 256; ++i)
            spec.Palette.push_back(i * 0x010101u);
        spec.Pixel = [](int x, int y) { return uint32_t(RuleValue(x, y)); };
        MOXTest::tMOXMemoryMedia::Registered(u"mem").Put(u"./bench/rule.bmp",
                                                         MOXTest::MakeBMP(spec));
        return tZELString(u"mem://./bench/rule.bmp");
    }();
    return name;
}

void Paint(tMOXBaseBitmap& image, zel_uint32 seed, bool alpha)
{
    std::mt19937 random(seed);
    for (zel_int y = 0; y < image.GetHeight(); ++y) {
        zel_uint32* row = static_cast<zel_uint32*>(image.GetScanLineForWrite(y));
        for (zel_int x = 0; x < image.GetWidth(); ++x)
            row[x] = alpha ? random() : (random() | 0xFF000000u);
    }
}

// Breathing while a measurement runs: a transition that drew its last phase
// waits for its end, so its frames can be drawn again and again.
class tBreathingPump final : public tMOXNoHostUI
{
public:
    void ProcessMessages() override
    {
        if (Work) Work();
    }
    std::function<void()> Work;
};

struct tCase
{
    const char* Method = "crossfade";
    zel_int Vague = 64;
    zel_int Type = ltOpaque;
    bool Children = false;
    zel_int Split = 1;
    // Where the clock holds the transition: 0 the start, 1 the end.
    double At = 0.5;
};

// The scene of one case, its transition begun and held.
struct tScene
{
    MOXTest::tMOXMemoryDrawDevice* Device = new MOXTest::tMOXMemoryDrawDevice(kWidth, kHeight);
    std::unique_ptr<MOXTest::tLayerKit> Kit;
    iZELDispatch2* Window = nullptr;
    std::vector<iZELDispatch2*> Objects;
    tZELNI_BaseLayer* Primary = nullptr;
    tZELNI_BaseLayer* Source = nullptr;
    iZELDispatch2* Options = nullptr;
    bool Held = false;

    explicit tScene(const tCase& c)
    {
        MOXGetSubsystemSettings().LayerSplitMode = c.Split;
        Device->CountOnly = true;
        MOXTest::tLayerKit::Device = Device;
        Kit = std::make_unique<MOXTest::tLayerKit>();
        Window = Kit->NewWindow();
        Primary = Add(nullptr, c.Type, true, 1, kWhole);
        Source = Add(Primary, c.Type, false, 2, kWhole);
        if (c.Children) {
            // A picture on each, as a game's screens have.
            Add(Primary, ltAlpha, true, 3, {100, 100, 400, 300});
            Add(Source, ltAlpha, true, 4, {600, 300, 900, 500});
        }
        Options = ZEL::ZELCreateDictionaryObject();
        Set(u"time", tZELVariant(kTime));
        if (std::strcmp(c.Method, "universal") == 0) {
            Set(u"rule", tZELVariant(RuleName()));
            Set(u"vague", tZELVariant(zel_int64(c.Vague)));
        }
        if (std::strcmp(c.Method, "scroll") == 0) Set(u"from", tZELVariant(zel_int64(0)));
        Now = kStart;
        const std::u16string method(c.Method, c.Method + std::strlen(c.Method));
        Primary->BeginTransition(tZELString(method.c_str()), c.Children, {Options, nullptr},
                                 Source);
        // The first frame starts the handlers' clock.
        Device->Update();
        Now = kStart + zel_uint64(double(kTime) * c.At);
        Held = c.At >= 1;
        // The clock step that takes the time; the frames come later.
        MOXCallContinuousHandlers();
    }
    ~tScene()
    {
        Primary->StopTransition();
        Options->Release();
        for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
            (*it)->Release();
        Window->Release();
        Kit.reset();
        MOXTest::tLayerKit::Device = nullptr;
        Device->Destruct();
        MOXGetSubsystemSettings().LayerSplitMode = 1;
    }
    tZELNI_BaseLayer* Add(tZELNI_BaseLayer* parent, zel_int type, bool visible, zel_uint32 seed,
                          const tMOXRect& rect)
    {
        Objects.push_back(Kit->NewLayer(Window, parent));
        tZELNI_BaseLayer* l = tZELNI_BaseLayer::FromObject(Objects.back());
        l->SetType(type);
        l->SetBounds(rect);
        l->SetImageSize(rect.GetWidth(), rect.GetHeight());
        Paint(*l->GetMainImage(), seed, type != ltOpaque);
        l->SetVisible(visible);
        return l;
    }
    void Set(const zel_char* name, const tZELVariant& value)
    {
        Options->SetMember(ZEL::ZEL_F_CREATE, name, nullptr, &value, Options);
    }
    // One frame: the clock step marks the layer; a transition held at its
    // end is marked by hand, its clock step waiting for the end.
    void Frame()
    {
        if (Held)
            Primary->MarkWholeDirty();
        else
            MOXCallContinuousHandlers();
        Device->Update();
    }
};

struct tMeasure
{
    double Ours = 1e30, Anchor = 1e30, BandAnchor = 1e30;
    double PiecesPerFrame = 0;
};

// Rows of the two pictures written into a third buffer by the handler's row
// routine, as one frame.
struct tAnchor
{
    std::vector<zel_uint32> Out = std::vector<zel_uint32>(size_t(kWidth) * kHeight);
    // Rows land in a buffer of one band (8 rows) instead: the piece the
    // composition lends stays in the cache, so the difference is the
    // framework's own share.
    bool Band = false;
    std::vector<zel_uint8> Rule = std::vector<zel_uint8>(size_t(kWidth) * kHeight);
    zel_uint32 Table[256] = {};
    const tMOXBaseBitmap* A;
    const tMOXBaseBitmap* B;

    tAnchor(const tScene& scene) : A(scene.Primary->GetMainImage()), B(scene.Source->GetMainImage())
    {
        for (zel_int y = 0; y < kHeight; ++y)
            for (zel_int x = 0; x < kWidth; ++x)
                Rule[size_t(y) * kWidth + size_t(x)] = RuleValue(x, y);
    }
    const zel_uint32* RowA(zel_int y) const
    {
        return static_cast<const zel_uint32*>(A->GetScanLine(y));
    }
    const zel_uint32* RowB(zel_int y) const
    {
        return static_cast<const zel_uint32*>(B->GetScanLine(y));
    }
    zel_uint32* RowOut(zel_int y) { return &Out[size_t(Band ? y % 8 : y) * kWidth]; }
    const zel_uint8* RowRule(zel_int y) const { return &Rule[size_t(y) * kWidth]; }

    // The frame of the case at its held phase.
    std::function<void()> For(const tCase& c)
    {
        const bool alpha = c.Type == ltAlpha;
        if (std::strcmp(c.Method, "crossfade") == 0) {
            const zel_int phase = zel_int(255 * c.At);
            auto row = alpha ? MOXConstAlphaBlend_SD_d : MOXConstAlphaBlend_SD;
            return [this, row, phase] {
                for (zel_int y = 0; y < kHeight; ++y)
                    row(RowOut(y), RowA(y), RowB(y), kWidth, phase);
            };
        }
        if (std::strcmp(c.Method, "universal") == 0) {
            const zel_int vague = c.Vague;
            const zel_int phase = zel_int((vague + 255) * c.At);
            auto init = alpha ? MOXInitUnivTransBlendTable_d : MOXInitUnivTransBlendTable;
            if (vague < 512) {
                auto row = alpha ? MOXUnivTransBlend_switch_d : MOXUnivTransBlend_switch;
                return [this, init, row, phase, vague] {
                    init(Table, phase, vague);
                    for (zel_int y = 0; y < kHeight; ++y)
                        row(RowOut(y), RowA(y), RowB(y), RowRule(y), Table, kWidth, phase,
                            phase - vague);
                };
            }
            auto row = alpha ? MOXUnivTransBlend_d : MOXUnivTransBlend;
            return [this, init, row, phase, vague] {
                init(Table, phase, vague);
                for (zel_int y = 0; y < kHeight; ++y)
                    row(RowOut(y), RowA(y), RowB(y), RowRule(y), Table, kWidth);
            };
        }
        // scroll: half of each picture's rows copied.
        const zel_int half = kWidth / 2;
        return [this, half] {
            for (zel_int y = 0; y < kHeight; ++y) {
                std::memcpy(RowOut(y), RowA(y), size_t(half) * 4);
                std::memcpy(RowOut(y) + half, RowB(y) + half, size_t(kWidth - half) * 4);
            }
        };
    }
};

tMeasure Measure(const tCase& c)
{
    tMeasure m;
    tScene scene(c);
    tAnchor anchor(scene), band(scene);
    band.Band = true;
    const std::function<void()> anchorFrame = anchor.For(c), bandFrame = band.For(c);
    long frames = 0;
    const zel_int before = scene.Device->Pieces;
    const std::function<void()> ours = [&] {
        scene.Frame();
        ++frames;
    };
    tBreathingPump pump;
    pump.Work = [&] {
        for (int turn = 0; turn < kTurns; ++turn) {
            m.Ours = std::min(m.Ours, MOXBench::SecondsPer(ours, kSeconds));
            m.Anchor = std::min(m.Anchor, MOXBench::SecondsPer(anchorFrame, kSeconds));
            m.BandAnchor = std::min(m.BandAnchor, MOXBench::SecondsPer(bandFrame, kSeconds));
        }
    };
    if (scene.Held) {
        (void)MOXExchangeOverrides(tMOXHostUIOverrides{&pump});
        MOXBreathe();
        (void)MOXExchangeOverrides(tMOXHostUIOverrides{});
    } else {
        pump.Work();
    }
    m.PiecesPerFrame = double(scene.Device->Pieces - before) / double(frames);
    return m;
}

void Row(const char* name, const tCase& c, const char* anchorName)
{
    const tMeasure m = Measure(c);
    std::printf("| %s | %.3f | %s | %.3f | %.2fx | %.3f | %.2fx | %.0f |\n", name, m.Ours * 1000,
                anchorName, m.Anchor * 1000, m.Ours / m.Anchor, m.BandAnchor * 1000,
                m.Ours / m.BandAnchor, m.PiecesPerFrame);
    std::fflush(stdout);
}

} // namespace

int main()
{
    MOXInitPixelRoutines();
    MOXInstallCPUPixelRoutines();
    MOXBench::PinTo(1);
    MOXSetDrawThreadNum(1);
    const tMOXOverrideScope<tMOXClockOverrides> clock(tMOXClockOverrides{[] { return Now; }, {}});

    std::printf("Transitions on a %dx%d opaque primary from an invisible full-size child, held "
                "half-way, composed every frame into a device that counts pieces\n\n",
                kWidth, kHeight);
    std::printf("| case | ms/frame | anchor | anchor ms/frame | ours / anchor | anchor into "
                "one band, ms/frame | ours / that | pieces/frame |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    tCase crossfade{};
    tCase universal64 = crossfade, universal600 = crossfade;
    universal64.Method = universal600.Method = "universal";
    universal600.Vague = 600;
    Row("crossfade", crossfade, "MOXConstAlphaBlend_SD");
    Row("universal vague 64", universal64, "MOXUnivTransBlend_switch");
    Row("universal vague 600", universal600, "MOXUnivTransBlend");

    std::printf("\nReported beside them\n\n");
    std::printf("| case | ms/frame | anchor | anchor ms/frame | ours / anchor | anchor into "
                "one band, ms/frame | ours / that | pieces/frame |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const tCase* base : {&crossfade, &universal64, &universal600}) {
        const std::string what = base == &crossfade     ? "crossfade"
                                 : base == &universal64 ? "universal 64"
                                                        : "universal 600";
        const char* anchorName = base == &crossfade     ? "MOXConstAlphaBlend_SD"
                                 : base == &universal64 ? "MOXUnivTransBlend_switch"
                                                        : "MOXUnivTransBlend";
        tCase c = *base;
        c.Children = true;
        Row((what + ", with children").c_str(), c, anchorName);
        c = *base;
        c.Type = ltAlpha;
        Row((what + ", ltAlpha").c_str(), c, (std::string(anchorName) + "_d").c_str());
        c = *base;
        c.At = 0;
        Row((what + ", phase 0").c_str(), c, (std::string(anchorName) + " at 0").c_str());
        c = *base;
        c.At = 1;
        Row((what + ", phase max").c_str(), c, (std::string(anchorName) + " at max").c_str());
        c = *base;
        c.Split = 0;
        Row((what + ", -gsplit=no").c_str(), c, anchorName);
    }
    tCase scroll{};
    scroll.Method = "scroll";
    Row("scroll from the left", scroll, "memcpy of the rows");
    scroll.Children = true;
    Row("scroll from the left, with children", scroll, "memcpy of the rows");
    return 0;
}
