/*
 * Answers the text, name and kind of a token code from an array expanded from ZEL_TOKENS, the same
 * list that numbers the enumerators. The three getters share one range-checked lookup.
 */
#include "script/compiler/ZELTokens.h"

namespace ZEL {

namespace {

struct tTokenInfo
{
    const zel_char* Text;
    const char* Name;
    tZELTokenKind Kind;
};

const tTokenInfo kTokens[] = {
#define ZEL_TOKEN_INFO(name, text, kind) {text, #name, tZELTokenKind::kind},
        ZEL_TOKENS(ZEL_TOKEN_INFO)
#undef ZEL_TOKEN_INFO
};

static_assert(sizeof kTokens / sizeof kTokens[0] == ZEL_T_LAST - ZEL_T_FIRST + 1);

const tTokenInfo* FindTokenInfo(zel_int token)
{
    if (token < ZEL_T_FIRST || token > ZEL_T_LAST) return nullptr;
    // Code 300 gives index 42, the row of "new".
    return &kTokens[token - ZEL_T_FIRST];
}

} // namespace

const zel_char* ZELGetTokenText(zel_int token)
{
    const tTokenInfo* info = FindTokenInfo(token);
    return info ? info->Text : nullptr;
}

const char* ZELGetTokenName(zel_int token)
{
    // Code 0 lies below the table, so it is answered before the lookup.
    if (token == ZEL_T_END) return "END";
    const tTokenInfo* info = FindTokenInfo(token);
    return info ? info->Name : nullptr;
}

tZELTokenKind ZELGetTokenKind(zel_int token)
{
    const tTokenInfo* info = FindTokenInfo(token);
    // Codes outside the table, 0 included, count as NODE.
    return info ? info->Kind : tZELTokenKind::NODE;
}

} // namespace ZEL
