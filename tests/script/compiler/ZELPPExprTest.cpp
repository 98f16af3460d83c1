// The directive expressions against a table, and the limits of their parser.

#include "script/compiler/ZELPPExprParser.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

// A row holds the expression, then its expected value or the word "error", then any number of
// NAME=VALUE checks on what the engine holds after evaluation.
TEST_F(tZELObjectTest, DirectiveExpressions)
{
    for (const tRecord& r : ReadTable("pp_expressions.txt")) {
        SCOPED_TRACE("line " + std::to_string(r.Line));
        // With a new engine for each row, values that one expression sets cannot satisfy the
        // checks of a later row.
        tZEL* engine = new tZEL;
        tZELPPExprParser parser(engine, Decode(r.Fields[0].Text));
        if (r.Fields[1].Text == "error") {
            try {
                (void)parser.Evaluate();
                ADD_FAILURE() << "no error";
            } catch (const eZELError& e) {
                // The message is compared too, so an eZELError raised for another reason fails the
                // row.
                EXPECT_EQ(e.GetMessage(), ZELPPError.GetText());
            }
        } else {
            EXPECT_EQ(parser.Evaluate(), std::stol(r.Fields[1].Text));
        }
        // Error rows get here as well, so they can state which values remain after the failure. A
        // check "A=3" splits at index 1 into the name "A" and the number 3.
        for (size_t i = 2; i < r.Fields.size(); ++i) {
            const std::string& check = r.Fields[i].Text;
            const size_t equals = check.find('=');
            EXPECT_EQ(engine->GetPPMapValue(Decode(check.substr(0, equals)).c_str()),
                      std::stol(check.substr(equals + 1)))
                    << check;
        }
        engine->Shutdown();
        engine->Release();
    }
}

TEST_F(tZELObjectTest, DirectiveExpressionNestingIsBounded)
{
    // Far deeper than the parser's stack: a failure, not an exhausted machine.
    tZEL* engine = new tZEL;
    const std::u16string open(20000, u'('), close(20000, u')');
    tZELPPExprParser deep(engine, open + u"1" + close);
    EXPECT_THROW((void)deep.Evaluate(), eZELError);
    // Within it, nesting works.
    tZELPPExprParser nested(engine, std::u16string(2000, u'(') + u"1" + std::u16string(2000, u')'));
    // A tenth of the failing depth must still evaluate, so a limit set too low is noticed; it uses
    // the engine of the failed parse.
    EXPECT_EQ(nested.Evaluate(), 1);
    engine->Shutdown();
    engine->Release();
}

} // namespace
