// The construct corpus: small scripts, one file per construct of the
// language, compiled by the parser and compared with their disassembly.
//
// A corpus file is a list of cases:
//
//   === <name>
//   <the script>
//   --- expect
//   <what CompileAndDisassemble shows: the disassembly of every context, the
//   compile error, the console lines, and jumps that miss an instruction>
//
// With
// the environment variable MOX_UPDATE_GOLDENS set, a native run writes what
// each file gave as <file>.actual in the test's build folder, to review and
// copy over.

#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELCompileDump.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> names;
    for (const std::string_view name : MoxTestDataNames())
        names.emplace_back(name);
    return names;
}

class tCorpusTest : public tZELEngineTest, public ::testing::WithParamInterface<std::string>
{};

TEST_P(tCorpusTest, CompilesToItsDisassembly)
{
    const std::vector<tGoldenCase> cases = ReadGoldenCases(MoxTestData(GetParam()), {"--- expect"});
    ASSERT_FALSE(cases.empty());
    std::string actualFile;
    for (const tGoldenCase& c : cases) {
        SCOPED_TRACE(GetParam() + " line " + std::to_string(c.Line) + ", case " + c.Name);
        const std::vector<std::string> actual =
                CompileAndDisassemble(Engine, Decode(JoinLines(c.Sections[0])), {});
        if (actual != c.Sections[1]) ADD_FAILURE() << "the case gave\n" << JoinLines(actual, true);
        actualFile += "=== " + c.Name + "\n" + JoinLines(c.Sections[0], true) + "--- expect\n" +
                      JoinLines(actual, true) + "\n";
    }
#ifdef ZEL_CORPUS_OUTPUT_DIR
    if (std::getenv("MOX_UPDATE_GOLDENS")) {
        actualFile.pop_back();
        std::ofstream(std::string(ZEL_CORPUS_OUTPUT_DIR) + "/" + GetParam() + ".actual",
                      std::ios::binary)
                << actualFile;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Corpus, tCorpusTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
