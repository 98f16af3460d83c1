// Runs a script text on a new engine and collects what it writes to the
// engine's console: the conformance corpus and the zel-run tool use it.
//
// The engine is bare: the built-in classes and two ways to write a line,
// the global function print(...) and Debug.message(...), each writing the
// string forms of its arguments joined by one blank. A script error that
// leaves the script ends the output with the lines "error: " + its message
// and, when it has one, "trace: " + its trace. The engine is shut down and
// released before the run answers, so every object the script made is gone
// by then unless something leaks.

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ZEL {
class tZEL;
}

namespace ZELTest {

struct tScriptRun
{
    std::vector<std::u16string> Lines;
    // Live script objects after the run, less those before it.
    int LeftObjects = 0;
};

// Each line is also handed to onLine (when given) as soon as it is written, so
// that a tool can show it before anything that may end the process.
tScriptRun RunScriptText(std::u16string_view text, std::u16string_view name,
                         const std::function<void(const std::u16string&)>& onLine = {});

// Gives an engine the global print(...) and Debug.message(...) that
// RunScriptText's engines have.
void InstallScriptOutput(ZEL::tZEL* engine);

// The scripts of the corpus, from the list of file names separated by ';'
// that the build passes, and the test name of a script: its file name up to
// the first '.', with '_' for everything but letters and digits.
std::vector<std::string> CorpusScriptNames(std::string_view list);
std::string CorpusTestName(std::string_view fileName);

// UTF-8 and UTF-16 for files and output (invalid bytes become U+FFFD).
std::u16string FromUTF8(std::string_view text);
std::string AsUTF8(std::u16string_view text);

} // namespace ZELTest
