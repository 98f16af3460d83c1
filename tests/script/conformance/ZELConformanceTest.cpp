// The conformance corpus: one script per behaviour under corpus/, each ending
// in the console output it must give, as a comment block:
//
//   /* expect
//   line
//   ...
//   */
//
// Every script runs on its own engine (ZELScriptRunner.h); its output must be
// exactly the expected lines, and no script object may outlive it.

#include "tests/common/MoxScriptExpectation.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/conformance/ZELScriptRunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Object addresses ("0x" and hexadecimal digits) differ from run to run.
std::string MaskAddresses(std::string_view text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "0x") != 0) {
            out += text[at++];
            continue;
        }
        out += "0x#";
        at += 2;
        while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])))
            ++at;
    }
    return out;
}

class tConformanceTest : public ::testing::TestWithParam<std::string>
{};

TEST_P(tConformanceTest, GivesItsExpectedOutput)
{
    const MOXTest::tScriptWithExpectation script =
            MOXTest::SplitExpectation(MoxTestData(GetParam()));
    ASSERT_FALSE(script.Expected.empty()) << "no expected output";
    const ZELTest::tScriptRun run =
            ZELTest::RunScriptText(ZELTest::FromUTF8(script.Text), ZELTest::FromUTF8(GetParam()));
    std::vector<std::string> actual;
    for (const std::u16string& line : run.Lines)
        actual.push_back(MaskAddresses(ZELTest::AsUTF8(line)));
    if (actual != script.Expected) {
        std::string text;
        for (const std::string& line : actual)
            text += line + "\n";
        ADD_FAILURE() << "the script gave\n" << text;
    }
    EXPECT_EQ(run.LeftObjects, 0) << "script objects outlived the script";
}

INSTANTIATE_TEST_SUITE_P(Corpus, tConformanceTest,
                         ::testing::ValuesIn(ZELTest::CorpusScriptNames(ZEL_CONFORMANCE_SCRIPTS)),
                         [](const auto& info) { return ZELTest::CorpusTestName(info.param); });

} // namespace
