/* The grammar of ZEL (ZELParse). Terminals are the token codes of
   ZELTokens.h, declared here with the same numbers (the prologue checks every
   one); a terminal's value is the index of its value in the lexer's list.

   Action points in the middle of a production run as empty productions. Those
   that must run before the next token is read (opening the top-level context
   here) stand where the parser reduces without reading a token: in a state
   whose only action is that reduction, which the generated parser takes by
   default, without a lookahead. */

%define api.prefix {zelyy}
%define api.pure full
%define api.value.type {zel_int}
%parse-param {ZEL::tZELScriptBlock* block}
%lex-param {ZEL::tZELScriptBlock* block}

%code requires {
#include "script/runtime/ZELTypes.h"
namespace ZEL {
class tZELScriptBlock;
}
}

%code {
#include "script/compiler/ZELInterCodeContext.h"
#include "script/compiler/ZELParser.h"
#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELScriptBlock.h"

namespace {

#define ZEL_CHECK_TOKEN(name, text, kind) \
    static_assert(int(T_##name) == int(ZEL::ZEL_T_##name), "token " #name);
ZEL_TOKENS(ZEL_CHECK_TOKEN)
#undef ZEL_CHECK_TOKEN

int zelyylex(ZELYYSTYPE* value, ZEL::tZELScriptBlock* block)
{
    return ZEL::ZELParserReadToken(value, block);
}

void zelyyerror(ZEL::tZELScriptBlock* block, const char* message)
{
    ZEL::ZELReportParserError(message, block);
}

// Recovery gives up once the block has counted more than this.
constexpr zel_int kMaxErrors = 20;

} // namespace
}

%token T_COMMA 258
%token T_EQUAL 259
%token T_AMPERSAND_EQUAL 260
%token T_VERTLINE_EQUAL 261
%token T_CHEVRON_EQUAL 262
%token T_MINUS_EQUAL 263
%token T_PLUS_EQUAL 264
%token T_PERCENT_EQUAL 265
%token T_SLASH_EQUAL 266
%token T_BACKSLASH_EQUAL 267
%token T_ASTERISK_EQUAL 268
%token T_LOGICAL_OR_EQUAL 269
%token T_LOGICAL_AND_EQUAL 270
%token T_RARITHSHIFT_EQUAL 271
%token T_LARITHSHIFT_EQUAL 272
%token T_RBITSHIFT_EQUAL 273
%token T_QUESTION 274
%token T_LOGICAL_OR 275
%token T_LOGICAL_AND 276
%token T_VERTLINE 277
%token T_CHEVRON 278
%token T_AMPERSAND 279
%token T_NOTEQUAL 280
%token T_EQUALEQUAL 281
%token T_DISCNOTEQUAL 282
%token T_DISCEQUAL 283
%token T_SWAP 284
%token T_LT 285
%token T_GT 286
%token T_LTOREQUAL 287
%token T_GTOREQUAL 288
%token T_RARITHSHIFT 289
%token T_LARITHSHIFT 290
%token T_RBITSHIFT 291
%token T_PERCENT 292
%token T_SLASH 293
%token T_BACKSLASH 294
%token T_ASTERISK 295
%token T_EXCLAMATION 296
%token T_TILDE 297
%token T_DECREMENT 298
%token T_INCREMENT 299
%token T_NEW 300
%token T_DELETE 301
%token T_TYPEOF 302
%token T_PLUS 303
%token T_MINUS 304
%token T_SHARP 305
%token T_DOLLAR 306
%token T_ISVALID 307
%token T_INVALIDATE 308
%token T_INSTANCEOF 309
%token T_LPARENTHESIS 310
%token T_DOT 311
%token T_LBRACKET 312
%token T_THIS 313
%token T_SUPER 314
%token T_GLOBAL 315
%token T_RBRACKET 316
%token T_CLASS 317
%token T_RPARENTHESIS 318
%token T_COLON 319
%token T_SEMICOLON 320
%token T_LBRACE 321
%token T_RBRACE 322
%token T_CONTINUE 323
%token T_FUNCTION 324
%token T_DEBUGGER 325
%token T_DEFAULT 326
%token T_CASE 327
%token T_EXTENDS 328
%token T_FINALLY 329
%token T_PROPERTY 330
%token T_PRIVATE 331
%token T_PUBLIC 332
%token T_PROTECTED 333
%token T_STATIC 334
%token T_RETURN 335
%token T_BREAK 336
%token T_EXPORT 337
%token T_IMPORT 338
%token T_SWITCH 339
%token T_IN 340
%token T_INCONTEXTOF 341
%token T_FOR 342
%token T_WHILE 343
%token T_DO 344
%token T_IF 345
%token T_VAR 346
%token T_CONST 347
%token T_ENUM 348
%token T_GOTO 349
%token T_THROW 350
%token T_TRY 351
%token T_SETTER 352
%token T_GETTER 353
%token T_ELSE 354
%token T_CATCH 355
%token T_OMIT 356
%token T_SYNCHRONIZED 357
%token T_WITH 358
%token T_INT 359
%token T_REAL 360
%token T_STRING 361
%token T_OCTET 362
%token T_FALSE 363
%token T_NULL 364
%token T_TRUE 365
%token T_VOID 366
%token T_NAN 367
%token T_INFINITY 368
%token T_UPLUS 369
%token T_UMINUS 370
%token T_EVAL 371
%token T_POSTDECREMENT 372
%token T_POSTINCREMENT 373
%token T_IGNOREPROP 374
%token T_PROPACCESS 375
%token T_ARG 376
%token T_EXPANDARG 377
%token T_INLINEARRAY 378
%token T_ARRAYARG 379
%token T_INLINEDIC 380
%token T_DICELM 381
%token T_WITHDOT 382
%token T_THIS_PROXY 383
%token T_WITHDOT_PROXY 384
%token T_CONSTVAL 385
%token T_SYMBOL 386
%token T_REGEXP 387

%%

Program:
    GlobalBody
  ;

GlobalBody:
    { block->PushContext(u"global", ZEL::ZEL_CTX_TOP_LEVEL); }
    StatementList
    { block->PopContext(); }
  ;

StatementList:
    %empty
  | StatementList BodyItem
  | StatementList error T_SEMICOLON
    {
        if (block->GetErrorCount() > kMaxErrors) YYABORT;
        yyerrok;
    }
  ;

BodyItem:
    Statement
  ;

Statement:
    T_SEMICOLON
  ;

%%

namespace ZEL {

zel_int ZELParse(tZELScriptBlock* block)
{
    return zelyyparse(block);
}

} // namespace ZEL
