// The order of the program's shared locks: taking them in ascending rank,
// again while held, or after leaving a higher one passes; taking one below a
// lock held (or a second of the same rank) aborts with both locks' names.

#include "script/runtime/ZELCriticalSection.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZEL;

// Counts violations instead of dying of them while it lives.
class tRecordedViolations
{
public:
    tRecordedViolations()
    {
        Previous = std::exchange(ZELLockRankHandler(), [this](tZELLockRank held,
                                                              tZELLockRank asked) {
            Seen.push_back(std::string(ZELLockRankName(asked)) + " after " + ZELLockRankName(held));
        });
    }
    ~tRecordedViolations() { ZELLockRankHandler() = std::move(Previous); }

    std::vector<std::string> Seen;

private:
    tZELLockRankHandler Previous;
};

TEST(ZELLockRank, AscendingRanksReentriesAndLeftLocksPass)
{
    if (!ZELLockRanksChecked) GTEST_SKIP() << "release build";
    tRecordedViolations violations;
    tZELCriticalSection storage(tZELLockRank::Storage), log(tZELLockRank::Log),
            strings(tZELLockRank::StringPool);
    {
        tZELCriticalSectionHolder a(storage), b(log), c(strings), d(storage), e(log);
    }
    {
        tZELCriticalSectionHolder a(storage);
        {
            tZELCriticalSectionHolder b(log);
        }
        // The log is left: the storage lock's own re-entry and the pool pass.
        tZELCriticalSectionHolder c(storage), d(strings);
    }
    EXPECT_TRUE(violations.Seen.empty());
}

TEST(ZELLockRank, LowerRankOrSameRankAfterAHigherOneIsReported)
{
    if (!ZELLockRanksChecked) GTEST_SKIP() << "release build";
    tRecordedViolations violations;
    tZELCriticalSection storage(tZELLockRank::Storage), log(tZELLockRank::Log),
            cacheA(tZELLockRank::ArchiveCache), cacheB(tZELLockRank::ArchiveCache);
    {
        tZELCriticalSectionHolder a(log), b(storage);
    }
    {
        tZELCriticalSectionHolder a(cacheA), b(cacheB);
    }
    EXPECT_EQ(violations.Seen,
              (std::vector<std::string>{"storage lock after log lock",
                                        "archive cache lock after archive cache lock"}));
}

void TakeTheStorageLockUnderTheLog()
{
    tZELCriticalSection storage(tZELLockRank::Storage), log(tZELLockRank::Log);
    tZELCriticalSectionHolder a(log), b(storage);
}

TEST(ZELLockRankDeathTest, TakingALockAgainstTheOrderAbortsWithBothNames)
{
    if (!ZELLockRanksChecked) GTEST_SKIP() << "release build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TakeTheStorageLockUnderTheLog(),
                 "storage lock \\(rank 100\\) taken while holding log lock \\(rank 200\\)");
}

} // namespace
