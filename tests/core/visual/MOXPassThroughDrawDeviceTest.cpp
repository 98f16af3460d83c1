// The pass-through device's choice of drawer, with drawers and a clock of
// the tests' own: every step of the choice with its log lines, the
// benchmark's scores and order, the options and their generation, and the
// drawer's life with the window's changes.

#include "tests/core/visual/MOXDrawDeviceTestKit.h"
#include "tests/core/visual/common/MOXMemoryDrawer.h"

#include "core/base/MOXOptionTable.h"
#include "core/base/MOXOptions.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace MOXTest {
namespace {

using namespace MOX;
using tLines = std::vector<std::string>;

// How the fake drawer of each type behaves.
struct tFakeType
{
    bool Make = true;
    // The value 1 stands for point-on-point zoom and 2 for smooth zoom, as the cases that set one
    // of them alone show; 3 has both.
    zel_int32 Caps = 3;
    // The test clock moves this far for every frame the drawer shows.
    zel_uint32 MillisecondsPerFrame = 1;
    bool RefuseDestPos = false;
    bool RefuseDestSize = false;
    // 1: an engine error when the target window is given; 2: another one.
    int ThrowAtTarget = 0;
    bool ThrowWhileDrawing = false;
};

// Behaviour of each drawer type, indexed by the dt constants 0 to 4. The drawers refer to these
// entries and the services read the globals at each call, so a test can change them while a device
// is alive; SetUp puts them all back.
tFakeType gTypes[5];
// Apart from SetUp, this moves only when a fake drawer shows a frame, which makes the benchmark's
// frame counts exact.
zel_uint32 gNow = 0;
zel_uint32 gVersion = 5;
zel_int gFrames[5];
std::vector<std::string>* gDrawerCalls = nullptr;

// A drawer that writes its calls to the test's record and fails where its tFakeType says so;
// position, size and window calls otherwise go on to tMOXDrawer. Showing a frame costs fake time
// instead of real drawing, which is what the benchmark measures. Calls between InitTimings and
// ReleaseTimings stay out of the record, so that hundreds of benchmark frames do not fill it.
class tFakeDrawer final : public tMOXDrawer
{
public:
    tFakeDrawer(tMOXPassThroughDrawDevice* device, zel_uint8 type)
        : tMOXDrawer(device), Type(type), Config(gTypes[type])
    {}

    ZEL::tZELString GetName() override { return u"fake " + ZEL::tZELString(zel_int(Type)); }
    bool SetDestPos(zel_int32 left, zel_int32 top) override
    {
        Note("pos " + std::to_string(left) + "," + std::to_string(top));
        // Noted first, so that a refused call also shows in the record; the base class is then
        // left untouched.
        return !Config.RefuseDestPos && tMOXDrawer::SetDestPos(left, top);
    }
    bool SetDestSize(zel_int32 width, zel_int32 height) override
    {
        Note("size " + std::to_string(width) + "x" + std::to_string(height));
        return !Config.RefuseDestSize && tMOXDrawer::SetDestSize(width, height);
    }
    bool NotifyLayerResize(zel_int32 width, zel_int32 height) override
    {
        Note("layer " + std::to_string(width) + "x" + std::to_string(height));
        return tMOXDrawer::NotifyLayerResize(width, height);
    }
    void SetTargetWindow(tMOXWindowHandle wnd) override
    {
        // Throws before the base class learns of the window. The two kinds let a test tell an
        // engine error, whose text is logged, from others, logged as unknown.
        if (Config.ThrowAtTarget == 1) throw ZEL::eZELError(u"no surface");
        if (Config.ThrowAtTarget == 2) throw std::runtime_error("no surface");
        tMOXDrawer::SetTargetWindow(wnd);
    }
    void StartBitmapCompletion() override { Note("start"); }
    void NotifyBitmapCompleted(zel_int32 x, zel_int32 y, const void*, const tMOXBitmapInfo* info,
                               const tMOXRect& clip) override
    {
        if (Config.ThrowWhileDrawing) throw std::runtime_error("lost");
        Note("piece " + std::to_string(x) + "," + std::to_string(y) + " " +
             std::to_string(info->bmiHeader.biWidth) + "x" +
             std::to_string(info->bmiHeader.biHeight) + " " + std::to_string(clip.GetWidth()) +
             "x" + std::to_string(clip.GetHeight()));
    }
    void EndBitmapCompletion() override { Note("end"); }
    void Show() override
    {
        ++gFrames[Type];
        // At 4 ms a frame 250 frames make a second, the 250.00 fps of the log.
        gNow += Config.MillisecondsPerFrame;
        Note("show");
    }
    zel_int32 GetInterpolationCapability() override { return Config.Caps; }
    void InitTimings() override { Timing = true; }
    void ReleaseTimings() override { Timing = false; }

private:
    // Calls outside a benchmark only.
    void Note(const std::string& text)
    {
        if (gDrawerCalls && !Timing)
            gDrawerCalls->push_back("fake " + std::to_string(Type) + " " + text);
    }

