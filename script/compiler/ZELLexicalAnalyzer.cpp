/*
 * Turns script text into the tokens that the parser pulls one at a time through NextToken.
 * ReadToken hands out queued tokens first; otherwise it steps through an open embeddable string or
 * scans the next token from Cursor. Constants and names go into Values, and a token carries only
 * the index of its value. The scanners work on a private copy of the text, in which ZELMark stands
 * for characters to be ignored without shifting positions. Scan errors are raised as exceptions,
 * and NextToken turns them into one report followed by the end of the text.
 */
#include "script/compiler/ZELLexicalAnalyzer.h"

#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELParser.h"
#include "script/compiler/ZELReservedWords.h"
#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELLiteralParse.h"
#include "script/runtime/ZELScriptBlock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace ZEL {

// ----- dicfunc switch ------------------------------------------------------------

namespace {

// The switch is the first digit of this text, patched in the program file to
// turn the mode on.
[[gnu::used]] const char ZELDicFuncMarker[] = " - 0 <- Put '1' to enable dicfunc quick-hack - ";

// -1 until read.
int gDicFuncSwitch = -1;

} // namespace

// Looks for the first digit of the marker once and keeps the answer in gDicFuncSwitch. A "0", or
// no digit at all, means off, and another digit means on. After ZELSetDicFuncSwitch the marker is
// not read, so the value set there wins.
bool ZELReadDicFuncSwitch()
{
    if (gDicFuncSwitch < 0) {
        // Read through a volatile pointer: the text may differ from what the
        // compiler saw.
        const volatile char* marker = ZELDicFuncMarker;
        while (*marker && !(*marker >= '0' && *marker <= '9'))
            ++marker;
        gDicFuncSwitch = *marker && *marker != '0' ? 1 : 0;
    }
    return gDicFuncSwitch != 0;
}

void ZELSetDicFuncSwitch(bool on)
{
    gDicFuncSwitch = on ? 1 : 0;
}

// ----- shared pieces -------------------------------------------------------------

bool ZELMatchLiteralText(const zel_char*& p, const zel_char* literal)
{
    // The match runs on a copy of the pointer, so p stays where it was when the text differs.
    // Marks are skipped between the characters of the literal but not before the first one.
    const zel_char* q = p;
    for (const zel_char* l = literal; *l; ++l) {
        if (l != literal) ZELSkipMarks(q);
        if (*q != *l) return false;
        ++q;
    }
    p = q;
    return true;
}

// Skips one comment and the blanks after it. The caller has to call again for a comment that
// follows directly, and the result tells whether any text is left. For an unclosed comment it
// throws with p still at the opening "/".
tZELCommentSkip ZELSkipComment(const zel_char*& p)
{
    if (p[0] != u'/') return ZEL_COMMENT_NONE;
    if (p[1] == u'/') {
        const zel_char* q = p + 2;
        while (*q && *q != u'\n')
            ++q;
        if (*q) ++q;
        p = q;
    } else if (p[1] == u'*') {
        // The scan starts at the "*" of the opener and moves one code unit at
        // a time, so "/*/" is a whole comment.
        const zel_char* q = p + 1;
        zel_int level = 0;
        for (;;) {
            if (!*q) ZELThrowError(ZELUnclosedComment);
            if (q[0] == u'/' && q[1] == u'*') {
                ++level;
            } else if (q[0] == u'*' && q[1] == u'/') {
                if (level == 0) {
                    q += 2;
                    break;
                }
                --level;
            }
            ++q;
        }
        p = q;
    } else {
        return ZEL_COMMENT_NONE;
    }
    ZELSkipBlanks(p);
    return *p ? ZEL_COMMENT_SKIPPED : ZEL_COMMENT_AT_END;
}

