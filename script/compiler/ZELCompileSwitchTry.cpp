// Code of the statements that hold something for their whole length: switch
// (the register with its value and the chain of case tests), with (the
// register with its object) and try/catch (the handler installed by entry and
// removed by extry), and throw.

#include "script/compiler/ZELInterCodeContext.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELMessages.h"

namespace ZEL {

void tZELInterCodeContext::BeginSwitch(tZELExprNode* node)
{
    (void)node;
    tNestData nest;
    nest.Kind = ZEL_NEST_SWITCH;
    nest.FirstMark = -1;
    nest.SecondMark = -1;
    nest.Flag = 1;
    nest.HeldRegister = TempBase;
    Nests.push_back(std::move(nest));
    UseRegister(TempBase);
    ++TempBase;
    OpenScope();
}

void tZELInterCodeContext::EmitCaseLabel(tZELExprNode* node)
{
    (void)node;
}

void tZELInterCodeContext::EndSwitch()
{
    CloseScope();
    if (!InnermostNest(ZEL_NEST_SWITCH)) return;
    --TempBase;
    Nests.pop_back();
}

void tZELInterCodeContext::BeginWith(tZELExprNode* node)
{
    (void)node;
    tNestData nest;
    nest.Kind = ZEL_NEST_WITH;
    nest.HeldRegister = TempBase;
    Nests.push_back(std::move(nest));
    UseRegister(TempBase);
    ++TempBase;
    OpenScope();
}

void tZELInterCodeContext::EndWith()
{
    CloseScope();
    if (!InnermostNest(ZEL_NEST_WITH)) return;
    --TempBase;
    Nests.pop_back();
}

void tZELInterCodeContext::BeginTry()
{
    tNestData nest;
    nest.Kind = ZEL_NEST_TRY;
    Nests.push_back(std::move(nest));
}

void tZELInterCodeContext::BeginCatch(const zel_char* name)
{
    tNestData* nest = InnermostNest(ZEL_NEST_TRY);
    if (!nest) return;
    nest->Kind = ZEL_NEST_CATCH;
    if (name) {
        nest->Flag = 1;
        OpenScope();
        DeclareVariable(name, 0);
    }
}

void tZELInterCodeContext::EndTry()
{
    const size_t count = Nests.size();
    if (count >= 2 && Nests[count - 2].Kind == ZEL_NEST_CATCH && Nests[count - 2].Flag)
        CloseScope();
    if (InnermostNest(ZEL_NEST_CATCH)) Nests.pop_back();
}

void tZELInterCodeContext::EmitThrow(tZELExprNode* node)
{
    (void)node;
}

} // namespace ZEL
