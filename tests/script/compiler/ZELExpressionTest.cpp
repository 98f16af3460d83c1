// Expressions compiled against goldens, and the constant folding table.
//
// A golden file is a list of cases:
//
//   === <name> [expr] [result] [unaryaster] [evalcontext]
//   <source text; "\u{XXXX}" stands for one UTF-16 code unit>
//   --- expect
//   <what CompileAndDisassemble shows: every context's disassembly, the
//   compile error, the console lines>
//
// The words: expression mode, a result wanted, and the "-unaryaster compat"
// and "-evalcontext global" switches.

#include "script/compiler/ZELCodeBuilder.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELCompileDump.h"

#include <memory>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

class tCompilerGoldenTest : public tZELEngineTest, public ::testing::WithParamInterface<const char*>
{};

TEST_P(tCompilerGoldenTest, Cases)
{
    const std::vector<tGoldenCase> cases = ReadGoldenCases(MoxTestData(GetParam()), {"--- expect"});
    ASSERT_FALSE(cases.empty());
    for (const tGoldenCase& c : cases) {
        SCOPED_TRACE(std::string(GetParam()) + " line " + std::to_string(c.Line) + ", case " +
                     c.Name);
        tCompileOptions options;
        for (const std::string& word : c.Words) {
            if (word == "expr") {
                options.ExpressionMode = true;
            } else if (word == "result") {
                options.ResultWanted = true;
            } else if (word == "unaryaster") {
                options.CompatUnaryAsterisk = true;
            } else if (word == "evalcontext") {
                options.WarnEvalOutsideGlobal = true;
            } else {
                ADD_FAILURE() << "unknown option " << word;
            }
        }
        const std::vector<std::string> actual =
                CompileAndDisassemble(Engine, Decode(JoinLines(c.Sections[0])), options);
        if (actual != c.Sections[1]) ADD_FAILURE() << "the case gave\n" << JoinLines(actual, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Goldens, tCompilerGoldenTest,
                         ::testing::Values("expressions.golden", "calls.golden"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// ----- folding ---------------------------------------------------------------------------

// folding.txt: one record a case, "<type> <operand> [<operand>] <outcome>": the
// node type as a token code, the constant operands in the notation of the
// value tables, and the folded value, "node" when an ordinary node is made,
// or an error of the value tables ("!div0", "!conv:...").
using tFoldingTest = tZELScriptBlockTest;

TEST_F(tFoldingTest, Table)
{
    const std::vector<tRecord> records = ReadTable("folding.txt");
    ASSERT_FALSE(records.empty());
    auto context = std::make_unique<tZELCodeBuilder>(nullptr, u"global", ZEL_CTX_TOP_LEVEL, Block);
    for (const tRecord& record : records) {
        SCOPED_TRACE("folding.txt line " + std::to_string(record.Line));
        ASSERT_TRUE(record.Fields.size() == 3 || record.Fields.size() == 4);
        const zel_int type = std::stoi(record.Fields[0].Text);
        std::vector<tZELExprNode*> operands;
        for (size_t i = 1; i + 1 < record.Fields.size(); ++i)
            operands.push_back(context->NewConstantNode(ParseValue(record.Fields[i])));
        const tField& expected = record.Fields.back();
        const auto make = [&] {
            return operands.size() == 1 ? context->NewUnaryNode(type, operands[0])
                                        : context->NewBinaryNode(type, operands[0], operands[1]);
        };
        if (expected.Text == "node") {
            tZELExprNode* node = make();
            EXPECT_EQ(node->GetType(), type);
            EXPECT_EQ(node->GetChildCount(), static_cast<zel_int>(operands.size()));
            continue;
        }
        const tOutcome outcome = ParseOutcome(expected);
        if (outcome.Kind == tOutcome::DivideByZero) {
            EXPECT_THROW(make(), eZELError);
            continue;
        }
        if (outcome.Kind == tOutcome::ConvertError) {
            EXPECT_THROW(make(), eZELVariantError);
            continue;
        }
        tZELExprNode* node = make();
        ASSERT_TRUE(node->IsConstant()) << "not folded";
        EXPECT_TRUE(SameValue(*node->GetValue(), outcome.Result))
                << Describe(*node->GetValue()) << " instead of " << Describe(outcome.Result);
        // A folded unary operator empties its operand; two operands stay.
        const bool operandsKept =
                operands.size() == 2 && operands[0]->IsConstant() && operands[1]->IsConstant();
        EXPECT_EQ(operandsKept, operands.size() == 2);
        EXPECT_FALSE(operands.size() == 1 && operands[0]->IsConstant());
    }
}

TEST_F(tFoldingTest, TheConditionalIsNeverFoldedAndOpenNodesStack)
{
    auto context = std::make_unique<tZELCodeBuilder>(nullptr, u"global", ZEL_CTX_TOP_LEVEL, Block);
    tZELExprNode* a = context->NewConstantNode(tZELVariant(zel_int64(1)));
    tZELExprNode* b = context->NewConstantNode(tZELVariant(zel_int64(2)));
    tZELExprNode* c = context->NewConstantNode(tZELVariant(zel_int64(3)));
    tZELExprNode* node = context->NewTernaryNode(ZEL_T_QUESTION, a, b, c);
    EXPECT_EQ(node->GetType(), ZEL_T_QUESTION);
    EXPECT_EQ(node->GetChild(2), c);
    EXPECT_EQ(node->GetChild(3), nullptr);

    EXPECT_EQ(context->GetOpenNode(), nullptr);
    context->PushOpenNode(a);
    context->PushOpenNode(b);
    EXPECT_EQ(context->GetOpenNode(), b);
    context->PopOpenNode();
    EXPECT_EQ(context->GetOpenNode(), a);
    context->PopOpenNode();
    EXPECT_EQ(context->GetOpenNode(), nullptr);
}

} // namespace
