/*
 * Builds the bytecode of one script unit and turns the unit into a finished object. Emit writes
 * instructions into CodeWords, while constants, source positions and jump positions are collected
 * beside it. CompleteCode then closes the code, binds the object to its parent, inserts the
 * binding code and shortens jump chains. Inner units have to be completed before their parent,
 * because BindToParent hands the parent constants and bindings that the parent's own CompleteCode
 * consumes. Until the last step of ApplyFixups, jump distances count words from the jump's opcode.
 * Finalize releases what the unit holds and takes it out of its block.
 */
#include "script/vm/ZELInterCodeContext.h"

#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELObjectTracking.h"
#include "script/runtime/ZELScriptBlock.h"

#include <algorithm>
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

// The rows and the enum tZELContextKind both expand ZEL_CONTEXT_KINDS, so a kind is the index of
// its own row.
const tKindInfo kKinds[] = {
#define ZEL_CONTEXT_KIND_INFO(name, text, bits, reserved) {text, bits, reserved},
        ZEL_CONTEXT_KINDS(ZEL_CONTEXT_KIND_INFO)
#undef ZEL_CONTEXT_KIND_INFO
};

// Gives null for a kind outside the table, and the callers choose their own fallback: the text
// "unknown", 3 hash bits or 2 reserved registers.
const tKindInfo* FindKind(zel_int kind)
{
    return kind >= 0 && kind < ZEL_CTX_KIND_COUNT ? &kKinds[kind] : nullptr;
}

// A constant equal to one of this many newest is not added again.
constexpr zel_int kConstantReuseWindow = 20;

// Growing arrays take at least this many more entries at a time.
constexpr size_t kGrowthStep = 256;

// Makes room for one more entry: at least kGrowthStep more, or half as many
// again once the array is large, so that long scripts are not copied over
// and over. Raises std::bad_alloc.
template <typename T>
void MakeRoom(std::vector<T>& v)
{
    if (v.size() < v.capacity()) return;
    // Starting from nothing, the requested capacity goes 256, 512, 768, 1152: half the capacity
    // exceeds kGrowthStep only above 512. The push_back that follows a call then needs no
    // allocation, so a lack of memory shows up here, before the caller has added anything.
    v.reserve(v.capacity() + std::max(kGrowthStep, v.capacity() / 2));
}