    zel_uint8 Type;
    // A reference, not a copy: ASizeTheDrawerRefusesDropsIt sets RefuseDestSize after the drawer
    // was made and counts on the change being seen.
    const tFakeType& Config;
    bool Timing = false;
};

// Supplies the factory, the clock and the system version the device asks for. The lambdas read the
// globals when called, so gVersion or a Make flag may be set after the services are installed.
tMOXPassThroughServices FakeServices()
{
    tMOXPassThroughServices s;
    s.MakeDrawer = [](zel_uint8 type, tMOXPassThroughDrawDevice& device) {
        std::unique_ptr<tMOXDrawer> drawer;
        // A null drawer is the factory's way to say the type cannot be made; the bound also keeps
        // gTypes from being read past its five entries.
        if (type < 5 && gTypes[type].Make) drawer.reset(new tFakeDrawer(&device, type));
        return drawer;
    };
    s.Clock = [] { return gNow; };
    s.MajorVersion = [] { return gVersion; };
    return s;
}

// An address made from a number: no window stands behind it, and the tests need only that it is
// not null and that two of them differ.
tMOXWindowHandle Handle(std::uintptr_t n)
{
    return reinterpret_cast<tMOXWindowHandle>(n);
}

// Fixture with a device, its layer manager and the fakes. Calls holds what the device asks of the
// manager, DrawerCalls what it asks of the drawer and Log what it reports, so a test can check
// each side on its own. Tests that loop over cases call SetUp and TearDown themselves, so both
// must bear being run twice in a row.
class tPassThrough : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (tFakeType& t : gTypes)
            t = tFakeType();
        // DirectDraw 500 frames a second, GDI 250, Direct3D 200.
        gTypes[dtDBDD].MillisecondsPerFrame = 2;
        gTypes[dtDBGDI].MillisecondsPerFrame = 4;
        gTypes[dtDBD3D].MillisecondsPerFrame = 5;
        for (zel_int& f : gFrames)
            f = 0;
        gNow = 1000;
        gVersion = 5;
        DrawerCalls.clear();
        Calls.clear();
        gDrawerCalls = &DrawerCalls;
        // emplace ends a scope still held before it opens the new one, which matters when a loop
        // calls SetUp right after the framework did.
        Services.emplace(FakeServices());
    }
    void TearDown() override
    {
        // The device goes first, while the fake services and the record its drawer writes to are
        // still there.
        Device.reset();
        gDrawerCalls = nullptr;
        Services.reset();
        for (const char16_t* name : {u"-usedb", u"-dbstyle", u"-smoothzoom"})
            MOXSetCommandLine(name, u"");
    }

    // A device with the manager of a layer of w x h, shown at (10, 20) in
    // dw x dh of a window.
    tMOXPassThroughDrawDevice& Make(bool main, zel_int32 w, zel_int32 h, zel_int32 dw, zel_int32 dh)
    {
        // The layer's size is set before the device gets the manager and the rectangle. A dw of
        // 640 for a layer of 640 is unzoomed; 1280 is a twofold zoom, which leads to the
        // benchmark. No drawer is made yet: that waits for the first StartBitmapCompletion.
        Manager.Width = w;
        Manager.Height = h;
        Device = std::make_unique<tMOXPassThroughDrawDevice>();
        Device->AddLayerManager(&Manager);
        Device->SetDestRectangle({10, 20, 10 + dw, 20 + dh});
        Device->SetTargetWindow(Handle(0x1230), main);
        return *Device;
    }
    // The log lines of the device.
    tLines DeviceLog()
    {
        // Keeps only the device's own lines and cuts the 13 characters of their prefix. The log is
        // emptied as well, so each call gives what came since the last one, and a second call in a
        // row gives nothing.
        tLines lines;
        for (const std::string& line : Log.Lines)
            if (line.rfind("Passthrough: ", 0) == 0) lines.push_back(line.substr(13));
        Log.Lines.clear();
        return lines;
    }

    tLines Calls;
    tLines DrawerCalls;
    tRecordingManager Manager{Calls, "m", 640, 480};
    std::unique_ptr<tMOXPassThroughDrawDevice> Device;
    tLogCapture Log;
    std::optional<tMOXOverrideScope<tMOXPassThroughServices>> Services;
};

