// The conditional-compilation directives, run by the lexer as it meets them:
//
//   @set(expression)   evaluates the expression for its assignments
//   @if(expression)    0 leaves out the text up to the matching @endif
//   @endif             closes the innermost @if whose text was kept
//
// The words are matched as prefixes right after the at-sign, "set" first, then
// "if", then "endif" (so "@ifdef(" is "@if" followed by "def": an error). The
// values live in the engine's map, shared by every script compiled later.
// In a left-out stretch comments are skipped whole, but string literals are
// not recognised: an "@endif" inside quotes there counts.

#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELPPExprParser.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELLiteralParse.h"
#include "script/runtime/ZELScriptBlock.h"

#include <new>
#include <string>

namespace ZEL {

void tZELLexicalAnalyzer::ThrowDirectiveError()
{
    ZELThrowCompileError(ZELPPError, Block, CurrentPosition());
}

zel_int tZELLexicalAnalyzer::HandleDirective()
{
    const zel_char* atSign = Cursor;
    ++Cursor;
    if (ZELMatchLiteralText(Cursor, u"set")) {
        Block->SetUsesConditionalCompilation();
        const zel_char* start;
        zel_int length;
        ReadDirectiveParentheses(start, length);
        (void)EvaluateDirectiveExpression(start, length);
    } else if (ZELMatchLiteralText(Cursor, u"if")) {
        Block->SetUsesConditionalCompilation();
        const zel_char* start;
        zel_int length;
        ReadDirectiveParentheses(start, length);
        if (EvaluateDirectiveExpression(start, length) == 0) return SkipFalseBranch();
        ++DirectiveDepth;
    } else if (ZELMatchLiteralText(Cursor, u"endif")) {
        if (--DirectiveDepth < 0) ThrowDirectiveError();
    } else {
        Cursor = atSign;
        return 2;
    }
    ZELSkipBlanks(Cursor);
    return *Cursor ? 0 : 1;
}

void tZELLexicalAnalyzer::ReadDirectiveParentheses(const zel_char*& start, zel_int& length)
{
    ZELSkipBlanks(Cursor);
    if (*Cursor != u'(') ThrowDirectiveError();
    start = ++Cursor;
    // Parentheses count wherever they stand, also inside quotes.
    for (zel_int level = 0;; ++Cursor) {
        if (!*Cursor) ThrowDirectiveError();
        if (*Cursor == u'(') {
            ++level;
        } else if (*Cursor == u')') {
            if (level == 0) break;
            --level;
        }
    }
    length = static_cast<zel_int>(Cursor - start);
    ++Cursor;
}

void tZELLexicalAnalyzer::SkipDirectiveParentheses()
{
    const zel_char* start;
    zel_int length;
    ReadDirectiveParentheses(start, length);
}

zel_int tZELLexicalAnalyzer::EvaluateDirectiveExpression(const zel_char* start, zel_int length)
{
    try {
        std::u16string text;
        for (const zel_char* p = start; p != start + length; ++p)
            if (*p != ZELMark) text += *p;
        tZELPPExprParser parser(Block->GetOwner(), std::move(text));
        return parser.Evaluate();
    } catch (const eZEL&) {
    } catch (const std::bad_alloc&) {
    }
    // Whatever failed, the directive is in error where it ends.
    ThrowDirectiveError();
}

zel_int tZELLexicalAnalyzer::SkipFalseBranch()
{
    const zel_int outer = DirectiveDepth;
    DirectiveDepth = outer + 1;
    for (;;) {
        const zel_char c = *Cursor;
        if (!c) ThrowDirectiveError();
        if (c == u'/') {
            switch (ZELSkipComment(Cursor)) {
            case ZEL_COMMENT_SKIPPED: continue;
            case ZEL_COMMENT_AT_END: ThrowDirectiveError();
            case ZEL_COMMENT_NONE: ++Cursor; continue;
            }
        }
        ++Cursor;
        if (c != u'@') continue;
        if (ZELMatchLiteralText(Cursor, u"if")) {
            ++DirectiveDepth;
            SkipDirectiveParentheses();
        } else if (ZELMatchLiteralText(Cursor, u"set")) {
            SkipDirectiveParentheses();
        } else if (ZELMatchLiteralText(Cursor, u"endif")) {
            if (DirectiveDepth-- == outer + 1) break;
        }
    }
    ZELSkipBlanks(Cursor);
    return *Cursor ? 0 : 1;
}

} // namespace ZEL
