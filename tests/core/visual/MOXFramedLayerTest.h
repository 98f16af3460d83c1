// The fixture of the layer tests that compose: the layer kit's trees get real
// managers over a draw device that keeps the frame in memory, composed in
// bands of one direction on the calling thread. What a test changed of that
// is put back at its end.

#pragma once

#include "core/base/MOXStartup.h"
#include "core/base/SystemIntf.h"
#include "tests/core/visual/MOXLayerTestSupport.h"
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

namespace MOXTest {

class tFramedLayerTest : public tLayerTest
{
protected:
    tFramedLayerTest(zel_int width, zel_int height) : FrameWidth(width), FrameHeight(height) {}

    void SetUp() override
    {
        Device = new tMOXMemoryDrawDevice(FrameWidth, FrameHeight);
        tLayerKit::Device = Device;
        tLayerTest::SetUp();
        Defaults();
    }
    void TearDown() override
    {
        tLayerTest::TearDown();
        tLayerKit::Device = nullptr;
        tLayerKit::LastRealManager = nullptr;
        tLayerKit::OnPaint = nullptr;
        Device->Destruct();
        Device = nullptr;
        Defaults();
    }

    tMOXMemoryDrawDevice* Device = nullptr;

private:
    static void Defaults()
    {
        MOX::MOXGetSubsystemSettings().LayerSplitMode = 1;
        MOX::MOXSetDrawThreadNum(1);
    }

    const zel_int FrameWidth, FrameHeight;
};

} // namespace MOXTest