struct tSelection
{
    const char* Name;
    bool Main;
    zel_int32 DestWidth, DestHeight; // the layer is 640 x 480
    const char16_t* UseDB;
    const char16_t* DBStyle;
    const char16_t* SmoothZoom;
    zel_int Preferred; // -1: as "-dbstyle" leaves it
    zel_uint32 Version;
    // Runs after SetUp restored the defaults and before the device is made. It is a plain function
    // pointer, so its lambdas can reach only the globals.
    void (*Configure)();
    zel_int Type; // -1: the fatal error
    tLines Expected;
};

// Runs the first pass for each row and checks the drawer, the error and the log together. An
// unzoomed main window goes to DrawDib without a benchmark; zoom, or -usedb on the main window,
// brings the benchmark; a style or preference skips it. The choice line is expected for main
// windows only.
TEST_F(tPassThrough, ChoosesTheDrawerStepByStep)
{
    // The benchmark's result lines, in the order in which it measures: DirectDraw, GDI, Direct3D.
    // 2 ms a frame gives 1000 / 2 = 500.
    const std::string dd = "benchmark result: DirectDraw : 500.00 fps";
    const std::string gdi = "benchmark result: GDI : 250.00 fps";
    const std::string d3d = "benchmark result: Direct3D : 200.00 fps";
    const std::string vista = "Windows Vista (or later) detected, DirectDraw is not preferred";
    // The score alone does not decide. Direct3D at 200 fps is taken before GDI at 250 in the rows
    // where DirectDraw cannot zoom as asked, and on version 6 DirectDraw's 0 puts it behind
    // Direct3D but still before GDI. In these rows GDI is reached only when both others fail, or
    // by preference.
    const tSelection cases[] = {
            {"unzoomed main window",
             true,
             640,
             480,
             u"",
             u"",
             u"",
             -1,
             5,
             nullptr,
             dtDrawDib,
             {"Using passthrough draw device: fake 1"}},
            {"unzoomed other window",
             false,
             640,
             480,
             u"",
             u"",
             u"",
             -1,
             5,
             nullptr,
             dtDrawDib,
             {}},
            {"zoomed: the benchmark",
             true,
             1280,
             960,
             u"",
             u"",
             u"",
             -1,
             5,
             nullptr,
             dtDBDD,
             {dd, gdi, d3d, "Using passthrough draw device: fake 3"}},
            {"zoomed other window: the benchmark, no choice line",
             false,
             1280,
             960,
             u"",
             u"",
             u"",
             -1,
             5,
             nullptr,
             dtDBDD,
             {dd, gdi, d3d}},
            {"version 6 gives DirectDraw 0",
             true,
             1280,
             960,
             u"",
             u"",
             u"",
             -1,
             6,
             nullptr,
             dtDBD3D,
             {dd, vista, gdi, d3d, "Using passthrough draw device: fake 4"}},
            {"version 6 without Direct3D: DirectDraw before GDI",
             true,
             1280,
             960,
             u"",
             u"",
             u"",
             -1,
             6,
             [] { gTypes[dtDBD3D].Make = false; },
             dtDBDD,
             {dd, vista, gdi, "Could not create drawer object Direct3D",
              "Using passthrough draw device: fake 3"}},
            {"failed candidates stay last",
             true,
             1280,
             960,
             u"",
             u"",
             u"",
             -1,
             5,
             [] {
                 // DirectDraw cannot be made and Direct3D breaks at its first piece, which leaves
                 // no result line for it. GDI, the one that finished, wins.
                 gTypes[dtDBDD].Make = false;
                 gTypes[dtDBD3D].ThrowWhileDrawing = true;
             },
             dtDBGDI,
             {"Could not create drawer object DirectDraw", gdi,
              "Using passthrough draw device: fake 2"}},
            {"no smooth zoom",
             true,
             1280,
             960,
             u"",
             u"",
             u"",
             -1,
             5,
             [] { gTypes[dtDBDD].Caps = 1; },
             dtDBD3D,
             {"Drawer object DirectDraw does not have smooth zooming functionality", gdi, d3d,
              "Using passthrough draw device: fake 4"}},
            {"no point-on-point zoom",
             true,
             1280,
             960,
             u"",
             u"",
             u"no",
             -1,
             5,
             [] { gTypes[dtDBDD].Caps = 2; },
             dtDBD3D,
             {"Drawer object DirectDraw does not have point-on-point zooming functionality", gdi,
              d3d, "Using passthrough draw device: fake 4"}},
            {"-usedb on the main window: the benchmark",
             true,
             640,
             480,
             u"yes",
             u"",
             u"",
             -1,
             5,
             nullptr,
             dtDBDD,
             {dd, gdi, d3d, "Using passthrough draw device: fake 3"}},
            {"-usedb on another window: DrawDib",
             false,
             640,
             480,
             u"yes",
             u"",
             u"",
             -1,
             5,
             nullptr,
             dtDrawDib,
             {}},
            {"-dbstyle gdi",
             true,
             640,
             480,
             u"",
             u"gdi",
             u"",
             -1,
             5,
             nullptr,
             dtDBGDI,
             {"Using passthrough draw device: fake 2"}},
            {"-dbstyle ddraw",
             true,
             640,
             480,
             u"",
             u"ddraw",
             u"",
             -1,
             5,
             nullptr,
             dtDBDD,
             {"Using passthrough draw device: fake 3"}},
            {"-dbstyle auto is no preference",
             true,
             1280,
             960,
             u"",
             u"auto",
             u"",
             -1,
             5,
             nullptr,
             dtDBDD,
             {dd, gdi, d3d, "Using passthrough draw device: fake 3"}},
            {"preferred DrawDib zoomed means GDI",
             true,
             1280,
             960,
             u"",
             u"",
             u"",
             dtDrawDib,
             5,
             nullptr,
             dtDBGDI,
             {"Using passthrough draw device: fake 2"}},
            {"preferred DrawDib unzoomed",
             true,
             640,
             480,
             u"yes",
             u"",
             u"",
             dtDrawDib,
             5,
             nullptr,
             dtDrawDib,
             {"Using passthrough draw device: fake 1"}},
            {"a preference that cannot be made",
             true,
             640,
             480,
             u"",
             u"",
             u"",
             dtDBD3D,
             5,
             [] { gTypes[dtDBD3D].Make = false; },
             dtDrawDib,
             {"Using passthrough draw device: fake 1"}},
            {"nothing can be made",
             true,
             1280,
             960,
             u"",
             u"",
             u"",
             -1,
             5,
             [] {
                 for (tFakeType& t : gTypes)
                     t.Make = false;
             },
             -1,
             {"Could not create drawer object DirectDraw", "Could not create drawer object GDI",
              "Could not create drawer object Direct3D"}},
    };
    for (const tSelection& c : cases) {
        SetUp();
        // Set before the device is made, because it takes -dbstyle as its preference at that
        // moment.
        MOXSetCommandLine(u"-usedb", c.UseDB);
        MOXSetCommandLine(u"-dbstyle", c.DBStyle);
        MOXSetCommandLine(u"-smoothzoom", c.SmoothZoom);
        gVersion = c.Version;
        if (c.Configure) c.Configure();
        tMOXPassThroughDrawDevice& device = Make(c.Main, 640, 480, c.DestWidth, c.DestHeight);
        // A preference given here replaces the one from the options and must come before the pass
        // that chooses.
        if (c.Preferred >= 0) device.SetPreferredDrawerType(static_cast<zel_uint8>(c.Preferred));
        Log.Lines.clear();
        const std::string error = ErrorOf([&] { device.StartBitmapCompletion(&Manager); });
        if (c.Type < 0) {
            EXPECT_EQ(error, "Fatal: Could not create any drawer objects.") << c.Name;
            EXPECT_EQ(device.GetDrawer(), nullptr) << c.Name;
        } else {
            EXPECT_EQ(error, "") << c.Name;
            EXPECT_EQ(device.GetDrawerType(), c.Type) << c.Name;
            ASSERT_NE(device.GetDrawer(), nullptr) << c.Name;
            EXPECT_EQ(U8(device.GetDrawer()->GetName()), "fake " + std::to_string(c.Type));
        }
        EXPECT_EQ(DeviceLog(), c.Expected) << c.Name;
        TearDown();
    }
}

