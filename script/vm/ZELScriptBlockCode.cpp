// The members of the script block that run and show its code contexts.

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELInterCodeContext.h"

namespace ZEL {

void tZELScriptBlock::ExecuteTopLevel(tZELVariant* result, iZELDispatch2* context)
{
    if (!TopLevelContext) return;
    // Held for the run: the code may drop the block's own reference.
    const auto top = tZELRef<tZELInterCodeContext>::Retain(TopLevelContext);
    // The call reports failure through its result code, which is turned into an exception here;
    // top gives its reference back either way.
    ZELThrowFromResultCode(top->CallMember(0, nullptr, nullptr, result, 0, nullptr, context));
}

void tZELScriptBlock::SetTopLevelContext(tZELInterCodeContext* context)
{
    TopLevelContext = context;
    // This reference is the one ReleaseContexts gives back. The context must not be null.
    TopLevelContext->AddRef();
}

void tZELScriptBlock::ReleaseContexts()
{
    if (tZELInterCodeContext* top = TopLevelContext) {
        // Cleared before the release, so code run by the release finds no top-level context and a
        // second call does nothing.
        TopLevelContext = nullptr;
        top->Release();
    }
}

void tZELScriptBlock::AddContext(tZELInterCodeContext* context)
{
    // The slot is the index the context is about to get, which lets RemoveContext find it without
    // a search. The list adds no reference of its own.
    context->SetBlockSlot(static_cast<zel_int>(Contexts.size()));
    Contexts.push_back(context);
}

void tZELScriptBlock::RemoveContext(tZELInterCodeContext* context)
{
    const zel_int slot = context->GetBlockSlot();
    // A context whose slot is out of range or holds another pointer is not in this list, so
    // nothing changes; this covers one already removed, whose slot is -1.
    if (slot < 0 || slot >= static_cast<zel_int>(Contexts.size()) ||
        Contexts[static_cast<size_t>(slot)] != context)
        return;
    Contexts[static_cast<size_t>(slot)] = nullptr;
    context->SetBlockSlot(-1);
    ++ContextHoles;
    // Removal leaves a null hole, and the list is squeezed only once more than half of it is
    // holes. With 10 entries the fifth hole still returns here (10 <= 10); the sixth squeezes the
    // list to 4.
    if (ContextHoles * 2 <= static_cast<zel_int>(Contexts.size())) return;
    // Squeezed in place, in order, each context told its new slot.
    size_t kept = 0;
    for (tZELInterCodeContext* c : Contexts) {
        if (!c) continue;
        c->SetBlockSlot(static_cast<zel_int>(kept));
        // Writing while iterating works because kept never passes the entry being read.
        Contexts[kept++] = c;
    }
    Contexts.resize(kept);
    ContextHoles = 0;
}

std::vector<tZELInterCodeContext*> tZELScriptBlock::GetContexts() const
{
    std::vector<tZELInterCodeContext*> contexts;
    // ContextHoles is the exact number of null entries, so this reserves room for just the live
    // contexts.
    contexts.reserve(Contexts.size() - static_cast<size_t>(ContextHoles));
    for (tZELInterCodeContext* context : Contexts)
        if (context) contexts.push_back(context);
    return contexts;
}

void tZELScriptBlock::DetachContexts()
{
    // A top-level context held elsewhere outlives its block: it must not come
    // back to it.
    for (tZELInterCodeContext* context : Contexts)
        if (context) context->DetachFromBlock();
    Contexts.clear();
    // The list is empty now, so the hole count must restart with it, or GetContexts would reserve
    // a wrong size.
    ContextHoles = 0;
}

zel_int tZELScriptBlock::GetTotalCodeSize() const
{
    zel_int size = 0;
    for (const tZELInterCodeContext* context : Contexts)
        if (context) size += context->GetCodeSize();
    return size;
}

zel_int tZELScriptBlock::GetTotalDataCount() const
{
    zel_int count = 0;
    for (const tZELInterCodeContext* context : Contexts)
        if (context) count += context->GetDataCount();
    return count;
}

void tZELScriptBlock::Dump() const
{
    // Runs over a copy of the list, so adding or removing contexts during the output does not
    // disturb the loop.
    for (const tZELInterCodeContext* context : GetContexts()) {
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
    // The data pointer must be the block itself, as Dump passes it.
    static_cast<tZELScriptBlock*>(data)->Owner->WriteToConsole(line);
}

} // namespace ZEL
