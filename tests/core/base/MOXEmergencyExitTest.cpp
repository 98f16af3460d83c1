// The emergency exit's step with played keys, ticks and counters: the held
// keys end the process after more than 3000 ms, a release starts the count
// again, and the clock goes rough and then precise by its formulas.

#include "core/base/MOXEmergencyExit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MOX;

namespace {

class EmergencyExit : public ::testing::Test
{
protected:
    void SetUp() override { MOXCPUClockState.store(0); }
    void TearDown() override { MOXCPUClockState.store(0); }
};

TEST_F(EmergencyExit, HeldKeysEndTheProcessAfterMoreThan3000ms)
{
    // Each row: the keys at one check, the tick, whether the process ends.
    struct tStep
    {
        bool Held;
        zel_uint32 Now;
        bool Ends;
    };
    const tStep steps[] = {
            {true, 1000, false},  {true, 3000, false},
            {true, 4000, false},  // exactly 3000 ms since the start: not more
            {false, 4200, false}, // a release starts the count again
            {true, 4400, false},  {true, 7200, false},
            {true, 7201, true},
    };
    tMOXEmergencyExitLogic logic(1000, 0);
    for (const tStep& s : steps)
        EXPECT_EQ(logic.Step(s.Held, s.Now, 0), s.Ends) << s.Now;
}

TEST_F(EmergencyExit, KeysHeldAcrossTheTickWrapCount)
{
    // Released 512 ms before the tick wraps, held from 256 ms after.
    tMOXEmergencyExitLogic logic(0xFFFFFE00u, 0);
    EXPECT_FALSE(logic.Step(false, 0xFFFFFE00u, 0));
    EXPECT_FALSE(logic.Step(true, 0x00000100u, 0));
    EXPECT_FALSE(logic.Step(true, 0x00000100u + 2232, 0));
    EXPECT_TRUE(logic.Step(true, 0x00000100u + 2233, 0));
}

TEST_F(EmergencyExit, TheClockGoesRoughThenPrecise)
{
    tMOXEmergencyExitLogic logic(1000, 1000000);
    EXPECT_EQ(logic.WaitMs(), 200u);
    // 200 ms are not more than 200.
    EXPECT_FALSE(logic.Step(false, 1200, 1000000 + 400000000));
    EXPECT_EQ(MOXCPUClockState.load(), 0);
    // 2 GHz for 201 ms.
    const zel_uint64 rough = 1000000 + 402000000;
    EXPECT_FALSE(logic.Step(false, 1201, rough));
    ASSERT_EQ(MOXCPUClockState.load(), 1);
    const long double expectRough = (long double)(402000000 / 100) / 201 * (long double)0.1f;
    EXPECT_EQ(MOXCPUClockMHz.load(), (double)expectRough);
    EXPECT_NEAR(MOXCPUClockMHz.load(), 2000, 0.01);
    EXPECT_EQ(logic.WaitMs(), 500u);
    // Not yet 20000 ms after the new reference.
    EXPECT_FALSE(logic.Step(false, 21201, rough + 40000000000ull));
    EXPECT_EQ(MOXCPUClockState.load(), 1);
    const zel_uint64 precise = rough + 40001234567ull;
    EXPECT_FALSE(logic.Step(false, 21202, precise));
    ASSERT_EQ(MOXCPUClockState.load(), 2);
    const long double expectPrecise = (long double)((precise - rough) / 10000) / 20001 * 10;
    EXPECT_EQ(MOXCPUClockMHz.load(), (double)expectPrecise);
    // Measured once: nothing changes any more.
    EXPECT_FALSE(logic.Step(false, 90000, precise * 3));
    EXPECT_EQ(MOXCPUClockMHz.load(), (double)expectPrecise);
}

TEST_F(EmergencyExit, WithoutACounterNothingIsMeasured)
{
    tMOXEmergencyExitLogic logic(0, 0);
    for (zel_uint32 now = 250; now < 60000; now += 250)
        EXPECT_FALSE(logic.Step(false, now, 0));
    EXPECT_EQ(MOXCPUClockState.load(), 0);
    EXPECT_EQ(logic.WaitMs(), 200u);
    // A counter that stands still measures nothing either.
    tMOXEmergencyExitLogic still(0, 5);
    EXPECT_FALSE(still.Step(false, 300, 5));
    EXPECT_EQ(MOXCPUClockState.load(), 0);
}

} // namespace