TEST_F(tPassThrough, TheBenchmarkDrawsABlackLayerFor333MillisecondsEach)
{
    Make(true, 640, 480, 1280, 960);
    Device->StartBitmapCompletion(&Manager);
    // 333 ms at 2, 4 and 5 ms a frame, and one frame more to pass the mark.
    EXPECT_EQ(gFrames[dtDBDD], 167);
    // 83 frames of 4 ms make 332, still short of 333; the 84th brings 336.
    EXPECT_EQ(gFrames[dtDBGDI], 84);
    EXPECT_EQ(gFrames[dtDBD3D], 67);
    EXPECT_EQ(gFrames[dtDrawDib], 0);

    // A shorter benchmark by the services.
    const tMOXOverrideScope<tMOXPassThroughServices> quick(
            [](tMOXPassThroughServices& o) { o.BenchmarkMilliseconds = 10; });
    for (zel_int& f : gFrames)
        f = 0;
    Device->Recreate();
    // Reaching the limit is enough: 5 frames of 2 ms make exactly 10, and so do 2 of 5 ms, while 4
    // ms needs 3 frames, 12 ms.
    EXPECT_EQ(gFrames[dtDBDD], 5);
    EXPECT_EQ(gFrames[dtDBGDI], 3);
    EXPECT_EQ(gFrames[dtDBD3D], 2);
    EXPECT_EQ(Device->GetDrawerType(), dtDBDD);
}

