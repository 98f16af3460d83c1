/*
 * Evaluates an expression given as text to one integer. Evaluate puts the cursor at the start of
 * the text and runs the grammar, which gets its tokens from ScanToken and leaves its answer in
 * Result; a nonzero return from it becomes a thrown ZELPPError. A token value is a single integer,
 * so a name is handed over as its index in Names.
 */
#include "script/compiler/ZELPPExprParser.h"
#include "script/runtime/ZELCharUtils.h"

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELLiteralParse.h"
#include "script/runtime/ZELVariant.h"

#include "ZELPPExprGrammar.h"

#include <utility>

namespace ZEL {

namespace {

bool IsNameStart(zel_char c)
{
    // Code units 0x80 to 0xFF are no name characters: 0xE9 ends a name, while 0x3042 continues it.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x100;
}

bool IsNamePart(zel_char c)
{
    return IsNameStart(c) || (c >= u'0' && c <= u'9');
}

} // namespace

tZELPPExprParser::tZELPPExprParser(tZEL* engine, std::u16string text)
    : Engine(engine), Text(std::move(text))
{}

zel_int tZELPPExprParser::Evaluate()
{
    Cursor = Text.c_str();
    Result = 0;
    if (ZELPPExprParse(this) != 0) ZELThrowError(ZELPPError);
    return Result;
}

zel_int tZELPPExprParser::ScanToken(zel_int& value)
{
    value = 0;
    while (ZELIsCSpace(*Cursor))
        ++Cursor;
    const zel_char c = *Cursor;
    if (!c) return 0;

    // One- and two-character operators.
    struct tOperator
    {
        zel_char First;
        zel_char Second; // 0: none
        zel_int Token;
    };
    // The first matching row wins, so a two-character operator has to stand before its
    // one-character prefix: for "<5" the "<=" row fails on the '5' and the next row answers PP_LT.
    static const tOperator kOperators[] = {
            {u'(', 0, PP_LPARENTHESIS}, {u')', 0, PP_RPARENTHESIS},
            {u',', 0, PP_COMMA},        {u'=', u'=', PP_EQUALEQUAL},
            {u'=', 0, PP_EQUAL},        {u'!', u'=', PP_NOTEQUAL},
            {u'!', 0, PP_EXCLAMATION},  {u'|', u'|', PP_LOGICAL_OR},
            {u'|', 0, PP_VERTLINE},     {u'&', u'&', PP_LOGICAL_AND},
            {u'&', 0, PP_AMPERSAND},    {u'^', 0, PP_CHEVRON},
            {u'<', u'=', PP_LTOREQUAL}, {u'<', 0, PP_LT},
            {u'>', u'=', PP_GTOREQUAL}, {u'>', 0, PP_GT},
            {u'+', 0, PP_PLUS},         {u'-', 0, PP_MINUS},
            {u'*', 0, PP_ASTERISK},     {u'/', 0, PP_SLASH},
            {u'%', 0, PP_PERCENT},
    };
    for (const tOperator& op : kOperators) {
        if (c != op.First || (op.Second && Cursor[1] != op.Second)) continue;
        Cursor += op.Second ? 2 : 1;
        return op.Token;
    }

    if (c >= u'0' && c <= u'9') {
        tZELVariant number;
        if (!ZELParseNumber(number, &Cursor)) return PP_BADTOKEN;
        // Keeps the low 32 bits, so 4294967295 becomes -1.
        value = static_cast<zel_int>(static_cast<zel_uint32>(number.AsInteger()));
        return PP_NUMBER;
    }

    if (IsNameStart(c)) {
        const zel_char* start = Cursor;
        while (IsNamePart(*Cursor))
            ++Cursor;
        // The index is taken before the append: the first name gets 0, and a repeated name gets a
        // new entry.
        value = static_cast<zel_int>(Names.size());
        Names.emplace_back(start, static_cast<int>(Cursor - start));
        return PP_NAME;
    }
    return PP_BADTOKEN;
}

} // namespace ZEL
