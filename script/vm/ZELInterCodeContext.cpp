// Code contexts as finished units: their kinds, their life in the block's
// list of contexts, the code the builder installs, their names and the
// positions of their code.

#include "script/vm/ZELInterCodeContext.h"
#include "script/vm/ZELExecutor.h"

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELObjectTracking.h"
#include "script/runtime/ZELScriptBlock.h"

#include <new>
#include <utility>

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

// Walks the code once: whether an instruction has an opcode outside the
// table (the executor dispatches without a check of its own, so such code
// raises its error as it starts), and whether a call of the code passes the
// running code's own arguments on: an argument part of -1, or a group of
// kind 2.
struct tCodeScan
{
    bool UnknownOpcode = false;
    bool PassesArguments = false;
};

tCodeScan ScanCode(const std::vector<zel_int32>& code)
{
    tCodeScan scan;
    const zel_int32* at = code.data();
    const zel_int32* end = at + code.size();
    while (at < end) {
        const zel_int32 op = *at;
        if (static_cast<zel_uint32>(op) >= static_cast<zel_uint32>(ZEL_VM_COUNT))
            scan.UnknownOpcode = true;
        const zel_int length = ZELGetInstructionLength(at, end);
        if (length <= 0) break;
        const zel_int fixed = op == ZEL_VM_CALL || op == ZEL_VM_NEW      ? 3
                              : op == ZEL_VM_CALLD || op == ZEL_VM_CALLI ? 4
                                                                         : 0;
        if (fixed != 0 && fixed < length) {
            const zel_int32 count = at[fixed];
            if (count == ZEL_VM_ARGS_OMITTED) scan.PassesArguments = true;
            if (count == ZEL_VM_ARGS_GROUPS) {
                for (zel_int i = fixed + 2; i + 1 < length; i += 2)
                    if (at[i] == ZEL_VM_ARG_REST) scan.PassesArguments = true;
            }
        }
        at += length;
    }
    return scan;
}

} // namespace

// ----- kinds and construction -------------------------------------------------------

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

zel_int tZELInterCodeContext::GetReservedRegistersForKind(zel_int kind)
{
    const tKindInfo* info = FindKind(kind);
    return info ? info->ReservedRegisters : 2;
}

tZELInterCodeContext::tZELInterCodeContext(tZELInterCodeContext* parent, const zel_char* name,
                                           zel_int kind, tZELScriptBlock* block)
    : tZELCustomObject(GetHashBitsForKind(kind)),
      ReservedRegisterCount(GetReservedRegistersForKind(kind)), FrameBase(ReservedRegisterCount),
      FrameSize(ReservedRegisterCount + 1), Name(name), Named(name != nullptr), Parent(parent),
      Block(block), Engine(block ? block->GetOwner() : nullptr), Kind(kind)
{
    ZELRecordClassTable(ZEL_CLASS_CODE_CONTEXT, this);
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
    Engine = nullptr;
    block->RemoveContext(this);
    if (Kind != ZEL_CTX_TOP_LEVEL) block->Release();
}

void tZELInterCodeContext::Finalize()
{
    // Everything is taken out of the fields before it is released: releasing
    // a constant or a held context can run finalizers that reach this one.
    for (tZELInterCodeContext** held : {&SetterContext, &GetterContext, &SuperClassGetterProxy}) {
        if (tZELInterCodeContext* context = std::exchange(*held, nullptr)) context->Release();
    }
    DirectlyCallable = false;
    // A running loop still reads the code and constants through its code
    // pointer, and names positions and the block in its errors.
    if (Runs > 0)
        DropCodeAfterRuns = true;
    else
        DropCode();
    tZELCustomObject::Finalize();
}

void tZELInterCodeContext::DropCode()
{
    DropCodeAfterRuns = false;
    std::vector<zel_int32>().swap(CodeWords);
    std::vector<zel_int32>().swap(RunWords);
    RunStart = nullptr;
    RunWordsPending = false;
    StartsSlowly = HasUnknownOpcode;
    CodeCache.reset();
    {
        std::vector<tZELVariant> area = std::move(ConstantArea);
        std::vector<tZELVariant>().swap(ConstantArea);
    }
    LeaveBlock();
    Positions = tZELPositionTable();
}

// ----- the finished code --------------------------------------------------------------

