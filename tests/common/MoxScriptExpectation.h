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

} // namespace MOXTest