template <typename T>
void FreeContainer(T& container)
{
    // Clearing a vector would keep its memory; swapping with an empty temporary gives it back. The
    // old elements are destroyed with the temporary, when the container itself is already empty.
    T().swap(container);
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

tZELInterCodeContext::tZELInterCodeContext(tZELInterCodeContext* parent, const zel_char* name,
                                           zel_int kind, tZELScriptBlock* block)
    : tZELCustomObject(GetHashBitsForKind(kind)),
      ReservedRegisterCount(FindKind(kind) ? FindKind(kind)->ReservedRegisters : 2), Name(name),
      Named(name != nullptr), Parent(parent), Block(block), Kind(kind)
{
    // A context is a function, property or class object, never a script
    // instance: no script "finalize" method of its own runs.
    SetCallFinalize(false);
    // LeaveBlock undoes both steps. The top level takes no reference because its block holds it,
    // and a reference back would keep the two alive for ever.
    if (Block) {
        Block->AddContext(this);
        if (Kind != ZEL_CTX_TOP_LEVEL) Block->AddRef();
    }
    if (Kind != ZEL_CTX_CLASS) return;
    try {
        // The prologue adds the class name to the class names of this when
        // the class code runs on a new instance.
        UseRegister(1);
        // Register 1 carries the name only for these three instructions. The later two are emitted
        // with position -1, which records nothing, so they count as part of the source position of
        // the first.
        const zel_int nameIndex = AddConstant(tZELVariant(Name));
        Emit(GetCurrentSourcePosition(), ZEL_VM_CONST, {1, nameIndex});
        Emit(-1, ZEL_VM_ADDCI, {-1, 1});
        Emit(-1, ZEL_VM_CL, {1});
        MarkBindingPoint();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the entry in the block's list and
        // the reference on the block have to be given back by hand.
        LeaveBlock();
        throw;
    }
}

tZELInterCodeContext::~tZELInterCodeContext()
{
    // Finalize has left the block unless it was interrupted.
    LeaveBlock();
}

// Can be called more than once: Block is cleared first, so a second call from the destructor, or
// one after DetachFromBlock, does nothing. The release comes last because it may destroy the
// block, which must no longer list this context by then.
void tZELInterCodeContext::LeaveBlock()
{
    if (!Block) return;
    tZELScriptBlock* block = Block;
    Block = nullptr;
    block->RemoveContext(this);
    if (Kind != ZEL_CTX_TOP_LEVEL) block->Release();
}

// Drops the held contexts, code, constants, block, scopes, nodes and positions, and leaves the
// base class finalization for last.
void tZELInterCodeContext::Finalize()
{
    // Everything is taken out of the fields before it is released: releasing
    // a constant or a held context can run finalizers that reach this one.
    for (tZELInterCodeContext** held : {&SetterContext, &GetterContext, &SuperClassGetterProxy}) {
        // The field is already null when Release runs, so a finalizer that gets back here cannot
        // release the same context twice.
        if (tZELInterCodeContext* context = std::exchange(*held, nullptr)) context->Release();
    }
    FreeContainer(CodeWords);
    CodeLength = 0;
    CodeCache.reset();
    {
        // The constants move into locals and die at the closing brace, when both fields are
        // already empty. Code run by their release finds no half-destroyed vector.
        std::vector<tZELVariant> pending = std::move(PendingConstants);
        std::vector<tZELVariant> area = std::move(ConstantArea);
        FreeContainer(PendingConstants);
        FreeContainer(ConstantArea);
    }
    LeaveBlock();
    Locals.CloseAllLevels();
    FreeNodes();
    FreeContainer(PositionTable);
    tZELCustomObject::Finalize();
}

void tZELInterCodeContext::FreeNodes()
{
    // Nodes never own their children: deleting them one by one never
    // recurses, however deep the trees were.
    FreeContainer(OpenNodeStack);
    FreeContainer(ArgListStack);
    FreeContainer(ArrayBuildStack);
    Nodes.Clear();
}

// ----- names --------------------------------------------------------------------------

tZELString tZELInterCodeContext::GetContextLabel() const
{
    // A setter or getter is labelled with the name of its property, which is its parent, as in
    // "(property getter) width". A unit without a name gets the kind alone.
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
    // The owner of an accessor is one level further up, since its direct parent is the property. A
    // getter of width in class Window gives "(property getter) Window.width", and a method open
    // gives "(function) Window.open".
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

// ----- writing code -----------------------------------------------------------------

void tZELInterCodeContext::ThrowInsufficientMemory(zel_int sourcePosition) const
{
    ZELThrowScriptError(ZELInsufficientMem, Block, sourcePosition);
}

// Gives -1 when there is no block or no lexical analyzer. AppendCode takes that value as "no
// position" and records nothing.
zel_int tZELInterCodeContext::GetCurrentSourcePosition() const
{
    const tZELLexicalAnalyzer* lexer = Block ? Block->GetLexicalAnalyzer() : nullptr;
    return lexer ? lexer->CurrentPosition() : -1;
}

// Notes that the code from CodeLength onwards comes from sourcePosition. It has to run before the
// word is appended, while CodeLength is still the index of that word. If the very first allocation
// fails, the error is reported and the entry is left out; a later failure is thrown.
void tZELInterCodeContext::RecordPosition(zel_int sourcePosition)
{
    LastSourcePos = sourcePosition;
    PositionTableSorted = false;
    if (PositionTable.capacity() == 0) {
        try {
            PositionTable.reserve(kGrowthStep);
        } catch (const std::bad_alloc&) {
            if (Block) ZELReportCompileError(ZELInsufficientMem, Block, sourcePosition);
            return;
        }
    }
    try {
        MakeRoom(PositionTable);
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(sourcePosition);
    }
    PositionTable.push_back({CodeLength, sourcePosition});
}

zel_int tZELInterCodeContext::AppendCode(zel_int32 word, zel_int sourcePosition)
{
    try {
        MakeRoom(CodeWords);
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(sourcePosition);
    }
    // A position equal to the last one adds no entry, so one entry covers a whole run of words.
    // Room for the word was made before this, so the push_back below does not fail after a
    // position has been recorded.
    if (sourcePosition != -1 && sourcePosition != LastSourcePos) RecordPosition(sourcePosition);
    CodeWords.push_back(word);
    // CodeLength stays equal to the number of words in CodeWords, and the value returned is the
    // index of the new word.
    return CodeLength++;
}

// Writes one instruction and returns the index of its opcode word, which is what PatchJump expects
// later for a jump.
zel_int tZELInterCodeContext::Emit(zel_int sourcePosition, tZELOpcode opcode,
                                   std::initializer_list<zel_int> operands)
{
    const tZELOpcodeInfo* info = ZELGetOpcodeInfo(opcode);
    // Length counts the opcode word too, so an instruction with two operands has length 3. A
    // mismatch is raised before anything is written, which keeps the code free of partial
    // instructions.
    if (!info || static_cast<zel_int>(operands.size()) != info->Length - 1)
        ZELThrowError(ZELInternalError);
    // Every jump has to be listed here. InsertCode, ThreadJumps and the final scaling of distances
    // find jumps through this list alone and would leave an unlisted one with a stale distance.
    if (info->IsJump) JumpPositions.push_back(CodeLength);
    const zel_int position = AppendCode(opcode, sourcePosition);
    const char* kind = info->Kinds;
    for (const zel_int operand : operands)
        AppendCode(ZELEncodeOperand(*kind++, operand), sourcePosition);
    return position;
}

void tZELInterCodeContext::PatchJump(zel_int jumpPosition, zel_int target)
{
    if (jumpPosition < 0 || jumpPosition + 1 >= CodeLength) ZELThrowError(ZELInternalError);
    // The distance is measured from the opcode, not from the operand: a jump at 10 to target 25
    // stores 15 in word 11. It stays in words until ApplyFixups scales it.
    CodeWords[static_cast<size_t>(jumpPosition) + 1] = target - jumpPosition;
}

// Strings are replaced by their entry in the global string map, so equal names in different units
// can share one text. Other values pass through unchanged.
tZELVariant tZELInterCodeContext::InternConstant(const tZELVariant& value)
{
    if (value.Type() != vtString) return value;
    return tZELVariant(ZELMapGlobalStringMap(tZELString(value.AsStringNoAddRef())));
}

// Returns the index of the constant, reusing a recent equal one. Indexes stay valid because
// entries are only appended, and CompleteCode moves the whole list in its order.
zel_int tZELInterCodeContext::AddConstant(const tZELVariant& value)
{
    const zel_int count = static_cast<zel_int>(PendingConstants.size());
    // With 50 constants the search runs from index 49 down to 30. The bound keeps the cost of
    // adding a constant fixed, at the price of some duplicates in long scripts.
    const zel_int oldest = std::max(0, count - kConstantReuseWindow);
    for (zel_int i = count - 1; i >= oldest; --i) {
        if (PendingConstants[static_cast<size_t>(i)].DiscernCompareStrictReal(value)) return i;
    }
    try {
        MakeRoom(PendingConstants);
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(GetCurrentSourcePosition());
    }
    PendingConstants.push_back(InternConstant(value));
    return count;
}

void tZELInterCodeContext::ReleaseRegisters(zel_int& counter, zel_int base)
{
    if (base == -1) base = TempBase;
    // The highest register in use is reported before the counter drops, since afterwards nothing
    // would show that it had been needed. A base of -1 stands for TempBase, and the counter is
    // never raised here.
    UseRegister(counter - 1);
    if (counter > base) counter = base;
}

// ----- statements and declarations ----------------------------------------------

void tZELInterCodeContext::ReportNestingError()
{
    if (Block) ZELReportCompileError(u"syntax error", Block, -1);
}

// Points the exit jumps of the innermost nest at the current end of the code. It has to run while
// that nest is still on the stack, because the list goes away with it.
void tZELInterCodeContext::PatchExitJumps()
{
    if (Nests.empty()) return;
    for (const zel_int position : Nests.back().ExitList)
        PatchJumpToHere(position);
}

void tZELInterCodeContext::PatchContinueJumps(tNestData& nest)
{
    for (const zel_int position : nest.ContinueList)
        PatchJumpToHere(position);
}

// Opens a level of local variables together with a block nest, and CloseScope removes the two
// together. LocalTotal is read after the new level is opened.
void tZELInterCodeContext::OpenScope()
{
    Locals.OpenLevel();
    tNestData nest;
    nest.Kind = ZEL_NEST_BLOCK;
    nest.LocalTotal = Locals.TotalSlots();
    Nests.push_back(std::move(nest));
}

void tZELInterCodeContext::CloseScope()
{
    // When the innermost nest is not a block, neither stack is touched, so the nests and the
    // variable levels remain in step after the error is reported.
    if (Nests.empty() || Nests.back().Kind != ZEL_NEST_BLOCK) {
        ReportNestingError();
        return;
    }
    Nests.pop_back();
    Locals.CloseLevel();
}

void tZELInterCodeContext::DeclareVariable(const zel_char* name, zel_int valueRegister)
{
    const zel_int position = GetCurrentSourcePosition();
    const zel_int levels = Locals.LevelCount();
    // Outside any local level a variable becomes a member of the object in register -1. A class
    // needs a second level before its variables are local, because the first one is the class
    // body, whose variables are members.
    if (levels < 1 || (Kind == ZEL_CTX_CLASS && levels < 2)) {
        const zel_int data = AddConstant(tZELVariant(name));
        Emit(position, ZEL_VM_SPDS, {-1, data, valueRegister});
        return;
    }
    Locals.Declare(name);
    const zel_int reg = GetLocalRegister(Locals.LookUp(name));
    // Register 0 means that no value was given.
    if (valueRegister != 0) {
        Emit(position, ZEL_VM_CP, {reg, valueRegister});
    } else {
        Emit(position, ZEL_VM_CL, {reg});
    }
}

void tZELInterCodeContext::DeclareFunctionVariable(const zel_char* name, zel_int dataIndex)
{
    // Borrows the first temporary register without moving the register counter; UseRegister at the
    // end makes sure that it is counted.
    const zel_int temp = TempBase;
    Emit(GetCurrentSourcePosition(), ZEL_VM_CONST, {temp, dataIndex});
    DeclareVariable(name, temp);
    UseRegister(temp);
}

// Creates the helper on first use. The creator's reference stays in the field until Finalize
// releases it, and the class completes the helper in its own CompleteCode.
tZELInterCodeContext* tZELInterCodeContext::EnsureSuperClassGetterProxy()
{
    if (!SuperClassGetterProxy)
        SuperClassGetterProxy =
                new tZELInterCodeContext(this, GetName(), ZEL_CTX_SUPER_CLASS_GETTER, Block);
    return SuperClassGetterProxy;
}

void tZELInterCodeContext::EmitCompileWarning(const zel_char* message, zel_int sourcePosition)
{
    if (!Block) return;
    // Without a given position the analyzer's current one is used, and 0 when there is none
    // either, so that a line can still be computed. Lines count from 0 inside the block, hence the
    // 1 added for display.
    if (sourcePosition == -1) sourcePosition = GetCurrentSourcePosition();
    if (sourcePosition == -1) sourcePosition = 0;
    tZELString line(ZELWarning);
    if (message) line += message;
    line += u" at ";
    if (Block->GetName()) line += Block->GetName();
    line += tZELString(u" line ") + tZELString(Block->PositionToLine(sourcePosition) + 1);
    Block->GetOwner()->WriteToConsole(line.c_str());
}

// ----- positions --------------------------------------------------------------------

void tZELInterCodeContext::SortPositionTable() const
{
    if (PositionTableSorted) return;
    // The stable sort keeps entries with the same code position in the order in which they were
    // recorded.
    std::stable_sort(PositionTable.begin(), PositionTable.end(),
                     [](const tSourcePosition& a, const tSourcePosition& b) {
                         return a.CodePosition < b.CodePosition;
                     });
    PositionTableSorted = true;
}

const std::vector<tZELInterCodeContext::tSourcePosition>&
tZELInterCodeContext::GetPositionTable() const
{
    SortPositionTable();
    return PositionTable;
}

zel_int tZELInterCodeContext::GetSourcePosOfCode(zel_int codePosition) const
{
    if (PositionTable.empty()) return 0;
    SortPositionTable();
    size_t lo = 0, hi = PositionTable.size();
    // Looks for the last entry at or before codePosition. With entries at code 0, 4 and 9,
    // position 6 first moves lo to 1, then hi to 2, and the entry at 4 answers. A position before
    // the first entry gets the first entry.
    while (lo != hi && hi - lo != 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (codePosition < PositionTable[mid].CodePosition) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return PositionTable[lo].SourcePosition;
}

zel_int tZELInterCodeContext::GetLineStartCodePos(zel_int codePosition) const
{
    if (PositionTable.empty() || !Block) return 0;
    const zel_int line = Block->PositionToLine(GetSourcePosOfCode(codePosition));
    const zel_int lineStart = Block->LineToPosition(line);
    bool found = false;
    zel_int first = 0;
    // Source positions need not rise with code positions, so the whole table is read for the
    // lowest code position that belongs to this line or a later one. Without such an entry the
    // result is 0.
    for (const tSourcePosition& pair : PositionTable) {
        if (pair.SourcePosition < lineStart) continue;
        if (!found || pair.CodePosition < first) first = pair.CodePosition;
        found = true;
    }
    return first;
}

// ----- finishing -----------------------------------------------------------------------

void tZELInterCodeContext::CompleteCode()
{
    // A second call must do nothing: the code would get another ending and its jump distances
    // would be scaled again.
    if (Completed) return;
    if (Kind == ZEL_CTX_CLASS && SuperClassGetterProxy) SuperClassGetterProxy->CompleteCode();
    if (Kind != ZEL_CTX_PROPERTY && Kind != ZEL_CTX_SUPER_CLASS_GETTER) {
        Emit(GetCurrentSourcePosition(), ZEL_VM_SRV, {0});
        Emit(-1, ZEL_VM_RET);
    }
    // Binding comes before the fixups and needs a parent that is still open, because it can add
    // constants, code and bindings to it.
    BindToParent();
    if (Kind != ZEL_CTX_PROPERTY) ApplyFixups();

    // The constants are final only now: inner units have added theirs and the fixups refer to them
    // by index. Moving the vector keeps those indexes.
    ConstantArea = std::move(PendingConstants);
    FreeContainer(PendingConstants);
    // Every variable number handed out gets a register, also when a scope
    // was left open by a faulty script.
    Locals.RaiseHighWater();
    LocalVariableCount = Kind == ZEL_CTX_SUPER_CLASS_GETTER ? 2 : Locals.GetMaxTotal();
    SuperClassExpr = nullptr;
    FreeNodes();
    try {
        ConstantArea.shrink_to_fit();
        PositionTable.shrink_to_fit();
        CodeWords.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(GetCurrentSourcePosition());
    }
    if (ZELObjectMapEnabled())
        ZELObjectMapSetTypeName(static_cast<iZELDispatch2*>(this), GetQualifiedContextLabel());
    FreeContainer(Nests);
    FreeContainer(JumpPositions);
    FreeContainer(PendingGlobalBindings);
    Completed = true;
}

void tZELInterCodeContext::BindToParent()
{
    if (!Parent) return;
    switch (Kind) {
    case ZEL_CTX_PROPERTY_SETTER:
    case ZEL_CTX_PROPERTY_GETTER: {
        tZELInterCodeContext*& slot =
                Kind == ZEL_CTX_PROPERTY_SETTER ? Parent->SetterContext : Parent->GetterContext;
        // The new reference is taken before the old one is released, so storing the same context
        // again could not destroy it in between.
        AddRef();
        // A second setter or getter of the property replaces the first.
        if (tZELInterCodeContext* old = std::exchange(slot, this)) old->Release();
        return;
    }
    case ZEL_CTX_FUNCTION:
    case ZEL_CTX_PROPERTY:
    case ZEL_CTX_CLASS: break;
    default: return;
    }

    const tZELVariant object(static_cast<iZELDispatch2*>(this));
    zel_int objectIndex = -1;
    // A top-level unit is given no member here. Its functions, properties and classes are noted as
    // constants, and ApplyFixups writes the code that binds them when the script runs. A class is
    // the one kind bound without the CHGTHIS step.
    if (Parent->Kind == ZEL_CTX_TOP_LEVEL) {
        objectIndex = Parent->AddConstant(object);
        const zel_int nameIndex = Parent->AddConstant(tZELVariant(Name));
        Parent->PendingGlobalBindings.push_back(
                {objectIndex, nameIndex, Kind == ZEL_CTX_FUNCTION || Kind == ZEL_CTX_PROPERTY});
    }
    // A function inside a function becomes a variable of the outer one, through code emitted at
    // this point, and also a member of the outer function object below.
    if (Kind == ZEL_CTX_FUNCTION && Parent->Kind == ZEL_CTX_FUNCTION) {
        if (objectIndex == -1) objectIndex = Parent->AddConstant(object);
        Parent->DeclareFunctionVariable(Name.c_str(), objectIndex);
    }
    if (Parent->Kind == ZEL_CTX_FUNCTION || Parent->Kind == ZEL_CTX_CLASS) {
        iZELDispatch2* parent = static_cast<iZELDispatch2*>(Parent);
        ZELThrowFromResultCode(parent->SetMember(ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY, Name.c_str(),
                                                 nullptr, &object, parent),
                               Name.c_str());
    }
}

// Inserts the code that could not be written earlier, then finishes the jumps. BindToParent fills
// the binding list only for a top-level parent, so a class gets the first fixup and a top level
// script the second.
void tZELInterCodeContext::ApplyFixups()
{
    std::vector<tFixData> fixups;
    const auto append = [](std::vector<zel_int32>& words, tZELOpcode opcode,
                           std::initializer_list<zel_int> operands) {
        words.push_back(opcode);
        const char* kind = ZELOpcodeTable[opcode].Kinds;
        for (const zel_int operand : operands)
            words.push_back(ZELEncodeOperand(*kind++, operand));
    };
    try {
        if (Kind == ZEL_CTX_CLASS) {
            tFixData fix;
            fix.Position = BindingPoint;
            append(fix.Words, ZEL_VM_REGMEMBER, {});
            fixups.push_back(std::move(fix));
        }
        if (!PendingGlobalBindings.empty()) {
            UseRegister(1);
            tFixData fix;
            fix.Position = BindingPoint;
            // Each function or property takes 3 + 3 + 4 = 10 words, a class 3 + 4 = 7, and the
            // closing CL 2 more. One function and one class make 19 words. They go to the binding
            // point, so the names exist before the code after it runs.
            for (const tNonLocalFunctionDecl& binding : PendingGlobalBindings) {
                append(fix.Words, ZEL_VM_CONST, {1, binding.ObjectIndex});
                if (binding.ChangeThis) append(fix.Words, ZEL_VM_CHGTHIS, {1, -1});
                append(fix.Words, ZEL_VM_SPDS, {-1, binding.NameIndex, 1});
            }
            append(fix.Words, ZEL_VM_CL, {1});
            fixups.push_back(std::move(fix));
            PendingGlobalBindings.clear();
        }
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(GetCurrentSourcePosition());
    }
    for (tFixData& fix : fixups)
        fix.NewLength = static_cast<zel_int>(fix.Words.size());

    SortPositionTable();
    for (const tFixData& fix : fixups)
        InsertCode(fix);
    // Threading compares distances with word indexes, so it has to come before the scaling. After
    // the scaling the distances are no longer in words, and the list of jumps is dropped.
    ThreadJumps();
    for (const zel_int position : JumpPositions)
        CodeWords[static_cast<size_t>(position) + 1] *= ZEL_VM_JUMP_UNIT;
    FreeContainer(JumpPositions);
}

void tZELInterCodeContext::InsertCode(const tFixData& fix)
{
    const zel_int at = fix.Position;
    const zel_int length = fix.NewLength;
    // Every jump keeps reaching the instruction it reached: inserted code
    // goes before the instruction at the insertion point, so a jump to it
    // skips the insertion. An instruction never straddles the point, so the
    // distance words are still in their old places here.
    for (zel_int& jump : JumpPositions) {
        zel_int32& distance = CodeWords[static_cast<size_t>(jump) + 1];
        const zel_int target = jump + distance;
        // With 10 words inserted at 5, a jump at 2 to 8 ends up at 2 to 18, so its distance grows
        // from 6 to 16. A jump at 7 back to 0 moves to 17 and gets -17. When both ends lie behind
        // the point, the distance stays.
        const zel_int newJump = jump >= at ? jump + length : jump;
        const zel_int newTarget = target >= at ? target + length : target;
        distance = newTarget - newJump;
        jump = newJump;
    }
    try {
        CodeWords.insert(CodeWords.begin() + at, fix.Words.begin(), fix.Words.end());
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(GetCurrentSourcePosition());
    }
    CodeLength += length;
    for (tSourcePosition& pair : PositionTable) {
        // An entry exactly at the point moves along with its instruction, so the inserted words
        // belong to the entry before it. Shifting all later entries by the same length keeps the
        // table sorted.
        if (pair.CodePosition >= at) pair.CodePosition += length;
    }
}

// Lets a jump that lands on another jump go straight to the final target. A JMP at 10 to 20, where
// another JMP leads to 35, gets the distance 25. The instructions in between stay, as other code
// may still reach them.
void tZELInterCodeContext::ThreadJumps()
{
    // A chain that leads into a loop of jumps (a for loop with neither test
    // nor step whose body only continues makes one) would be followed for
    // ever: a chain longer than the number of jumps is such a loop, and its
    // first jump keeps its target.
    const size_t limit = JumpPositions.size() + 1;
    for (const zel_int jump : JumpPositions) {
        const zel_int32 opcode = CodeWords[static_cast<size_t>(jump)];
        zel_int target = jump + CodeWords[static_cast<size_t>(jump) + 1];
        bool endless = false;
        for (size_t steps = 0;; ++steps) {
            if (target < 0 || target >= CodeLength) break;
            if (steps > limit) {
                endless = true;
                break;
            }
            const zel_int32 there = CodeWords[static_cast<size_t>(target)];
            // An unconditional jump can be followed from any jump. A conditional one can be
            // followed only from the same opcode: the flag has not changed in between, so it would
            // be taken as well.
            if (there == ZEL_VM_JMP ||
                (there == opcode && (opcode == ZEL_VM_JF || opcode == ZEL_VM_JNF))) {
                if (target + 1 >= CodeLength) break;
                const zel_int32 next = CodeWords[static_cast<size_t>(target) + 1];
                // A jump with distance 0 leads to itself, so there is nowhere further to go.
                if (next == 0) break;
                target += next;
            } else if ((opcode == ZEL_VM_JNF && there == ZEL_VM_JF) ||
                       (opcode == ZEL_VM_JF && there == ZEL_VM_JNF)) {
                // The second jump tests the same flag the other way: it is
                // never taken.
                target += 2;
            } else {
                break;
            }
        }
        if (!endless) CodeWords[static_cast<size_t>(jump) + 1] = target - jump;
    }
}

} // namespace ZEL