TEST_F(tPassThrough, AChosenDrawerFollowsTheWindowAndIsKept)
{
    Make(true, 640, 480, 640, 480);
    // Nothing is chosen before the first pass.
    EXPECT_EQ(Device->GetDrawer(), nullptr);
    Device->StartBitmapCompletion(&Manager);
    const tMOXRect piece = {2, 3, 6, 5};
    tMOXBitmapInfo info = {};
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = 8;
    Device->NotifyBitmapCompleted(&Manager, 4, 5, nullptr, &info, piece, 2, 128);
    Device->EndBitmapCompletion(&Manager);
    Device->Show();
    EXPECT_EQ(DrawerCalls,
              (tLines{"fake 1 pos 10,20", "fake 1 size 640x480", "fake 1 layer 640x480",
                      "fake 1 start", "fake 1 piece 4,5 8x8 4x2", "fake 1 end", "fake 1 show"}));
    // Making it asked for the whole window again.
    EXPECT_EQ(Calls, (tLines{"m invalidate 0,0,641,481"}));
    DrawerCalls.clear();
    Calls.clear();

    // Moved: the same drawer moves along.
    tMOXDrawer* const first = Device->GetDrawer();
    // The size is the same, 670 - 30 = 640 by 520 - 40 = 480, so only the position is passed on
    // and no new choice is due.
    Device->SetDestRectangle({30, 40, 670, 520});
    Device->StartBitmapCompletion(&Manager);
    EXPECT_EQ(Device->GetDrawer(), first);
    EXPECT_EQ(DrawerCalls, (tLines{"fake 1 pos 30,40", "fake 1 start"}));
    DrawerCalls.clear();

    // Zoomed: chosen again, by the benchmark.
    Device->SetDestRectangle({0, 0, 1280, 960});
    // Chosen within SetDestRectangle itself, without waiting for a pass.
    EXPECT_EQ(Device->GetDrawerType(), dtDBDD);
    EXPECT_EQ(DrawerCalls.back(), "fake 3 size 1280x960");
    DrawerCalls.clear();
    Log.Lines.clear();

    // A new layer size that keeps the zoom: the type that worked, without a
    // benchmark.
    Manager.Width = 320;
    // 320x240 in 1280x960 is a zoom of four in place of two: zoomed before and after, so the type
    // stays.
    Manager.Height = 240;
    Device->NotifyLayerResize(&Manager);
    Device->StartBitmapCompletion(&Manager);
    EXPECT_EQ(Device->GetDrawerType(), dtDBDD);
    EXPECT_EQ(DeviceLog(), (tLines{"Using passthrough draw device: fake 3"}));
    EXPECT_EQ(DrawerCalls, (tLines{"fake 3 pos 0,0", "fake 3 size 1280x960", "fake 3 layer 320x240",
                                   "fake 3 start"}));

    // A new target window drops the drawer until the next pass.
    Device->SetTargetWindow(Handle(0x4560), false);
    EXPECT_EQ(Device->GetDrawer(), nullptr);
    Device->Show();
    Device->EndBitmapCompletion(&Manager);
    Device->SetShowUpdateRect(true);
    // Without a target window nothing is chosen.
    Device->SetTargetWindow(nullptr, false);
    Device->StartBitmapCompletion(&Manager);
    EXPECT_EQ(Device->GetDrawer(), nullptr);
    EXPECT_EQ(DeviceLog(), tLines{});
}

