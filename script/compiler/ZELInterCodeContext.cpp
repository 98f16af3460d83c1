#include "script/compiler/ZELInterCodeContext.h"

#include "script/runtime/ZELScriptBlock.h"

namespace ZEL {

namespace {

struct tKindInfo
{
    const zel_char* Text;
    zel_int HashBits;
    zel_int ReservedRegisters;
};

const tKindInfo kKinds[] = {
#define ZEL_CONTEXT_KIND_INFO(name, text, bits, reserved) {text, bits, reserved},
        ZEL_CONTEXT_KINDS(ZEL_CONTEXT_KIND_INFO)
#undef ZEL_CONTEXT_KIND_INFO
};

const tKindInfo* FindKind(zel_int kind)
{
    return kind >= 0 && kind < ZEL_CTX_KIND_COUNT ? &kKinds[kind] : nullptr;
}

} // namespace

const zel_char* tZELInterCodeContext::GetKindName(zel_int kind)
{
    const tKindInfo* info = FindKind(kind);
    return info ? info->Text : u"unknown";
}

zel_int tZELInterCodeContext::GetHashBitsForKind(zel_int kind)
{
    const tKindInfo* info = FindKind(kind);
    return info ? info->HashBits : 3;
}

tZELInterCodeContext::tZELInterCodeContext(tZELInterCodeContext* parent, const zel_char* name,
                                           zel_int kind, tZELScriptBlock* block)
    : tZELCustomObject(GetHashBitsForKind(kind)), Parent(parent), Block(block), Name(name),
      Named(name != nullptr), Kind(kind),
      ReservedRegisterCount(FindKind(kind) ? FindKind(kind)->ReservedRegisters : 2)
{
    // A context is a function, property or class object, never a script
    // instance: no script "finalize" method of its own runs.
    SetCallFinalize(false);
    if (Block) {
        Block->AddContext(this);
        if (Kind != ZEL_CTX_TOP_LEVEL) Block->AddRef();
    }
}

tZELInterCodeContext::~tZELInterCodeContext()
{
    // Finalize has left the block unless it was interrupted.
    LeaveBlock();
}

void tZELInterCodeContext::LeaveBlock()
{
    if (!Block) return;
    tZELScriptBlock* block = Block;
    Block = nullptr;
    block->RemoveContext(this);
    if (Kind != ZEL_CTX_TOP_LEVEL) block->Release();
}

void tZELInterCodeContext::Finalize()
{
    LeaveBlock();
    tZELCustomObject::Finalize();
}

void tZELInterCodeContext::CompleteCode()
{
    // The closing instructions, the binding to the parent, the fix-ups and the
    // constant area are made here once the code generator writes code.
}

void tZELInterCodeContext::Disassemble(tOutputCallback, void*, zel_int, zel_int) const
{
    // A context holds no instructions until the code generator writes them.
}

zel_int tZELInterCodeContext::CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                         tZELVariant* result, zel_int numparams,
                                         tZELVariant** params, iZELDispatch2* objthis)
{
    if (name)
        return tZELCustomObject::CallMember(flags, name, hint, result, numparams, params, objthis);
    // Without a name the context runs its code; with no code nothing runs
    // and the result is void. Code is run by the executor.
    if (CodeLength != 0) return ZEL_R_NOT_IMPLEMENTED;
    if (result) result->Clear();
    return ZEL_R_OK;
}

} // namespace ZEL