namespace {

// ----- operators -----------------------------------------------------------------

struct tOperator
{
    const zel_char* Text;
    zel_int Token;
};

// The operators that begin with each character, longest first, so the first
// that matches is the longest.
class tOperatorTable
{
public:
    // Collects the operators from the token table, so a new operator token needs no change here.
    // The text "=>" is added by hand as a second spelling of the comma token.
    tOperatorTable()
    {
        for (zel_int token = ZEL_T_FIRST; token <= ZEL_T_LAST; ++token)
            if (ZELGetTokenKind(token) == tZELTokenKind::OP) Add({ZELGetTokenText(token), token});
        Add({u"=>", ZEL_T_COMMA});
        // Each list has to be sorted by falling length, because ScanOperator takes the first
        // match: with "<" ahead of a longer operator, the longer one would be cut in two.
        for (auto& list : Lists)
            std::stable_sort(list.begin(), list.end(), [](const tOperator& a, const tOperator& b) {
                return std::char_traits<zel_char>::length(a.Text) >
                       std::char_traits<zel_char>::length(b.Text);
            });
    }

    const std::vector<tOperator>* Find(zel_char c) const
    {
        // Characters from 128 up have no list, and the check also keeps them from indexing past
        // the array.
        if (c >= Lists.size() || Lists[c].empty()) return nullptr;
        return &Lists[c];
    }

private:
    void Add(const tOperator& op) { Lists[static_cast<size_t>(op.Text[0])].push_back(op); }