TEST_F(tPassThrough, ASizeTheDrawerRefusesDropsIt)
{
    Make(true, 640, 480, 1280, 960);
    Device->StartBitmapCompletion(&Manager);
    ASSERT_EQ(Device->GetDrawerType(), dtDBDD);
    Log.Lines.clear();

    // Still zoomed: no new choice, but the drawer cannot take the size.
    gTypes[dtDBDD].RefuseDestSize = true;
    // The zoom goes from two to three. The drawer already made sees the new flag through its
    // reference, refuses the size and is let go inside this call, without a log line.
    Device->SetDestRectangle({0, 0, 1920, 1440});
    EXPECT_EQ(Device->GetDrawer(), nullptr);
    EXPECT_EQ(DeviceLog(), tLines{});

    // The next pass chooses among the others.
    Device->StartBitmapCompletion(&Manager);
    // DirectDraw refuses again while it is being made for the benchmark, hence its two lines; of
    // the two left, Direct3D at 200 fps comes before GDI at 250.
    EXPECT_EQ(Device->GetDrawerType(), dtDBD3D);
    EXPECT_EQ(
            DeviceLog(),
            (tLines{"Failed to set destination size and source layer size to draw device drawer",
                    "Could not create drawer object DirectDraw",
                    "benchmark result: GDI : 250.00 fps", "benchmark result: Direct3D : 200.00 fps",
                    "Using passthrough draw device: fake 4"}));
}

