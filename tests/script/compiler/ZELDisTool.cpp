// zel-dis: compiles a ZEL source file and prints the disassembly of every code
// context, then the compile error and the console lines (see
// ZELCompileDump.h). Nothing runs.
//
//   zel-dis [--expr] [--result] [--unaryaster] [--evalcontext] FILE
//
// The file is UTF-16LE with the mark FF FE, or UTF-8 (in which "\u{XXXX}"
// stands for one UTF-16 code unit, as in the goldens). "-" reads the standard
// input. The exit code is 1 when the text did not compile.

#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELCompileDump.h"
#include "tests/script/compiler/ZELTokenDump.h"

#include <string>

using namespace ZEL;
using namespace ZELTest;

int main(int argc, char** argv)
{
    tCompileOptions options;
    return RunSourceDumpTool(
            argc, argv, "zel-dis", "[--expr] [--result] [--unaryaster] [--evalcontext] FILE",
            [&](const std::string& arg) {
                if (arg == "--expr")
                    options.ExpressionMode = true;
                else if (arg == "--result")
                    options.ResultWanted = true;
                else if (arg == "--unaryaster")
                    options.CompatUnaryAsterisk = true;
                else if (arg == "--evalcontext")
                    options.WarnEvalOutsideGlobal = true;
                else
                    return false;
                return true;
            },
            [&](tZEL* engine, const std::u16string& text) {
                return CompileAndDisassemble(engine, text, options);
            });
}
