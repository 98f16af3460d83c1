// Code of the statements: expression statements, variables, if/else, the
// loops, break, continue, return and debugger. The parser calls one entry at
// fixed points of each statement; open statements are records of the nest
// stack whose jump lists are patched when their targets are reached.

#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELExprNode.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELMessages.h"

namespace ZEL {

// ----- evaluating expressions -------------------------------------------------------

zel_int tZELCodeBuilder::CompileValue(zel_int& counter, tZELExprNode* node)
{
    // A missing expression emits no code and yields register 0, the same operand a bare return
    // passes to ZEL_VM_SRV.
    return node ? CompileNode(counter, node, ZEL_GEN_NEED_RESULT) : 0;
}

void tZELCodeBuilder::CompileEffect(zel_int& counter, tZELExprNode* node)
{
    if (node) CompileNode(counter, node, 0);
}

// Leaves the truth of the condition in the flag and returns true when the flag holds its negation.
// Callers must choose their jump by that answer, since nothing is emitted to turn a negated flag
// round.
bool tZELCodeBuilder::CompileCondition(zel_int& counter, tZELExprNode* node)
{
    const zel_int result = CompileNode(counter, node, ZEL_GEN_NEED_RESULT | ZEL_GEN_FLAG_OK);
    if (result == ZEL_GEN_IN_FLAG) return false;
    if (result == ZEL_GEN_IN_FLAG_INVERTED) return true;
    // The value came back in an ordinary register, so it is tested into the flag here, and the
    // flag is then not inverted.
    Emit(NodePosition(node), ZEL_VM_TT, {result});
    return false;
}

zel_int tZELCodeBuilder::NodePosition(const tZELExprNode* node) const
{
    return node ? node->GetPosition() : GetCurrentSourcePosition();
}

// Gives the top record only when it has the expected kind; otherwise it reports the error and
// returns null, on which callers stop without patching or popping. The pointer refers into Nests
// and is dead once the record is popped.
tZELCodeBuilder::tNestData* tZELCodeBuilder::InnermostNest(tZELNestKind kind)
{
    if (Nests.empty() || Nests.back().Kind != kind) {
        ReportNestingError();
        return nullptr;
    }
    return &Nests.back();
}

void tZELCodeBuilder::ReportMisplaced(const zel_char* message)
{
    if (Block) ZELReportCompileError(message, Block, -1);
}

void tZELCodeBuilder::EmitJumpBack(zel_int sourcePosition, tZELOpcode opcode, zel_int target)
{
    // Jump operands are relative to the jump's own start: with the target at 10 and CodeLength at
    // 25 the operand is -15. CodeLength is read before Emit appends the instruction.
    Emit(sourcePosition, opcode, {target - CodeLength});
}

// ----- simple statements ------------------------------------------------------------

void tZELCodeBuilder::EmitExpressionStatement(tZELExprNode* node)
{
    // Temporaries start at TempBase, above the registers that enclosing switch and with statements
    // hold by raising it.
    zel_int counter = TempBase;
    CompileEffect(counter, node);
    ReleaseRegisters(counter);
}

void tZELCodeBuilder::DeclareVariableWithValue(const zel_char* name, tZELExprNode* node)
{
    zel_int counter = TempBase;
    // The variable is declared before the registers are released, because its value may still lie
    // in a temporary.
    DeclareVariable(name, CompileValue(counter, node));
    ReleaseRegisters(counter);
}

void tZELCodeBuilder::EmitDebugger()
{
    Emit(GetCurrentSourcePosition(), ZEL_VM_DEBUGGER);
}

// ----- if and else ------------------------------------------------------------------

void tZELCodeBuilder::BeginIf()
{
    tNestData nest;
    nest.Kind = ZEL_NEST_IF;
    Nests.push_back(std::move(nest));
}

void tZELCodeBuilder::EmitIfCondition(tZELExprNode* node)
{
    zel_int counter = TempBase;
    const bool inverted = CompileCondition(counter, node);
    ReleaseRegisters(counter);
    tNestData* nest = InnermostNest(ZEL_NEST_IF);
    if (!nest) return;
    // This jump is taken when the condition is false: JNF for a plain flag, JF for a negated one.
    // The 0 is a placeholder until EndIf patches it.
    nest->FirstMark = Emit(NodePosition(node), inverted ? ZEL_VM_JF : ZEL_VM_JNF, {0});
}

void tZELCodeBuilder::EndIf()
{
    tNestData* nest = InnermostNest(ZEL_NEST_IF);
    if (!nest) return;
    PatchJumpToHere(nest->FirstMark);
    // The mark outlives the popped record so that BeginElse can patch the same jump again, past
    // its own jump. There is one such field, so BeginElse must come before any other if ends.
    LastIfJump = nest->FirstMark;
    Nests.pop_back();
}

void tZELCodeBuilder::BeginElse()
{
    tNestData nest;
    nest.Kind = ZEL_NEST_ELSE;
    nest.SecondMark = Emit(GetCurrentSourcePosition(), ZEL_VM_JMP, {0});
    Nests.push_back(std::move(nest));
    // A false condition enters the else part, just after the jump over it.
    PatchJumpToHere(LastIfJump);
}

void tZELCodeBuilder::EndElse()
{
    tNestData* nest = InnermostNest(ZEL_NEST_ELSE);
    if (!nest) return;
    PatchJumpToHere(nest->SecondMark);
    Nests.pop_back();
}

// ----- loops ------------------------------------------------------------------------

void tZELCodeBuilder::BeginWhileLoop(bool doWhile)
{
    tNestData nest;
    nest.Kind = doWhile ? ZEL_NEST_DO_WHILE : ZEL_NEST_WHILE;
    // For while this is the start of the condition, for do-while the start of the body.
    nest.StartPosition = CodeLength;
    Nests.push_back(std::move(nest));
}

void tZELCodeBuilder::EmitWhileCondition(tZELExprNode* node, bool doWhile)
{
    tNestData* nest = InnermostNest(doWhile ? ZEL_NEST_DO_WHILE : ZEL_NEST_WHILE);
    if (!nest) return;
    // Continue in a do-while loop goes to the condition.
    if (doWhile) PatchContinueJumps(*nest);
    zel_int counter = TempBase;
    const bool inverted = CompileCondition(counter, node);
    ReleaseRegisters(counter);
    const zel_int position = NodePosition(node);
    if (doWhile) {
        // Here the jump is taken when the condition is true, so the opcodes are the reverse of
        // those that leave a while loop.
        EmitJumpBack(position, inverted ? ZEL_VM_JNF : ZEL_VM_JF, nest->StartPosition);
    } else {
        nest->ExitList.push_back(Emit(position, inverted ? ZEL_VM_JF : ZEL_VM_JNF, {0}));
    }
}

void tZELCodeBuilder::EndWhileLoop(bool doWhile)
{
    tNestData* nest = InnermostNest(doWhile ? ZEL_NEST_DO_WHILE : ZEL_NEST_WHILE);
    if (!nest) return;
    // A do-while loop has already jumped back from its condition.
    if (!doWhile) EmitJumpBack(GetCurrentSourcePosition(), ZEL_VM_JMP, nest->StartPosition);
    PatchExitJumps();
    Nests.pop_back();
}

void tZELCodeBuilder::BeginForLoop(bool opensScope)
{
    tNestData nest;
    nest.Kind = ZEL_NEST_FOR;
    Nests.push_back(std::move(nest));
    if (opensScope) OpenScope();
    // With a scope the top record is now the scope's block, and the flag marks it as belonging to
    // the for loop; EndForLoop tells it from an ordinary block by this.
    Nests.back().Flag = opensScope ? 1 : 0;
}

void tZELCodeBuilder::EmitForCondition(tZELExprNode* node)
{
    if (Nests.empty()) {
        ReportNestingError();
        return;
    }
    // The start, the condition's exit jump and the step all go on the top record, which is the
    // scope's block if there is one. Without a condition the loop still returns here, but has no
    // exit test.
    Nests.back().StartPosition = CodeLength;
    if (!node) return;
    zel_int counter = TempBase;
    const bool inverted = CompileCondition(counter, node);
    ReleaseRegisters(counter);
    Nests.back().ExitList.push_back(
            Emit(NodePosition(node), inverted ? ZEL_VM_JF : ZEL_VM_JNF, {0}));
}

void tZELCodeBuilder::SetForStep(tZELExprNode* node)
{
    if (Nests.empty()) {
        ReportNestingError();
        return;
    }
    // The step is parsed before the body but must run after it, so only the node is kept until
    // EndForLoop compiles it.
    Nests.back().StepExpression = node;
}

void tZELCodeBuilder::EndForLoop()
{
    // The loop's record, with the record of the scope of its own variables
    // above it when the first clause declared some.
    const size_t count = Nests.size();
    const bool scoped = count >= 2 && Nests[count - 1].Kind == ZEL_NEST_BLOCK &&
                        Nests[count - 1].Flag && Nests[count - 2].Kind == ZEL_NEST_FOR;
    if (!scoped && (count == 0 || Nests.back().Kind != ZEL_NEST_FOR)) {
        ReportNestingError();
        return;
    }
    // Without a scope, loop and top are the same record. With one and five open records, loop is
    // index 3 and top index 4.
    tNestData& loop = Nests[count - (scoped ? 2 : 1)];
    tNestData& top = Nests.back();
    // Continue statements record themselves on the loop's record.
    PatchContinueJumps(loop);
    if (top.StepExpression) {
        zel_int counter = TempBase;
        CompileEffect(counter, top.StepExpression);
        ReleaseRegisters(counter);
    }
    EmitJumpBack(GetCurrentSourcePosition(), ZEL_VM_JMP, top.StartPosition);
    // With a scope, this patches the condition's exit, held by the block's record. Breaks are held
    // by the loop's record, hence the second call once CloseScope has removed the block.
    PatchExitJumps();
    if (scoped) {
        CloseScope();
        PatchExitJumps();
    }
    Nests.pop_back();
}

// ----- leaving statements -----------------------------------------------------------

void tZELCodeBuilder::EmitBreak()
{
    // Searches outwards for the nearest loop or switch. Leaving two try blocks inside a while loop
    // emits EXTRY, EXTRY, JMP; a record already turned into a catch needs none.
    for (size_t i = Nests.size(); i-- > 0;) {
        tNestData& nest = Nests[i];
        switch (nest.Kind) {
        case ZEL_NEST_WHILE:
        case ZEL_NEST_DO_WHILE:
        case ZEL_NEST_FOR:
        case ZEL_NEST_SWITCH:
            nest.ExitList.push_back(Emit(GetCurrentSourcePosition(), ZEL_VM_JMP, {0}));
            return;
        case ZEL_NEST_TRY:
            // Leaving the try block removes its handler.
            Emit(-1, ZEL_VM_EXTRY);
            break;
        default: break;
        }
    }
    ReportMisplaced(ZELMisplacedBreakContinue);
}

void tZELCodeBuilder::EmitContinue()
{
    for (size_t i = Nests.size(); i-- > 0;) {
        tNestData& nest = Nests[i];
        switch (nest.Kind) {
        case ZEL_NEST_WHILE:
            // The condition of a while loop is already laid out, so the jump back is complete at
            // once. The other loops reach their condition or step later and need a patched jump.
            EmitJumpBack(GetCurrentSourcePosition(), ZEL_VM_JMP, nest.StartPosition);
            return;
        case ZEL_NEST_DO_WHILE:
        case ZEL_NEST_FOR:
            nest.ContinueList.push_back(Emit(GetCurrentSourcePosition(), ZEL_VM_JMP, {0}));
            return;
        case ZEL_NEST_TRY: Emit(-1, ZEL_VM_EXTRY); break;
        default: break;
        }
    }
    ReportMisplaced(ZELMisplacedBreakContinue);
}

void tZELCodeBuilder::EmitReturn(tZELExprNode* node)
{
    if (node) {
        zel_int counter = TempBase;
        const zel_int value = CompileValue(counter, node);
        // The value is computed and stored before any EXTRY, so an exception thrown by the
        // expression still meets the handlers of the enclosing try blocks.
        Emit(NodePosition(node), ZEL_VM_SRV, {value});
        ReleaseRegisters(counter);
    } else {
        Emit(-1, ZEL_VM_SRV, {0});
    }
    const zel_int position = GetCurrentSourcePosition();
    // A return leaves every open try block, so each one's handler is removed; the records stay, as
    // the parser still closes those statements.
    for (const tNestData& nest : Nests) {
        if (nest.Kind == ZEL_NEST_TRY) Emit(position, ZEL_VM_EXTRY);
    }
    Emit(position, ZEL_VM_RET);
}

} // namespace ZEL
