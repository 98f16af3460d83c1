// Test scripts that carry their expected output: a closing comment
// "/* expect" ... "*/" lists the lines the script must print.

#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace MOXTest {

struct tScriptWithExpectation
{
    std::string Text;
    std::vector<std::string> Expected;
};

// The script's text before its last "/* expect" comment, and the comment's
// lines; a script without one expects nothing.
inline tScriptWithExpectation SplitExpectation(std::string_view data)
{
    const std::string_view marker = "/* expect\n";
    const size_t at = data.rfind(marker);
    if (at == std::string_view::npos) return {std::string(data), {}};
    tScriptWithExpectation script{std::string(data.substr(0, at)), {}};
    std::istringstream lines{std::string(data.substr(at + marker.size()))};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "*/") break;
        script.Expected.push_back(line);
    }
    return script;
}

// The log lines a script test compares: the engine's dump of each exception
// raised (from its head to its line of dashes) and the information lines
// are left out.
inline std::vector<std::string> ScriptLines(const std::vector<std::string>& log)
{
    std::vector<std::string> lines;
    bool inDump = false;
    for (const std::string& line : log) {
        if (line.starts_with("==== An exception occured")) inDump = true;
        if (inDump) {
            inDump = line.empty() || line.find_first_not_of('-') != std::string::npos;
            continue;
        }
        if (!line.starts_with("(info) ")) lines.push_back(line);
    }
    return lines;
}

// A parameterised test's name from its script's file name: "a-b.zel" is
// "a_b".
inline std::string ScriptTestName(const std::string& file)
{
    std::string name = file.substr(0, file.find('.'));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

} // namespace MOXTest
