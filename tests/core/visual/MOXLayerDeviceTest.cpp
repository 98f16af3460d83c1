// Primary layers on the pass-through device, which serves one tree: a
// second primary layer of the window is refused and leaves nothing behind.

#include "core/visual/PassThroughDrawDevice.h"
#include "tests/core/visual/MOXLayerTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace MOXTest
