// The supply of register frames: which frames come from blocks and which
// from the heap, where they start, what compaction frees, and finalizers that
// run while the supply compacts or goes away and use it themselves.

#include "script/runtime/ZELDispatch.h"
#include "script/vm/ZELVariantArrayStack.h"
#include "tests/script/common/ZELTestKit.h"

#include <functional>
#include <utility>

using namespace ZEL;
using namespace ZELTest;

namespace {

// An object that runs a function when its last reference goes.
class tProbe : public tZELDispatch
{
public:
    explicit tProbe(std::function<void()> onLastRelease) : OnLastRelease(std::move(onLastRelease))
    {}
    void PrepareDestruction() override
    {
        if (OnLastRelease) OnLastRelease();
    }

private:
    std::function<void()> OnLastRelease;
};

// A value holding a new probe (the value holds the only reference).
tZELVariant ProbeValue(std::function<void()> onLastRelease)
{
    tProbe* probe = new tProbe(std::move(onLastRelease));
    tZELVariant value(static_cast<iZELDispatch2*>(probe));
    probe->Release();
    return value;
}

class tFrameSupplyTest : public tZELObjectTest
{
protected:
    void SetUp() override
    {
        tZELObjectTest::SetUp();
        ZELVariantArrayStackAddRef();
        Supply = ZELGetVariantArrayStack();
        ASSERT_EQ(Supply->GetBlocksAllocated(), 0) << "another user holds the supply";
    }
    void TearDown() override
    {
        if (Supply) ZELVariantArrayStackRelease();
        EXPECT_EQ(ZELGetVariantArrayStack(), nullptr);
        tZELObjectTest::TearDown();
    }

    tZELVariantArrayStack* Supply = nullptr;
};

TEST_F(tFrameSupplyTest, FramesFromBlocksAndFromTheHeap)
{
    const tZELRegisterFrame large = Supply->TakeFrame(1023);
    EXPECT_FALSE(large.FromHeap);
    EXPECT_EQ(large.Registers, Supply->GetBlockVariants(0));
    Supply->GiveBackFrame(large);
    const tZELRegisterFrame tooLarge = Supply->TakeFrame(1024);
    EXPECT_TRUE(tooLarge.FromHeap);
    EXPECT_EQ(Supply->GetBlocksInUse(), 0);
    Supply->GiveBackFrame(tooLarge);

    // A frame that does not fit pushes the next block and starts at its
    // beginning; when it goes, the frames continue in the first block.
    const tZELRegisterFrame first = Supply->TakeFrame(1000);
    const tZELRegisterFrame second = Supply->TakeFrame(100);
    EXPECT_EQ(Supply->GetBlocksInUse(), 2);
    EXPECT_EQ(second.Registers, Supply->GetBlockVariants(1));
    Supply->GiveBackFrame(second);
    EXPECT_EQ(Supply->GetBlocksInUse(), 1);
    const tZELRegisterFrame third = Supply->TakeFrame(10);
    EXPECT_EQ(third.Registers, Supply->GetBlockVariants(0) + 1000);
    Supply->GiveBackFrame(third);
    Supply->GiveBackFrame(first);
    EXPECT_EQ(Supply->GetBlocksInUse(), 0);
    // The blocks stay for reuse.
    EXPECT_EQ(Supply->GetBlocksAllocated(), 2);
    const tZELRegisterFrame reused = Supply->TakeFrame(4);
    EXPECT_EQ(reused.Registers, Supply->GetBlockVariants(0));
    Supply->GiveBackFrame(reused);
}

TEST_F(tFrameSupplyTest, CompactionFreesUnusedBlocksAndLeftovers)
{
    bool released = false;
    tZELRegisterFrame frame = Supply->TakeFrame(1000);
    frame.Registers[3] = ProbeValue([&] { released = true; });
    frame.Registers[4] = u"left over";
    Supply->GiveBackFrame(frame);
    // A frame in a second block, given back: that block is not in use.
    const tZELRegisterFrame a = Supply->TakeFrame(1000);
    Supply->GiveBackFrame(Supply->TakeFrame(100));
    EXPECT_EQ(Supply->GetBlocksAllocated(), 2);
    // Leftovers keep their values until the supply compacts.
    EXPECT_FALSE(released);
    Supply->GiveBackFrame(a);

    const tZELRegisterFrame inUse = Supply->TakeFrame(2);
    inUse.Registers[1] = zel_int64(7);
    Supply->Compact();
    EXPECT_TRUE(released);
    EXPECT_EQ(Supply->GetBlocksAllocated(), 1);
    EXPECT_EQ(inUse.Registers[3].Type(), vtVoid);
    EXPECT_EQ(inUse.Registers[4].Type(), vtVoid);
    // The frame in use keeps its values.
    EXPECT_EQ(inUse.Registers[1].AsInteger(), 7);
    Supply->GiveBackFrame(inUse);

    Supply->Compact();
    EXPECT_EQ(Supply->GetBlocksAllocated(), 0);
    EXPECT_EQ(Supply->GetCurrentUsed(), 0);
}

// A finalizer run by the compaction compacts again and runs code: it gets a
// heap frame and its compaction does nothing.
TEST_F(tFrameSupplyTest, AFinalizerDuringCompactionGetsHeapFrames)
{
    bool ran = false;
    tZELRegisterFrame frame = Supply->TakeFrame(10);
    frame.Registers[5] = ProbeValue([&] {
        ran = true;
        EXPECT_TRUE(Supply->IsBusy());
        const zel_int allocated = Supply->GetBlocksAllocated();
        ZELVariantArrayStackCompact();
        EXPECT_EQ(Supply->GetBlocksAllocated(), allocated);
        const tZELRegisterFrame nested = Supply->TakeFrame(3);
        EXPECT_TRUE(nested.FromHeap);
        nested.Registers[0] = u"nested";
        Supply->GiveBackFrame(nested);
    });
    Supply->GiveBackFrame(frame);
    // A second block, not in use.
    const tZELRegisterFrame first = Supply->TakeFrame(1000);
    Supply->GiveBackFrame(Supply->TakeFrame(100));
    Supply->GiveBackFrame(first);

    const tZELRegisterFrame outer = Supply->TakeFrame(1);
    Supply->Compact();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Supply->IsBusy());
    Supply->GiveBackFrame(outer);
    // Blocks serve frames again.
    const tZELRegisterFrame after = Supply->TakeFrame(3);
    EXPECT_FALSE(after.FromHeap);
    Supply->GiveBackFrame(after);
}