    std::array<std::vector<tOperator>, 128> Lists;
};

// The table is built on the first call and shared by all analyzers.
const tOperatorTable& Operators()
{
    static const tOperatorTable table;
    return table;
}

// Tells how a token changes BracketDepth, which StepEmbeddableString uses to recognize the token
// that ends an embedded expression.
zel_int BracketChange(zel_int token)
{
    switch (token) {
    case ZEL_T_LPARENTHESIS:
    case ZEL_T_LBRACKET:
    case ZEL_T_LBRACE: return 1;
    case ZEL_T_RPARENTHESIS:
    case ZEL_T_RBRACKET:
    case ZEL_T_RBRACE: return -1;
    default: return 0;
    }
}

bool IsLetter(zel_char c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsIdentifierStart(zel_char c)
{
    // Characters from U+0080 to U+00FF are not accepted in names, so an accented Latin letter such
    // as U+00E9 is refused, while characters from U+0100 up are all taken.
    return IsLetter(c) || c == u'_' || c >= 0x100;
}

bool IsIdentifierPart(zel_char c)
{
    // The mark (U+FFFF) is from U+0100 up too; it is left out of the name.
    return IsIdentifierStart(c) || ZELIsDecimalDigit(c);
}

[[noreturn]] void ThrowInvalidChar(zel_char c)
{
    tZELString escaped;
    tZELString(c).EscapeC(escaped);
    ZELThrowError(ZELFillPlaceholders(ZELInvalidChar, escaped));
}

zel_real QuietNaN()
{
    // Sign 0, exponent all ones, only the highest fraction bit set.
    return std::bit_cast<zel_real>(zel_uint64(0x7FF8000000000000));
}

} // namespace

// ----- construction --------------------------------------------------------------

tZELLexicalAnalyzer::tZELLexicalAnalyzer(tZELCompilation* compilation, const zel_char* text,
                                         bool expressionMode, bool resultWanted)
    : Compilation(compilation), Block(compilation->GetBlock()), ExpressionMode(expressionMode),
      ResultWanted(resultWanted)
{
    ZELRegisterReservedWords();

    const size_t length = text ? ZEL_strlen(text) : 0;
    // Two extra places hold the ";" added in expression mode and the terminating zero. A null text
    // is read as an empty one.
    TextCopy.reset(new zel_char[length + 2]);
    std::copy(text, text + length, TextCopy.get());
    zel_char* copy = TextCopy.get();
    if (expressionMode) {
        // The added semicolon lets a bare expression be parsed as a complete statement.
        copy[length] = u';';
        copy[length + 1] = 0;
    } else {
        copy[length] = 0;
        // A first line such as "#!/usr/bin/zel" is a comment.
        if (copy[0] == u'#' && copy[1] == u'!') copy[0] = copy[1] = u'/';
    }
    // The rewriting is considered only for an expression that begins with "[" or "%[", and the
    // choice holds for the whole text.
    DicFuncActive = ZELReadDicFuncSwitch() && expressionMode &&
                    (copy[0] == u'[' || (copy[0] == u'%' && copy[1] == u'['));
    Cursor = copy;
    OpenStrings.reserve(64);
    Values.reserve(256);
    // Slot 0 is taken by an empty value, so index 0 can mean "no value" in a token and "not stored
    // yet" in a name entry.
    Values.emplace_back();
}

tZELLexicalAnalyzer::~tZELLexicalAnalyzer() = default;

zel_int tZELLexicalAnalyzer::StoreValue(const tZELVariant& value)
{
    Values.push_back(value);
    return static_cast<zel_int>(Values.size()) - 1;
}

void tZELLexicalAnalyzer::MarkCarriageReturns()
{
    // "\r\n" becomes a mark and "\n", and a lone "\r" becomes "\n". Each character is replaced in
    // place, so positions still fit the original text. At the last character p[1] is the
    // terminating zero.
    for (zel_char* p = TextCopy.get(); *p; ++p)
        if (*p == u'\r') *p = p[1] == u'\n' ? ZELMark : u'\n';
}

// ----- the token stream ----------------------------------------------------------

zel_int tZELLexicalAnalyzer::NextToken(zel_int& value)
{
    // No exception of the kinds caught here reaches the parser. It gets the end token instead, and
    // gets it again on each later call because ReportError sets Ended.
    value = 0;
    if (Ended) return ZEL_T_END;
    try {
        return ReadToken(value);
    } catch (const eZEL& e) {
        ReportError(e.GetMessage());
    } catch (const std::bad_alloc&) {
        ReportError(tZELString(ZELInsufficientMem.GetText()));
    } catch (const std::exception& e) {
        ReportError(tZELString(e.what()));
    }
    value = 0;
    return ZEL_T_END;
}

void tZELLexicalAnalyzer::ReportError(const tZELString& message)
{
    // The error ends the token stream: the parser sees the end of the text.
    Ended = true;
    // Queued tokens and open strings belong to the text that failed, so they are dropped before
    // the error is reported.
    PendingTokens.clear();
    OpenStrings.clear();
    LastToken = ZEL_T_END;
    ZELReportCompileError(message.c_str(), Compilation, CurrentPosition());
}

// Returns the next token and remembers it in LastToken, which RewriteDicFunc looks at. The first
// call also prepares the text.
zel_int tZELLexicalAnalyzer::ReadToken(zel_int& value)
{
    if (NotStarted) {
        NotStarted = false;
        MarkCarriageReturns();
        Cursor = TextCopy.get();
        TokenStartPosition = 0;
        if (ExpressionMode && ResultWanted) {
            // The parser reads the expression as "return" expression ";".
            value = 0;
            LastToken = ZEL_T_RETURN;
            return ZEL_T_RETURN;
        }
    }

    // Queued tokens are handed out before any new text is scanned. A step that yields -1 has
    // either queued tokens, which ends the loop, or opened a string, which the next round steps
    // into.
    while (PendingTokens.empty()) {
        zel_int slot = 0;
        zel_int token;
        if (!OpenStrings.empty()) {
            token = StepEmbeddableString(slot);
        } else {
            ZELSkipBlanks(Cursor);
            token = ScanToken(slot);
            if (DicFuncActive && token > 0) token = RewriteDicFunc(token);
        }
        // The text must not end while DirectiveDepth is still above its starting value of 0; this
        // raises a compile error in place of the end token.
        if (token == ZEL_T_END && DirectiveDepth != 0)
            ZELThrowCompileError(ZELPPError, Block, CurrentPosition());
        if (token >= 0) {
            value = slot;
            LastToken = token;
            return token;
        }
    }
    const tTokenPair pair = PendingTokens.front();
    PendingTokens.pop_front();
    value = pair.ValueSlot;
    LastToken = pair.Token;
    return pair.Token;
}

// Rewrites an embeddable string as an ordinary expression: @"a&b;c" becomes ( "a" + string ( b ) +
// "c" ). State 0 opens the parenthesis, state 1 reads literal text, and state 2 passes on the
// tokens of an embedded expression. A result of -1 means that there is no token to hand out
// directly.
zel_int tZELLexicalAnalyzer::StepEmbeddableString(zel_int& value)
{
    const size_t index = OpenStrings.size() - 1;
    tEmbeddableExpressionData& top = OpenStrings[index];
    switch (top.State) {
    case 0:
        Queue(ZEL_T_LPARENTHESIS);
        top.State = 1;
        return -1;

    case 1: {
        tZELVariant piece;
        const tZELStringBodyEnd end = ZELReadStringBody(piece, &Cursor, top.Delimiter, true);
        const bool empty = piece.Type() != vtString || !piece.AsStringNoAddRef();
        if (end == ZEL_STRING_DELIMITER) {
            if (!empty && top.NeedPlus) Queue(ZEL_T_PLUS);
            // An empty last piece is left out once something stands before it. With nothing before
            // it, as in @"", the empty piece is kept, since the parentheses would otherwise hold
            // no expression.
            if (!empty || !top.NeedPlus) Queue(ZEL_T_CONSTVAL, StoreValue(piece));
            Queue(ZEL_T_RPARENTHESIS);
            OpenStrings.pop_back();
            return -1;
        }
        if (!empty) {
            if (top.NeedPlus) Queue(ZEL_T_PLUS);
            Queue(ZEL_T_CONSTVAL, StoreValue(piece));
            top.NeedPlus = true;
        }
        // Joins the embedded expression to what came before. At the start of a string NeedPlus is
        // still false, so no operator without a left side is written.
        if (top.NeedPlus) Queue(ZEL_T_PLUS);
        Queue(ZEL_T_STRING);
        Queue(ZEL_T_LPARENTHESIS);
        top.State = 2;
        if (end == ZEL_STRING_AMPERSAND) {
            top.CloseToken = ZEL_T_SEMICOLON;
        } else {
            top.CloseToken = ZEL_T_RBRACE;
            // The "{" of "${" counts, so its "}" closes at the string's depth.
            ++BracketDepth;
        }
        return -1;
    }

    default: {
        ZELSkipBlanks(Cursor);
        const zel_int token = ScanToken(value);
        // The scan may have opened a nested string: address the record by
        // its place.
        tEmbeddableExpressionData& record = OpenStrings[index];
        // The closing token counts only at the depth where the string began. In "${f({})}" started
        // at depth 0, "${" gives 1, "(" 2 and "{" 3; the first "}" returns to 2 and is passed on,
        // ")" gives 1, and the last "}" reaches 0 and closes. ScanOperator has already changed the
        // depth when this test runs.
        if (token == record.CloseToken && BracketDepth == record.BracketDepth) {
            Queue(ZEL_T_RPARENTHESIS);
            record.NeedPlus = true;
            record.State = 1;
            value = 0;
            return -1;
        }
        return token;
    }
    }
}

// Wraps the list in a function that is called at once: [1] becomes function { return [ 1 ] ; } (
// ). Other tokens pass through unchanged.
zel_int tZELLexicalAnalyzer::RewriteDicFunc(zel_int token)
{
    switch (token) {
    case ZEL_T_LBRACKET:
        // In "%[" the percent sign has already opened the wrapper. The queue is emptied before the
        // next scan, so LastToken is that percent sign here, and a second wrapper is avoided.
        if (LastToken == ZEL_T_PERCENT) return token;
        [[fallthrough]];
    case ZEL_T_PERCENT:
        // function { return % ... or function { return [ ...
        Queue(ZEL_T_FUNCTION);
        Queue(ZEL_T_LBRACE);
        Queue(ZEL_T_RETURN);
        Queue(token);
        return -1;
    case ZEL_T_RBRACKET:
        // ... ] ; } ( )
        Queue(ZEL_T_RBRACKET);
        Queue(ZEL_T_SEMICOLON);
        Queue(ZEL_T_RBRACE);
        Queue(ZEL_T_LPARENTHESIS);
        Queue(ZEL_T_RPARENTHESIS);
        return -1;
    default: return token;
    }
}

// ----- scanning ------------------------------------------------------------------

zel_int tZELLexicalAnalyzer::ScanToken(zel_int& value)
{
    value = 0;
    if (!*Cursor) return ZEL_T_END;

    if (RegExpPending) {
        RegExpPending = false;
        // Read again from just after the "/" of the last token.
        Cursor = TextCopy.get() + TokenStartPosition + 1;
        return ScanRegExpLiteral(value);
    }

    for (;;) {
        // Set again on each round, so that after a skipped comment it marks the token itself and
        // not the comment.
        TokenStartPosition = CurrentPosition();
        const zel_char c = *Cursor;
        switch (c) {
        case 0: return ZEL_T_END;

        case u'/':
            switch (ZELSkipComment(Cursor)) {
            case ZEL_COMMENT_SKIPPED: continue;
            case ZEL_COMMENT_AT_END: return ZEL_T_END;
            case ZEL_COMMENT_NONE: break;
            }
            break;

        case u'"':
        case u'\'': {
            tZELVariant string;
            (void)ZELParseString(string, &Cursor);
            value = StoreValue(string);
            return ZEL_T_CONSTVAL;
        }

        case u'.':
            // A point followed by a digit starts a number such as ".5"; any other point is left to
            // the operators.
            if (ZELIsDecimalDigit(Cursor[1])) return ScanNumber(value);
            break;

        case u'@': {
            const zel_char* p = Cursor + 1;
            // Blanks may stand between "@" and the quote. Without a quote it has to be a
            // directive.
            ZELSkipBlanks(p);
            if (*p == u'"' || *p == u'\'') {
                const zel_char delimiter = *p;
                Cursor = p + 1;
                // Only opens the string. The current bracket depth is kept with it, so brackets
                // around the string do not confuse the search for the end of an embedded
                // expression.
                OpenStrings.push_back({0, BracketDepth, 0, delimiter, false});
                return -1;
            }
            // After 0 the scan goes on behind the directive, 1 ends the text, and another result
            // means that "@" began nothing known.
            switch (HandleDirective()) {
            case 0: continue;
            case 1: return ZEL_T_END;
            default: ThrowInvalidChar(u'@');
            }
        }

        default:
            if (ZELIsDecimalDigit(c)) return ScanNumber(value);
            break;
        }

        bool matched = false;
        const zel_int token = ScanOperator(matched);
        // ScanOperator uses ZEL_T_CONSTVAL to say that it has read "<%", so the bytes that follow
        // are read here.
        if (matched) return token == ZEL_T_CONSTVAL ? ScanOctetLiteral(value) : token;
        return ScanIdentifier(value);
    }
}

zel_int tZELLexicalAnalyzer::ScanOperator(bool& matched)
{
    matched = false;
    const std::vector<tOperator>* candidates = Operators().Find(*Cursor);
    if (!candidates) return 0;
    for (const tOperator& op : *candidates) {
        // "<%" begins an octet, unless a longer operator matches first.
        if (op.Token == ZEL_T_LT) {
            const zel_char* p = Cursor + 1;
            ZELSkipMarks(p);
            if (*p == u'%') {
                Cursor = p + 1;
                matched = true;
                return ZEL_T_CONSTVAL;
            }
        }
        if (ZELMatchLiteralText(Cursor, op.Text)) {
            BracketDepth += BracketChange(op.Token);
            matched = true;
            return op.Token;
        }
    }
    return 0;
}

zel_int tZELLexicalAnalyzer::ScanNumber(zel_int& value)
{
    // Most literals are short decimal integers: those are read here. Anything
    // else (a leading zero, a point, an exponent, a mark, more digits than
    // fit without overflow) goes to the full reader.
    constexpr int kShortDigits = 18;
    // Eighteen digits give at most 999999999999999999, which fits in 64 signed bits. With a
    // nineteenth digit the loop stops early, next is a digit, and the full reader takes over from
    // the start. "1.5" also goes there, because next is the point.
    if (*Cursor >= u'1' && *Cursor <= u'9') {
        const zel_char* q = Cursor;
        zel_int64 n = 0;
        for (int digits = 0; *q >= u'0' && *q <= u'9' && digits < kShortDigits; ++q, ++digits)
            n = n * 10 + (*q - u'0');
        const zel_char next = *q;
        if (ZELDecDigitToNum(next) < 0 && next != u'.' && next != u'e' && next != u'E' &&
            next != ZELMark) {
            Cursor = q;
            value = StoreValue(tZELVariant(n));
            return ZEL_T_CONSTVAL;
        }
    }
    const zel_char* p = Cursor;
    tZELVariant number;
    const bool read = ZELParseNumber(number, &p);
    // The cursor is moved before the check, so an error is reported at the place where the reader
    // stopped.
    Cursor = p;
    if (!read) ZELThrowCompileError(ZELNumberError, Block, CurrentPosition());
    value = StoreValue(number);
    return ZEL_T_CONSTVAL;
}

std::pair<tZELLexicalAnalyzer::tNameEntry*, bool>
tZELLexicalAnalyzer::tNameTable::FindOrAdd(std::u16string_view name)
{
    // The table is kept at most half full, so a search always meets an empty slot and ends. With
    // 256 slots, the call made when 128 names are stored grows it to 512.
    if ((Count + 1) * 2 > Slots.size()) Grow();
    const zel_uint32 hash = ZELHashString(name.data(), name.size());
    // The slot count is a power of two, 256 doubled again and again, so the mask replaces a
    // division and the search wraps round at the end.
    const size_t mask = Slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        tSlot& slot = Slots[i];
        if (!slot.Text) {
            // The table keeps a pointer, not a copy, so the name has to lie in memory that
            // outlives the table, as names in TextCopy do. The entry returned is valid only until
            // the next growth moves the slots.
            slot.Text = name.data();
            slot.Length = static_cast<zel_uint32>(name.size());
            slot.Hash = hash;
            ++Count;
            return {&slot.Entry, true};
        }
        if (slot.Hash == hash && slot.Length == name.size() &&
            std::char_traits<zel_char>::compare(slot.Text, name.data(), name.size()) == 0)
            return {&slot.Entry, false};
    }
}

