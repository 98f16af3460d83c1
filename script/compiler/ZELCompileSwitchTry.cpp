// Code of the statements that hold something for their whole length: switch
// (the register with its value and the chain of case tests), with (the
// register with its object) and try/catch (the handler installed by entry and
// removed by extry), and throw.

#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELMessages.h"

namespace ZEL {

zel_int tZELCodeBuilder::HoldValue(tZELExprNode* node)
{
    zel_int counter = TempBase;
    const zel_int value = CompileValue(counter, node);
    const zel_int held = TempBase;
    if (value != held) Emit(NodePosition(node), ZEL_VM_CP, {held, value});
    ReleaseRegisters(counter);
    UseRegister(held);
    return held;
}

// ----- switch -----------------------------------------------------------------------

void tZELCodeBuilder::BeginSwitch(tZELExprNode* node)
{
    tNestData nest;
    nest.Kind = ZEL_NEST_SWITCH;
    nest.FirstMark = -1;
    nest.SecondMark = -1;
    // No case body has been laid out yet.
    nest.Flag = 1;
    nest.HeldRegister = HoldValue(node);
    Nests.push_back(std::move(nest));
    ++TempBase;
    OpenScope();
}

void tZELCodeBuilder::EmitCaseLabel(tZELExprNode* node)
{
    // The label must stand directly in the switch body's block.
    const size_t count = Nests.size();
    if (count < 3 || Nests[count - 1].Kind != ZEL_NEST_BLOCK ||
        Nests[count - 2].Kind != ZEL_NEST_BLOCK || Nests[count - 3].Kind != ZEL_NEST_SWITCH) {
        ReportMisplaced(ZELMisplacedCase);
        return;
    }
    const size_t sw = count - 3;
    const zel_int position = node ? NodePosition(node) : -1;
    // The preceding body falls through over this label's test into its body.
    const zel_int fallThrough = Nests[sw].Flag ? -1 : Emit(position, ZEL_VM_JMP, {0});
    // Every label starts a new scope.
    CloseScope();
    if (Nests[sw].FirstMark != -1) PatchJumpToHere(Nests[sw].FirstMark);
    if (node) {
        zel_int counter = TempBase;
        const zel_int value = CompileValue(counter, node);
        Emit(position, ZEL_VM_CEQ, {Nests[sw].HeldRegister, value});
        ReleaseRegisters(counter);
        Nests[sw].FirstMark = Emit(position, ZEL_VM_JNF, {0});
    } else {
        // The default label's place in the chain of tests passes on to the next test.
        Nests[sw].FirstMark = Emit(-1, ZEL_VM_JMP, {0});
        Nests[sw].SecondMark = CodeLength;
    }
    if (fallThrough != -1) PatchJumpToHere(fallThrough);
    Nests[sw].Flag = 0;
    OpenScope();
}

void tZELCodeBuilder::EndSwitch()
{
    CloseScope();
    tNestData* nest = InnermostNest(ZEL_NEST_SWITCH);
    if (!nest) return;
    const zel_int position = GetCurrentSourcePosition();
    // The last body leaves the switch.
    const zel_int lastBodyExit = nest->Flag ? -1 : Emit(position, ZEL_VM_JMP, {0});
    // The last test fails to here: with a default, no case matched.
    if (nest->FirstMark != -1) PatchJumpToHere(nest->FirstMark);
    if (nest->SecondMark != -1) EmitJumpBack(position, ZEL_VM_JMP, nest->SecondMark);
    if (lastBodyExit != -1) PatchJumpToHere(lastBodyExit);
    PatchExitJumps();
    --TempBase;
    Nests.pop_back();
}

// ----- with -------------------------------------------------------------------------

void tZELCodeBuilder::BeginWith(tZELExprNode* node)
{
    tNestData nest;
    nest.Kind = ZEL_NEST_WITH;
    nest.HeldRegister = HoldValue(node);
    Nests.push_back(std::move(nest));
    ++TempBase;
    OpenScope();
}

void tZELCodeBuilder::EndWith()
{
    CloseScope();
    if (!InnermostNest(ZEL_NEST_WITH)) return;
    --TempBase;
    Nests.pop_back();
}

// ----- try, catch and throw ---------------------------------------------------------

void tZELCodeBuilder::BeginTry()
{
    tNestData nest;
    nest.Kind = ZEL_NEST_TRY;
    // The register receiving the caught value; not reserved, the try block
    // may use it as a temporary.
    nest.HeldRegister = TempBase;
    nest.FirstMark = Emit(GetCurrentSourcePosition(), ZEL_VM_ENTRY, {0, TempBase});
    UseRegister(TempBase);
    Nests.push_back(std::move(nest));
}

void tZELCodeBuilder::BeginCatch(const zel_char* name)
{
    tNestData* nest = InnermostNest(ZEL_NEST_TRY);
    if (!nest) return;
    const zel_int position = GetCurrentSourcePosition();
    // The try block ended normally.
    Emit(position, ZEL_VM_EXTRY);
    nest->SecondMark = Emit(position, ZEL_VM_JMP, {0});
    PatchJumpToHere(nest->FirstMark);
    nest->Kind = ZEL_NEST_CATCH;
    if (name) {
        nest->Flag = 1;
        const zel_int exception = nest->HeldRegister;
        OpenScope();
        DeclareVariable(name, exception);
    }
}

void tZELCodeBuilder::EndTry()
{
    const size_t count = Nests.size();
    if (count >= 2 && Nests[count - 2].Kind == ZEL_NEST_CATCH && Nests[count - 2].Flag)
        CloseScope();
    tNestData* nest = InnermostNest(ZEL_NEST_CATCH);
    if (!nest) return;
    PatchJumpToHere(nest->SecondMark);
    Nests.pop_back();
}

void tZELCodeBuilder::EmitThrow(tZELExprNode* node)
{
    zel_int counter = TempBase;
    const zel_int value = CompileValue(counter, node);
    Emit(NodePosition(node), ZEL_VM_THROW, {value});
    ReleaseRegisters(counter);
}

} // namespace ZEL