// A frame is given back the way it was taken, also when the supply is no
// longer busy by then.
TEST_F(tFrameSupplyTest, FramesRememberWhereTheyCameFrom)
{
    tZELRegisterFrame kept{nullptr, 0, false};
    tZELRegisterFrame frame = Supply->TakeFrame(10);
    frame.Registers[8] = ProbeValue([&] {
        kept = Supply->TakeFrame(2);
        kept.Registers[1] = u"kept";
    });
    Supply->GiveBackFrame(frame);
    Supply->Compact();
    ASSERT_NE(kept.Registers, nullptr);
    EXPECT_TRUE(kept.FromHeap);
    EXPECT_FALSE(Supply->IsBusy());
    Supply->GiveBackFrame(kept);
    EXPECT_EQ(Supply->GetBlocksInUse(), 0);
}

// The last reference goes while leftovers hold an object whose finalizer runs
// code: that code finds no supply and uses one of its own.
TEST_F(tFrameSupplyTest, AFinalizerWhileTheSupplyGoes)
{
    bool ran = false;
    tZELRegisterFrame frame = Supply->TakeFrame(6);
    frame.Registers[2] = ProbeValue([&] {
        ran = true;
        EXPECT_EQ(ZELGetVariantArrayStack(), nullptr);
        ZELVariantArrayStackAddRef();
        tZELVariantArrayStack* own = ZELGetVariantArrayStack();
        const tZELRegisterFrame nested = own->TakeFrame(2);
        EXPECT_FALSE(nested.FromHeap);
        own->GiveBackFrame(nested);
        ZELVariantArrayStackRelease();
    });
    Supply->GiveBackFrame(frame);
    Supply = nullptr;
    ZELVariantArrayStackRelease();
    EXPECT_TRUE(ran);
}

} // namespace
