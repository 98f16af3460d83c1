// The draw device's common part between recording layer managers and a
// recording window: coordinates, the primary manager, the list and its
// references.

#include "tests/core/visual/MOXDrawDeviceTestKit.h"

#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace MOXTest {
namespace {

using namespace MOX;
using tLines = std::vector<std::string>;

// Drives tMOXDrawDevice through its public calls and compares the text lines that the recorders
// write, so one expected list fixes which calls came, in what order and with what numbers. The
// managers and the window append to one shared vector, which a test empties with Take before or
// after it acts. The concrete device adds only empty bodies, so what the tests see comes from the
// common base. Reference counts are read straight from the managers: a count starts at 1 for its
// creator and is 2 once the device lists the manager.
class tTestDevice final : public tMOXDrawDevice
{
public:
    void SetTargetWindow(tMOXWindowHandle, bool) override {}
    void Show() override {}
    void StartBitmapCompletion(iMOXLayerManager*) override {}
    void NotifyBitmapCompleted(iMOXLayerManager*, zel_int32, zel_int32, const void*,
                               const tMOXBitmapInfo*, const tMOXRect&, zel_uint8,
                               zel_int32) override
    {}
    void EndBitmapCompletion(iMOXLayerManager*) override {}
};

// Member order matters here. Calls comes first because the recorders keep a reference to it, and
// Device comes last so that it is destroyed first, while the managers and the window it was given
// still exist.
class tDrawDevice : public ::testing::Test
{
protected:
    tLines Calls;
    tRecordingManager First{Calls, "m1", 640, 480};
    tRecordingManager Second{Calls, "m2", 320, 240};
    tRecordingWindow Window{Calls};
    tTestDevice Device;

