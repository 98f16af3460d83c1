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

zel_int ZELParserReadToken(zel_int* value, tZELScriptBlock* block)
{
    zel_int slot = 0;
    const zel_int token = block->GetLexicalAnalyzer()->NextToken(slot);
    *value = slot;
    return token;
}

zel_int ZELReportCompileError(const zel_char* message, tZELScriptBlock* block, zel_int position)
{
    const tZELString received(message);
    const tZELString text =
            std::u16string_view(received.c_str(), static_cast<size_t>(received.GetLen()))
                            .starts_with(kSyntaxErrorPrefix)
                    ? ZELFillPlaceholders(ZELSyntaxError, received)
                    : received;
    if (position == -1) {
        const tZELLexicalAnalyzer* lexer = block->GetLexicalAnalyzer();
        position = lexer ? lexer->CurrentPosition() : 0;
    }
    block->RecordFirstError(text, position);
    block->IncrementErrorCount();
    block->GetOwner()->WriteToConsole(
            (text + u" at line " + tZELString(block->PositionToLine(position) + 1)).c_str());
    return 0;
}

zel_int ZELReportParserError(const char* message, tZELScriptBlock* block)
{
    return ZELReportCompileError(tZELString(message).c_str(), block, -1);
}

} // namespace ZEL