TEST_F(tPassThrough, AFailingDrawerIsLoggedAndDropped)
{
    struct tCase
    {
        void (*Configure)();
        const char* Line;
    };
    // The last two differ only in the kind of exception: the engine error's text is logged, the
    // other's is replaced by a fixed one though it says the same.
    const tCase cases[] = {
            {[] { gTypes[dtDBGDI].RefuseDestPos = true; },
             "Failed to set destination position to draw device drawer"},
            {[] { gTypes[dtDBGDI].RefuseDestSize = true; },
             "Failed to set destination size and source layer size to draw device drawer"},
            {[] { gTypes[dtDBGDI].ThrowAtTarget = 1; }, "Failed to create drawer: no surface"},
            {[] { gTypes[dtDBGDI].ThrowAtTarget = 2; }, "Failed to create drawer: unknown reason"},
    };
    for (const tCase& c : cases) {
        SetUp();
        c.Configure();
        Make(true, 640, 480, 640, 480);
        Log.Lines.clear();
        Calls.clear();
        Device->MakeDrawer(dtDBGDI);
        EXPECT_EQ(Device->GetDrawer(), nullptr) << c.Line;
        EXPECT_EQ(Device->GetDrawerType(), dtNone) << c.Line;
        EXPECT_EQ(DeviceLog(), tLines{c.Line});
        // The whole window is asked for again either way.
        EXPECT_EQ(Calls, (tLines{"m invalidate 0,0,641,481"}));
        TearDown();
    }
    // Type 0 makes nothing and asks the factory nothing.
    SetUp();
    Make(true, 640, 480, 640, 480);
    Device->MakeDrawer(dtNone);
    EXPECT_EQ(Device->GetDrawer(), nullptr);
    // The fake factory would make type 0 if asked, and its drawer would have noted its position
    // here.
    EXPECT_EQ(DrawerCalls, tLines{});
}

TEST_F(tPassThrough, ALayerOfNoWidthGetsNoDrawerAndNoComplaint)
{
    // The pass must end quietly, not with the fatal error that a lack of drawers brings.
    Make(true, 0, 480, 640, 480);
    EXPECT_EQ(ErrorOf([&] { Device->StartBitmapCompletion(&Manager); }), "");
    EXPECT_EQ(Device->GetDrawer(), nullptr);
    // The null bitmap header would be read by a fake drawer, so this also shows that the call
    // stops at the device.
    Device->NotifyBitmapCompleted(&Manager, 0, 0, nullptr, nullptr, {0, 0, 1, 1}, 1, 255);
    Device->EndBitmapCompletion(&Manager);
    Device->Show();
    EXPECT_EQ(DeviceLog(), tLines{});
    EXPECT_EQ(DrawerCalls, tLines{});
}

TEST_F(tPassThrough, OptionsAreReadAgainWhenTheyChange)
{
    MOXSetCommandLine(u"-dbstyle", u"gdi");
    Make(true, 640, 480, 640, 480);
    // The device took the new style without a call of ReadDrawerOptions in the test, so making one
    // picks up a change.
    EXPECT_EQ(Device->GetPreferredDrawerType(), dtDBGDI);
    EXPECT_FALSE(tMOXPassThroughDrawDevice::GetUseDoubleBuffering());
    EXPECT_TRUE(tMOXPassThroughDrawDevice::GetSmoothZoom());

    MOXSetCommandLine(u"-usedb", u"yes");
    MOXSetCommandLine(u"-smoothzoom", u"no");
    MOXSetCommandLine(u"-dbstyle", u"d3d");
    tMOXPassThroughDrawDevice::ReadDrawerOptions();
    EXPECT_TRUE(tMOXPassThroughDrawDevice::GetUseDoubleBuffering());
    EXPECT_FALSE(tMOXPassThroughDrawDevice::GetSmoothZoom());
    EXPECT_EQ(tMOXPassThroughDrawDevice::GetDrawerStyle(), dtDBD3D);
    // A device keeps the style it was made with.
    EXPECT_EQ(Device->GetPreferredDrawerType(), dtDBGDI);

    // Values are matched exactly: YES is not yes, and off is not no, so both options fall back to
    // their defaults, no double buffering and smooth zoom.
    MOXSetCommandLine(u"-usedb", u"YES");
    MOXSetCommandLine(u"-smoothzoom", u"off");
    MOXSetCommandLine(u"-dbstyle", u"none");
    tMOXPassThroughDrawDevice::ReadDrawerOptions();
    EXPECT_FALSE(tMOXPassThroughDrawDevice::GetUseDoubleBuffering());
    EXPECT_TRUE(tMOXPassThroughDrawDevice::GetSmoothZoom());
    EXPECT_EQ(tMOXPassThroughDrawDevice::GetDrawerStyle(), dtNone);
}

