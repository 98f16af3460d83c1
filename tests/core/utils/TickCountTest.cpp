#include "core/utils/TickCount.h"
#include "tests/common/MOXOverrideScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace MOX;

namespace {

constexpr zel_uint64 Wrap = zel_uint64{1} << 32;

class TickCountTest : public ::testing::Test
{
protected:
    std::atomic<zel_uint32> Timer{0};
    const tMOXOverrideScope<tMOXClockOverrides> Clock{
            tMOXClockOverrides{{}, [this] { return Timer.load(); }}};
};

TEST_F(TickCountTest, SmallerTimerValueCountsOneWrap)
{
    Timer = 0xFFFFFFF0u;
    EXPECT_EQ(MOXGetTickCount(), Wrap - 16);
    Timer = 16;
    EXPECT_EQ(MOXGetTickCount(), Wrap + 16);
    // Equal values count nothing.
    EXPECT_EQ(MOXGetTickCount(), Wrap + 16);
    Timer = 17;
    EXPECT_EQ(MOXGetTickCount(), Wrap + 17);
}

TEST_F(TickCountTest, WrapWithoutLocksSeenOnce)
{
    tMOXTickWrap wrap;
    auto value = [](zel_uint32 t) { return [t] { return t; }; };
    EXPECT_EQ(wrap.Update(value(5)), 5u);
    EXPECT_EQ(wrap.Update(value(4)), Wrap + 4);
    EXPECT_EQ(wrap.Update(value(3)), 2 * Wrap + 3);
    wrap.Reset();
    EXPECT_EQ(wrap.Update(value(3)), 3u);
}

// Readers racing across a wrap never see the clock jump a wrap forward or go
// back: the 64-bit value is formed with the wrap count it was counted with.
TEST_F(TickCountTest, ConcurrentReadersAcrossWrapStayMonotonic)
{
    tMOXTickWrap wrap;
    std::atomic<zel_uint32> timer{0xFFFFFF00u};
    auto read = [&] { return timer.load(); };
    wrap.Update(read);
    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            zel_uint64 last = 0;
            while (!stop) {
                const zel_uint64 now = wrap.Update(read);
                // Monotonic, and never beyond one wrap plus the last
                // timer value written.
                if (now < last || now > Wrap + 0x200) bad = true;
                last = now;
            }
        });
    }
    for (zel_uint32 step = 0; step < 0x300; ++step) {
        timer = 0xFFFFFF00u + step; // wraps after 0x100 steps
        std::this_thread::yield();
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(wrap.Update(read), Wrap + 0x1FF);
}

} // namespace
