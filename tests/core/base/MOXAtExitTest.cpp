// The at-exit list: ascending priority, registration order within a
// priority, registrations during the run dropped, once only, and a failing
// handler that leaves the others running.

#include "core/base/MOXAtExit.h"
#include "script/runtime/ZELError.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace MOX;

namespace {

// Runs at-exit lists and compares what the handlers left behind with what the list's rules allow.
// Each handler that runs appends a number to a shared vector, so the vector holds the exact order
// of the calls, and the callback given to Run collects the error messages as UTF-8. Both vectors
// outlive a single test, so every test has to call Reset before it uses them.
std::vector<int> gCalls;
std::vector<std::string> gReports;
tMOXAtExitList* gRunning = nullptr;

// The number identifies the handler and need not be its priority: Handler<11> is registered at 10
// to tell it from Handler<10>.
template <int N>
void Handler()
{
    gCalls.push_back(N);
}

void Report(const ZEL::tZELString& message)
{
    gReports.push_back(MOXTest::U8(message));
}

void Reset()
{
    gCalls.clear();
    gReports.clear();
}

TEST(MOXAtExit, AscendingPriority)
{
    Reset();
    tMOXAtExitList list;
    list.Add(100, Handler<100>);
    list.Add(10, Handler<10>);
    list.Add(10000, Handler<10000>);
    list.Add(-5, Handler<-5>);
    list.Add(10, Handler<11>);
    list.Add(100, Handler<101>);
    list.Run(Report);
    EXPECT_EQ(gCalls, (std::vector<int>{-5, 10, 11, 100, 101, 10000}));
    EXPECT_TRUE(gReports.empty());
}

TEST(MOXAtExit, OnceOnlyAndLateRegistrationsDropped)
{
    Reset();
    tMOXAtExitList list;
    gRunning = &list;
    list.Add(10, [] {
        gCalls.push_back(1);
        // The handler captures nothing, so it reaches the list through gRunning. Priority 20 lies
        // after the running 10, so an accepted entry would still have its turn and show up as a 2.
        gRunning->Add(20, Handler<2>); // from inside a handler
    });
    list.Run(Report);
    list.Add(5, Handler<3>);
    list.Run(Report);
    EXPECT_EQ(gCalls, (std::vector<int>{1}));
    EXPECT_TRUE(list.HasStarted());
    gRunning = nullptr;
}

TEST(MOXAtExit, EmptyListRunsNothing)
{
    Reset();
    tMOXAtExitList list;
    list.Run(Report);
    EXPECT_TRUE(list.HasStarted());
    EXPECT_TRUE(gCalls.empty());
}

TEST(MOXAtExit, FailingHandlersAreReportedAndTheRestRun)
{
    Reset();
    tMOXAtExitList list;
    list.Add(10, Handler<10>);
    // The three throwing handlers cover an engine error, a standard exception and a plain int. The
    // int carries no text, so a fixed message stands for it.
    list.Add(20, [] { throw ZEL::eZELError(u"engine error"); });
    list.Add(30, Handler<30>);
    list.Add(40, [] { throw std::runtime_error("library error"); });
    list.Add(50, [] { throw 42; });
    list.Add(60, Handler<60>);
    list.Run(Report);
    EXPECT_EQ(gCalls, (std::vector<int>{10, 30, 60}));
    EXPECT_EQ(gReports,
              (std::vector<std::string>{"engine error", "library error", "unknown error"}));
}

} // namespace
