// The construct corpus: small scripts, one file per construct of the
// language, compiled by the parser and compared with their disassembly.
//
// A corpus file is a list of cases:
//
//   === <name>
//   <the script>
//   --- expect
//   <every context of the block (DisassembleBlock, object addresses shown as
//   "0x<address>"), then "error: " and the compile error when there is one,
//   then "console: " and each console line>
//
// Every finished context must also have all its jumps on instructions. With
// the environment variable MOX_UPDATE_GOLDENS set, a native run writes what
// each file gave as <file>.actual in the test's build folder, to review and
// copy over.

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTestAssembler.h"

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
    const std::string list = ZEL_CORPUS_FILES;
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find(';', at), list.size());
        if (end > at) names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

class tCorpusTest : public tZELEngineTest, public ::testing::WithParamInterface<std::string>
{
protected:
    std::vector<std::string> Compile(const std::vector<std::string>& source)
    {
        Console.Lines.clear();
        std::vector<std::string> lines;
        tZELScriptBlock* block = new tZELScriptBlock(Engine);
        const std::u16string text = Decode(JoinLines(source));
        std::string error;
        try {
            block->LoadText(text.c_str());
            block->Parse(text.c_str(), false, false);
        } catch (const eZEL& e) {
            error = "error: " + ToUTF8(Units(e.GetMessage()));
        }
        for (const std::u16string& line : DisassembleBlock(block))
            lines.push_back(MaskAddresses(ToUTF8(line)));
        if (!error.empty()) lines.push_back(error);
        for (const std::u16string& line : Console.Lines)
            lines.push_back("console: " + ToUTF8(line));
        for (const tZELInterCodeContext* context : block->GetContexts()) {
            if (!context->IsCompleted()) continue;
            const std::string problems = CheckJumpTargets(context);
            EXPECT_EQ(problems, "") << ToUTF8(Units(context->GetQualifiedContextLabel()));
        }
        block->ReleaseContexts();
        block->Release();
        return lines;
    }
};

TEST_P(tCorpusTest, CompilesToItsDisassembly)
{
    const std::vector<tGoldenCase> cases = ReadGoldenCases(MoxTestData(GetParam()), {"--- expect"});
    ASSERT_FALSE(cases.empty());
    std::string actualFile;
    for (const tGoldenCase& c : cases) {
        SCOPED_TRACE(GetParam() + " line " + std::to_string(c.Line) + ", case " + c.Name);
        const std::vector<std::string> actual = Compile(c.Sections[0]);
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
