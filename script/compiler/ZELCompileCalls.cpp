// The expression nodes that build several values at once: calls and "new"
// with their argument lists, inline arrays and dictionaries, and regular
// expression literals. A call collects its arguments in an argument list of
// its own (a call inside an argument gets another), then writes them after
// the call instruction; an inline array or dictionary keeps the registers of
// the object being filled while its elements are compiled.

#include "script/compiler/ZELCodeBuilder.h"
#include "script/runtime/ZELMessages.h"

#include <vector>

namespace ZEL {

namespace {

constexpr zel_int kNeedResult = ZEL_GEN_NEED_RESULT;

// A new object of the class the global object holds under the name, each
// time the code runs, into the register object (object + 1 is used on the
// way).
void EmitNewGlobalObject(tZELCodeBuilder* context, zel_int position, const zel_char* className,
                         zel_int object)
{
    const zel_int name = context->AddConstant(tZELVariant(className));
    context->Emit(position, ZEL_VM_GLOBAL, {object});
    context->Emit(position, ZEL_VM_GPD, {object + 1, object, name});
    context->Emit(position, ZEL_VM_NEW, {object, object + 1});
    context->AppendCode(0, position);
}

} // namespace

// ----- argument lists --------------------------------------------------------------------

void tZELCodeBuilder::OpenArgList()
{
    ArgListStack.emplace_back();
}

void tZELCodeBuilder::AddArgument(zel_int reg, zel_int kind)
{
    if (ArgListStack.empty()) return;
    tFuncArg& list = ArgListStack.back();
    list.Items.push_back({reg, kind});
    if (kind == ZEL_VM_ARG_EXPAND || kind == ZEL_VM_ARG_REST) list.HasExpansion = true;
}

void tZELCodeBuilder::MarkOmittedArgs()
{
    if (Kind != ZEL_CTX_FUNCTION && Kind != ZEL_CTX_FUNCTION_EXPRESSION)
        ReportCompileError(ZELCannotOmit);
    if (!ArgListStack.empty()) ArgListStack.back().Omitted = true;
}

void tZELCodeBuilder::CloseArgList()
{
    if (!ArgListStack.empty()) ArgListStack.pop_back();
}

void tZELCodeBuilder::EmitArgumentWords(zel_int sourcePosition)
{
    static const tFuncArg none;
    const tFuncArg& list = ArgListStack.empty() ? none : ArgListStack.back();
    if (list.Omitted) {
        AppendCode(ZEL_VM_ARGS_OMITTED, sourcePosition);
        return;
    }
    if (list.HasExpansion) {
        AppendCode(ZEL_VM_ARGS_GROUPS, sourcePosition);
        AppendCode(static_cast<zel_int32>(list.Items.size()), sourcePosition);
        for (const tFuncArgItem& item : list.Items) {
            AppendCode(item.ArgKind, sourcePosition);
            AppendCode(ZELRegisterOperand(item.Register), sourcePosition);
        }
        return;
    }
    AppendCode(static_cast<zel_int32>(list.Items.size()), sourcePosition);
    for (const tFuncArgItem& item : list.Items)
        AppendCode(ZELRegisterOperand(item.Register), sourcePosition);
}

// ----- calls -----------------------------------------------------------------------------

zel_int tZELCodeBuilder::CompileCall(zel_int& counter, tZELExprNode* node, tAccessMode,
                                     zel_int request)
{
    const zel_int position = node->GetPosition();
    const bool wanted = (request & kNeedResult) != 0;
    const bool isNew = node->GetType() == ZEL_T_NEW;
    tZELExprNode* function = node->GetChild(0);
    tZELExprNode* arguments = node->GetChild(1);

    // A call of a member, or of a name that is no local variable, is one
    // instruction on the object; "new" always takes the class as a value.
    bool throughMember = false;
    if (!isNew && function) {
        const zel_int type = function->GetType();
        if (type == ZEL_T_DOT || type == ZEL_T_LBRACKET) {
            throughMember = true;
        } else if (type == ZEL_T_SYMBOL) {
            const tZELVariant* name = function->GetValue();
            throughMember = GlobalNameMode || !name || !name->GetString() ||
                            Locals.LookUp(name->GetString()) < 0;
        }
    }
    const zel_int result = !throughMember && wanted ? TakeRegister(counter) : 0;

    OpenArgList();
    struct tClose
    {
        tZELCodeBuilder* Context;
        ~tClose() { Context->CloseArgList(); }
    } close{this};
    const zel_int base = counter;

    // Nothing between the parentheses is a list of one empty argument.
    const bool empty = arguments && arguments->GetType() == ZEL_T_ARG &&
                       arguments->GetChildCount() == 1 && !arguments->GetChild(0);
    if (!empty) (void)CompileNode(counter, arguments, kNeedResult);

    if (throughMember) return CompileNode(counter, function, tAccessMode{ZEL_AM_CALL, 0}, request);

    const zel_int callee = CompileNode(counter, function, kNeedResult);
    Emit(position, isNew ? ZEL_VM_NEW : ZEL_VM_CALL, {result, callee});
    EmitArgumentWords(position);
    // The argument temporaries are free again; the result stays taken.
    ReleaseRegisters(counter, base);
    return result;
}

zel_int tZELCodeBuilder::CompileArgument(zel_int& counter, tZELExprNode* node)
{
    // The chain holds the last argument first; it is walked here rather than
    // recursively, so that a call with very many arguments needs no deep
    // native stack, and the arguments are compiled first to last.
    std::vector<tZELExprNode*> chain;
    for (tZELExprNode* link = node; link; link = link->GetChild(1)) {
        chain.push_back(link);
        if (link->GetChildCount() < 2 ||
            (link->GetChild(1) && link->GetChild(1)->GetType() != ZEL_T_ARG)) {
            break;
        }
    }
    // A list of another kind in the place of the earlier arguments (never
    // made by the parser) is compiled as it is.
    if (tZELExprNode* rest = chain.back()->GetChild(1); rest && rest->GetType() != ZEL_T_ARG)
        (void)CompileNode(counter, rest, kNeedResult);

    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        tZELExprNode* argument = (*link)->GetChild(0);
        if (!argument) {
            AddArgument(0, ZEL_VM_ARG_PLAIN);
        } else if (argument->GetType() == ZEL_T_EXPANDARG) {
            if (tZELExprNode* array = argument->GetChild(0)) {
                AddArgument(CompileNode(counter, array, kNeedResult), ZEL_VM_ARG_EXPAND);
            } else {
                AddArgument(0, ZEL_VM_ARG_REST);
            }
        } else {
            AddArgument(CompileNode(counter, argument, kNeedResult), ZEL_VM_ARG_PLAIN);
        }
    }
    return 0;
}

