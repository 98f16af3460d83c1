// Code of declarations between opening a unit's context and closing it:
// parameters with their default values, rest parameters, the setter's
// parameter, and the extends list of a class with its super class getter.

#include "script/compiler/ZELInterCodeContext.h"

namespace ZEL {

void tZELInterCodeContext::AddParameter(const zel_char* name, tZELExprNode* defaultValue)
{
    (void)defaultValue;
    Locals.Declare(name);
    ++ParamCount;
}

void tZELInterCodeContext::SetRestParameter(const zel_char* name)
{
    if (name) {
        CollectArgBase = ParamCount;
        Locals.Declare(name);
    } else {
        RestArgBase = ParamCount;
    }
}

void tZELInterCodeContext::SetSetterParameter(const zel_char* name)
{
    Locals.Declare(name);
    ParamCount = 1;
}

void tZELInterCodeContext::EmitSuperClassInit(tZELExprNode* node, bool single)
{
    if (single) SuperClassExpr = node;
    BindingPoint = CodeLength;
    EnsureSuperClassGetterProxy()->EmitSuperClassGetter(node);
}

void tZELInterCodeContext::EmitSuperClassGetter(tZELExprNode* node)
{
    (void)node;
    AddSuperClassEntryPoint();
    Emit(GetCurrentSourcePosition(), ZEL_VM_SRV, {0});
    Emit(GetCurrentSourcePosition(), ZEL_VM_RET);
}

} // namespace ZEL