void tZELLexicalAnalyzer::tNameTable::Grow()
{
    std::vector<tSlot> old(std::max<size_t>(256, Slots.size() * 2));
    old.swap(Slots);
    const size_t mask = Slots.size() - 1;
    for (const tSlot& slot : old) {
        if (!slot.Text) continue;
        // Places are worked out anew from the stored hash, because the larger mask spreads the
        // names differently. The texts need not be compared, as they are known to differ.
        size_t i = slot.Hash & mask;
        while (Slots[i].Text)
            i = (i + 1) & mask;
        Slots[i] = slot;
    }
}

// Reads a name or reserved word. Each distinct name without marks is looked up and stored once,
// and later uses share its value slot.
zel_int tZELLexicalAnalyzer::ScanIdentifier(zel_int& value)
{
    if (!IsIdentifierStart(*Cursor)) ThrowInvalidChar(*Cursor);
    const zel_char* start = Cursor;
    bool marked = false;
    for (; IsIdentifierPart(*Cursor); ++Cursor)
        if (*Cursor == ZELMark) marked = true;

    // The request holds for one identifier only. It makes a reserved word a plain name there,
    // while the cached word stays as it is for later uses.
    const bool memberName = MemberNamePending;
    MemberNamePending = false;
    tNameEntry uncached;
    std::u16string unmarked;
    tNameEntry* entry = &uncached;
    // A name with marks bypasses the table: its clean text lives in a local string, and the table
    // would be left with a pointer to freed memory.
    if (marked) {
        for (const zel_char* p = start; p != Cursor; ++p)
            if (*p != ZELMark) unmarked += *p;
        uncached.Word = ZELFindReservedWord(unmarked.c_str());
    } else {
        const std::u16string_view name(start, static_cast<size_t>(Cursor - start));
        const auto [found, added] = Names.FindOrAdd(name);
        entry = found;
        if (added) entry->Word = ZELFindReservedWord(std::u16string(name).c_str());
    }
    const zel_int word = memberName ? -1 : entry->Word;
    switch (word) {
    case -1:
        // Slot 0 means that the name has no stored value yet. Reserved words get one only when
        // they are first used as a member name.
        if (entry->Slot == 0) {
            const std::u16string_view name =
                    marked ? std::u16string_view(unmarked)
                           : std::u16string_view(start, static_cast<size_t>(Cursor - start));
            entry->Slot =
                    StoreValue(tZELVariant(tZELString(name.data(), static_cast<int>(name.size()))));
        }
        value = entry->Slot;
        return ZEL_T_SYMBOL;
    case ZEL_T_FALSE: value = StoreValue(tZELVariant(zel_int64(0))); return ZEL_T_CONSTVAL;
    case ZEL_T_TRUE: value = StoreValue(tZELVariant(zel_int64(1))); return ZEL_T_CONSTVAL;
    case ZEL_T_NULL:
        value = StoreValue(tZELVariant(static_cast<iZELDispatch2*>(nullptr), nullptr));
        return ZEL_T_CONSTVAL;
    case ZEL_T_NAN: value = StoreValue(tZELVariant(QuietNaN())); return ZEL_T_CONSTVAL;
    case ZEL_T_INFINITY:
        value = StoreValue(tZELVariant(std::numeric_limits<zel_real>::infinity()));
        return ZEL_T_CONSTVAL;
    default: return word;
    }
}

