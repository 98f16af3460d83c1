// The NOVParser class as scripts use it: every script of parser_scripts/
// runs on the host's engine, after the helpers of parser_scripts/lib.zel,
// over a folder in memory that holds the .nov scenarios of parser_scripts/,
// and must leave exactly the log lines written at its end, the parser's own
// lines included (information lines and the dumps of exceptions aside):
//
//   /* expect
//   line
//   */

#include "core/utils/MOXScenarioCache.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace MOX;
using namespace MOXTest;

namespace {

class tParserScript : public tScriptHostTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        MOXClearScenarioCache();
        for (std::string_view name : MoxTestDataNames())
            if (name.ends_with(".nov"))
                Store(Units(Z8(std::string(name))).c_str(),
                      Units(Z8(std::string(MoxTestData(name)))));
    }
    void TearDown() override
    {
        MOXClearScenarioCache();
        tScriptHostTest::TearDown();
    }
};

} // namespace

TEST_P(tParserScript, LeavesItsExpectedLines)
{
    ExpectScriptLines(MoxTestData(GetParam()), GetParam(), MoxTestData("lib.zel"));
}

INSTANTIATE_TEST_SUITE_P(NOVParser, tParserScript,
                         ::testing::ValuesIn(MoxTestScriptNames("lib.zel")),
                         [](const auto& info) { return MOXTest::ScriptTestName(info.param); });
