// The members of the script block that run and show its code contexts.

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELInterCodeContext.h"

namespace ZEL {

void tZELScriptBlock::ExecuteTopLevel(tZELVariant* result, iZELDispatch2* context)
{
    if (!TopLevelContext) return;
    // Held for the run: the code may drop the block's own reference.
    tZELInterCodeContext* top = TopLevelContext;
    top->AddRef();
    struct tRelease
    {
        tZELInterCodeContext* Context;
        ~tRelease() { Context->Release(); }
    } release{top};
    ZELThrowFromResultCode(top->CallMember(0, nullptr, nullptr, result, 0, nullptr, context));
}

void tZELScriptBlock::DetachContexts()
{
    // A top-level context held elsewhere outlives its block: it must not come
    // back to it.
    for (tZELInterCodeContext* context : std::vector<tZELInterCodeContext*>(Contexts))
        context->DetachFromBlock();
    Contexts.clear();
}

zel_int tZELScriptBlock::GetTotalCodeSize() const
{
    zel_int size = 0;
    for (const tZELInterCodeContext* context : Contexts)
        size += context->GetCodeSize();
    return size;
}

zel_int tZELScriptBlock::GetTotalDataCount() const
{
    zel_int count = 0;
    for (const tZELInterCodeContext* context : Contexts)
        count += context->GetDataCount();
    return count;
}

void tZELScriptBlock::Dump() const
{
    for (const tZELInterCodeContext* context : Contexts) {
        Owner->WriteToConsole(u"");
        tZELString line;
        line.Format(u"(%ls) %ls 0x%p", context->GetKindName(),
                    context->GetName() ? context->GetName() : u"",
                    static_cast<const void*>(context));
        Owner->WriteToConsole(line.c_str());
        context->Disassemble(ConsoleOutputCallback, const_cast<tZELScriptBlock*>(this), 0, 0);
    }
}

void tZELScriptBlock::ConsoleOutputCallback(const zel_char* line, void* data)
{
    static_cast<tZELScriptBlock*>(data)->Owner->WriteToConsole(line);
}

} // namespace ZEL
