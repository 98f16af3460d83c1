#include "tests/script/compiler/ZELTokenDump.h"

#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

using namespace ZEL;

namespace ZELTest {

namespace {

bool EndsOperand(zel_int token)
{
    switch (token) {
    case ZEL_T_SYMBOL:
    case ZEL_T_CONSTVAL:
    case ZEL_T_REGEXP:
    case ZEL_T_RPARENTHESIS:
    case ZEL_T_RBRACKET:
    case ZEL_T_THIS:
    case ZEL_T_SUPER:
    case ZEL_T_GLOBAL:
    case ZEL_T_INCREMENT:
    case ZEL_T_DECREMENT: return true;
    default: return false;
    }
}

// Stops a lexer that would never end.
constexpr int kMaxTokens = 100000;

} // namespace

std::vector<std::string> DumpTokens(tZEL* engine, const std::u16string& text,
                                    const tLexOptions& options)
{
    std::vector<std::string> lines;
    tTestConsole console;
    iZELConsoleOutput* const savedConsole = engine->GetConsoleOutput();
    engine->SetConsoleOutput(&console);
    const bool savedDicFunc = ZELReadDicFuncSwitch();
    ZELSetDicFuncSwitch(options.DicFunc);

    tZELScriptBlock* block = new tZELScriptBlock(engine);
    block->LoadText(text.c_str());
    {
        tZELLexicalAnalyzer lexer(block, text.c_str(), options.ExpressionMode,
                                  options.ResultWanted);
        zel_int previous = ZEL_T_END;
        for (int n = 0; n < kMaxTokens; ++n) {
            zel_int slot = 0;
            const zel_int token = lexer.NextToken(slot);
            std::string line = std::to_string(token);
            if (token == ZEL_T_END) {
                lines.push_back(line + " END");
                break;
            }
            line += ' ';
            if (ZELGetTokenKind(token) == tZELTokenKind::VALUE || slot != 0) {
                line += ZELGetTokenName(token);
                line += ' ';
                line += ToUTF8(Units(ZELVariantToReadableString(lexer.GetValue(slot), 512)));
            } else {
                line += ToUTF8(ZELGetTokenText(token));
            }
            lines.push_back(line);
            if (token == ZEL_T_DOT) lexer.ExpectMemberName();
            if ((token == ZEL_T_SLASH || token == ZEL_T_SLASH_EQUAL) && !EndsOperand(previous))
                lexer.ExpectRegExp();
            previous = token;
        }
    }
    auto add = [&](std::string line, const std::string& more) { lines.push_back(line += more); };
    for (const std::u16string& line : console.Lines)
        add("console: ", ToUTF8(line));
    if (block->GetErrorCount() != 0)
        add("first error @", std::to_string(block->GetFirstErrorPosition()) + ": " +
                                     ToUTF8(Units(block->GetFirstErrorMessage())));
    if (block->GetUsesConditionalCompilation()) lines.push_back("directives used");
    for (const std::u16string& name : options.PPNames)
        add("pp ", ToUTF8(name) + " = " + std::to_string(engine->GetPPMapValue(name.c_str())));
    block->Release();

    ZELSetDicFuncSwitch(savedDicFunc);
    engine->SetConsoleOutput(savedConsole);
    return lines;
}

} // namespace ZELTest
