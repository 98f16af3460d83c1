// The draw-thread pool: thread counts from the setting and the processors,
// the band threshold, workers made, ended and given ideal processors, the
// last band on the caller, and many rounds with changing counts that write
// exactly what one thread writes.

#include "core/visual/MOXDrawThreadPool.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace MOX;

namespace {

class tDrawThreadPoolTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void TearDown() override
    {
        MOXSetDrawThreadNum(1);
        MOXBeginThreadTask(0);
        MOXEndThreadTask();
        Held.reset();
    }
    // The test's processors, in force until the pool is back to one thread.
    void Use(tMOXDrawThreadOverrides overrides) { Held.emplace(std::move(overrides)); }

private:
    std::optional<tMOXOverrideScope<tMOXDrawThreadOverrides>> Held;
};

// Ideal processors the workers asked for.
std::mutex gIdealLock;
std::vector<zel_uint32> gIdeal;

tMOXDrawThreadOverrides Processors(zel_int count, zel_uint32 mask)
{
    return {[count] { return count; }, [mask] { return mask; },
            [](zel_uint32 p) {
                std::lock_guard<std::mutex> lock(gIdealLock);
                gIdeal.push_back(p);
            }};
}

void Round(zel_int n)
{
    MOXBeginThreadTask(n);
    for (zel_int i = 0; i < n; ++i)
        MOXExecThreadTask([](void*) {}, nullptr);
    MOXEndThreadTask();
}

TEST_F(tDrawThreadPoolTest, ThreadCounts)
{
    Use(Processors(16, 0xFFFF));
    EXPECT_EQ(MOXGetProcessorNum(), 16);
    struct tRow
    {
        zel_int Setting, Threads;
    };
    for (const tRow& r : {tRow{1, 1}, tRow{0, 8}, tRow{-3, 8}, tRow{3, 3}, tRow{100, 8}}) {
        MOXSetDrawThreadNum(r.Setting);
        EXPECT_EQ(MOXGetDrawThreadNum(), r.Setting);
        EXPECT_EQ(MOXGetThreadNum(), r.Threads) << r.Setting;
    }
    Use(Processors(2, 3));
    MOXSetDrawThreadNum(-1);
    EXPECT_EQ(MOXGetThreadNum(), 2);
    // One band below cost x 1000 pixels.
    MOXSetDrawThreadNum(4);
    EXPECT_EQ(MOXGetThreadTaskNum(149999, 150), 1);
    EXPECT_EQ(MOXGetThreadTaskNum(150000, 150), 4);
    EXPECT_EQ(MOXGetThreadTaskNum(0, 0), 4);
}

TEST_F(tDrawThreadPoolTest, WorkersFollowTheSetting)
{
    gIdeal.clear();
    Use(Processors(16, 0x0A));
    // The default setting makes no worker.
    MOXSetDrawThreadNum(1);
    Round(1);
    EXPECT_EQ(MOXGetDrawThreadWorkerCount(), 0);
    // Automatic on 16 processors: 7 workers and the caller, on the allowed
    // processors in turn.
    MOXSetDrawThreadNum(0);
    Round(8);
    EXPECT_EQ(MOXGetDrawThreadWorkerCount(), 7);
    {
        std::lock_guard<std::mutex> lock(gIdealLock);
        EXPECT_EQ(gIdeal, (std::vector<zel_uint32>{1, 3, 1, 3, 1, 3, 1}));
    }
    // 4 threads, then 2: two of the three workers end at the next round.
    MOXSetDrawThreadNum(4);
    Round(4);
    EXPECT_EQ(MOXGetDrawThreadWorkerCount(), 3);
    MOXSetDrawThreadNum(2);
    EXPECT_EQ(MOXGetDrawThreadWorkerCount(), 3);
    Round(2);
    EXPECT_EQ(MOXGetDrawThreadWorkerCount(), 1);
    // Without an allowed processor the system chooses.
    gIdeal.clear();
    Use(Processors(4, 0));
    MOXSetDrawThreadNum(1);
    Round(1);
    MOXSetDrawThreadNum(2);
    Round(2);
    std::lock_guard<std::mutex> lock(gIdealLock);
    EXPECT_EQ(gIdeal, std::vector<zel_uint32>{32});
}

// A band: rows [Top, Bottom) of a shared image, and the thread it ran on.
struct tBand
{
    std::vector<zel_uint8>* Image;
    zel_int Width, Top, Bottom;
    unsigned Seed;
    std::thread::id RanOn;
};

void DrawBand(void* data)
{
    tBand& band = *static_cast<tBand*>(data);
    band.RanOn = std::this_thread::get_id();
    for (zel_int y = band.Top; y < band.Bottom; ++y)
        for (zel_int x = 0; x < band.Width; ++x)
            (*band.Image)[size_t(y * band.Width + x)] = zel_uint8(
                    (unsigned(x) * 31u + unsigned(y) * 17u + band.Seed) * 2654435761u >> 24);
}

// Draws an image in n bands as the bitmap operations split them.
std::vector<tBand> Draw(std::vector<zel_uint8>& image, zel_int width, zel_int height, zel_int n,
                        unsigned seed)
{
    std::vector<tBand> bands(static_cast<size_t>(n));
    for (zel_int i = 0; i < n; ++i)
        bands[size_t(i)] = {&image, width, i * height / n, (i + 1) * height / n, seed, {}};
    MOXBeginThreadTask(n);
    for (tBand& band : bands)
        MOXExecThreadTask(DrawBand, &band);
    MOXEndThreadTask();
    return bands;
}

TEST_F(tDrawThreadPoolTest, TheLastBandRunsOnTheCaller)
{
    MOXSetDrawThreadNum(3);
    std::vector<zel_uint8> image(40);
    const std::vector<tBand> bands = Draw(image, 4, 10, MOXGetThreadNum(), 1);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].Bottom - bands[0].Top, 3);
    EXPECT_EQ(bands[1].Bottom - bands[1].Top, 3);
    EXPECT_EQ(bands[2].Top, 6);
    EXPECT_EQ(bands[2].RanOn, std::this_thread::get_id());
    EXPECT_NE(bands[0].RanOn, std::this_thread::get_id());
    EXPECT_NE(bands[1].RanOn, std::this_thread::get_id());
}

TEST_F(tDrawThreadPoolTest, ManyRoundsWriteWhatOneThreadWrites)
{
    Use(Processors(8, 0xFF));
    std::mt19937 random(7);
    const zel_int width = 24, height = 37;
    for (int round = 0; round < 10000; ++round) {
        if (round % 100 == 0) MOXSetDrawThreadNum(zel_int(random() % 10) - 1);
        // Sometimes more bands than threads: workers take the next band as
        // they finish.
        const zel_int n = random() % 4 ? MOXGetThreadNum() : 1 + zel_int(random() % 12);
        const unsigned seed = unsigned(round);
        std::vector<zel_uint8> banded(size_t(width * height), 0), alone(size_t(width * height), 0);
        Draw(banded, width, height, n, seed);
        tBand whole = {&alone, width, 0, height, seed, {}};
        DrawBand(&whole);
        ASSERT_EQ(banded, alone) << "round " << round << ", " << n << " bands";
    }
}

} // namespace
