/* The grammar of ZEL (ZELParse). Terminals are the token codes of
   ZELTokens.h, declared here with the same numbers (the prologue checks every
   one); a terminal's value is the index of its value in the lexer's list, a
   nonterminal's value an expression node of the current code context (or
   null).

   No statement tree is built: the actions call the current context's
   statement entries as the statements are recognised, and those append code
   at once. Expressions become trees of nodes (ZELExprNode.h), made and folded
   by the context's node makers.

   Action points in the middle of a production run as empty productions. Those
   that must run before the next token is read (opening the top-level context
   here, and the lexer's modes after "." and after a "/" that starts a
   regular expression) stand where the parser reduces without reading a
   token: in a state whose only action is that reduction, which the
   generated parser takes by default, without a lookahead.

   Precedence and associativity follow from the layering of the expression
   rules alone. The two conflicts are both resolved by shifting: an "else"
   belongs to the nearest "if", and a "(" after "catch" starts the catch
   variable. */

%define api.prefix {zelyy}
%define api.pure full
%parse-param {ZEL::tZELCompilation* compilation}
%lex-param {ZEL::tZELCompilation* compilation}
%expect 2

%code requires {
#include "script/runtime/ZELTypes.h"
namespace ZEL {
class tZELCompilation;
class tZELExprNode;
}
}

%union {
    zel_int token;
    ZEL::tZELExprNode* node;
}