zel_int tZELLexicalAnalyzer::ScanOctetLiteral(zel_int& value)
{
    // After "<%": pairs of hexadecimal digits are bytes; a "," or the end
    // after a single digit makes it a byte alone; everything else is ignored,
    // comments included.
    std::vector<zel_uint8> bytes;
    // Holds the first digit of a pair, or -1 when none is waiting. "<% 1f a, 3 %>" gives the bytes
    // 1F, 0A and 03: the comma completes the "a", and the end completes the "3". Blanks do not
    // split a pair, so "1 f" is 1F too.
    zel_int held = -1;
    for (;;) {
        const tZELCommentSkip comment = ZELSkipComment(Cursor);
        if (comment == ZEL_COMMENT_AT_END) ZELThrowError(ZELStringParseError);
        // Another comment may follow directly, so the loop starts over before it looks at a
        // character.
        if (comment == ZEL_COMMENT_SKIPPED) continue;
        const zel_char c = *Cursor;
        if (!c) ZELThrowError(ZELStringParseError);
        if (ZELMatchLiteralText(Cursor, u"%>")) break;
        const zel_int digit = ZELHexDigitToNum(c);
        if (digit >= 0) {
            if (held < 0) {
                held = digit;
            } else {
                bytes.push_back(static_cast<zel_uint8>(held * 16 + digit));
                held = -1;
            }
        } else if (c == u',' && held >= 0) {
            bytes.push_back(static_cast<zel_uint8>(held));
            held = -1;
        }
        ++Cursor;
    }
    if (held >= 0) bytes.push_back(static_cast<zel_uint8>(held));
    value = StoreValue(tZELVariant(bytes.data(), static_cast<zel_uint>(bytes.size())));
    return ZEL_T_CONSTVAL;
}

zel_int tZELLexicalAnalyzer::ScanRegExpLiteral(zel_int& value)
{
    // The value is "//" flags "/" pattern; a backslash escapes the next
    // character, so "\/" stays in the pattern.
    std::u16string pattern;
    bool escaped = false;
    for (;;) {
        const zel_char c = *Cursor;
        if (!c) ZELThrowError(ZELStringParseError);
        ++Cursor;
        if (c == ZELMark) continue;
        if (c == u'/' && !escaped) break;
        pattern += c;
        // An escaped backslash does not escape what comes after it, so the "/" behind two
        // backslashes ends the pattern.
        escaped = c == u'\\' && !escaped;
    }
    std::u16string text = u"//";
    // Flags are the lowercase letters right after the closing "/". The source /a\/b/gi is stored
    // as //gi/a\/b, with the flags placed ahead of the pattern.
    for (; *Cursor >= u'a' && *Cursor <= u'z'; ++Cursor)
        text += *Cursor;
    text += u'/';
    text += pattern;
    value = StoreValue(tZELVariant(tZELString(text.c_str(), static_cast<int>(text.size()))));
    return ZEL_T_REGEXP;
}

} // namespace ZEL
