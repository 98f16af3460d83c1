// The token codes of ZEL source text. The lexer hands them to the parser, the
// parser's grammar declares its terminals with the same numbers, and the
// expression nodes take them as their node types, so one table below is the
// only list of them.
//
// Code 0 ends the token stream. Codes 258 to 387 follow in table order. The
// kinds say who produces a code:
//   OP    an operator or punctuation the lexer reads from the text
//   WORD  one of the 55 reserved words; the value words false, null, true, NaN
//         and Infinity never reach the parser (they become constants)
//   NODE  a node type of the parser or the code generator; never read
//   VALUE a token with a value in the lexer's value list: a constant, an
//         identifier (its name as a string) or a regular expression
// "=>" is read as the token "," (a dictionary item may be written a => b).

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

// clang-format off
#define ZEL_TOKENS(X) \
    X(COMMA,               u",",            OP) \
    X(EQUAL,               u"=",            OP) \
    X(AMPERSAND_EQUAL,     u"&=",           OP) \
    X(VERTLINE_EQUAL,      u"|=",           OP) \
    X(CHEVRON_EQUAL,       u"^=",           OP) \
    X(MINUS_EQUAL,         u"-=",           OP) \
    X(PLUS_EQUAL,          u"+=",           OP) \
    X(PERCENT_EQUAL,       u"%=",           OP) \
    X(SLASH_EQUAL,         u"/=",           OP) \
    X(BACKSLASH_EQUAL,     u"\\=",          OP) \
    X(ASTERISK_EQUAL,      u"*=",           OP) \
    X(LOGICAL_OR_EQUAL,    u"||=",          OP) \
    X(LOGICAL_AND_EQUAL,   u"&&=",          OP) \
    X(RARITHSHIFT_EQUAL,   u">>=",          OP) \
    X(LARITHSHIFT_EQUAL,   u"<<=",          OP) \
    X(RBITSHIFT_EQUAL,     u">>>=",         OP) \
    X(QUESTION,            u"?",            OP) \
    X(LOGICAL_OR,          u"||",           OP) \
    X(LOGICAL_AND,         u"&&",           OP) \
    X(VERTLINE,            u"|",            OP) \
    X(CHEVRON,             u"^",            OP) \
    X(AMPERSAND,           u"&",            OP) \
    X(NOTEQUAL,            u"!=",           OP) \
    X(EQUALEQUAL,          u"==",           OP) \
    X(DISCNOTEQUAL,        u"!==",          OP) \
    X(DISCEQUAL,           u"===",          OP) \
    X(SWAP,                u"<->",          OP) \
    X(LT,                  u"<",            OP) \
    X(GT,                  u">",            OP) \
    X(LTOREQUAL,           u"<=",           OP) \
    X(GTOREQUAL,           u">=",           OP) \
    X(RARITHSHIFT,         u">>",           OP) \
    X(LARITHSHIFT,         u"<<",           OP) \
    X(RBITSHIFT,           u">>>",          OP) \
    X(PERCENT,             u"%",            OP) \
    X(SLASH,               u"/",            OP) \
    X(BACKSLASH,           u"\\",           OP) \
    X(ASTERISK,            u"*",            OP) \
    X(EXCLAMATION,         u"!",            OP) \
    X(TILDE,               u"~",            OP) \
    X(DECREMENT,           u"--",           OP) \
    X(INCREMENT,           u"++",           OP) \
    X(NEW,                 u"new",          WORD) \
    X(DELETE,              u"delete",       WORD) \
    X(TYPEOF,              u"typeof",       WORD) \
    X(PLUS,                u"+",            OP) \
    X(MINUS,               u"-",            OP) \
    X(SHARP,               u"#",            OP) \
    X(DOLLAR,              u"$",            OP) \
    X(ISVALID,             u"isvalid",      WORD) \
    X(INVALIDATE,          u"invalidate",   WORD) \
    X(INSTANCEOF,          u"instanceof",   WORD) \
    X(LPARENTHESIS,        u"(",            OP) \
    X(DOT,                 u".",            OP) \
    X(LBRACKET,            u"[",            OP) \
    X(THIS,                u"this",         WORD) \
    X(SUPER,               u"super",        WORD) \
    X(GLOBAL,              u"global",       WORD) \
    X(RBRACKET,            u"]",            OP) \
    X(CLASS,               u"class",        WORD) \
    X(RPARENTHESIS,        u")",            OP) \
    X(COLON,               u":",            OP) \
    X(SEMICOLON,           u";",            OP) \
    X(LBRACE,              u"{",            OP) \
    X(RBRACE,              u"}",            OP) \
    X(CONTINUE,            u"continue",     WORD) \
    X(FUNCTION,            u"function",     WORD) \
    X(DEBUGGER,            u"debugger",     WORD) \
    X(DEFAULT,             u"default",      WORD) \
    X(CASE,                u"case",         WORD) \
    X(EXTENDS,             u"extends",      WORD) \
    X(FINALLY,             u"finally",      WORD) \
    X(PROPERTY,            u"property",     WORD) \
    X(PRIVATE,             u"private",      WORD) \
    X(PUBLIC,              u"public",       WORD) \
    X(PROTECTED,           u"protected",    WORD) \
    X(STATIC,              u"static",       WORD) \
    X(RETURN,              u"return",       WORD) \
    X(BREAK,               u"break",        WORD) \
    X(EXPORT,              u"export",       WORD) \
    X(IMPORT,              u"import",       WORD) \
    X(SWITCH,              u"switch",       WORD) \
    X(IN,                  u"in",           WORD) \
    X(INCONTEXTOF,         u"incontextof",  WORD) \
    X(FOR,                 u"for",          WORD) \
    X(WHILE,               u"while",        WORD) \
    X(DO,                  u"do",           WORD) \
    X(IF,                  u"if",           WORD) \
    X(VAR,                 u"var",          WORD) \
    X(CONST,               u"const",        WORD) \
    X(ENUM,                u"enum",         WORD) \
    X(GOTO,                u"goto",         WORD) \
    X(THROW,               u"throw",        WORD) \
    X(TRY,                 u"try",          WORD) \
    X(SETTER,              u"setter",       WORD) \
    X(GETTER,              u"getter",       WORD) \
    X(ELSE,                u"else",         WORD) \
    X(CATCH,               u"catch",        WORD) \
    X(OMIT,                u"...",          OP) \
    X(SYNCHRONIZED,        u"synchronized", WORD) \
    X(WITH,                u"with",         WORD) \
    X(INT,                 u"int",          WORD) \
    X(REAL,                u"real",         WORD) \
    X(STRING,              u"string",       WORD) \
    X(OCTET,               u"octet",        WORD) \
    X(FALSE,               u"false",        WORD) \
    X(NULL,                u"null",         WORD) \
    X(TRUE,                u"true",         WORD) \
    X(VOID,                u"void",         WORD) \
    X(NAN,                 u"NaN",          WORD) \
    X(INFINITY,            u"Infinity",     WORD) \
    X(UPLUS,               u"unary +",      NODE) \
    X(UMINUS,              u"unary -",      NODE) \
    X(EVAL,                u"postfix !",    NODE) \
    X(POSTDECREMENT,       u"postfix --",   NODE) \
    X(POSTINCREMENT,       u"postfix ++",   NODE) \
    X(IGNOREPROP,          u"prefix &",     NODE) \
    X(PROPACCESS,          u"prefix *",     NODE) \
    X(ARG,                 u"argument list", NODE) \
    X(EXPANDARG,           u"expanded argument", NODE) \
    X(INLINEARRAY,         u"inline array", NODE) \
    X(ARRAYARG,            u"inline array element", NODE) \
    X(INLINEDIC,           u"inline dictionary", NODE) \
    X(DICELM,              u"inline dictionary element", NODE) \
    X(WITHDOT,             u"member of the with object", NODE) \
    X(THIS_PROXY,          u"this proxy", NODE) \
    X(WITHDOT_PROXY,       u"with object", NODE) \
    X(CONSTVAL,            u"constant",     VALUE) \
    X(SYMBOL,              u"identifier",   VALUE) \
    X(REGEXP,              u"regular expression", VALUE)