    // 640 x 480 shown in 1280 x 960 (placed at (10, 20) of the window,
    // which does not count: window positions are relative to it).
    void Zoomed()
    {
        // Lets the window write "m1" for this manager's layer in attention lines instead of the
        // plain word "layer".
        Window.LayerOwner = &First;
        Device.SetWindowInterface(&Window);
        Device.SetDestRectangle({10, 20, 1290, 980});
        Device.AddLayerManager(&First);
    }
    tLines Take()
    {
        tLines lines;
        // The swap empties Calls in place. The recorders refer to that very vector, so it has to
        // stay the same object.
        lines.swap(Calls);
        return lines;
    }
};

struct tCase
{
    const char* Name;
    // The device and managers come in as arguments, so the table can be built before Zoomed sets
    // them up.
    std::function<void(tMOXDrawDevice&, iMOXLayerManager* primary, iMOXLayerManager* other)> Act;
    tLines Expected;
};

// With 640 x 480 shown in 1280 x 960, input positions are halved and the fraction is dropped
// toward zero: 101 gives 50, 51 gives 25, and -3 gives -1 rather than -2. Positions sent to the
// window are doubled, so 50,25 becomes 100,50.
TEST_F(tDrawDevice, ConvertsBetweenWindowAndLayerByTheSizeRatio)
{
    tZELNI_BaseLayer* const layer = First.Layer();
    const tCase cases[] = {
            {"click", [](auto& d, auto*, auto*) { d.OnClick(101, 51); }, {"m1 click 50,25"}},
            {"double click",
             [](auto& d, auto*, auto*) { d.OnDoubleClick(101, 51); },
             {"m1 double click 50,25"}},
            {"down",
             [](auto& d, auto*, auto*) { d.OnMouseDown(101, 51, mbRight, 0x11); },
             {"m1 down 50,25 1 17"}},
            {"up", [](auto& d, auto*, auto*) { d.OnMouseUp(3, 3, mbLeft, 8); }, {"m1 up 1,1 0 8"}},
            {"move",
             [](auto& d, auto*, auto*) { d.OnMouseMove(-3, 1279, 0); },
             {"m1 move -1,639 0"}},
            {"wheel",
             [](auto& d, auto*, auto*) { d.OnMouseWheel(1, -120, 101, 51); },
             {"m1 wheel 1 -120 50,25"}},
            {"keys",
             [](auto& d, auto*, auto*) {
                 // Key values take no part in the conversion. The character comes back as its
                 // code, 65 for A.
                 d.OnKeyDown(13, 1);
                 d.OnKeyUp(13, 0);
                 d.OnKeyPress(u'A');
             },
             {"m1 key down 13 1", "m1 key up 13 0", "m1 key press 65"}},
            {"capture and leaving",
             [](auto& d, auto*, auto*) {
                 d.OnReleaseCapture();
                 d.OnMouseOutOfWindow();
                 d.RecheckInputState();
             },
             {"m1 release capture", "m1 out of window", "m1 recheck"}},
            {"invalidation one more than the corners",
             [](auto& d, auto*, auto*) {
                 // The far corner halves to 640,480 and then gets one added on each axis, while
                 // the near corner stays at 0,0.
                 d.RequestInvalidation({0, 0, 1280, 960});
             },
             {"m1 invalidate 0,0,641,481"}},
            {"cursor position to the window",
             [](auto& d, auto* m, auto*) { d.SetCursorPos(m, 50, 25); },
             {"window cursor pos 100,50"}},
            {"cursor position from the window",
             [](auto& d, auto* m, auto*) {
                 // The starting values differ from the answer, so the check proves both were
                 // written. The window reports 101,51, which halves to 50,25.
                 zel_int32 x = 7, y = 9;
                 d.GetCursorPos(m, x, y);
                 EXPECT_TRUE(x == 50 && y == 25) << x << "," << y;
             },
             {"window get cursor pos"}},
            {"attention point",
             [layer](auto& d, auto* m, auto*) { d.SetAttentionPoint(m, layer, 50, 25); },
             {"window attention m1 100,50"}},
            {"requests without conversion",
             [](auto& d, auto* m, auto*) {
                 d.SetDefaultMouseCursor(m);
                 d.SetMouseCursor(m, -2);
                 d.WindowReleaseCapture(m);
                 d.SetHintText(m, u"hint");
                 d.DisableAttentionPoint(m);
                 d.SetImeMode(m, imOpen);
                 d.ResetImeMode(m);
                 d.NotifyLayerResize(m);
                 d.NotifyLayerImageChange(m);
             },
             {"window default cursor", "window cursor -2", "window release capture",
              "window hint hint", "window attention off", "window ime 2", "window ime reset",
              "window src resize", "window request update"}},
            {"focus",
             [layer](auto& d, auto*, auto*) { d.SetFocusedLayer(layer); },
             {"m1 set focus m1"}},
    };
    Zoomed();
    for (const tCase& c : cases) {
        // Drops lines left by the setup, so that a case is compared with its own lines only.
        Take();
        c.Act(Device, &First, &Second);
        EXPECT_EQ(Take(), c.Expected) << c.Name;
    }
    zel_int32 w = 0, h = 0;
    Device.GetSrcSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(Device.GetPrimaryLayer(), layer);
    // This relies on the focus case in the loop above, which stored the layer in the manager.
    EXPECT_EQ(Device.GetFocusedLayer(), layer);
    // Every call held the manager while it ran, and let it go: the device
    // keeps its one reference.
    EXPECT_EQ(First.Refs, 2);
}

// The two axes are converted independently, so an axis of size zero gives 0 while the other still
// scales.
TEST_F(tDrawDevice, AZeroSizedDestinationGivesZeroWithoutDividing)
{
    Device.SetWindowInterface(&Window);
    // Width 0, height 960: the click's x becomes 0 and its y 51 * 480 / 960 = 25. The invalidated
    // right edge is 0 plus the added one, hence 1.
    Device.SetDestRectangle({0, 0, 0, 960});
    Device.AddLayerManager(&First);
    Device.OnClick(101, 51);
    Device.SetCursorPos(&First, 50, 25);
    Device.RequestInvalidation({0, 0, 1280, 960});
    EXPECT_EQ(Take(),
              (tLines{"m1 click 0,25", "window cursor pos 0,50", "m1 invalidate 0,0,1,481"}));

    // Now the width is 640 and the height 0, so x passes unchanged at 64 and y becomes 0.
    Device.SetDestRectangle({5, 5, 645, 5});
    Device.OnMouseMove(64, 400, 0);
    EXPECT_EQ(Take(), (tLines{"m1 move 64,0 0"}));

    // A primary layer of no size: layer positions become window 0.
    First.Width = First.Height = 0;
    Device.SetCursorPos(&First, 50, 25);
    EXPECT_EQ(Take(), (tLines{"window cursor pos 0,0"}));
}

// Input goes to the primary manager alone, and window requests count only when they come from it.
// Being listed is enough for updates and dumps.
TEST_F(tDrawDevice, OnlyTheFirstManagerIsPrimaryUntilItLeaves)
{
    Zoomed();
    Device.AddLayerManager(&Second);
    EXPECT_EQ(First.Refs, 2);
    EXPECT_EQ(Second.Refs, 2);
    Take();

    Device.OnClick(101, 51);
    Device.OnKeyDown(32, 0);
    // The requests made for the second manager leave no line. The last one, made for the first
    // manager, shows that the window is still reachable.
    Device.SetMouseCursor(&Second, 5);
    Device.SetHintText(&Second, u"no");
    Device.SetCursorPos(&Second, 1, 1);
    Device.NotifyLayerImageChange(&Second);
    Device.NotifyLayerResize(&Second);
    Device.SetMouseCursor(&First, 6);
    EXPECT_EQ(Take(), (tLines{"m1 click 50,25", "m1 key down 32 0", "window cursor 6"}));

    // The other manager learns no position.
    zel_int32 x = 7, y = 9;
    // The position is set to 0,0 without asking the window, as the empty list of lines below
    // confirms.
    Device.GetCursorPos(&Second, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Take(), tLines{});

    // Both are composed and dumped, in the order they came.
    Device.Update();
    Device.DumpLayerStructure();
    EXPECT_EQ(Take(), (tLines{"m1 update", "m2 update", "m1 dump", "m2 dump"}));

    // Removing the primary manager drops the device's reference and promotes the next in the list.
    // The same click now gives 101 * 320 / 1280 = 25 and 51 * 240 / 960 = 12.
    Device.RemoveLayerManager(&First);
    EXPECT_EQ(First.Refs, 1);
    EXPECT_EQ(Device.GetLayerManagers(), std::vector<iMOXLayerManager*>{&Second});
    // 320 x 240 in 1280 x 960 now.
    Device.OnClick(101, 51);
    Device.SetMouseCursor(&Second, 5);
    // The removed manager is no longer primary, so its request is dropped and only cursor 5
    // reaches the window.
    Device.SetMouseCursor(&First, 6);
    EXPECT_EQ(Take(), (tLines{"m2 click 25,12", "window cursor 5"}));
    EXPECT_EQ(Device.GetPrimaryLayer(), Second.Layer());
}

TEST_F(tDrawDevice, AnUnknownManagerIsAnInternalErrorAndChangesNothing)
{
    Zoomed();
    // The whole message is compared, including the place named in it, so changing that text in the
    // device breaks this test.
    EXPECT_EQ(ErrorOf([&] { Device.RemoveLayerManager(&Second); }),
              "内部エラーが発生しました: at core\\visual\\win32\\DrawDevice line 121");
    EXPECT_EQ(Device.GetLayerManagers(), std::vector<iMOXLayerManager*>{&First});
    EXPECT_EQ(First.Refs, 2);
    // The second manager was never added, so its count must stay at the creator's 1. A release
    // made before the lookup failed would show here.
    EXPECT_EQ(Second.Refs, 1);
}

TEST_F(tDrawDevice, WithoutManagersEverythingIsDroppedQuietly)
{
    Device.SetWindowInterface(&Window);
    Device.SetDestRectangle({0, 0, 1280, 960});
    // Nonzero starting values show that the size is really written as 0,0 and not just left alone.
    zel_int32 w = 3, h = 4;
    Device.GetSrcSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Device.GetPrimaryLayer(), nullptr);
    EXPECT_EQ(Device.GetFocusedLayer(), nullptr);
    Device.OnClick(1, 1);
    Device.OnKeyDown(13, 0);
    Device.OnReleaseCapture();
    Device.RequestInvalidation({0, 0, 10, 10});
    Device.Update();
    Device.SetMouseCursor(&First, 1);
    // Without a primary manager the position is left as it was.
    zel_int32 x = 7, y = 9;
    Device.GetCursorPos(&First, x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(Take(), tLines{});
}

TEST_F(tDrawDevice, AManagerWithoutPrimaryLayerGetsNoInput)
{
    Zoomed();
    // The manager stays listed and primary, but it now reports neither a size nor a layer. Calls
    // that carry a position need both ends of the conversion and are dropped.
    First.HasLayer = false;
    Take();
    Device.OnClick(101, 51);
    Device.OnMouseWheel(0, 120, 1, 1);
    Device.RequestInvalidation({0, 0, 10, 10});
    Device.SetCursorPos(&First, 5, 5);
    // Input that needs no position still goes to the manager.
    Device.OnKeyDown(13, 0);
    zel_int32 x = 7, y = 9;
    // The window is still asked, as the expected lines show, but its 101,51 cannot be converted
    // and the result is 0,0.
    Device.GetCursorPos(&First, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Take(), (tLines{"m1 key down 13 0", "window get cursor pos"}));
    zel_int32 w = 3, h = 4;
    Device.GetSrcSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// The manager is present here, so the device has a primary to accept requests from and it is the
// absent window alone that stops them.
TEST_F(tDrawDevice, WithoutAWindowRequestsAreSkipped)
{
    Device.SetDestRectangle({0, 0, 1280, 960});
    Device.AddLayerManager(&First);
    Device.NotifyLayerResize(&First);
    Device.NotifyLayerImageChange(&First);
    Device.SetDefaultMouseCursor(&First);
    Device.SetMouseCursor(&First, 1);
    Device.SetCursorPos(&First, 1, 1);
    Device.WindowReleaseCapture(&First);
    Device.SetHintText(&First, u"x");
    Device.SetAttentionPoint(&First, nullptr, 1, 1);
    Device.DisableAttentionPoint(&First);
    Device.SetImeMode(&First, imClose);
    Device.ResetImeMode(&First);
    zel_int32 x = 7, y = 9;
    // With a primary manager but no window the position is set to 0,0, unlike the case without
    // managers, where it keeps its old values.
    Device.GetCursorPos(&First, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Take(), tLines{});

    // The window that goes away is forgotten the same way.
    Device.SetWindowInterface(&Window);
    Device.SetMouseCursor(&First, 1);
    // Passing null detaches the window, so cursor 2 leaves no line after cursor 1.
    Device.SetWindowInterface(nullptr);
    Device.SetMouseCursor(&First, 2);
    EXPECT_EQ(Take(), (tLines{"window cursor 1"}));
}

// The device must hold its own reference during a call, since a handler may remove the manager
// that is being called.
TEST_F(tDrawDevice, AManagerDroppedByItsOwnHandlerLivesToTheEndOfTheCall)
{
    auto* dying = new tRecordingManager(Calls, "m3", 640, 480);
    // Allocated with new because the last Release deletes it. The fixture's managers leave this
    // flag off.
    dying->DeleteAtZero = true;
    Device.SetDestRectangle({0, 0, 640, 480});
    Device.AddLayerManager(dying);
    dying->Release(); // the device holds the only reference now
    // Inside the handler the count is 2: one for the list and one for the running call. Removal
    // takes it to 1, so the manager and this stored function survive until the handler returns,
    // and "m3 deleted" comes last.
    dying->OnClick = [&] {
        Device.RemoveLayerManager(dying);
        Calls.push_back("after removal " + std::to_string(dying->Refs));
    };
    Device.OnClick(1, 2);
    EXPECT_EQ(Take(), (tLines{"m3 click 1,2", "after removal 1", "m3 deleted"}));
    EXPECT_TRUE(Device.GetLayerManagers().empty());
}

// Both managers had a count of 2 while listed, so 1 afterwards means that exactly the device's
// references were given back.
TEST_F(tDrawDevice, DestructionReleasesTheManagersStillListed)
{
    auto* device = new tTestDevice;
    device->AddLayerManager(&First);
    device->AddLayerManager(&Second);
    // Destruct is called through the interface pointer, and the test itself never deletes the
    // device.
    iMOXDrawDevice* face = device;
    face->Destruct();
    EXPECT_EQ(First.Refs, 1);
    EXPECT_EQ(Second.Refs, 1);
}

} // namespace
} // namespace MOXTest
