// The conformance corpus with each of its allocations failing in turn: the
// run of a script (ExecuteScript on a ready engine) counts its allocations
// (every operator new and the engine's own string buffers, through the
// engine's test allocation refusal), then runs again once for every N up to
// that count with the N-th allocation refused. Every run must end in success or in an engine error
// that reaches the host (a script error included), never in another
// exception, a crash, a leak (LeakSanitizer watches the process) or a script
// object left alive.
//
// A script of n allocations costs n runs of up to n allocations each, so a
// test takes every k-th N, k chosen to keep it within seconds;
// MOX_ALLOCATION_FAILURE_EVERY=1 in the environment takes every N (the full
// sweep, minutes in all).

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/vm/ZELVariantArrayStack.h"
#include "tests/common/MoxTestData.h"
#include "tests/common/ZELTestAllocator.h"
#include "tests/script/conformance/ZELScriptRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

using namespace ZEL;

namespace {

// A run costs about as much as the allocations it makes, so a test takes
// about this many allocations in all over its runs of one script.
constexpr zel_int64 kAllocationsPerScript = 150000;

// Takes the lines as the host's console would, but never fails: what the
// test keeps is no allocation of the code under test.
class tQuietConsole : public iZELConsoleOutput
{
public:
    void Write(const zel_char*) override {}
    void WriteLine(const zel_char*) override {}
};

enum class tEnd
{
    Success,
    EngineError,
    OtherException,
};

struct tRun
{
    tEnd End = tEnd::Success;
    std::string What;
    zel_int LeftObjects = 0;
};

tRun RunScript(const std::u16string& text, zel_int64 failAt)
{
    ZELCreateArrayObject()->Release();
    ZELCreateDictionaryObject()->Release();
    const zel_int before = ZELGetDispatchObjectCount();
    tRun run;
    tQuietConsole console;
    tZEL* engine = new tZEL;
    engine->SetConsoleOutput(&console);
    ZELTest::InstallScriptOutput(engine);
    const tZELString source(text.c_str());
    try {
        const tZELFailingAllocations failing(failAt);
        engine->ExecuteScript(source);
    } catch (const eZEL&) {
        run.End = tEnd::EngineError;
    } catch (const std::exception& e) {
        run.End = tEnd::OtherException;
        run.What = e.what();
    }
    engine->Shutdown();
    engine->Release();
    ZELVariantArrayStackCompact();
    run.LeftObjects = ZELGetDispatchObjectCount() - before;
    return run;
}

class tAllocationFailureTest : public ::testing::TestWithParam<std::string>
{};

TEST_P(tAllocationFailureTest, EveryFailureEndsInAnErrorOrSuccess)
{
    const std::u16string text = ZELTest::FromUTF8(MoxTestData(GetParam()));
    // The first run fills what the process keeps between runs (the string
    // heap's blocks, the frame supply, the names of the global string map).
    ASSERT_NE(RunScript(text, 0).End, tEnd::OtherException);
    (void)RunScript(text, 0);
    const zel_int64 count = tZELFailingAllocations::Count();
    ASSERT_GT(count, 0);
    const zel_int64 step = tZELFailingAllocations::SweepStep(count, kAllocationsPerScript);
    for (zel_int64 n = 1; n <= count; n += step) {
        const tRun run = RunScript(text, n);
        EXPECT_NE(run.End, tEnd::OtherException)
                << "allocation " << n << " of " << count << ": " << run.What;
        EXPECT_EQ(run.LeftObjects, 0) << "allocation " << n << " of " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, tAllocationFailureTest,
                         ::testing::ValuesIn(ZELTest::CorpusScriptNames(ZEL_CONFORMANCE_SCRIPTS)),
                         [](const auto& info) { return ZELTest::CorpusTestName(info.param); });

} // namespace
