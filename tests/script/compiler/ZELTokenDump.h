// The token stream of a ZEL text as lines of text, for the lexer's goldens and
// the zel-lex tool. The parser is stood in for by the two rules it applies to
// the lexer: after a "." the next word is a member name, and after a "/" or
// "/=" where an operand is expected the slash starts a regular expression.
// An operand is expected after any token but an identifier, a constant, a
// regular expression, ")", "]", "this", "super", "global", "++" and "--".
//
// Lines:
//   <code> <text>                  operators, punctuation and reserved words
//   <code> <NAME> <readable value> constants, identifiers, regular expressions
//   0 END
//   console: <line>                what the engine's console received
//   first error @<position>: <message>
//   directives used                the block met a conditional-compilation directive
//   pp <name> = <value>            conditional-compilation values asked for

#pragma once

#include "script/runtime/ZELEngine.h"

#include <functional>
#include <string>
#include <vector>

namespace ZELTest {

struct tLexOptions
{
    bool ExpressionMode = false;
    bool ResultWanted = false;
    bool DicFunc = false;
    std::vector<std::u16string> PPNames;
};

std::vector<std::string> DumpTokens(ZEL::tZEL* engine, const std::u16string& text,
                                    const tLexOptions& options);

// The source text of the tools: a file ("-" the standard input) in UTF-16LE
// with the mark FF FE, or in UTF-8 in which "\u{XXXX}" stands for one UTF-16
// code unit, as in the goldens. False when the file cannot be read.
bool ReadSourceFile(const char* file, std::u16string& text);

// The body of the tools that print what they make of a source file: reads
// it, prints the lines the dump makes of its text with a new engine, and
// shuts the engine down. Answers 1 when the file cannot be read or a line
// starts with "error", else 0.
int PrintSourceDump(
        const char* tool, const char* file,
        const std::function<std::vector<std::string>(ZEL::tZEL*, const std::u16string&)>& dump);

// The whole of such a tool: its command line, each argument offered first to
// option (false: not one of the tool's options) and else taken as the one
// FILE ("-" or any argument not starting with "--"), then PrintSourceDump.
// A command line that is not right prints "usage: <tool> <usage>" and
// answers 2.
int RunSourceDumpTool(
        int argc, char** argv, const char* tool, const char* usage,
        const std::function<bool(const std::string& arg)>& option,
        const std::function<std::vector<std::string>(ZEL::tZEL*, const std::u16string&)>& dump);

} // namespace ZELTest
