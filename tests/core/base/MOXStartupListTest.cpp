// The start-up list: its at-exit rows read top to bottom in the order they
// run, a list runs registered rows in that order whatever the order of
// registration, each row once, and the modules linked here registered their
// start-up rows before the test began.

#include "core/base/MOXStartupList.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXArchive.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXEventPumpThreads.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/utils/TimerIntf.h"
#include "core/visual/BaseWindow.h"
#include "tests/core/MOXTestSupport.h"
#ifdef _WIN32
#include "core/base/win32/MOXObjectMapPipe.h"
#endif

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace MOX;

namespace {

const tMOXAtExitRowInfo& Row(tMOXAtExitRow row)
{
    return kMOXAtExitRows[MOXRowIndex(row)];
}

bool Before(tMOXAtExitRow first, tMOXAtExitRow second)
{
    return MOXRowIndex(first) < MOXRowIndex(second);
}

TEST(MOXStartupList, AtExitRowsAreWrittenInTheOrderTheyRun)
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < std::size(kMOXAtExitRows); ++i) {
        const tMOXAtExitRowInfo& row = kMOXAtExitRows[i];
        EXPECT_TRUE(names.insert(row.Name).second) << row.Name;
        if (i > 0) {
            EXPECT_LE(kMOXAtExitRows[i - 1].Priority, row.Priority) << row.Name;
        }
    }
    // The wave buffers stop before the sound device goes, the threads before
    // the caches they read, and the log goes last.
    EXPECT_EQ(Row(tMOXAtExitRow::WaveSoundBuffers).Priority, 10);
    EXPECT_EQ(Row(tMOXAtExitRow::DirectSound).Priority, 1000);
    EXPECT_TRUE(Before(tMOXAtExitRow::WaveSoundBuffers, tMOXAtExitRow::DirectSound));
    EXPECT_TRUE(Before(tMOXAtExitRow::TimerThread, tMOXAtExitRow::ArchiveFileStreams));
    EXPECT_EQ(Row(tMOXAtExitRow::Log).Priority, 10000);
    EXPECT_EQ(MOXRowIndex(tMOXAtExitRow::Log), std::size(kMOXAtExitRows) - 1);
}

TEST(MOXStartupList, BeforeRestartRowsAreNamedOnce)
{
    std::set<std::string> names;
    for (const tMOXBeforeRestartRowInfo& row : kMOXBeforeRestartRows)
        EXPECT_TRUE(names.insert(row.Name).second) << row.Name;
}

std::vector<int> gCalls;

template <int N>
void Handler()
{
    gCalls.push_back(N);
}

TEST(MOXStartupList, RowsRunInTheirOrderAndOnce)
{
    gCalls.clear();
    tMOXAtExitList list;
    list.Add(tMOXAtExitRow::Log, Handler<6>);
    list.Add(100, Handler<4>);
    list.Add(tMOXAtExitRow::TimerThread, Handler<3>);
    list.Add(tMOXAtExitRow::ArchiveCache, Handler<2>);
    list.Add(tMOXAtExitRow::EventQueues, Handler<1>);
    list.Add(tMOXAtExitRow::ArchiveFileStreams, Handler<5>);
    // A row registered again keeps its first handler.
    list.Add(tMOXAtExitRow::TimerThread, Handler<7>);
    EXPECT_TRUE(list.Has(tMOXAtExitRow::TimerThread));
    EXPECT_FALSE(list.Has(tMOXAtExitRow::DirectSound));
    list.Run(nullptr);
    // The bare priority 100 runs after the rows of 100.
    EXPECT_EQ(gCalls, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

TEST(MOXStartupList, TheLinkedModulesRegisteredTheirStartUpRows)
{
    // Named, so that the link takes their modules in.
    const void* modules[] = {
            reinterpret_cast<const void*>(&MOXClearEventQueues),
            reinterpret_cast<const void*>(&MOXGetArchiveCache),
            reinterpret_cast<const void*>(&MOXShutdownArchiveFileStreams),
            reinterpret_cast<const void*>(&MOXCloseTimerThread),
            reinterpret_cast<const void*>(&MOXReleaseVSyncTimingThread),
            reinterpret_cast<const void*>(&MOXGetMainWindow),
#ifdef _WIN32
            reinterpret_cast<const void*>(&MOXStartObjectHashMapLogProcess),
#endif
    };
    for (const void* module : modules)
        ASSERT_NE(module, nullptr);
    for (std::size_t i = 0; i < std::size(kMOXAtExitRows); ++i) {
        const tMOXAtExitRowInfo& row = kMOXAtExitRows[i];
        if (row.RegisteredAt != tMOXRegisteredAt::StartUp) continue;
        const bool windowsOnly = std::string(row.Module).find("/win32/") != std::string::npos;
        if (windowsOnly && !kWindows) continue;
        EXPECT_TRUE(MOXIsAtExitRowRegistered(static_cast<tMOXAtExitRow>(i))) << row.Name;
    }
    for (std::size_t i = 0; i < std::size(kMOXBeforeRestartRows); ++i)
        EXPECT_TRUE(MOXIsBeforeRestartRowRegistered(static_cast<tMOXBeforeRestartRow>(i)))
                << kMOXBeforeRestartRows[i].Name;
}

} // namespace
