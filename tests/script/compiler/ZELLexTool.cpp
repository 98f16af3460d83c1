// zel-lex: prints the token stream of a ZEL source file, one token a line,
// as the lexer's goldens show it (see ZELTokenDump.h).
//
//   zel-lex [--expr] [--result] [--dicfunc] [--pp=NAME]... FILE
//
// The file is UTF-16LE with the mark FF FE, or UTF-8 (in which "\u{XXXX}"
// stands for one UTF-16 code unit, as in the goldens). "-" reads the standard
// input. The exit code is 1 when the file cannot be read.

#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTokenDump.h"

#include <string>

using namespace ZEL;
using namespace ZELTest;

int main(int argc, char** argv)
{
    tLexOptions options;
    return RunSourceDumpTool(
            argc, argv, "zel-lex", "[--expr] [--result] [--dicfunc] [--pp=NAME]... FILE",
            [&](const std::string& arg) {
                if (arg == "--expr")
                    options.ExpressionMode = true;
                else if (arg == "--result")
                    options.ResultWanted = true;
                else if (arg == "--dicfunc")
                    options.DicFunc = true;
                else if (arg.starts_with("--pp="))
                    options.PPNames.push_back(Decode(arg.substr(5)));
                else
                    return false;
                return true;
            },
            [&](tZEL* engine, const std::u16string& text) {
                return DumpTokens(engine, text, options);
            });
}