// The settings dialog offers "-dbstyle" from the option table, below the
// drawers' layer: its values must be "auto" and the drawer rows' values, in
// the rows' order.
TEST(tPassThroughOptions, TheDialogOffersEveryDrawerStyle)
{
    // A comma separates the values and a semicolon ends the part compared here: an item written
    // gdi;text counts as gdi.
    const std::u16string values = MOXGetOptionInfo(tMOXOption::DBStyle).Values;
    std::vector<std::u16string> offered;
    // The <= lets an empty item after a trailing comma be counted; after the last item start is
    // size + 1 and the loop ends.
    for (size_t start = 0; start <= values.size();) {
        size_t end = values.find(u',', start);
        if (end == std::u16string::npos) end = values.size();
        const std::u16string item = values.substr(start, end - start);
        offered.push_back(item.substr(0, item.find(u';')));
        start = end + 1;
    }
    std::vector<std::u16string> expected{u"auto"};
    // Rows without an option have no value for the command line, so the dialog must not offer
    // them.
    for (const tMOXDrawerRow& row : kMOXDrawerRows)
        if (row.Option) expected.push_back(row.Option);
    EXPECT_EQ(offered, expected);
}

TEST_F(tPassThrough, ASecondManagerIsRefusedBeforeAnythingChanges)
{
    Make(true, 640, 480, 640, 480);
    // Adding the manager asks it for an opaque layer and takes a reference beside the one it
    // starts with.
    EXPECT_EQ(Manager.DesiredType, ltOpaque);
    EXPECT_EQ(Manager.Refs, 2);
    tRecordingManager second(Calls, "m2", 10, 10);
    EXPECT_EQ(ErrorOf([&] { Device->AddLayerManager(&second); }),
              "\"passthrough\" device does not support layer manager more than 1");
    EXPECT_EQ(Device->GetLayerManagers(), std::vector<iMOXLayerManager*>{&Manager});
    // Neither the count nor the type, 255 from the start, has moved: the refusal comes before the
    // device touches the newcomer.
    EXPECT_EQ(second.Refs, 1);
    EXPECT_EQ(second.DesiredType, 255);
    // Once the first has gone another may come.
    Device->RemoveLayerManager(&Manager);
    Device->AddLayerManager(&second);
    EXPECT_EQ(second.Refs, 2);
    // second is a local and dies before TearDown ends the device, so it has to be taken out here.
    Device->RemoveLayerManager(&second);
}

TEST_F(tPassThrough, TheMemoryDrawerKeepsThePicture)
{
    const tMOXOverrideScope memory(MemoryDrawerServices());
    Make(false, 4, 2, 4, 2);
    Device->StartBitmapCompletion(&Manager);
    auto* drawer = dynamic_cast<tMOXMemoryDrawer*>(Device->GetDrawer());
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->Frame.GetWidth(), 4);
    EXPECT_EQ(drawer->Frame.GetHeight(), 2);
    // A bottom-up 4 x 2 bitmap: its first row in memory is row 1.
    const zel_uint32 pixels[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    tMOXBitmapInfo info = {};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 32;
    // The clip leaves out the first column of the bitmap, and x = 1 puts the rest at the same
    // place in the frame.
    Device->NotifyBitmapCompleted(&Manager, 1, 0, pixels, &info, {1, 0, 4, 2}, 1, 255);
    Device->EndBitmapCompletion(&Manager);
    Device->Show();
    const auto* row0 = static_cast<const zel_uint32*>(drawer->Frame.GetScanLine(0));
    const auto* row1 = static_cast<const zel_uint32*>(drawer->Frame.GetScanLine(1));
    // Column 0 was not drawn and stays 0; 2, 3, 4 come from the second row in memory, the top one
    // of the picture.
    EXPECT_EQ((std::vector<zel_uint32>(row0, row0 + 4)), (std::vector<zel_uint32>{0, 2, 3, 4}));
    EXPECT_EQ((std::vector<zel_uint32>(row1, row1 + 4)), (std::vector<zel_uint32>{0, 6, 7, 8}));
    EXPECT_EQ(drawer->Starts, 1);
    EXPECT_EQ(drawer->Pieces, 1);
    EXPECT_EQ(drawer->Ends, 1);
    EXPECT_EQ(drawer->Shows, 1);
}

} // namespace
} // namespace MOXTest
