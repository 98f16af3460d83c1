/* The grammar of the conditional-compilation expressions (tZELPPExprParser).
   Precedence, loosest first: ","; "||"; "&&"; "|"; "^"; "&"; "=" (only after
   a name); "!=" "=="; "<" ">" "<=" ">="; "+" "-"; "*" "/" "%"; prefix "!",
   "+", "-". */

%define api.prefix {zelppyy}
%define api.pure full
%define api.value.type {zel_int}
%parse-param {ZEL::tZELPPExprParser* parser}
%lex-param {ZEL::tZELPPExprParser* parser}

%code requires {
#include "script/runtime/ZELTypes.h"
namespace ZEL {
class tZELPPExprParser;
}
}

%code {
#include "script/compiler/ZELPPExprParser.h"
#include "script/runtime/ZELEngine.h"

#include <limits>

namespace {

int zelppyylex(ZELPPYYSTYPE* value, ZEL::tZELPPExprParser* parser)
{
    zel_int slot = 0;
    const zel_int token = parser->ScanToken(slot);
    *value = slot;
    return token;
}

// The parser reports nothing itself: a failed parse is ZELPPError.
void zelppyyerror(ZEL::tZELPPExprParser*, const char*) {}

// 32-bit arithmetic that wraps.
zel_int Wrap(zel_int64 v)
{
    return static_cast<zel_int>(static_cast<zel_uint32>(static_cast<zel_uint64>(v)));
}

// The smallest value divided by -1 has no 32-bit quotient: it stays itself,
// and the remainder is 0 (as the 64-bit integers of the run time do).
zel_int Quotient(zel_int a, zel_int b)
{
    return b == -1 ? Wrap(-zel_int64(a)) : a / b;
}

zel_int Remainder(zel_int a, zel_int b)
{
    return b == -1 ? 0 : a % b;
}

} // namespace
}

%token PP_LPARENTHESIS 258 "("
%token PP_RPARENTHESIS 259 ")"
%token PP_BADTOKEN 260
%token PP_COMMA 261 ","
%token PP_EQUAL 262 "="
%token PP_NOTEQUAL 263 "!="
%token PP_EQUALEQUAL 264 "=="
%token PP_LOGICAL_OR 265 "||"
%token PP_LOGICAL_AND 266 "&&"
%token PP_VERTLINE 267 "|"
%token PP_CHEVRON 268 "^"
%token PP_AMPERSAND 269 "&"
%token PP_LT 270 "<"
%token PP_GT 271 ">"
%token PP_LTOREQUAL 272 "<="
%token PP_GTOREQUAL 273 ">="
%token PP_PLUS 274 "+"
%token PP_MINUS 275 "-"
%token PP_ASTERISK 276 "*"
%token PP_SLASH 277 "/"
%token PP_PERCENT 278 "%"
%token PP_EXCLAMATION 279 "!"
%token PP_UNARY 280
%token PP_NAME 281
%token PP_NUMBER 282

%left ","
%left "||"
%left "&&"
%left "|"
%left "^"
%left "&"
%precedence "="
%left "!=" "=="
%left "<" ">" "<=" ">="
%left "+" "-"
%left "*" "/" "%"
%precedence "!" PP_UNARY

%%

PPInput:
    PPExpr                      { parser->SetResult($1); }
  ;

PPExpr:
    PPExpr "," PPExpr           { $$ = $3; }
  | PP_NAME "=" PPExpr          { parser->GetEngine()->SetPPMapValue(parser->NameAt($1), $3); $$ = $3; }
  | PPExpr "!=" PPExpr          { $$ = $1 != $3; }
  | PPExpr "==" PPExpr          { $$ = $1 == $3; }
  | PPExpr "||" PPExpr          { $$ = $1 || $3; }
  | PPExpr "&&" PPExpr          { $$ = $1 && $3; }
  | PPExpr "|" PPExpr           { $$ = $1 | $3; }
  | PPExpr "^" PPExpr           { $$ = $1 ^ $3; }
  | PPExpr "&" PPExpr           { $$ = $1 & $3; }
  | PPExpr "<" PPExpr           { $$ = $1 < $3; }
  | PPExpr ">" PPExpr           { $$ = $1 > $3; }
  | PPExpr "<=" PPExpr          { $$ = $1 <= $3; }
  | PPExpr ">=" PPExpr          { $$ = $1 >= $3; }
  | PPExpr "+" PPExpr           { $$ = Wrap(zel_int64($1) + $3); }
  | PPExpr "-" PPExpr           { $$ = Wrap(zel_int64($1) - $3); }
  | PPExpr "*" PPExpr           { $$ = Wrap(zel_int64($1) * $3); }
  | PPExpr "/" PPExpr           { if ($3 == 0) YYABORT; $$ = Quotient($1, $3); }
  | PPExpr "%" PPExpr           { if ($3 == 0) YYABORT; $$ = Remainder($1, $3); }
  | "!" PPExpr                  { $$ = !$2; }
  | "+" PPExpr %prec PP_UNARY   { $$ = $2; }
  | "-" PPExpr %prec PP_UNARY   { $$ = Wrap(-zel_int64($2)); }
  | "(" PPExpr ")"              { $$ = $2; }
  | PP_NUMBER                   { $$ = $1; }
  | PP_NAME                     { $$ = parser->GetEngine()->GetPPMapValue(parser->NameAt($1)); }
  ;

%%

namespace ZEL {

zel_int ZELPPExprParse(tZELPPExprParser* parser)
{
    return zelppyyparse(parser);
}

} // namespace ZEL
