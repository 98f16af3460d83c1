// tZELLexicalAnalyzer: turns one ZEL source text into the tokens the parser
// reads (codes in ZELTokens.h). A script block makes one for each parse.
//
// The text is copied once and never moved: a CR LF pair becomes the mark
// U+FFFF followed by LF and a lone CR becomes LF, so line ends read as one LF
// inside string literals while every position still counts code units of the
// original text. The mark is blank between tokens and is stepped over inside
// them. In expression mode the copy ends with an added ";", and with a result
// wanted the first token is a "return" that the text does not hold; in
// statement mode a first line starting with "#!" is a comment.
//
// Literals (numbers, strings, octets, regular expressions and the value words
// true, false, null, NaN and Infinity) become values in a list owned by the
// lexer; a token carries the index of its value (0, a void value, for tokens
// without one). The parser copies what it keeps before the lexer goes. The
// tokens of one identifier share one value and its reserved-word lookup is
// made once per parse: a script repeats few names many times.
//
// The parser settles two questions the lexer cannot: right after it has taken
// a "/" or "/=" where an operand is expected it calls ExpectRegExp, and the
// next token is a regular expression read again from just after that slash;
// right after a "." it calls ExpectMemberName, and the next word is a member
// name even when it is a reserved word. Both calls come before the parser
// asks for the next token.
//
// An embeddable string, @"text &expr; text ${expr} text", reaches the parser
// as tokens that join the pieces: ( "text" + string ( expr ) + ... ).
// Conditional-compilation directives (@set, @if, @endif) run as the lexer
// meets them and the text of false branches is skipped.
//
// Every error raised while a token is read becomes a compile error reported
// through ZELReportCompileError at the lexer's position, and the token
// stream ends there: NextToken answers 0 from then on.

#pragma once

#include "script/runtime/ZELVariant.h"

#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace ZEL {

class tZELCompilation;
class tZELScriptBlock;

class tZELLexicalAnalyzer
{
public:
    // One queued token.
    struct tTokenPair
    {
        zel_int Token;
        zel_int ValueSlot;
    };

    // One embeddable string being read.
    struct tEmbeddableExpressionData
    {
        // 0: the opening parenthesis is still to come; 1: reading text;
        // 2: reading an embedded expression.
        zel_uint8 State;
        // The lexer's bracket depth where the string began.
        zel_int BracketDepth;
        // The token that ends the current expression: ";" after "&", "}"
        // after "${".
        zel_int CloseToken;
        zel_char Delimiter;
        // A piece was produced: the next one needs a "+" first.
        bool NeedPlus;
    };

    // Reads for the compilation, which counts its errors.
    tZELLexicalAnalyzer(tZELCompilation* compilation, const zel_char* text, bool expressionMode,
                        bool resultWanted);
    ~tZELLexicalAnalyzer();
    tZELLexicalAnalyzer(const tZELLexicalAnalyzer&) = delete;
    tZELLexicalAnalyzer& operator=(const tZELLexicalAnalyzer&) = delete;

    // The next token for the parser (0 at the end); value receives the index
    // of its value.
    [[nodiscard]] zel_int NextToken(zel_int& value);

    // Appends a copy of the value; answers its index.
    zel_int StoreValue(const tZELVariant& value);
    const tZELVariant& GetValue(zel_int index) const { return Values[static_cast<size_t>(index)]; }
    zel_int GetValueCount() const { return static_cast<zel_int>(Values.size()); }

    // The position of the next character to read.
    zel_int CurrentPosition() const { return static_cast<zel_int>(Cursor - TextCopy.get()); }
    tZELScriptBlock* GetBlock() const { return Block; }

    // The parser's answers to the slash and member-name questions.
    void ExpectRegExp() { RegExpPending = true; }
    void ExpectMemberName() { MemberNamePending = true; }