// clang-format on

enum tZELToken : zel_int
{
    ZEL_T_END = 0,
    ZEL_T_FIRST = 258,
    ZEL_T_BEFORE_FIRST = ZEL_T_FIRST - 1,
#define ZEL_TOKEN_ENUM(name, text, kind) ZEL_T_##name,
    ZEL_TOKENS(ZEL_TOKEN_ENUM)
#undef ZEL_TOKEN_ENUM
            ZEL_T_AFTER_LAST,
    ZEL_T_LAST = ZEL_T_AFTER_LAST - 1
};

static_assert(ZEL_T_COMMA == 258 && ZEL_T_INCREMENT == 299 && ZEL_T_RBRACE == 322 &&
              ZEL_T_CATCH == 355 && ZEL_T_INFINITY == 368 && ZEL_T_WITHDOT == 382 &&
              ZEL_T_CONSTVAL == 385 && ZEL_T_SYMBOL == 386 && ZEL_T_REGEXP == 387);

enum class tZELTokenKind
{
    OP,
    WORD,
    NODE,
    VALUE
};

// The text of a token (a word, an operator, or a description of a node type or
// value token); null for codes outside the table.
const zel_char* ZELGetTokenText(zel_int token);
// The name of its enumerator without "ZEL_T_" ("COMMA", "SYMBOL"); "END" for
// 0; null outside the table.
const char* ZELGetTokenName(zel_int token);
tZELTokenKind ZELGetTokenKind(zel_int token);

} // namespace ZEL