%code {
#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELParser.h"
#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELScriptBlock.h"

#include <cstdlib>
#include <vector>

namespace {

// The parser's stacks, once grown past their first room, live on the heap.
// A compile error raised from an action (folding a division by zero, say)
// leaves the parser without its clean-up, so the blocks of the parse under
// way are listed and freed by ZELParse then.
thread_local std::vector<void*>* gParserStackBlocks = nullptr;

void* ParserStackAlloc(size_t size)
{
    void* block = std::malloc(size);
    if (block && gParserStackBlocks) {
        try {
            gParserStackBlocks->push_back(block);
        } catch (...) {
            std::free(block);
            return nullptr;
        }
    }
    return block;
}

void ParserStackFree(void* block)
{
    if (gParserStackBlocks) std::erase(*gParserStackBlocks, block);
    std::free(block);
}

#define YYMALLOC ParserStackAlloc
#define YYFREE ParserStackFree

#define ZEL_CHECK_TOKEN(name, text, kind) \
    static_assert(int(T_##name) == int(ZEL::ZEL_T_##name), "token " #name);
ZEL_TOKENS(ZEL_CHECK_TOKEN)
#undef ZEL_CHECK_TOKEN

int zelyylex(ZELYYSTYPE* value, ZEL::tZELCompilation* compilation)
{
    return ZEL::ZELParserReadToken(&value->token, compilation);
}

void zelyyerror(ZEL::tZELCompilation* compilation, const char* message)
{
    ZEL::ZELReportParserError(message, compilation);
}

// Recovery gives up once the compilation has counted more than this.
constexpr zel_int kMaxErrors = 20;

using ZEL::tZELExprNode;
using ZEL::tZELCodeBuilder;
using ZEL::tZELVariant;

tZELCodeBuilder* Ctx(ZEL::tZELCompilation* compilation)
{
    return compilation->GetCurrentBuilder();
}

// The value of a token.
const tZELVariant& Value(ZEL::tZELCompilation* compilation, zel_int token)
{
    return compilation->GetLexicalAnalyzer()->GetValue(token);
}

// The name an identifier token holds.
const zel_char* Name(ZEL::tZELCompilation* compilation, zel_int token)
{
    const zel_char* name = Value(compilation, token).GetString();
    return name ? name : u"";
}

tZELExprNode* Unary(ZEL::tZELCompilation* compilation, zel_int type, tZELExprNode* operand)
{
    return Ctx(compilation)->NewUnaryNode(type, operand);
}

tZELExprNode* Binary(ZEL::tZELCompilation* compilation, zel_int type, tZELExprNode* first,
                     tZELExprNode* second)
{
    return Ctx(compilation)->NewBinaryNode(type, first, second);
}

// A constant aggregate being read: its object made at once, held by a
// constant node on the open-node stack.
void OpenConstAggregate(ZEL::tZELCompilation* compilation, ZEL::iZELDispatch2* object)
{
    tZELVariant value(object, object);
    object->Release();
    Ctx(compilation)->PushOpenNode(Ctx(compilation)->NewConstantNode(value));
}

// After a syntax error inside a nested function, the builder current at an
// item or at the closing bracket may not be the one the literal opened in:
// it then has no open node, and the item is dropped (the block's code is
// discarded anyway).
tZELExprNode* CloseOpenNode(ZEL::tZELCompilation* compilation)
{
    tZELExprNode* node = Ctx(compilation)->GetOpenNode();
    Ctx(compilation)->PopOpenNode();
    return node;
}

void AppendToOpenNode(ZEL::tZELCompilation* compilation, tZELExprNode* item)
{
    if (tZELExprNode* node = Ctx(compilation)->GetOpenNode()) node->AppendChild(item);
}

// Constant aggregate items: a literal with an optional sign.
tZELVariant Negated(ZEL::tZELCompilation* compilation, zel_int token)
{
    return -Value(compilation, token);
}

tZELVariant AsNumber(ZEL::tZELCompilation* compilation, zel_int token)
{
    return +Value(compilation, token);
}

// The value of a finished nested constant aggregate.
tZELVariant NodeValue(tZELExprNode* node)
{
    return node && node->GetValue() ? *node->GetValue() : tZELVariant();
}

void PushArrayValue(ZEL::tZELCompilation* compilation, const tZELVariant& value)
{
    if (tZELExprNode* node = Ctx(compilation)->GetOpenNode()) node->PushArrayValue(value);
}

void SetDictionaryValue(ZEL::tZELCompilation* compilation, zel_int key, const tZELVariant& value)
{
    if (tZELExprNode* node = Ctx(compilation)->GetOpenNode())
        node->SetDictionaryValue(ZEL::tZELString(Value(compilation, key)), value);
}

} // namespace
}

%token <token> T_COMMA 258
%token <token> T_EQUAL 259
%token <token> T_AMPERSAND_EQUAL 260
%token <token> T_VERTLINE_EQUAL 261
%token <token> T_CHEVRON_EQUAL 262
%token <token> T_MINUS_EQUAL 263
%token <token> T_PLUS_EQUAL 264
%token <token> T_PERCENT_EQUAL 265
%token <token> T_SLASH_EQUAL 266
%token <token> T_BACKSLASH_EQUAL 267
%token <token> T_ASTERISK_EQUAL 268
%token <token> T_LOGICAL_OR_EQUAL 269
%token <token> T_LOGICAL_AND_EQUAL 270
%token <token> T_RARITHSHIFT_EQUAL 271
%token <token> T_LARITHSHIFT_EQUAL 272
%token <token> T_RBITSHIFT_EQUAL 273
%token <token> T_QUESTION 274
%token <token> T_LOGICAL_OR 275
%token <token> T_LOGICAL_AND 276
%token <token> T_VERTLINE 277
%token <token> T_CHEVRON 278
%token <token> T_AMPERSAND 279
%token <token> T_NOTEQUAL 280
%token <token> T_EQUALEQUAL 281
%token <token> T_DISCNOTEQUAL 282
%token <token> T_DISCEQUAL 283
%token <token> T_SWAP 284
%token <token> T_LT 285
%token <token> T_GT 286
%token <token> T_LTOREQUAL 287
%token <token> T_GTOREQUAL 288
%token <token> T_RARITHSHIFT 289
%token <token> T_LARITHSHIFT 290
%token <token> T_RBITSHIFT 291
%token <token> T_PERCENT 292
%token <token> T_SLASH 293
%token <token> T_BACKSLASH 294
%token <token> T_ASTERISK 295
%token <token> T_EXCLAMATION 296
%token <token> T_TILDE 297
%token <token> T_DECREMENT 298
%token <token> T_INCREMENT 299
%token <token> T_NEW 300
%token <token> T_DELETE 301
%token <token> T_TYPEOF 302
%token <token> T_PLUS 303
%token <token> T_MINUS 304
%token <token> T_SHARP 305
%token <token> T_DOLLAR 306
%token <token> T_ISVALID 307
%token <token> T_INVALIDATE 308
%token <token> T_INSTANCEOF 309
%token <token> T_LPARENTHESIS 310
%token <token> T_DOT 311
%token <token> T_LBRACKET 312
%token <token> T_THIS 313
%token <token> T_SUPER 314
%token <token> T_GLOBAL 315
%token <token> T_RBRACKET 316
%token <token> T_CLASS 317
%token <token> T_RPARENTHESIS 318
%token <token> T_COLON 319
%token <token> T_SEMICOLON 320
%token <token> T_LBRACE 321
%token <token> T_RBRACE 322
%token <token> T_CONTINUE 323
%token <token> T_FUNCTION 324
%token <token> T_DEBUGGER 325
%token <token> T_DEFAULT 326
%token <token> T_CASE 327
%token <token> T_EXTENDS 328
%token <token> T_FINALLY 329
%token <token> T_PROPERTY 330
%token <token> T_PRIVATE 331
%token <token> T_PUBLIC 332
%token <token> T_PROTECTED 333
%token <token> T_STATIC 334
%token <token> T_RETURN 335
%token <token> T_BREAK 336
%token <token> T_EXPORT 337
%token <token> T_IMPORT 338
%token <token> T_SWITCH 339
%token <token> T_IN 340
%token <token> T_INCONTEXTOF 341
%token <token> T_FOR 342
%token <token> T_WHILE 343
%token <token> T_DO 344
%token <token> T_IF 345
%token <token> T_VAR 346
%token <token> T_CONST 347
%token <token> T_ENUM 348
%token <token> T_GOTO 349
%token <token> T_THROW 350
%token <token> T_TRY 351
%token <token> T_SETTER 352
%token <token> T_GETTER 353
%token <token> T_ELSE 354
%token <token> T_CATCH 355
%token <token> T_OMIT 356
%token <token> T_SYNCHRONIZED 357
%token <token> T_WITH 358
%token <token> T_INT 359
%token <token> T_REAL 360
%token <token> T_STRING 361
%token <token> T_OCTET 362
%token <token> T_FALSE 363
%token <token> T_NULL 364
%token <token> T_TRUE 365
%token <token> T_VOID 366
%token <token> T_NAN 367
%token <token> T_INFINITY 368
%token <token> T_UPLUS 369
%token <token> T_UMINUS 370
%token <token> T_EVAL 371
%token <token> T_POSTDECREMENT 372
%token <token> T_POSTINCREMENT 373
%token <token> T_IGNOREPROP 374
%token <token> T_PROPACCESS 375
%token <token> T_ARG 376
%token <token> T_EXPANDARG 377
%token <token> T_INLINEARRAY 378
%token <token> T_ARRAYARG 379
%token <token> T_INLINEDIC 380
%token <token> T_DICELM 381
%token <token> T_WITHDOT 382
%token <token> T_THIS_PROXY 383
%token <token> T_WITHDOT_PROXY 384
%token <token> T_CONSTVAL 385
%token <token> T_SYMBOL 386
%token <token> T_REGEXP 387

%type <node> Expr SingleExpr CommaExpr AssignExpr ConditionalExpr LogicalOrExpr LogicalAndExpr
%type <node> BitOrExpr BitXorExpr BitAndExpr EqualityExpr RelationalExpr ShiftExpr AdditiveExpr
%type <node> MultiplicativeExpr StarredExpr UnaryExpr InContextExpr PostfixExpr PrimaryExpr
%type <node> CallExpr ArgumentList Argument FunctionExpression ArrayLiteral ArrayItem
%type <node> DictionaryLiteral DictionaryItem ConstArray ConstDictionary

%%

/* ----- programs, statements and declarations */

Program:
    GlobalBody
  ;

GlobalBody:
    { compilation->PushContext(u"global", ZEL::ZEL_CTX_TOP_LEVEL); }
    StatementList
    { compilation->PopContext(); }
  ;

StatementList:
    %empty
  | StatementList BodyItem
  | StatementList error T_SEMICOLON
    {
        if (compilation->GetErrorCount() > kMaxErrors) YYABORT;
        yyerrok;
    }
  ;

BodyItem:
    Statement
  | Block
  ;

Block:
    T_LBRACE
    { Ctx(compilation)->OpenScope(); }
    StatementList T_RBRACE
    { Ctx(compilation)->CloseScope(); }
  ;

Statement:
    T_SEMICOLON
  | Expr T_SEMICOLON                { Ctx(compilation)->EmitExpressionStatement($1); }
  | IfStatement
  | IfElseStatement
  | WhileStatement
  | DoWhileStatement
  | ForStatement
  | T_BREAK T_SEMICOLON             { Ctx(compilation)->EmitBreak(); }
  | T_CONTINUE T_SEMICOLON          { Ctx(compilation)->EmitContinue(); }
  | T_DEBUGGER T_SEMICOLON          { Ctx(compilation)->EmitDebugger(); }
  | VarStatement
  | FunctionDeclaration
  | PropertyDefinition
  | ClassDefinition
  | ReturnStatement
  | SwitchStatement
  | WithStatement
  | CaseLabel
  | TryStatement
  | ThrowStatement
  ;

WhileStatement:
    T_WHILE
    { Ctx(compilation)->BeginWhileLoop(false); }
    T_LPARENTHESIS Expr T_RPARENTHESIS
    { Ctx(compilation)->EmitWhileCondition($4, false); }
    BodyItem
    { Ctx(compilation)->EndWhileLoop(false); }
  ;

DoWhileStatement:
    T_DO
    { Ctx(compilation)->BeginWhileLoop(true); }
    BodyItem T_WHILE T_LPARENTHESIS Expr T_RPARENTHESIS
    { Ctx(compilation)->EmitWhileCondition($6, true); }
    T_SEMICOLON
    { Ctx(compilation)->EndWhileLoop(true); }
  ;

IfStatement:
    T_IF T_LPARENTHESIS
    { Ctx(compilation)->BeginIf(); }
    Expr
    { Ctx(compilation)->EmitIfCondition($4); }
    T_RPARENTHESIS BodyItem
    { Ctx(compilation)->EndIf(); }
  ;

IfElseStatement:
    IfStatement T_ELSE
    { Ctx(compilation)->BeginElse(); }
    BodyItem
    { Ctx(compilation)->EndElse(); }
  ;

ForStatement:
    T_FOR T_LPARENTHESIS ForFirstClause T_SEMICOLON ForSecondClause T_SEMICOLON ForThirdClause
    T_RPARENTHESIS BodyItem
    { Ctx(compilation)->EndForLoop(); }
  ;

ForFirstClause:
    %empty                          { Ctx(compilation)->BeginForLoop(false); }
  | { Ctx(compilation)->BeginForLoop(true); }
    VarDeclaration
  | Expr
    {
        Ctx(compilation)->BeginForLoop(false);
        Ctx(compilation)->EmitExpressionStatement($1);
    }
  ;

ForSecondClause:
    %empty                          { Ctx(compilation)->EmitForCondition(nullptr); }
  | Expr                            { Ctx(compilation)->EmitForCondition($1); }
  ;

ForThirdClause:
    %empty                          { Ctx(compilation)->SetForStep(nullptr); }
  | Expr                            { Ctx(compilation)->SetForStep($1); }
  ;

VarStatement:
    VarDeclaration T_SEMICOLON
  ;

VarDeclaration:
    T_VAR VarList
  | T_CONST VarList
  ;

VarList:
    VarItem
  | VarList T_COMMA VarItem
  ;

VarItem:
    T_SYMBOL                        { Ctx(compilation)->DeclareVariable(Name(compilation, $1), 0); }
  | T_SYMBOL T_EQUAL SingleExpr
    { Ctx(compilation)->DeclareVariableWithValue(Name(compilation, $1), $3); }
  ;

ReturnStatement:
    T_RETURN T_SEMICOLON            { Ctx(compilation)->EmitReturn(nullptr); }
  | T_RETURN Expr T_SEMICOLON       { Ctx(compilation)->EmitReturn($2); }
  ;

SwitchStatement:
    T_SWITCH T_LPARENTHESIS Expr T_RPARENTHESIS
    { Ctx(compilation)->BeginSwitch($3); }
    Block
    { Ctx(compilation)->EndSwitch(); }
  ;

WithStatement:
    T_WITH T_LPARENTHESIS Expr T_RPARENTHESIS
    { Ctx(compilation)->BeginWith($3); }
    BodyItem
    { Ctx(compilation)->EndWith(); }
  ;

CaseLabel:
    T_CASE Expr T_COLON             { Ctx(compilation)->EmitCaseLabel($2); }
  | T_DEFAULT T_COLON               { Ctx(compilation)->EmitCaseLabel(nullptr); }
  ;

TryStatement:
    T_TRY
    { Ctx(compilation)->BeginTry(); }
    BodyItem CatchHead BodyItem
    { Ctx(compilation)->EndTry(); }
  ;

CatchHead:
    T_CATCH                         { Ctx(compilation)->BeginCatch(nullptr); }
  | T_CATCH T_LPARENTHESIS T_RPARENTHESIS
    { Ctx(compilation)->BeginCatch(nullptr); }
  | T_CATCH T_LPARENTHESIS T_SYMBOL T_RPARENTHESIS
    { Ctx(compilation)->BeginCatch(Name(compilation, $3)); }
  ;

ThrowStatement:
    T_THROW Expr T_SEMICOLON        { Ctx(compilation)->EmitThrow($2); }
  ;

FunctionDeclaration:
    T_FUNCTION T_SYMBOL
    {
        compilation->PushContext(Name(compilation, $2), ZEL::ZEL_CTX_FUNCTION);
        Ctx(compilation)->OpenScope();
    }
    ParameterPart Block
    {
        Ctx(compilation)->CloseScope();
        compilation->PopContext();
    }
  ;

FunctionExpression:
    T_FUNCTION
    {
        compilation->PushContext(u"(anonymous)", ZEL::ZEL_CTX_FUNCTION_EXPRESSION);
        Ctx(compilation)->OpenScope();
    }
    ParameterPart Block
    {
        Ctx(compilation)->CloseScope();
        // The enclosing context keeps the function as a constant.
        const tZELVariant function(static_cast<ZEL::iZELDispatch2*>(Ctx(compilation)->GetContext()),
                                   nullptr);
        compilation->PopContext();
        $$ = Ctx(compilation)->NewConstantNode(function);
    }
  ;

ParameterPart:
    %empty
  | T_LPARENTHESIS RestParameter T_RPARENTHESIS
  | T_LPARENTHESIS ParameterListOpt T_RPARENTHESIS
  | T_LPARENTHESIS ParameterList T_COMMA RestParameter T_RPARENTHESIS
  ;

ParameterListOpt:
    %empty
  | ParameterList
  ;

ParameterList:
    Parameter
  | ParameterList T_COMMA Parameter
  ;

Parameter:
    T_SYMBOL                        { Ctx(compilation)->AddParameter(Name(compilation, $1), nullptr); }
  | T_SYMBOL T_EQUAL SingleExpr     { Ctx(compilation)->AddParameter(Name(compilation, $1), $3); }
  ;

RestParameter:
    T_ASTERISK                      { Ctx(compilation)->SetRestParameter(nullptr); }
  | T_SYMBOL T_ASTERISK             { Ctx(compilation)->SetRestParameter(Name(compilation, $1)); }
  ;

PropertyDefinition:
    T_PROPERTY T_SYMBOL T_LBRACE
    { compilation->PushContext(Name(compilation, $2), ZEL::ZEL_CTX_PROPERTY); }
    PropertyBody T_RBRACE
    { compilation->PopContext(); }
  ;

PropertyBody:
    SetterDefinition
  | GetterDefinition
  | SetterDefinition GetterDefinition
  | GetterDefinition SetterDefinition
  ;

SetterDefinition:
    T_SETTER T_LPARENTHESIS T_SYMBOL T_RPARENTHESIS
    {
        compilation->PushContext(u"(setter)", ZEL::ZEL_CTX_PROPERTY_SETTER);
        Ctx(compilation)->OpenScope();
        Ctx(compilation)->SetSetterParameter(Name(compilation, $3));
    }
    Block
    {
        Ctx(compilation)->CloseScope();
        compilation->PopContext();
    }
  ;

GetterDefinition:
    GetterHead
    {
        compilation->PushContext(u"(getter)", ZEL::ZEL_CTX_PROPERTY_GETTER);
        Ctx(compilation)->OpenScope();
    }
    Block
    {
        Ctx(compilation)->CloseScope();
        compilation->PopContext();
    }
  ;

GetterHead:
    T_GETTER T_LPARENTHESIS T_RPARENTHESIS
  | T_GETTER
  ;

ClassDefinition:
    T_CLASS T_SYMBOL
    { compilation->PushContext(Name(compilation, $2), ZEL::ZEL_CTX_CLASS); }
    ClassExtends Block
    { compilation->PopContext(); }
  ;

ClassExtends:
    %empty
  | T_EXTENDS SingleExpr            { Ctx(compilation)->EmitSuperClassInit($2, true); }
  | T_EXTENDS SingleExpr T_COMMA
    { Ctx(compilation)->EmitSuperClassInit($2, false); }
    SuperClassList
  ;

SuperClassList:
    SuperClassItem
  | SuperClassList T_COMMA SuperClassItem
  ;

SuperClassItem:
    SingleExpr                      { Ctx(compilation)->EmitSuperClassInit($1, false); }
  ;

/* ----- expressions */

SingleExpr:
    AssignExpr
  ;

Expr:
    CommaExpr
  | CommaExpr T_IF Expr             { $$ = Binary(compilation, T_IF, $1, $3); }
  ;

CommaExpr:
    AssignExpr
  | CommaExpr T_COMMA AssignExpr    { $$ = Binary(compilation, T_COMMA, $1, $3); }
  ;

AssignExpr:
    ConditionalExpr
  | ConditionalExpr T_SWAP AssignExpr               { $$ = Binary(compilation, T_SWAP, $1, $3); }
  | ConditionalExpr T_EQUAL AssignExpr              { $$ = Binary(compilation, T_EQUAL, $1, $3); }
  | ConditionalExpr T_AMPERSAND_EQUAL AssignExpr    { $$ = Binary(compilation, T_AMPERSAND_EQUAL, $1, $3); }
  | ConditionalExpr T_VERTLINE_EQUAL AssignExpr     { $$ = Binary(compilation, T_VERTLINE_EQUAL, $1, $3); }
  | ConditionalExpr T_CHEVRON_EQUAL AssignExpr      { $$ = Binary(compilation, T_CHEVRON_EQUAL, $1, $3); }
  | ConditionalExpr T_MINUS_EQUAL AssignExpr        { $$ = Binary(compilation, T_MINUS_EQUAL, $1, $3); }
  | ConditionalExpr T_PLUS_EQUAL AssignExpr         { $$ = Binary(compilation, T_PLUS_EQUAL, $1, $3); }
  | ConditionalExpr T_PERCENT_EQUAL AssignExpr      { $$ = Binary(compilation, T_PERCENT_EQUAL, $1, $3); }
  | ConditionalExpr T_SLASH_EQUAL AssignExpr        { $$ = Binary(compilation, T_SLASH_EQUAL, $1, $3); }
  | ConditionalExpr T_BACKSLASH_EQUAL AssignExpr    { $$ = Binary(compilation, T_BACKSLASH_EQUAL, $1, $3); }
  | ConditionalExpr T_ASTERISK_EQUAL AssignExpr     { $$ = Binary(compilation, T_ASTERISK_EQUAL, $1, $3); }
  | ConditionalExpr T_LOGICAL_OR_EQUAL AssignExpr   { $$ = Binary(compilation, T_LOGICAL_OR_EQUAL, $1, $3); }
  | ConditionalExpr T_LOGICAL_AND_EQUAL AssignExpr  { $$ = Binary(compilation, T_LOGICAL_AND_EQUAL, $1, $3); }
  | ConditionalExpr T_RARITHSHIFT_EQUAL AssignExpr  { $$ = Binary(compilation, T_RARITHSHIFT_EQUAL, $1, $3); }
  | ConditionalExpr T_LARITHSHIFT_EQUAL AssignExpr  { $$ = Binary(compilation, T_LARITHSHIFT_EQUAL, $1, $3); }
  | ConditionalExpr T_RBITSHIFT_EQUAL AssignExpr    { $$ = Binary(compilation, T_RBITSHIFT_EQUAL, $1, $3); }
  ;

ConditionalExpr:
    LogicalOrExpr
  | LogicalOrExpr T_QUESTION ConditionalExpr T_COLON ConditionalExpr
    { $$ = Ctx(compilation)->NewTernaryNode(T_QUESTION, $1, $3, $5); }
  ;

LogicalOrExpr:
    LogicalAndExpr
  | LogicalOrExpr T_LOGICAL_OR LogicalAndExpr       { $$ = Binary(compilation, T_LOGICAL_OR, $1, $3); }
  ;

LogicalAndExpr:
    BitOrExpr
  | LogicalAndExpr T_LOGICAL_AND BitOrExpr          { $$ = Binary(compilation, T_LOGICAL_AND, $1, $3); }
  ;

BitOrExpr:
    BitXorExpr
  | BitOrExpr T_VERTLINE BitXorExpr                 { $$ = Binary(compilation, T_VERTLINE, $1, $3); }
  ;

BitXorExpr:
    BitAndExpr
  | BitXorExpr T_CHEVRON BitAndExpr                 { $$ = Binary(compilation, T_CHEVRON, $1, $3); }
  ;

BitAndExpr:
    EqualityExpr
  | BitAndExpr T_AMPERSAND EqualityExpr             { $$ = Binary(compilation, T_AMPERSAND, $1, $3); }
  ;

EqualityExpr:
    RelationalExpr
  | EqualityExpr T_NOTEQUAL RelationalExpr          { $$ = Binary(compilation, T_NOTEQUAL, $1, $3); }
  | EqualityExpr T_EQUALEQUAL RelationalExpr        { $$ = Binary(compilation, T_EQUALEQUAL, $1, $3); }
  | EqualityExpr T_DISCNOTEQUAL RelationalExpr      { $$ = Binary(compilation, T_DISCNOTEQUAL, $1, $3); }
  | EqualityExpr T_DISCEQUAL RelationalExpr         { $$ = Binary(compilation, T_DISCEQUAL, $1, $3); }
  ;

RelationalExpr:
    ShiftExpr
  | RelationalExpr T_LT ShiftExpr                   { $$ = Binary(compilation, T_LT, $1, $3); }
  | RelationalExpr T_GT ShiftExpr                   { $$ = Binary(compilation, T_GT, $1, $3); }
  | RelationalExpr T_LTOREQUAL ShiftExpr            { $$ = Binary(compilation, T_LTOREQUAL, $1, $3); }
  | RelationalExpr T_GTOREQUAL ShiftExpr            { $$ = Binary(compilation, T_GTOREQUAL, $1, $3); }
  ;

ShiftExpr:
    AdditiveExpr
  | ShiftExpr T_RARITHSHIFT AdditiveExpr            { $$ = Binary(compilation, T_RARITHSHIFT, $1, $3); }
  | ShiftExpr T_LARITHSHIFT AdditiveExpr            { $$ = Binary(compilation, T_LARITHSHIFT, $1, $3); }
  | ShiftExpr T_RBITSHIFT AdditiveExpr              { $$ = Binary(compilation, T_RBITSHIFT, $1, $3); }
  ;

AdditiveExpr:
    MultiplicativeExpr
  | AdditiveExpr T_PLUS MultiplicativeExpr          { $$ = Binary(compilation, T_PLUS, $1, $3); }
  | AdditiveExpr T_MINUS MultiplicativeExpr         { $$ = Binary(compilation, T_MINUS, $1, $3); }
  ;

/* "expression *" also stands alone as an expanded call argument, so the
   star is a multiplication only once the next token says so. */
MultiplicativeExpr:
    UnaryExpr
  | MultiplicativeExpr T_PERCENT UnaryExpr          { $$ = Binary(compilation, T_PERCENT, $1, $3); }
  | MultiplicativeExpr T_SLASH UnaryExpr            { $$ = Binary(compilation, T_SLASH, $1, $3); }
  | MultiplicativeExpr T_BACKSLASH UnaryExpr        { $$ = Binary(compilation, T_BACKSLASH, $1, $3); }
  | StarredExpr UnaryExpr                           { $$ = Binary(compilation, T_ASTERISK, $1, $2); }
  ;

StarredExpr:
    MultiplicativeExpr T_ASTERISK
  ;

UnaryExpr:
    InContextExpr
  | T_EXCLAMATION UnaryExpr                         { $$ = Unary(compilation, T_EXCLAMATION, $2); }
  | T_TILDE UnaryExpr                               { $$ = Unary(compilation, T_TILDE, $2); }
  | T_DECREMENT UnaryExpr                           { $$ = Unary(compilation, T_DECREMENT, $2); }
  | T_INCREMENT UnaryExpr                           { $$ = Unary(compilation, T_INCREMENT, $2); }
  | T_NEW CallExpr
    {
        $$ = $2;
        if ($$) $$->SetType(T_NEW);
    }
  | T_INVALIDATE UnaryExpr                          { $$ = Unary(compilation, T_INVALIDATE, $2); }
  | T_ISVALID UnaryExpr                             { $$ = Unary(compilation, T_ISVALID, $2); }
  | InContextExpr T_ISVALID                         { $$ = Unary(compilation, T_ISVALID, $1); }
  | T_DELETE UnaryExpr                              { $$ = Unary(compilation, T_DELETE, $2); }
  | T_TYPEOF UnaryExpr                              { $$ = Unary(compilation, T_TYPEOF, $2); }
  | T_SHARP UnaryExpr                               { $$ = Unary(compilation, T_SHARP, $2); }
  | T_DOLLAR UnaryExpr                              { $$ = Unary(compilation, T_DOLLAR, $2); }
  | T_PLUS UnaryExpr                                { $$ = Unary(compilation, T_UPLUS, $2); }
  | T_MINUS UnaryExpr                               { $$ = Unary(compilation, T_UMINUS, $2); }
  | T_AMPERSAND UnaryExpr                           { $$ = Unary(compilation, T_IGNOREPROP, $2); }
  | T_ASTERISK UnaryExpr                            { $$ = Unary(compilation, T_PROPACCESS, $2); }
  | InContextExpr T_INSTANCEOF UnaryExpr            { $$ = Binary(compilation, T_INSTANCEOF, $1, $3); }
  | T_LPARENTHESIS T_INT T_RPARENTHESIS UnaryExpr   { $$ = Unary(compilation, T_INT, $4); }
  | T_INT UnaryExpr                                 { $$ = Unary(compilation, T_INT, $2); }
  | T_LPARENTHESIS T_REAL T_RPARENTHESIS UnaryExpr  { $$ = Unary(compilation, T_REAL, $4); }
  | T_REAL UnaryExpr                                { $$ = Unary(compilation, T_REAL, $2); }
  | T_LPARENTHESIS T_STRING T_RPARENTHESIS UnaryExpr { $$ = Unary(compilation, T_STRING, $4); }
  | T_STRING UnaryExpr                              { $$ = Unary(compilation, T_STRING, $2); }
  ;

InContextExpr:
    PostfixExpr
  | PostfixExpr T_INCONTEXTOF InContextExpr         { $$ = Binary(compilation, T_INCONTEXTOF, $1, $3); }
  ;

PostfixExpr:
    PrimaryExpr
  | T_LPARENTHESIS Expr T_RPARENTHESIS              { $$ = $2; }
  | PostfixExpr T_LBRACKET Expr T_RBRACKET          { $$ = Binary(compilation, T_LBRACKET, $1, $3); }
  | CallExpr
  | PostfixExpr T_DOT
    { compilation->GetLexicalAnalyzer()->ExpectMemberName(); }
    T_SYMBOL
    {
        tZELExprNode* name = Ctx(compilation)->NewConstantNode(Value(compilation, $4));
        $$ = Binary(compilation, T_DOT, $1, name);
    }
  | PostfixExpr T_INCREMENT                         { $$ = Unary(compilation, T_POSTINCREMENT, $1); }
  | PostfixExpr T_DECREMENT                         { $$ = Unary(compilation, T_POSTDECREMENT, $1); }
  | PostfixExpr T_EXCLAMATION                       { $$ = Unary(compilation, T_EVAL, $1); }
  | T_DOT
    { compilation->GetLexicalAnalyzer()->ExpectMemberName(); }
    T_SYMBOL
    { $$ = Unary(compilation, T_WITHDOT, Ctx(compilation)->NewConstantNode(Value(compilation, $3))); }
  ;

PrimaryExpr:
    T_CONSTVAL                      { $$ = Ctx(compilation)->NewConstantNode(Value(compilation, $1)); }
  | T_SYMBOL
    {
        $$ = Ctx(compilation)->NewLeafNode(T_SYMBOL);
        $$->SetValue(Value(compilation, $1));
    }
  | T_THIS                          { $$ = Ctx(compilation)->NewLeafNode(T_THIS); }
  | T_SUPER                         { $$ = Ctx(compilation)->NewLeafNode(T_SUPER); }
  | T_GLOBAL                        { $$ = Ctx(compilation)->NewLeafNode(T_GLOBAL); }
  | T_VOID                          { $$ = Ctx(compilation)->NewLeafNode(T_VOID); }
  | FunctionExpression
  | ArrayLiteral
  | DictionaryLiteral
  | ConstArray
  | ConstDictionary
  | T_SLASH_EQUAL
    { compilation->GetLexicalAnalyzer()->ExpectRegExp(); }
    T_REGEXP
    {
        $$ = Ctx(compilation)->NewLeafNode(T_REGEXP);
        $$->SetValue(Value(compilation, $3));
    }
  | T_SLASH
    { compilation->GetLexicalAnalyzer()->ExpectRegExp(); }
    T_REGEXP
    {
        $$ = Ctx(compilation)->NewLeafNode(T_REGEXP);
        $$->SetValue(Value(compilation, $3));
    }
  ;

CallExpr:
    PostfixExpr T_LPARENTHESIS ArgumentList T_RPARENTHESIS
    { $$ = Binary(compilation, T_LPARENTHESIS, $1, $3); }
  ;

/* A chain that starts with the last argument. */
ArgumentList:
    T_OMIT                          { $$ = Ctx(compilation)->NewLeafNode(T_OMIT); }
  | Argument                        { $$ = Unary(compilation, T_ARG, $1); }
  | ArgumentList T_COMMA Argument   { $$ = Binary(compilation, T_ARG, $3, $1); }
  ;

Argument:
    %empty                          { $$ = nullptr; }
  | T_ASTERISK                      { $$ = Unary(compilation, T_EXPANDARG, nullptr); }
  | StarredExpr                     { $$ = Unary(compilation, T_EXPANDARG, $1); }
  | SingleExpr
  ;

ArrayLiteral:
    T_LBRACKET
    { Ctx(compilation)->PushOpenNode(Ctx(compilation)->NewLeafNode(T_INLINEARRAY)); }
    ArrayItemList T_RBRACKET
    { $$ = CloseOpenNode(compilation); }
  ;

ArrayItemList:
    ArrayItem                       { AppendToOpenNode(compilation, $1); }
  | ArrayItemList T_COMMA ArrayItem { AppendToOpenNode(compilation, $3); }
  ;

ArrayItem:
    %empty                          { $$ = Unary(compilation, T_ARRAYARG, nullptr); }
  | SingleExpr                      { $$ = Unary(compilation, T_ARRAYARG, $1); }
  ;

DictionaryLiteral:
    T_PERCENT T_LBRACKET
    { Ctx(compilation)->PushOpenNode(Ctx(compilation)->NewLeafNode(T_INLINEDIC)); }
    DictionaryItemList TrailingComma T_RBRACKET
    { $$ = CloseOpenNode(compilation); }
  ;

DictionaryItemList:
    %empty
  | DictionaryItem                  { AppendToOpenNode(compilation, $1); }
  | DictionaryItemList T_COMMA DictionaryItem
    { AppendToOpenNode(compilation, $3); }
  ;

DictionaryItem:
    SingleExpr T_COMMA SingleExpr   { $$ = Binary(compilation, T_DICELM, $1, $3); }
  | T_SYMBOL T_COLON SingleExpr
    {
        tZELExprNode* key = Ctx(compilation)->NewConstantNode(Value(compilation, $1));
        $$ = Binary(compilation, T_DICELM, key, $3);
    }
  ;

TrailingComma:
    %empty
  | T_COMMA
  ;

ConstArray:
    T_LPARENTHESIS T_CONST T_RPARENTHESIS T_LBRACKET
    { OpenConstAggregate(compilation, ZEL::ZELCreateArrayObject()); }
    ConstArrayBody T_RBRACKET
    { $$ = CloseOpenNode(compilation); }
  ;

ConstArrayBody:
    %empty
  | ConstArrayItemList
  ;

ConstArrayItemList:
    ConstArrayItem
  | ConstArrayItemList T_COMMA ConstArrayItem
  ;

ConstArrayItem:
    T_MINUS T_CONSTVAL              { PushArrayValue(compilation, Negated(compilation, $2)); }
  | T_PLUS T_CONSTVAL               { PushArrayValue(compilation, AsNumber(compilation, $2)); }
  | T_CONSTVAL                      { PushArrayValue(compilation, Value(compilation, $1)); }
  | T_VOID                          { PushArrayValue(compilation, tZELVariant()); }
  | ConstArray                      { PushArrayValue(compilation, NodeValue($1)); }
  | ConstDictionary                 { PushArrayValue(compilation, NodeValue($1)); }
  ;

ConstDictionary:
    T_LPARENTHESIS T_CONST T_RPARENTHESIS T_PERCENT T_LBRACKET
    { OpenConstAggregate(compilation, ZEL::ZELCreateDictionaryObject()); }
    ConstDictionaryItemList T_RBRACKET
    { $$ = CloseOpenNode(compilation); }
  ;

ConstDictionaryItemList:
    %empty
  | ConstDictionaryItem
  | ConstDictionaryItemList T_COMMA ConstDictionaryItem
  ;

ConstDictionaryItem:
    T_CONSTVAL T_COMMA T_MINUS T_CONSTVAL
    { SetDictionaryValue(compilation, $1, Negated(compilation, $4)); }
  | T_CONSTVAL T_COMMA T_PLUS T_CONSTVAL
    { SetDictionaryValue(compilation, $1, AsNumber(compilation, $4)); }
  | T_CONSTVAL T_COMMA T_CONSTVAL   { SetDictionaryValue(compilation, $1, Value(compilation, $3)); }
  | T_CONSTVAL T_COMMA T_VOID       { SetDictionaryValue(compilation, $1, tZELVariant()); }
  | T_CONSTVAL T_COMMA ConstArray   { SetDictionaryValue(compilation, $1, NodeValue($3)); }
  | T_CONSTVAL T_COMMA ConstDictionary
    { SetDictionaryValue(compilation, $1, NodeValue($3)); }
  ;

%%

namespace ZEL {

zel_int ZELParse(tZELCompilation* compilation)
{
    // The heap blocks of this parse's stacks (see ParserStackAlloc).
    std::vector<void*> stackBlocks;
    struct tStackBlocks
    {
        std::vector<void*>* Saved;
        std::vector<void*>& Blocks;
        ~tStackBlocks()
        {
            for (void* stack : Blocks)
                std::free(stack);
            gParserStackBlocks = Saved;
        }
    } restore{gParserStackBlocks, stackBlocks};
    gParserStackBlocks = &stackBlocks;
    return zelyyparse(compilation);
}

tZELGrammarFacts ZELGetGrammarFacts()
{
    return {YYNRULES, YYNNTS, YYNSTATES};
}

} // namespace ZEL
