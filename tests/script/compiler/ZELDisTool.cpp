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

#include <cstdio>
#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: zel-dis [--expr] [--result] [--unaryaster] [--evalcontext] FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    tCompileOptions options;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--expr") {
            options.ExpressionMode = true;
        } else if (arg == "--result") {
            options.ResultWanted = true;
        } else if (arg == "--unaryaster") {
            options.CompatUnaryAsterisk = true;
        } else if (arg == "--evalcontext") {
            options.WarnEvalOutsideGlobal = true;
        } else if (!file && (arg == "-" || !arg.starts_with("--"))) {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (!file) return Usage();

    return PrintSourceDump("zel-dis", file, [&](tZEL* engine, const std::u16string& text) {
        return CompileAndDisassemble(engine, text, options);
    });
}
