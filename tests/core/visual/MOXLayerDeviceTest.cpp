// Layer trees on the pass-through device, which serves one tree: a second
// primary layer of the window is refused and leaves nothing behind, and the
// composed picture reaches the drawer whole when it is chosen and piece by
// piece afterwards.

#include "core/base/MOXStartup.h"
#include "core/base/SystemIntf.h"
#include "core/visual/LayerManager.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/visual/MOXLayerTestSupport.h"
#include "tests/core/visual/common/MOXMemoryDrawer.h"
#include "tests/core/visual/common/MOXReferenceCompositor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

class tLayerDeviceTest : public tLayerTest
{
protected:
    void SetUp() override
    {
        Device = new tMOXPassThroughDrawDevice;
        tLayerKit::Device = Device;
        tLayerTest::SetUp();
    }
    void TearDown() override
    {
        tLayerTest::TearDown();
        tLayerKit::Device = nullptr;
        tLayerKit::LastRealManager = nullptr;
        Device->Destruct();
    }

    tMOXPassThroughDrawDevice* Device = nullptr;
};

TEST_F(tLayerDeviceTest, ASecondPrimaryLayerIsRefusedWithoutTrace)
{
    tZELNI_BaseLayer* first = NewLayer(nullptr, "first");
    tMOXLayerManager* manager = tLayerKit::LastRealManager;
    ASSERT_EQ(Device->GetLayerManagers().size(), 1u);
    EXPECT_EQ(manager->GetDesiredLayerType(), ltOpaque);

    EXPECT_EQ(Construct({tZELVariant(Window, Window), tZELVariant()}),
              "error: \"passthrough\" device does not support layer manager more than 1");
    // The refused tree's manager is gone with its layer; the first stays.
    EXPECT_EQ(Device->GetLayerManagers(), std::vector<iMOXLayerManager*>{manager});
    EXPECT_EQ(Device->GetPrimaryLayer(), first);
    EXPECT_EQ(manager->GetRefCount(), 2);
    EXPECT_FALSE(Log.HasPrefix("内部エラー"));

    // Once the first is gone another primary layer is taken.
    Release(first);
    EXPECT_TRUE(Device->GetLayerManagers().empty());
    tZELNI_BaseLayer* next = NewLayer(nullptr, "next");
    EXPECT_EQ(Device->GetPrimaryLayer(), next);
}

TEST_F(tLayerDeviceTest, ThePictureReachesTheChosenDrawer)
{
    const tMOXOverrideScope drawers(MemoryDrawerServices());
    MOXGetSubsystemSettings().LayerSplitMode = 1;
    MOXSetDrawThreadNum(1);
    constexpr zel_int w = 96, h = 64;
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(w, h);
    p->SetImageSize(w, h);
    for (zel_int y = 0; y < h; ++y)
        for (zel_int x = 0; x < w; ++x)
            p->GetMainImage()->SetPixel(x, y, 0xFF000000u | zel_uint32(x * 2654435761u ^ y));
    tZELNI_BaseLayer* c = NewLayer(p, "C");
    c->SetType(ltAlpha);
    c->SetBounds({10, 12, 40, 30});
    c->SetImageSize(30, 18);
    for (zel_int y = 0; y < 18; ++y)
        for (zel_int x = 0; x < 30; ++x)
            c->GetMainImage()->SetPixel(x, y, zel_uint32(x * 8) << 24 | 0x3080C0u);
    c->SetVisible(true);

    const auto frameMatches = [&](tMOXMemoryDrawer* drawer) -> ::testing::AssertionResult {
        for (zel_int y = 0; y < h; ++y)
            for (zel_int x = 0; x < w; ++x) {
                const zel_uint32 got = drawer->Frame.GetPixel(x, y);
                const zel_uint32 want = MOXReferencePixel(p, x, y);
                if (got != want) {
                    std::ostringstream s;
                    s << "at (" << x << ", " << y << ") 0x" << std::hex << got << ", not 0x"
                      << want;
                    return ::testing::AssertionFailure() << s.str();
                }
            }
        return ::testing::AssertionSuccess();
    };

    Device->SetDestRectangle({0, 0, w, h});
    Device->SetTargetWindow(reinterpret_cast<tMOXWindowHandle>(std::uintptr_t(0x40)), true);
    Device->Update();
    auto* drawer = dynamic_cast<tMOXMemoryDrawer*>(Device->GetDrawer());
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(Device->GetDrawerType(), dtDrawDib);
    EXPECT_TRUE(Log.Has("Passthrough: Using passthrough draw device: Memory"));
    EXPECT_EQ(drawer->Starts, 1);
    EXPECT_EQ(drawer->Ends, 1);
    EXPECT_TRUE(frameMatches(drawer));

    // A moved child: only what changed comes again, and the picture holds.
    const zel_int pieces = drawer->Pieces;
    c->SetPosition(50, 30);
    Device->Update();
    Device->Show();
    EXPECT_EQ(Device->GetDrawer(), drawer);
    EXPECT_GT(drawer->Pieces, pieces);
    EXPECT_EQ(drawer->Shows, 1);
    EXPECT_TRUE(frameMatches(drawer));

    // A new target window: a new drawer gets the whole picture again.
    Device->SetTargetWindow(reinterpret_cast<tMOXWindowHandle>(std::uintptr_t(0x80)), false);
    Device->Update();
    drawer = dynamic_cast<tMOXMemoryDrawer*>(Device->GetDrawer());
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(frameMatches(drawer));
}

} // namespace
} // namespace MOXTest