    // ----- conditional compilation (cursor at an at-sign)
    // 0: a directive was run and text remains; 1: a directive was run and the
    // text ended; 2: no directive here (the cursor stays at the at-sign).
    zel_int HandleDirective();
    // Skips to just after the "@endif" that closes a false "@if"; answers as
    // HandleDirective.
    zel_int SkipFalseBranch();
    // The value of a directive's expression text.
    zel_int EvaluateDirectiveExpression(const zel_char* start, zel_int length);

private:
    // Reads a token; -1 when it queued tokens or opened an embeddable string
    // and produced none of its own.
    zel_int ReadToken(zel_int& value);
    zel_int ScanToken(zel_int& value);
    // Works on the innermost embeddable string; answers like ScanToken.
    zel_int StepEmbeddableString(zel_int& value);
    // Rewrites a token in the dicfunc mode; -1 when it queued tokens instead.
    zel_int RewriteDicFunc(zel_int token);
    void Queue(zel_int token, zel_int valueSlot = 0)
    {
        PendingTokens.push_back({token, valueSlot});
    }
    void MarkCarriageReturns();
    void ReportError(const tZELString& message);

    zel_int ScanOperator(bool& matched);
    zel_int ScanIdentifier(zel_int& value);
    zel_int ScanOctetLiteral(zel_int& value);
    zel_int ScanRegExpLiteral(zel_int& value);
    zel_int ScanNumber(zel_int& value);

    // Reads "(" text ")" after a directive word: the text between.
    void ReadDirectiveParentheses(const zel_char*& start, zel_int& length);
    void SkipDirectiveParentheses();
    [[noreturn]] void ThrowDirectiveError();

    tZELCompilation* Compilation;
    tZELScriptBlock* Block;
    std::unique_ptr<zel_char[]> TextCopy;
    const zel_char* Cursor;
    zel_int TokenStartPosition = 0;
    zel_int LastToken = -1;
    bool NotStarted = true;
    bool Ended = false;
    bool ExpressionMode;
    bool ResultWanted;
    zel_int BracketDepth = 0;
    bool DicFuncActive = false;
    std::deque<tTokenPair> PendingTokens;
    bool RegExpPending = false;
    bool MemberNamePending = false;
    std::vector<tEmbeddableExpressionData> OpenStrings;
    std::vector<tZELVariant> Values;
    zel_int DirectiveDepth = 0;

    // What the names met so far are: the reserved word (-1 for none) and the
    // value slot of the name (0 until a token needed it). Keys view the text
    // copy, which never moves.
    struct tNameEntry
    {
        zel_int Word = -1;
        zel_int Slot = 0;
    };
    // Open addressing over a power of two, at most half full: a script
    // names thousands of things, and every identifier is looked up here.
    class tNameTable
    {
    public:
        // The name's entry and whether it was added (Word and Slot then
        // as tNameEntry starts them).
        std::pair<tNameEntry*, bool> FindOrAdd(std::u16string_view name);

    private:
        struct tSlot
        {
            const zel_char* Text = nullptr; // null: empty
            zel_uint32 Length = 0;
            zel_uint32 Hash = 0;
            tNameEntry Entry;
        };
        void Grow();
        std::vector<tSlot> Slots;
        size_t Count = 0;
    };
    tNameTable Names;
};

// ----- pieces of the lexer other readers share

// What ZELSkipComment found at a "/".
enum tZELCommentSkip : zel_int
{
    ZEL_COMMENT_SKIPPED = 0, // a comment and the blanks after it; text remains
    ZEL_COMMENT_AT_END = 1,  // the same, and the text ended
    ZEL_COMMENT_NONE = 2     // no comment here
};

// At "//" skips to the next line; at "/*" skips a block comment, block
// comments nesting (an unclosed one raises ZELUnclosedComment); then blanks.
tZELCommentSkip ZELSkipComment(const zel_char*& p);
// Matches a literal text at p, U+FFFF marks allowed between its characters;
// advances p past it on success.
[[nodiscard]] bool ZELMatchLiteralText(const zel_char*& p, const zel_char* literal);

// The dicfunc mode: array and dictionary literals of expressions that begin
// with one become calls of functions returning them. Switched by the digit of
// a marker text in the program (" - 0 <- Put '1' ...": off as delivered),
// read once.
bool ZELReadDicFuncSwitch();
// Overrides the marker's switch (tests).
void ZELSetDicFuncSwitch(bool on);

} // namespace ZEL
