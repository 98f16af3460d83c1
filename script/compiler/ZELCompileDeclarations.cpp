// Code of declarations between opening a unit's context and closing it:
// parameters with their default values, rest parameters, the setter's
// parameter, and the extends list of a class with its super class getter.

#include "script/compiler/ZELCodeBuilder.h"

namespace ZEL {

namespace {

// Argument i of a run arrives in this register (below this and the this
// proxy).
constexpr zel_int ArgumentRegister(zel_int index)
{
    return -(index + 3);
}

} // namespace

void tZELCodeBuilder::DeclareArgument(const zel_char* name)
{
    const tZELLocalSymbolList* level = Locals.Innermost();
    if (level && level->IndexOf(name) != -1) {
        // A name repeated in the parameter list: the later parameter wins.
        // The earlier one keeps its slot under a name no script can write,
        // so that every parameter stays the variable of its argument's
        // register and the frame has room for all of them.
        Locals.Forget(name);
        Locals.Declare((tZELString(u" ") + tZELString(Locals.TotalSlots())).c_str());
    }
    Locals.Declare(name);
}

void tZELCodeBuilder::AddParameter(const zel_char* name, tZELExprNode* defaultValue)
{
    DeclareArgument(name);
    if (defaultValue) {
        // The default runs only when the argument is absent or void.
        const zel_int argument = ArgumentRegister(ParamCount);
        const zel_int position = NodePosition(defaultValue);
        Emit(position, ZEL_VM_CDEQ, {argument, 0});
        const zel_int skip = Emit(position, ZEL_VM_JNF, {0});
        zel_int counter = TempBase;
        const zel_int value = CompileValue(counter, defaultValue);
        Emit(position, ZEL_VM_CP, {argument, value});
        ReleaseRegisters(counter);
        PatchJumpToHere(skip);
    }
    ++ParamCount;
}

void tZELCodeBuilder::SetRestParameter(const zel_char* name)
{
    if (name) {
        CollectArgBase = ParamCount;
        DeclareArgument(name);
    } else {
        RestArgBase = ParamCount;
    }
}

void tZELCodeBuilder::SetSetterParameter(const zel_char* name)
{
    DeclareArgument(name);
    // The value being stored arrives as argument 0.
    ParamCount = 1;
}

void tZELCodeBuilder::EmitSuperClassInit(tZELExprNode* node, bool single)
{
    const zel_int position = NodePosition(node);
    zel_int counter = TempBase;
    zel_int superClass = CompileValue(counter, node);
    // chgthis changes its register in place: never a variable or a fixed
    // register (the always-void one above all).
    if (superClass < 1) {
        const zel_int copy = counter++;
        Emit(position, ZEL_VM_CP, {copy, superClass});
        superClass = copy;
    }
    // The super class's code runs on the new object first; its result is
    // dropped.
    Emit(position, ZEL_VM_CHGTHIS, {superClass, -1});
    Emit(position, ZEL_VM_CALL, {0, superClass});
    AppendCode(0, position);
    ReleaseRegisters(counter);
    if (single) SuperClassExpr = node;
    // The member registration and binding code go after the last super
    // class call.
    MarkBindingPoint();
    EnsureSuperClassGetterProxy()->EmitSuperClassGetter(node);
}

void tZELCodeBuilder::EmitSuperClassGetter(tZELExprNode* node)
{
    AddSuperClassEntryPoint();
    zel_int counter = TempBase;
    const zel_int superClass = CompileValue(counter, node);
    const zel_int position = NodePosition(node);
    Emit(position, ZEL_VM_SRV, {superClass});
    ReleaseRegisters(counter);
    Emit(position, ZEL_VM_RET);
}

} // namespace ZEL
