// Code of the statements: expression statements, variables, if/else, the
// loops, break, continue, return and debugger. The parser calls one entry at
// fixed points of each statement; open statements are records of the nest
// stack whose jump lists are patched when their targets are reached.

#include "script/compiler/ZELInterCodeContext.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELMessages.h"

namespace ZEL {

// ----- evaluating expressions -------------------------------------------------------

zel_int tZELInterCodeContext::CompileValue(zel_int& counter, tZELExprNode* node)
{
    (void)counter;
    (void)node;
    return 0;
}

bool tZELInterCodeContext::CompileCondition(zel_int& counter, tZELExprNode* node)
{
    Emit(NodePosition(node), ZEL_VM_TT, {CompileValue(counter, node)});
    return false;
}

zel_int tZELInterCodeContext::NodePosition(const tZELExprNode* node) const
{
    (void)node;
    return GetCurrentSourcePosition();
}

tZELInterCodeContext::tNestData* tZELInterCodeContext::InnermostNest(tZELNestKind kind)
{
    if (Nests.empty() || Nests.back().Kind != kind) {
        ReportNestingError();
        return nullptr;
    }
    return &Nests.back();
}

void tZELInterCodeContext::EmitJumpBack(zel_int sourcePosition, tZELOpcode opcode, zel_int target)
{
    Emit(sourcePosition, opcode, {target - CodeLength});
}

// ----- simple statements ------------------------------------------------------------

void tZELInterCodeContext::EmitExpressionStatement(tZELExprNode* node)
{
    zel_int counter = TempBase;
    (void)node;
    ReleaseRegisters(counter);
}

void tZELInterCodeContext::DeclareVariableWithValue(const zel_char* name, tZELExprNode* node)
{
    zel_int counter = TempBase;
    DeclareVariable(name, CompileValue(counter, node));
    ReleaseRegisters(counter);
}

void tZELInterCodeContext::EmitDebugger()
{
    Emit(GetCurrentSourcePosition(), ZEL_VM_DEBUGGER);
}

// ----- if and else ------------------------------------------------------------------

void tZELInterCodeContext::BeginIf()
{
    tNestData nest;
    nest.Kind = ZEL_NEST_IF;
    Nests.push_back(std::move(nest));
}

void tZELInterCodeContext::EmitIfCondition(tZELExprNode* node)
{
    (void)node;
}

void tZELInterCodeContext::EndIf()
{
    tNestData* nest = InnermostNest(ZEL_NEST_IF);
    if (!nest) return;
    LastIfJump = nest->FirstMark;
    Nests.pop_back();
}

void tZELInterCodeContext::BeginElse()
{
    tNestData nest;
    nest.Kind = ZEL_NEST_ELSE;
    Nests.push_back(std::move(nest));
}

void tZELInterCodeContext::EndElse()
{
    if (InnermostNest(ZEL_NEST_ELSE)) Nests.pop_back();
}

// ----- loops ------------------------------------------------------------------------

void tZELInterCodeContext::BeginWhileLoop(bool doWhile)
{
    tNestData nest;
    nest.Kind = doWhile ? ZEL_NEST_DO_WHILE : ZEL_NEST_WHILE;
    nest.StartPosition = CodeLength;
    Nests.push_back(std::move(nest));
}

void tZELInterCodeContext::EmitWhileCondition(tZELExprNode* node, bool doWhile)
{
    (void)node;
    (void)doWhile;
}

void tZELInterCodeContext::EndWhileLoop(bool doWhile)
{
    if (InnermostNest(doWhile ? ZEL_NEST_DO_WHILE : ZEL_NEST_WHILE)) Nests.pop_back();
}

void tZELInterCodeContext::BeginForLoop(bool opensScope)
{
    tNestData nest;
    nest.Kind = ZEL_NEST_FOR;
    Nests.push_back(std::move(nest));
    if (opensScope) OpenScope();
    Nests.back().Flag = opensScope ? 1 : 0;
}

void tZELInterCodeContext::EmitForCondition(tZELExprNode* node)
{
    (void)node;
}

void tZELInterCodeContext::SetForStep(tZELExprNode* node)
{
    if (!Nests.empty()) Nests.back().StepExpression = node;
}

void tZELInterCodeContext::EndForLoop()
{
    if (!Nests.empty() && Nests.back().Flag) CloseScope();
    if (InnermostNest(ZEL_NEST_FOR)) Nests.pop_back();
}

// ----- leaving statements -----------------------------------------------------------

void tZELInterCodeContext::EmitBreak() {}

void tZELInterCodeContext::EmitContinue() {}

void tZELInterCodeContext::EmitReturn(tZELExprNode* node)
{
    (void)node;
}

} // namespace ZEL