// ----- inline arrays and dictionaries ----------------------------------------------------

namespace {

// Pops the innermost inline array or dictionary when its code is done.
struct tArrayBuildGuard
{
    std::vector<tZELCodeBuilder::tArrayArg>& Stack;
    ~tArrayBuildGuard() { Stack.pop_back(); }
};

} // namespace

zel_int tZELCodeBuilder::CompileInlineArray(zel_int& counter, tZELExprNode* node, zel_int request)
{
    const zel_int position = node->GetPosition();
    const zel_int object = counter;
    EmitNewGlobalObject(this, position, u"Array", object);
    const zel_int zero = AddConstant(tZELVariant(zel_int64(0)));
    Emit(position, ZEL_VM_CONST, {object + 1, zero});
    counter = object + 2;

    ArrayBuildStack.push_back({object, object + 1});
    tArrayBuildGuard pop{ArrayBuildStack};
    // "[]" holds one element without a value: no element at all.
    const bool empty =
            node->GetChildCount() == 1 && node->GetChild(0) && !node->GetChild(0)->GetChild(0);
    if (!empty) {
        for (zel_int i = 0; i < node->GetChildCount(); ++i)
            (void)CompileNode(counter, node->GetChild(i), kNeedResult);
    }
    return (request & kNeedResult) ? object : 0;
}

zel_int tZELCodeBuilder::CompileArrayElement(zel_int& counter, tZELExprNode* node)
{
    if (ArrayBuildStack.empty()) return 0;
    const zel_int position = node->GetPosition();
    const zel_int saved = counter;
    const zel_int value =
            node->GetChild(0) ? CompileNode(counter, node->GetChild(0), kNeedResult) : 0;
    const tArrayArg target = ArrayBuildStack.back();
    Emit(position, ZEL_VM_SPIS, {target.ObjectRegister, target.CounterRegister, value});
    Emit(position, ZEL_VM_INC, {target.CounterRegister});
    ReleaseRegisters(counter, saved);
    return 0;
}

zel_int tZELCodeBuilder::CompileInlineDictionary(zel_int& counter, tZELExprNode* node,
                                                 zel_int request)
{
    const zel_int position = node->GetPosition();
    const zel_int object = counter;
    EmitNewGlobalObject(this, position, u"Dictionary", object);
    counter = object + 2;
    ReleaseRegisters(counter, object + 1);

    ArrayBuildStack.push_back({object, 0});
    tArrayBuildGuard pop{ArrayBuildStack};
    for (zel_int i = 0; i < node->GetChildCount(); ++i)
        (void)CompileNode(counter, node->GetChild(i), kNeedResult);
    return (request & kNeedResult) ? object : 0;
}

zel_int tZELCodeBuilder::CompileDictionaryElement(zel_int& counter, tZELExprNode* node)
{
    if (ArrayBuildStack.empty()) return 0;
    const zel_int saved = counter;
    const zel_int key = CompileNode(counter, node->GetChild(0), kNeedResult);
    const zel_int value = CompileNode(counter, node->GetChild(1), kNeedResult);
    Emit(node->GetPosition(), ZEL_VM_SPIS, {ArrayBuildStack.back().ObjectRegister, key, value});
    ReleaseRegisters(counter, saved);
    return 0;
}

// ----- regular expressions -----------------------------------------------------------------

zel_int tZELCodeBuilder::CompileRegExp(zel_int& counter, tZELExprNode* node, zel_int request)
{
    if (!(request & kNeedResult)) return 0;
    // Each evaluation makes a new RegExp object and compiles the text into
    // it.
    const zel_int className = AddConstant(tZELVariant(u"RegExp"));
    const zel_int text = AddConstant(node->GetValue() ? *node->GetValue() : tZELVariant());
    const zel_int compile = AddConstant(tZELVariant(u"_compile"));
    const zel_int object = counter;
    Emit(node->GetPosition(), ZEL_VM_GLOBAL, {object});
    Emit(-1, ZEL_VM_GPD, {object + 1, object, className});
    Emit(-1, ZEL_VM_CONST, {object + 2, text});
    Emit(-1, ZEL_VM_NEW, {object, object + 1});
    AppendCode(0, -1);
    Emit(-1, ZEL_VM_CALLD, {0, object, compile});
    AppendCode(1, -1);
    AppendCode(ZELRegisterOperand(object + 2), -1);
    counter = object + 3;
    ReleaseRegisters(counter, object + 1);
    return object;
}

} // namespace ZEL
