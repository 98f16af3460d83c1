/*
 * Turns a compile failure into a console line and, when a compilation is at hand, into its first
 * recorded error and a higher error count. Parser errors, which bring a narrow string and no
 * position, and errors given with a compilation or a block meet in one routine that settles the
 * text, then the position, then reports. The reporters return 0 and do not stop the compilation,
 * so callers learn of errors from the count. The token hook stands apart: it hands out the lexer's
 * next token with the slot of its value.
 */
#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"

#include <string_view>

namespace ZEL {

namespace {

// Messages of the parser that are syntax errors; only this much is compared.
constexpr std::u16string_view kSyntaxErrorPrefix = std::u16string_view(u"syntax error", 11);

} // namespace

zel_int ZELParserReadToken(zel_int* value, tZELCompilation* compilation)
{
    zel_int slot = 0;
    const zel_int token = compilation->GetLexicalAnalyzer()->NextToken(slot);
    *value = slot;
    return token;
}

namespace {

// Writes the error to the console; counts it in the compilation, if any.
zel_int ReportCompileError(const zel_char* message, tZELScriptBlock* block,
                           tZELCompilation* compilation, zel_int position)
{
    const tZELString received(message);
    const tZELString text =
            std::u16string_view(received.c_str(), static_cast<size_t>(received.GetLen()))
                            .starts_with(kSyntaxErrorPrefix)
                    ? ZELFillPlaceholders(ZELSyntaxError, received)
                    : received;
    // A position of -1 stands for the place the lexer has reached. With no lexer to ask, the error
    // is put at the start of the block.
    if (position == -1) {
        const tZELLexicalAnalyzer* lexer =
                compilation ? compilation->GetLexicalAnalyzer() : nullptr;
        position = lexer ? lexer->CurrentPosition() : 0;
    }
    if (compilation) {
        compilation->RecordFirstError(text, position);
        compilation->IncrementErrorCount();
    }
    block->GetOwner()->WriteToConsole(
            (text + u" at line " + tZELString(block->PositionToLine(position) + 1)).c_str());
    return 0;
}

} // namespace

zel_int ZELReportCompileError(const zel_char* message, tZELCompilation* compilation,
                              zel_int position)
{
    return ReportCompileError(message, compilation->GetBlock(), compilation, position);
}

zel_int ZELReportCompileError(const zel_char* message, tZELScriptBlock* block, zel_int position)
{
    return ReportCompileError(message, block, block->GetCompilation(), position);
}

zel_int ZELReportParserError(const char* message, tZELCompilation* compilation)
{
    return ZELReportCompileError(tZELString(message).c_str(), compilation, -1);
}

} // namespace ZEL
