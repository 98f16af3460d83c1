// The generated program of the compilation benchmark. ZEL and JavaScript share
// one text; Lua needs its own keywords and a while loop in place of the
// counting loop, as in the other benchmarks.

#include "bench/anchors/MOXAnchorPrograms.h"

#include <string_view>

namespace MOX {

namespace {

// Lines of one generated function in the ZEL text, and one more for its call
// in "check".
constexpr int kLinesPerFunction = 13 + 1;

void Append(std::string& out, std::string_view pattern, int k)
{
    // "@" stands for the function's number, "%7" and "%5" for it modulo 7
    // and 5, "%4" for the argument "check" passes it.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '@') {
            out += std::to_string(k);
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '2' &&
                   pattern[i + 1] <= '9') {
            const int modulus = pattern[++i] - '0';
            out += std::to_string(modulus == 4 ? k % 4 + 2 : k % modulus);
        } else {
            out += pattern[i];
        }
    }
}

constexpr std::string_view kCFunction = R"(function f@(n) {
    var s = %7;
    for (var i = 0; i < n; i++) {
        if (i % 3 == 0)
            s += i * 2;
        else if (i % 3 == 1)
            s -= 1;
        else
            s += %5;
    }
    while (s > 1000)
        s -= 1000;
    return s + @;
}
)";

constexpr std::string_view kLuaFunction = R"(function f@(n)
    local s = %7
    local i = 0
    while i < n do
        if i % 3 == 0 then
            s = s + i * 2
        elseif i % 3 == 1 then
            s = s - 1
        else
            s = s + %5
        end
        i = i + 1
    end
    while s > 1000 do
        s = s - 1000
    end
    return s + @
end
)";

} // namespace

const char* MOXAnchorExtension(tMOXAnchorLanguage language)
{
    switch (language) {
    case tMOXAnchorLanguage::ZEL: return ".zel";
    case tMOXAnchorLanguage::Lua: return ".lua";
    case tMOXAnchorLanguage::JavaScript: return ".js";
    }
    return "";
}

std::string MOXGenerateCompileProgram(tMOXAnchorLanguage language, int lines)
{
    const bool lua = language == tMOXAnchorLanguage::Lua;
    const int functions = lines / kLinesPerFunction;
    std::string out;
    for (int k = 0; k < functions; ++k)
        Append(out, lua ? kLuaFunction : kCFunction, k);
    out += lua ? "function check()\n    local t = 0\n" : "function check() {\n    var t = 0;\n";
    for (int k = 0; k < functions; ++k)
        Append(out, lua ? "    t = t + f@(%4)\n" : "    t += f@(%4);\n", k);
    out += lua ? "    return t\nend\n" : "    return t;\n}\n";
    return out;
}

} // namespace MOX