void tZELInterCodeContext::InstallCode(tZELCompiledCode&& code)
{
    const tCodeScan scan = ScanCode(code.CodeWords);
    CodeWords = std::move(code.CodeWords);
    ConstantArea = std::move(code.ConstantArea);
    Positions = std::move(code.Positions);
    LocalVariableCount = code.LocalVariableCount;
    HighestRegister = code.HighestRegister;
    FrameBase = LocalVariableCount + ReservedRegisterCount;
    FrameSize = FrameBase + HighestRegister + 1;
    ParamCount = code.ParamCount;
    RestArgBase = code.RestArgBase;
    CollectArgBase = code.CollectArgBase;
    SuperClassEntryPoints = std::move(code.SuperClassEntryPoints);
    UsesArguments = CollectArgBase >= 0 || scan.PassesArguments;
    HasUnknownOpcode = scan.UnknownOpcode;
    // The combined words are made as the code first runs: most contexts
    // (class bodies, code compiled and never called) would pay for nothing.
    RunWords.clear();
    RunStart = CodeWords.data();
    RunWordsPending = !HasUnknownOpcode && !CodeWords.empty();
    StartsSlowly = RunWordsPending || HasUnknownOpcode;
    DirectlyCallable = (Kind == ZEL_CTX_FUNCTION || Kind == ZEL_CTX_FUNCTION_EXPRESSION ||
                        Kind == ZEL_CTX_PROPERTY_SETTER || Kind == ZEL_CTX_PROPERTY_GETTER) &&
                       !UsesArguments && !CodeWords.empty();
    Completed = true;
    if (ZELObjectMapEnabled())
        ZELObjectMapSetTypeName(static_cast<iZELDispatch2*>(this), GetQualifiedContextLabel());
}

void tZELInterCodeContext::MakeRunWords(zel_int started)
{
    // A run under way reads the words it started with; its positions are
    // counted from them. Contexts live on the engine's one thread, so no
    // other run can start meanwhile.
    if (!RunWordsPending || Runs > started) return;
    RunWordsPending = false;
    StartsSlowly = HasUnknownOpcode;
    try {
        if (!ZELCombineInstructions(CodeWords, ConstantArea, RunWords)) RunWords.clear();
    } catch (const std::bad_alloc&) {
        // The plain code runs the same, only without the combined steps.
        std::vector<zel_int32>().swap(RunWords);
    }
    RunStart = RunWords.empty() ? CodeWords.data() : RunWords.data();
}

void tZELInterCodeContext::SetPropertyAccessor(tZELInterCodeContext* accessor)
{
    tZELInterCodeContext*& slot =
            accessor->Kind == ZEL_CTX_PROPERTY_SETTER ? SetterContext : GetterContext;
    accessor->AddRef();
    if (tZELInterCodeContext* old = std::exchange(slot, accessor)) old->Release();
}

void tZELInterCodeContext::SetSuperClassGetterProxy(tZELInterCodeContext* proxy)
{
    proxy->AddRef();
    if (tZELInterCodeContext* old = std::exchange(SuperClassGetterProxy, proxy)) old->Release();
}

// ----- names --------------------------------------------------------------------------

tZELString tZELInterCodeContext::GetContextLabel() const
{
    const bool accessor = Kind == ZEL_CTX_PROPERTY_SETTER || Kind == ZEL_CTX_PROPERTY_GETTER;
    const zel_char* labelName = accessor ? (Parent ? Parent->GetName() : nullptr) : GetName();
    tZELString label = tZELString(u"(") + GetKindName() + u")";
    if (labelName) label += tZELString(u" ") + labelName;
    return label;
}

tZELString tZELInterCodeContext::GetQualifiedContextLabel() const
{
    const bool accessor = Kind == ZEL_CTX_PROPERTY_SETTER || Kind == ZEL_CTX_PROPERTY_GETTER;
    const zel_char* labelName = accessor ? (Parent ? Parent->GetName() : nullptr) : GetName();
    const tZELInterCodeContext* owner = accessor ? (Parent ? Parent->Parent : nullptr) : Parent;
    tZELString label = tZELString(u"(") + GetKindName() + u")";
    if (!labelName) return label;
    label += u" ";
    if (owner && owner->GetName()) label += tZELString(owner->GetName()) + u".";
    label += labelName;
    return label;
}

tZELString tZELInterCodeContext::GetPositionDescription(zel_int codePosition) const
{
    tZELString description;
    if (Block) description = Block->GetLineDescription(GetSourcePosOfCode(codePosition));
    return description + u"[" + GetContextLabel() + u"]";
}

bool eZELScriptError::AppendTrace(tZELInterCodeContext* context, zel_int codePosition)
{
    return AppendTrace(context->GetPositionDescription(codePosition));
}

// ----- disassembly ---------------------------------------------------------------------

tZELCodeView tZELInterCodeContext::GetCodeView() const
{
    return {CodeWords.data(), GetCodeSize(), Completed, ConstantArea.data(),
            GetDataCount(),   &Positions,    Block};
}

void tZELInterCodeContext::DisassembleWithFormatters(tInstructionFormatter instruction,
                                                     tSourceLineFormatter sourceLine, void* data,
                                                     zel_int start, zel_int end) const
{
    ZELDisassembleWithFormatters(GetCodeView(), instruction, sourceLine, data, start, end);
}

void tZELInterCodeContext::Disassemble(tOutputCallback output, void* data, zel_int start,
                                       zel_int end) const
{
    ZELDisassemble(GetCodeView(), output, data, start, end);
}

void tZELInterCodeContext::DisassembleToConsole(zel_int start, zel_int end) const
{
    if (!Block) return;
    Disassemble(tZELScriptBlock::ConsoleOutputCallback, Block, start, end);
}

void tZELInterCodeContext::DisassembleLineUpTo(zel_int position) const
{
    DisassembleToConsole(GetLineStartCodePos(position), position + 1);
}

} // namespace ZEL
