// The Storages class as scripts use it: every script of storages_scripts/
// runs on the host's engine over a folder in memory and must leave exactly
// the log lines written at its end (information lines and the dumps of
// exceptions aside):
//
//   /* expect
//   line
//   */
//
// The folder holds data/readme.txt, shadow.txt, auto/only_here.txt and
// auto/shadow.txt.

#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXScriptManager.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

class tStoragesScript : public tScriptHostTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        Store(u"data/readme.txt", u"readme");
        Store(u"shadow.txt", u"here");
        Store(u"auto/only_here.txt", u"only");
        Store(u"auto/shadow.txt", u"there");
    }
    void TearDown() override
    {
        MOXRemoveAutoPath(u"auto/");
        tScriptHostTest::TearDown();
    }
};

} // namespace

TEST_P(tStoragesScript, LeavesItsExpectedLines)
{
    const MOXTest::tScriptWithExpectation script =
            MOXTest::SplitExpectation(MoxTestData(GetParam()));
    Log.Lines.clear();
    const std::string error =
            MOXTest::ErrorOf([&] { MOXExecuteScript(Z8(script.Text), Z8(GetParam()), 0); });
    EXPECT_EQ(error, "");
    const std::vector<std::string> lines = MOXTest::ScriptLines(Log.Lines);
    EXPECT_EQ(lines, script.Expected);
}

INSTANTIATE_TEST_SUITE_P(Storages, tStoragesScript, ::testing::ValuesIn(MoxTestScriptNames()),
                         [](const auto& info) { return MOXTest::ScriptTestName(info.param); });
