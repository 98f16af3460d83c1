// The languages of the anchor benchmarks, and the program that the compilation
// benchmark (B9) generates in each of them instead of reading it from a file:
// many small functions with loops and conditions, as start-up scripts are,
// and a function "check" that calls each of them once and sums the results,
// so that running the three texts proves them equivalent.

#pragma once

#include <string>

namespace MOX {

enum class tMOXAnchorLanguage
{
    ZEL,
    Lua,
    JavaScript
};

// The file-name extension of the language's scripts (".zel", ".lua", ".js").
const char* MOXAnchorExtension(tMOXAnchorLanguage language);

// The generated program of about that many lines (counted in its ZEL text;
// the others hold the same functions).
std::string MOXGenerateCompileProgram(tMOXAnchorLanguage language, int lines);

} // namespace MOX
