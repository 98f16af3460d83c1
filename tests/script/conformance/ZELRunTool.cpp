// zel-run FILE: runs a ZEL script file (UTF-8) on a bare engine and prints
// its console output, one line each and each at once; print(...) and
// Debug.message(...) write lines. Exits with 1 when the script ends in an
// error, 2 when the file cannot be read. Objects the script left behind (a
// reference cycle, say) are reported on the error output after everything
// it printed, which a leak check ending the process cannot take back.

#include "tests/script/conformance/ZELScriptRunner.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zel-run FILE\n"
                             "Runs the ZEL script FILE and prints its console output.\n"
                             "Exit status: 0 when the script ran to its end, 1 after an uncaught\n"
                             "error, 2 when FILE cannot be read.\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "zel-run: cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    bool failed = false;
    const ZELTest::tScriptRun run = ZELTest::RunScriptText(
            ZELTest::FromUTF8(text), ZELTest::FromUTF8(argv[1]), [&](const std::u16string& line) {
                // The trace line that follows an error must not clear it.
                if (line.starts_with(u"error: ")) failed = true;
                std::printf("%s\n", ZELTest::AsUTF8(line).c_str());
                std::fflush(stdout);
            });
    if (run.LeftObjects != 0) {
        std::fprintf(stderr, "zel-run: %d objects were not freed\n", run.LeftObjects);
        std::fflush(stderr);
    }
    return failed ? 1 : 0;
}
