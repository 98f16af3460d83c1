/*
 * Runs the lexer alone over a text and records as lines its tokens and what the engine reported
 * meanwhile, and supplies the common frame of command-line tools that print such dumps. In a tool,
 * control passes from RunSourceDumpTool through PrintSourceDump to ReadSourceFile and then to the
 * dump function it was given. DumpTokens borrows its caller's engine, so it puts back the console
 * and the switch it changes.
 */
#include "tests/script/compiler/ZELTokenDump.h"

#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace ZEL;

namespace ZELTest {

namespace {

bool EndsOperand(zel_int token)
{
    switch (token) {
    case ZEL_T_SYMBOL:
    case ZEL_T_CONSTVAL:
    case ZEL_T_REGEXP:
    case ZEL_T_RPARENTHESIS:
    case ZEL_T_RBRACKET:
    case ZEL_T_THIS:
    case ZEL_T_SUPER:
    case ZEL_T_GLOBAL:
    case ZEL_T_INCREMENT:
    case ZEL_T_DECREMENT: return true;
    default: return false;
    }
}

// Stops a lexer that would never end.
constexpr int kMaxTokens = 100000;

} // namespace

std::vector<std::string> DumpTokens(tZEL* engine, const std::u16string& text,
                                    const tLexOptions& options)
{
    std::vector<std::string> lines;
    tTestConsole console;
    iZELConsoleOutput* const savedConsole = engine->GetConsoleOutput();
    // The console is a local object, so the saved one must be back in place before this function
    // returns.
    engine->SetConsoleOutput(&console);
    const bool savedDicFunc = ZELReadDicFuncSwitch();
    ZELSetDicFuncSwitch(options.DicFunc);

    tZELScriptBlock* block = new tZELScriptBlock(engine);
    block->LoadText(text.c_str());
    auto compilation = std::make_unique<tZELCompilation>(block);
    {
        // The lexer works on the compilation, so the inner scope ends it before
        // compilation.reset() below.
        tZELLexicalAnalyzer lexer(compilation.get(), text.c_str(), options.ExpressionMode,
                                  options.ResultWanted);
        // Not the end of an operand, so a slash at the very start of the text begins a regular
        // expression.
        zel_int previous = ZEL_T_END;
        // A text that reaches the limit shows it by having no END line.
        for (int n = 0; n < kMaxTokens; ++n) {
            zel_int slot = 0;
            const zel_int token = lexer.NextToken(slot);
            std::string line = std::to_string(token);
            if (token == ZEL_T_END) {
                lines.push_back(line + " END");
                break;
            }
            line += ' ';
            // A value is printed also for tokens of other kinds when the lexer filled the slot.
            if (ZELGetTokenKind(token) == tZELTokenKind::VALUE || slot != 0) {
                line += ZELGetTokenName(token);
                line += ' ';
                line += ToUTF8(Units(ZELVariantToReadableString(lexer.GetValue(slot), 512)));
            } else {
                line += ToUTF8(ZELGetTokenText(token));
            }
            lines.push_back(line);
            if (token == ZEL_T_DOT) lexer.ExpectMemberName();
            // previous is still the token before the slash: in "a / b" it is a symbol and the
            // slash divides, while after "(" a regular expression follows. The slash already has
            // its own line, and the expression comes as the next token.
            if ((token == ZEL_T_SLASH || token == ZEL_T_SLASH_EQUAL) && !EndsOperand(previous))
                lexer.ExpectRegExp();
            previous = token;
        }
    }
    auto add = [&](std::string line, const std::string& more) { lines.push_back(line += more); };
    for (const std::u16string& line : console.Lines)
        add("console: ", ToUTF8(line));
    // The errors are held by the compilation and must be read before it is reset.
    if (compilation->GetErrorCount() != 0)
        add("first error @", std::to_string(compilation->GetFirstErrorPosition()) + ": " +
                                     ToUTF8(Units(compilation->GetFirstErrorMessage())));
    // The compilation was made on the block, so it goes before the block is released.
    compilation.reset();
    if (block->GetUsesConditionalCompilation()) lines.push_back("directives used");
    for (const std::u16string& name : options.PPNames)
        add("pp ", ToUTF8(name) + " = " + std::to_string(engine->GetPPMapValue(name.c_str())));
    block->Release();

    ZELSetDicFuncSwitch(savedDicFunc);
    engine->SetConsoleOutput(savedConsole);
    return lines;
}

bool ReadSourceFile(const char* file, std::u16string& text)
{
    std::string bytes;
    if (std::strcmp(file, "-") == 0) {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        // Binary, so that no line-end translation disturbs the two-byte units of UTF-16.
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.clear();
        // The low byte comes first: 41 00 gives 0x0041. An odd byte at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
    } else {
        text = Decode(bytes);
    }
    return true;
}

int PrintSourceDump(
        const char* tool, const char* file,
        const std::function<std::vector<std::string>(tZEL*, const std::u16string&)>& dump)
{
    std::u16string text;
    // Read before the engine exists, so a failure has nothing to shut down.
    if (!ReadSourceFile(file, text)) {
        std::fprintf(stderr, "%s: cannot read %s\n", tool, file);
        return 1;
    }
    tZEL* engine = new tZEL;
    bool failed = false;
    for (const std::string& line : dump(engine, text)) {
        // Only the start of the line counts: the "first error @" line of DumpTokens does not make
        // the answer 1.
        if (line.starts_with("error")) failed = true;
        std::printf("%s\n", line.c_str());
    }
    engine->Shutdown();
    engine->Release();
    return failed ? 1 : 0;
}

int RunSourceDumpTool(
        int argc, char** argv, const char* tool, const char* usage,
        const std::function<bool(const std::string& arg)>& option,
        const std::function<std::vector<std::string>(tZEL*, const std::u16string&)>& dump)
{
    const char* file = nullptr;
    bool right = true;
    for (int i = 1; i < argc && right; ++i) {
        const std::string arg = argv[i];
        if (option(arg)) continue;
        // The pointer from argv is kept, as arg ends with this round. A second file, or an unknown
        // argument starting with "--", makes the command line wrong, while "-x" counts as a file
        // name.
        if (!file && (arg == "-" || !arg.starts_with("--")))
            file = argv[i];
        else
            right = false;
    }
    if (!right || !file) {
        std::fprintf(stderr, "usage: %s %s\n", tool, usage);
        return 2;
    }
    return PrintSourceDump(tool, file, dump);
}

} // namespace ZELTest
