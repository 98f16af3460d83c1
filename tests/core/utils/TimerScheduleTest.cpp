/*
 * Checks the arithmetic behind timers and paced calls, with the time passed in as a number, so
 * that no thread, sleep or script engine takes part. Script milliseconds become units of 1/65536
 * ms, a pass turns schedules and a time into tick counts and a wait, and the wait becomes a sleep
 * in whole milliseconds. Further tests cover how many ticks are posted, their tags, and the pacing
 * schedule.
 */
#include "core/utils/TimerSchedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace MOX;

namespace {

constexpr zel_uint64 Ms = MOXTimeUnitsPerMs;

// The milliseconds are multiplied by 65536, 0.5 is added and the fraction dropped: 16.67 gives
// 1092485. Zero, negative values and NaN become 0; values too large stop at MOXMaxTimerInterval.
TEST(TimerIntervalTest, ScriptValuesInUnits)
{
    struct tCase
    {
        double Ms;
        zel_uint64 Units;
    } cases[] = {
            {1, 65536},
            {0.00001, 1}, // 0.65536 + 0.5 truncated
            {16.67, 1092485},
            {0, 0},
            {-5, 0},
            {std::nan(""), 0},
            {-std::numeric_limits<double>::infinity(), 0},
            {1e300, MOXMaxTimerInterval},
            {std::numeric_limits<double>::infinity(), MOXMaxTimerInterval},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MOXTimerIntervalFromMs(c.Ms), c.Units) << c.Ms;
    EXPECT_EQ(MOXTimerIntervalToMs(MOXDefaultTimerInterval), 0.0152587890625);
}

struct tPass
{
    std::vector<std::pair<size_t, zel_uint32>> Triggers;
    std::optional<zel_uint64> Wait;
    bool Fired = false;
};

// The schedules are changed in place, so a second call goes on from where the first stopped.
tPass RunPass(std::vector<tMOXTimerSchedule>& timers, zel_uint64 now)
{
    tPass pass;
    pass.Wait = MOXRunTimerPass(timers.data(), timers.size(), now, pass.Fired,
                                [&](size_t i, zel_uint32 n) {
                                    pass.Triggers.push_back({i, n});
                                });
    return pass;
}

TEST(TimerPassTest, CountsUpToFortyDueTicksThenDropsTheBacklog)
{
    const zel_uint64 interval = 10 * Ms;
    std::vector<tMOXTimerSchedule> timers(2);
    timers[0] = {interval, 1000 * Ms, true};
    timers[1] = {interval, 1000 * Ms, true};
    // Timer 0: 40 ticks due (the first at its next tick, 39 intervals on);
    // timer 1 sees 41.
    timers[1].NextTick -= interval;
    // The extra unit matters, because a tick is due only once the time is past it: 1000 ms to 1390
    // ms in steps of 10 makes 40.
    const zel_uint64 now = 1000 * Ms + 39 * interval + 1;
    const tPass pass = RunPass(timers, now);
    ASSERT_EQ(pass.Triggers.size(), 2u);
    EXPECT_EQ(pass.Triggers[0], (std::pair<size_t, zel_uint32>{0, 40}));
    EXPECT_EQ(timers[0].NextTick, 1000 * Ms + 40 * interval);
    EXPECT_EQ(pass.Triggers[1], (std::pair<size_t, zel_uint32>{1, 1}));
    // 41 due ticks are over the limit, so the timer fires once and its period restarts from now,
    // not from the old tick.
    EXPECT_EQ(timers[1].NextTick, now + interval);
    EXPECT_TRUE(pass.Fired);
    // Timer 0 decides the wait: its next tick is at 1400 ms and now is 1390 ms plus one unit,
    // while timer 1 has a whole interval left.
    EXPECT_EQ(pass.Wait, interval - 1);
}

TEST(TimerPassTest, NothingDueAtExactlyNextTick)
{
    std::vector<tMOXTimerSchedule> timers{{Ms, 500, true}};
    const tPass pass = RunPass(timers, 500);
    EXPECT_FALSE(pass.Fired);
    // The wait is 0, but the sleep made from it lasts 3 ms, so a pass after it finds the tick
    // past.
    EXPECT_EQ(pass.Wait, 0u);
}

TEST(TimerPassTest, DisabledAndZeroIntervalTimersNeverFireNorSetTheWait)
{
    std::vector<tMOXTimerSchedule> timers{{0, 0, true}, {Ms, 0, false}};
    const tPass pass = RunPass(timers, 1000 * Ms);
    EXPECT_FALSE(pass.Fired);
    EXPECT_FALSE(pass.Wait.has_value());
    // NaN written as interval stores 0: never fires.
    timers[0].Interval = MOXTimerIntervalFromMs(std::nan(""));
    EXPECT_FALSE(RunPass(timers, 2000 * Ms).Fired);
}

TEST(TimerPassTest, HugeIntervalWaitsAtMostTheLongestSleep)
{
    std::vector<tMOXTimerSchedule> timers{{MOXMaxTimerInterval, 0, true}};
    const tPass pass = RunPass(timers, 1);
    EXPECT_EQ(pass.Triggers.size(), 1u);
    // The wait is cut to 0x7FFFFFFF units, one unit short of 32768 ms, and rounding up gives
    // 32768.
    EXPECT_EQ(pass.Wait, 0x7FFFFFFFu);
    EXPECT_EQ(MOXTimerSleepMs(*pass.Wait), 32768u);
}

TEST(TimerPassTest, SleepRoundsUpAndLastsAtLeastThreeMs)
{
    struct tCase
    {
        zel_uint64 Units;
        zel_uint32 Ms;
    } cases[] = {
            {0, 3},          {1, 3},        {2 * Ms, 3},       {3 * Ms, 3},
            {3 * Ms + 1, 4}, {16 * Ms, 16}, {16 * Ms + 1, 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MOXTimerSleepMs(c.Units), c.Ms) << c.Units;
}

TEST(TimerPassTest, DefaultIntervalFiresOncePerPass)
{
    std::vector<tMOXTimerSchedule> timers(1);
    timers[0].Enabled = true;
    timers[0].NextTick = 100 * Ms + MOXDefaultTimerInterval;
    zel_uint64 now = 100 * Ms;
    for (int i = 0; i < 5; ++i) {
        // This pass only supplies the wait: the tick is still 1000 units ahead, so nothing fires,
        // and the sleep is the 3 ms minimum, 196608 units.
        now += MOXTimerSleepMs(*RunPass(timers, now).Wait) * Ms;
        const tPass pass = RunPass(timers, now);
        // 3 ms is far more than 40 intervals of 1000 units: one tick.
        ASSERT_EQ(pass.Triggers.size(), 1u);
        EXPECT_EQ(pass.Triggers[0].second, 1u);
    }
}

// What is posted is the smaller of the count and the room left, capacity minus queued: 10 ticks
// with 2 of 6 places taken post 4.
TEST(TimerFireTest, PostsUpToTheCapacity)
{
    struct tCase
    {
        zel_uint32 Count;
        zel_int Queued;
        zel_int Capacity;
        bool Lax;
        std::optional<zel_uint32> Posted;
    } cases[] = {
            {3, 0, 6, false, 3},
            {10, 2, 6, false, 4},
            {1, 6, 6, false, std::nullopt}, // full: nothing, counter stays
            {0, 5, 6, false, 0},            // room but no ticks: counter advances
            {70000, 0, 0, false, 65535},    // capacity 0 means 65535
            {1, 65535, 0, false, std::nullopt},
            {1, 0, -1, false, std::nullopt}, // negative capacity posts nothing
            {5, 0, 6, true, 1},              // "-laxtimer": one waiting event
            {5, 1, 6, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MOXTimerPostCount(c.Count, c.Queued, c.Capacity, c.Lax), c.Posted)
                << c.Count << " " << c.Queued << " " << c.Capacity << " " << c.Lax;
}

TEST(TimerFireTest, TagsAreOddAndRepeatAfter65536Batches)
{
    EXPECT_EQ(MOXTimerEventTag(0), 1);
    EXPECT_EQ(MOXTimerEventTag(1), 3);
    EXPECT_EQ(MOXTimerEventTag(2), 5);
    zel_uint16 counter = 65535;
    ++counter;
    EXPECT_EQ(MOXTimerEventTag(counter), 1);
}

// One second is 65536000 units, divided by the rate and truncated: 60 gives 1092266. Rates above
// 1000 stay at one millisecond, and zero or less gives no interval.
TEST(PacingTest, RatesGiveIntervalsOrNoPacing)
{
    struct tCase
    {
        zel_int64 Rate;
        std::optional<zel_uint64> Interval;
    } cases[] = {
            {60, 1092266},      {1, 65536000},     {1000, 65536},
            {100000000, 65536}, {0, std::nullopt}, {-5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tMOXPacingSchedule::IntervalForRate(c.Rate), c.Interval) << c.Rate;
}

TEST(PacingTest, EnablingFiresAtOnceAndMissedCallsAreDropped)
{
    tMOXPacingSchedule pacing;
    pacing.SetInterval(*tMOXPacingSchedule::IntervalForRate(60));
    const zel_uint64 interval = pacing.GetInterval();
    zel_uint64 now = 1000 * Ms + 12345;
    pacing.SetEnabled(true, now);
    auto step = pacing.Step(now);
    EXPECT_TRUE(step.Due);
    EXPECT_LE(step.WaitMs, 17u);
    EXPECT_FALSE(pacing.Step(now).Due);
    // Ten intervals late: one call, and the next lies within one interval.
    now += 10 * interval;
    step = pacing.Step(now);
    EXPECT_TRUE(step.Due);
    EXPECT_LE(step.WaitMs, 17u);
    EXPECT_FALSE(pacing.Step(now).Due);
    // Disabled: nothing due, the thread sleeps long.
    pacing.SetEnabled(false, now);
    step = pacing.Step(now + 100 * interval);
    EXPECT_FALSE(step.Due);
    EXPECT_EQ(step.WaitMs, 10000u);
}

TEST(PacingTest, AFarFutureClockDoesNotHang)
{
    tMOXPacingSchedule pacing;
    pacing.SetInterval(*tMOXPacingSchedule::IntervalForRate(100000000));
    pacing.SetEnabled(true, 0);
    // The clock is now some 2^46 intervals of one millisecond ahead, so the missed calls must be
    // skipped by arithmetic; a loop over them one by one would not end in practical time.
    const auto step = pacing.Step(~zel_uint64{0} >> 2);
    EXPECT_TRUE(step.Due);
    EXPECT_LE(step.WaitMs, 1u);
}

TEST(PacingTest, ContFreqIsReadOnlyWhenTheOptionsChange)
{
    tMOXContFreqCache cache;
    // The arguments are the generation of the options, whether the rate is present, and its value.
    // The first call reads the value even though the generation is 0.
    EXPECT_EQ(cache.Get(0, true, 60), 60);
    EXPECT_EQ(cache.Get(0, true, 30), 60); // same generation: cached
    EXPECT_EQ(cache.Get(1, false, 0), 60); // gone: the earlier rate stays
    EXPECT_EQ(cache.Get(2, true, -5), -5);
}

} // namespace
