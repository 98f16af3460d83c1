/*
 * Gathers one unit's instruction words, constants and source positions and turns them into the
 * code that its context runs. Emit and AddConstant append to growing vectors, and jumps are noted
 * in JumpPositions with word distances, which lets later steps insert code and correct the
 * distances. CompleteCode then runs in a fixed order: closing return, binding to the parent,
 * insertions and jump threading, installation. A nested unit has to complete while its parent is
 * still open, because BindToParent adds constants, bindings or instructions to the parent's
 * containers.
 */
#include "script/compiler/ZELCodeBuilder.h"

#include "script/compiler/ZELCompilation.h"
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
    // Starting from nothing the requested capacities run 256, 512, 768, 1152: the step stays at
    // 256 until half the capacity is larger.
    if (v.size() < v.capacity()) return;
    v.reserve(v.capacity() + std::max(kGrowthStep, v.capacity() / 2));
}

} // namespace

// ----- construction -------------------------------------------------------------------

tZELCodeBuilder::tZELCodeBuilder(tZELCodeBuilder* parent, const zel_char* name, zel_int kind,
                                 tZELScriptBlock* block, tRoom* room)
    : ReservedRegisterCount(tZELInterCodeContext::GetReservedRegistersForKind(kind)),
      Context(new tZELInterCodeContext(parent ? parent->Context : nullptr, name, kind, block)),
      Parent(parent), Block(block), Kind(kind)
{
    // This has to come before the prologue is written: swapping the containers afterwards would
    // carry its words and constants off into the room.
    if (room) TakeRoom(*room);
    if (Kind != ZEL_CTX_CLASS) return;
    try {
        // The prologue adds the class name to the class names of this when
        // the class code runs on a new instance.
        UseRegister(1);
        const zel_int nameIndex = AddConstant(tZELVariant(Context->GetNameString()));
        Emit(GetCurrentSourcePosition(), ZEL_VM_CONST, {1, nameIndex});
        Emit(-1, ZEL_VM_ADDCI, {-1, 1});
        Emit(-1, ZEL_VM_CL, {1});
        // The place after the prologue is the default for the registration code that ApplyFixups
        // inserts; a later mark replaces it.
        MarkBindingPoint();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the context's
        // reference is given back here.
        Context->Release();
        throw;
    }
}

tZELCodeBuilder::~tZELCodeBuilder()
{
    // The proxy's builder goes first: the class holds the proxy itself.
    SuperClassGetterProxy.reset();
    FreeNodes();
    Context->Release();
}

void tZELCodeBuilder::FreeNodes()
{
    // Nodes never own their children: deleting them one by one never
    // recurses, however deep the trees were.
    OpenNodeStack.clear();
    ArgListStack.clear();
    ArrayBuildStack.clear();
    Nodes.Clear();
}

// Swapping allocates nothing and works in both directions: a new builder gets the room's
// containers, and GiveRoom uses the same swap to hand them back.
void tZELCodeBuilder::TakeRoom(tRoom& room)
{
    CodeWords.swap(room.CodeWords);
    PendingConstants.swap(room.PendingConstants);
    Positions.SwapRoom(room.Positions);
    Locals.SwapRoom(room.Locals);
    Nests.swap(room.Nests);
    JumpPositions.swap(room.JumpPositions);
    PendingGlobalBindings.swap(room.PendingGlobalBindings);
    OpenNodeStack.swap(room.OpenNodeStack);
    ArgListStack.swap(room.ArgListStack);
    ArrayBuildStack.swap(room.ArrayBuildStack);
}

void tZELCodeBuilder::GiveRoom(tRoom& room)
{
    FreeNodes();
    // Clearing a vector keeps its capacity, which is what the next builder gains. CodeLength is
    // not reset, so this builder can write no more code afterwards.
    CodeWords.clear();
    PendingConstants.clear();
    Positions.Clear();
    Nests.clear();
    JumpPositions.clear();
    PendingGlobalBindings.clear();
    TakeRoom(room);
}

// ----- writing code -----------------------------------------------------------------

void tZELCodeBuilder::ThrowInsufficientMemory(zel_int sourcePosition) const
{
    ZELThrowScriptError(ZELInsufficientMem, Block, sourcePosition);
}

zel_int tZELCodeBuilder::GetCurrentSourcePosition() const
{
    const tZELCompilation* compilation = Block ? Block->GetCompilation() : nullptr;
    const tZELLexicalAnalyzer* lexer = compilation ? compilation->GetLexicalAnalyzer() : nullptr;
    return lexer ? lexer->CurrentPosition() : -1;
}

void tZELCodeBuilder::RecordPosition(zel_int sourcePosition)
{
    // Set before anything can fail: when the first reservation below fails, the error is reported
    // once and the following words of the same position do not try again.
    LastSourcePos = sourcePosition;
    if (!Positions.HasReserved()) {
        try {
            Positions.Reserve(kGrowthStep);
        } catch (const std::bad_alloc&) {
            if (Block) ZELReportCompileError(ZELInsufficientMem, Block, sourcePosition);
            return;
        }
    }
    try {
        if (Positions.GetCount() == Positions.GetCapacity())
            Positions.Reserve(Positions.GetCapacity() +
                              std::max(kGrowthStep, Positions.GetCapacity() / 2));
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(sourcePosition);
    }
    // The pair names the code position of the word about to be appended, so this has to run before
    // AppendCode counts that word.
    Positions.Append(CodeLength, sourcePosition);
}

zel_int tZELCodeBuilder::AppendCode(zel_int32 word, zel_int sourcePosition)
{
    try {
        MakeRoom(CodeWords);
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(sourcePosition);
    }
    // A pair is recorded only where the source position changes. Words 0 to 3 written at positions
    // 40, 40, -1 and 52 give the pairs (0, 40) and (3, 52); word 2 falls under position 40.
    if (sourcePosition != -1 && sourcePosition != LastSourcePos) RecordPosition(sourcePosition);
    CodeWords.push_back(word);
    return CodeLength++;
}

zel_int tZELCodeBuilder::Emit(zel_int sourcePosition, tZELOpcode opcode,
                              std::initializer_list<zel_int> operands)
{
    const tZELOpcodeInfo* info = ZELGetOpcodeInfo(opcode);
    // Length counts the opcode word too, so an instruction with two operands has length 3. A
    // mismatch is an error of the calling generator, not of the script.
    if (!info || static_cast<zel_int>(operands.size()) != info->Length - 1)
        ZELThrowError(ZELInternalError);
    // Noted before the opcode is appended, while CodeLength is still the opcode's own position.
    // InsertCode and ThreadJumps expect the distance in the word right after it.
    if (info->IsJump) JumpPositions.push_back(CodeLength);
    const zel_int position = AppendCode(opcode, sourcePosition);
    const char* kind = info->Kinds;
    for (const zel_int operand : operands)
        AppendCode(ZELEncodeOperand(*kind++, operand), sourcePosition);
    return position;
}

void tZELCodeBuilder::PatchJump(zel_int jumpPosition, zel_int target)
{
    if (jumpPosition < 0 || jumpPosition + 1 >= CodeLength) ZELThrowError(ZELInternalError);
    // The distance counts from the opcode, not from the end of the instruction: a jump at 10 to
    // target 25 stores 15 in word 11, and one to target 4 stores -6.
    CodeWords[static_cast<size_t>(jumpPosition) + 1] = target - jumpPosition;
}

tZELVariant tZELCodeBuilder::InternConstant(const tZELVariant& value)
{
    if (value.Type() != vtString) return value;
    return tZELVariant(ZELMapGlobalStringMap(tZELString(value.AsStringNoAddRef())));
}

zel_int tZELCodeBuilder::AddConstant(const tZELVariant& value)
{
    const zel_int count = static_cast<zel_int>(PendingConstants.size());
    // With 50 constants the indexes 49 down to 30 are compared; with fewer than 20 the search goes
    // down to 0. The window keeps the cost per constant bounded in long scripts, at the price of
    // some duplicates.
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
    // The count taken before the push is the index of the new entry.
    return count;
}

void tZELCodeBuilder::ReleaseRegisters(zel_int& counter, zel_int base)
{
    if (base == -1) base = TempBase;
    // With TempBase 1 and a counter of 4, registers up to 3 were in use: HighestRegister becomes
    // at least 3 and the counter goes back to 1. A counter already below base is left alone.
    UseRegister(counter - 1);
    if (counter > base) counter = base;
}

// ----- statements and declarations ----------------------------------------------

void tZELCodeBuilder::ReportNestingError()
{
    if (Block) ZELReportCompileError(u"syntax error", Block, -1);
}

void tZELCodeBuilder::PatchExitJumps()
{
    // The jumps are patched to the current CodeLength, so this has to be called before any code
    // after the statement is written and while its record is still the innermost one.
    if (Nests.empty()) return;
    for (const zel_int position : Nests.back().ExitList)
        PatchJumpToHere(position);
}

void tZELCodeBuilder::PatchContinueJumps(tNestData& nest)
{
    for (const zel_int position : nest.ContinueList)
        PatchJumpToHere(position);
}

void tZELCodeBuilder::OpenScope()
{
    Locals.OpenLevel();
    tNestData nest;
    nest.Kind = ZEL_NEST_BLOCK;
    nest.LocalTotal = Locals.TotalSlots();
    Nests.push_back(std::move(nest));
}

void tZELCodeBuilder::CloseScope()
{
    // On a mismatch neither the record nor the namespace level is closed, so the two stay paired
    // while the parser goes on after the error.
    if (Nests.empty() || Nests.back().Kind != ZEL_NEST_BLOCK) {
        ReportNestingError();
        return;
    }
    Nests.pop_back();
    Locals.CloseLevel();
}

void tZELCodeBuilder::DeclareVariable(const zel_char* name, zel_int valueRegister)
{
    const zel_int position = GetCurrentSourcePosition();
    const zel_int levels = Locals.LevelCount();
    // With no level open, or just one in a class, the name becomes a member set through register
    // -1. One more level, such as a block, makes it a local variable.
    if (levels < 1 || (Kind == ZEL_CTX_CLASS && levels < 2)) {
        const zel_int data = AddConstant(tZELVariant(name));
        Emit(position, ZEL_VM_SPDS, {-1, data, valueRegister});
        return;
    }
    Locals.Declare(name);
    // Variable 0 of a unit with 2 reserved registers lives in register -3, variable 1 in -4.
    const zel_int reg = GetLocalRegister(Locals.LookUp(name));
    if (valueRegister != 0) {
        Emit(position, ZEL_VM_CP, {reg, valueRegister});
    } else {
        // The register may still hold the value of an earlier variable or of the previous pass of
        // a loop, so a declaration without a value has to clear it.
        Emit(position, ZEL_VM_CL, {reg});
    }
}

void tZELCodeBuilder::DeclareFunctionVariable(const zel_char* name, zel_int dataIndex)
{
    // The temporary is needed just for the two instructions that load and store the function
    // object. It is not taken from a counter, hence the explicit UseRegister at the end.
    const zel_int temp = TempBase;
    Emit(GetCurrentSourcePosition(), ZEL_VM_CONST, {temp, dataIndex});
    DeclareVariable(name, temp);
    UseRegister(temp);
}

tZELCodeBuilder* tZELCodeBuilder::EnsureSuperClassGetterProxy()
{
    if (!SuperClassGetterProxy) {
        // With this builder as parent, the proxy's context is created under the class's context.
        // BindToParent does nothing for its kind; the class learns of it through
        // SetSuperClassGetterProxy instead.
        SuperClassGetterProxy = std::make_unique<tZELCodeBuilder>(
                this, GetName(), ZEL_CTX_SUPER_CLASS_GETTER, Block);
        Context->SetSuperClassGetterProxy(SuperClassGetterProxy->GetContext());
    }
    return SuperClassGetterProxy.get();
}

void tZELCodeBuilder::EmitCompileWarning(const zel_char* message, zel_int sourcePosition)
{
    if (!Block) return;
    // Falls back from the lexer's position to 0, so that a line can still be named outside a
    // parse.
    if (sourcePosition == -1) sourcePosition = GetCurrentSourcePosition();
    if (sourcePosition == -1) sourcePosition = 0;
    tZELString line(ZELWarning);
    if (message) line += message;
    line += u" at ";
    if (Block->GetName()) line += Block->GetName();
    line += tZELString(u" line ") + tZELString(Block->PositionToLine(sourcePosition) + 1);
    Block->GetOwner()->WriteToConsole(line.c_str());
}

// ----- the code written so far ---------------------------------------------------------

tZELCodeView tZELCodeBuilder::GetCodeView() const
{
    // The view gets pointers into this builder's own containers, so it must not be used after more
    // code has been written or the unit has been completed.
    return {CodeWords.data(), GetCodeSize(), false, nullptr, 0, &Positions, Block};
}

void tZELCodeBuilder::Disassemble(tZELOutputCallback output, void* data, zel_int start,
                                  zel_int end) const
{
    ZELDisassemble(GetCodeView(), output, data, start, end);
}

// ----- finishing -----------------------------------------------------------------------

void tZELCodeBuilder::CompleteCode()
{
    if (Completed) return;
    if (Kind == ZEL_CTX_CLASS && SuperClassGetterProxy) SuperClassGetterProxy->CompleteCode();
    if (Kind != ZEL_CTX_PROPERTY && Kind != ZEL_CTX_SUPER_CLASS_GETTER) {
        // Gives a return to control that runs off the end of the unit. It also puts an instruction
        // where forward jumps patched to the end lead, as from an if that is the last statement;
        // without it they would point past the code.
        Emit(GetCurrentSourcePosition(), ZEL_VM_SRV, {0});
        Emit(-1, ZEL_VM_RET);
    }
    BindToParent();
    // Must come before HighestRegister is copied below, since the binding code may raise it, and
    // before the code words are copied.
    if (Kind != ZEL_CTX_PROPERTY) ApplyFixups();

    // Every variable number handed out gets a register, also when a scope
    // was left open by a faulty script.
    Locals.RaiseHighWater();
    SuperClassExpr = nullptr;
    FreeNodes();
    // The code gets exact copies; the builder's containers keep their room
    // for the next builder (GiveRoom).
    tZELCompiledCode code;
    try {
        // Reserved here so that moving the constants below needs no further memory: the
        // allocations happen while the builder's containers are still whole.
        code.ConstantArea.reserve(PendingConstants.size());
        code.CodeWords.assign(CodeWords.begin(), CodeWords.end());
        code.Positions = Positions;
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(GetCurrentSourcePosition());
    }
    std::move(PendingConstants.begin(), PendingConstants.end(),
              std::back_inserter(code.ConstantArea));
    PendingConstants.clear();
    CodeWords.clear();
    Positions.Clear();
    code.LocalVariableCount = Kind == ZEL_CTX_SUPER_CLASS_GETTER ? 2 : Locals.GetMaxTotal();
    code.HighestRegister = HighestRegister;
    code.ParamCount = ParamCount;
    code.RestArgBase = RestArgBase;
    code.CollectArgBase = CollectArgBase;
    code.SuperClassEntryPoints = std::move(SuperClassEntryPoints);
    Nests.clear();
    JumpPositions.clear();
    PendingGlobalBindings.clear();
    // Set before the installation, so that a second call returns at once even when InstallCode
    // throws.
    Completed = true;
    Context->InstallCode(std::move(code));
}

void tZELCodeBuilder::BindToParent()
{
    if (!Parent) return;
    switch (Kind) {
    case ZEL_CTX_PROPERTY_SETTER:
    case ZEL_CTX_PROPERTY_GETTER:
        // A second setter or getter of the property replaces the first.
        Parent->Context->SetPropertyAccessor(Context);
        return;
    case ZEL_CTX_FUNCTION:
    case ZEL_CTX_PROPERTY:
    case ZEL_CTX_CLASS: break;
    default: return;
    }

    const tZELVariant object(static_cast<iZELDispatch2*>(Context));
    const zel_char* name = Context->GetNameString().c_str();
    zel_int objectIndex = -1;
    if (Parent->Kind == ZEL_CTX_TOP_LEVEL) {
        // Only the constant indexes are noted here. ApplyFixups turns them into instructions at
        // the start of the script, so a function can be called by statements that stand before its
        // declaration.
        objectIndex = Parent->AddConstant(object);
        const zel_int nameIndex = Parent->AddConstant(tZELVariant(Context->GetNameString()));
        Parent->PendingGlobalBindings.push_back(
                {objectIndex, nameIndex, Kind == ZEL_CTX_FUNCTION || Kind == ZEL_CTX_PROPERTY});
    }
    if (Kind == ZEL_CTX_FUNCTION && Parent->Kind == ZEL_CTX_FUNCTION) {
        if (objectIndex == -1) objectIndex = Parent->AddConstant(object);
        // Writes its instructions at the parent's current position, so the local variable holds
        // the function only from the declaration on, unlike a binding of the top-level script.
        Parent->DeclareFunctionVariable(name, objectIndex);
    }
    if (Parent->Kind == ZEL_CTX_FUNCTION || Parent->Kind == ZEL_CTX_CLASS) {
        constexpr zel_uint32 flags = ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY;
        tZELInterCodeContext* parent = Parent->Context;
        const tZELString& text = Context->GetNameString();
        if (text.IsEmpty()) {
            ZELThrowFromResultCode(parent->SetMember(flags, name, nullptr, &object, parent), name);
            return;
        }
        // The member's name is the interned string that code naming it has
        // as its constant, so that a call finds the member by that very
        // string. With ZEL_F_IGNORE_PROPERTY a context's SetMember is its
        // custom object's, which takes the string itself as the name.
        const tZELString interned = ZELMapGlobalStringMap(text);
        ZELThrowFromResultCode(parent->tZELCustomObject::SetMemberByString(
                                       flags, interned.AsVariantStringNoAddRef(), &object, parent),
                               name);
    }
}

void tZELCodeBuilder::ApplyFixups()
{
    std::vector<tFixData> fixups;
    // Encodes operands as Emit does but writes to a separate word list, so CodeLength, the
    // position pairs and the jump list stay untouched until InsertCode. Jumps must not be built
    // with it, since they would not be entered in JumpPositions.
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
            // All bindings share register 1. A binding takes 3 words for CONST, 3 more for CHGTHIS
            // when this is changed and 4 for SPDS; two functions and a class with the closing CL
            // come to 10 + 10 + 7 + 2 = 29 words.
            UseRegister(1);
            tFixData fix;
            fix.Position = BindingPoint;
            for (const tNonLocalFunctionDecl& binding : PendingGlobalBindings) {
                append(fix.Words, ZEL_VM_CONST, {1, binding.ObjectIndex});
                if (binding.ChangeThis) append(fix.Words, ZEL_VM_CHGTHIS, {1, -1});
                append(fix.Words, ZEL_VM_SPDS, {-1, binding.NameIndex, 1});
            }
            // Register 1 would otherwise go on holding the last bound object while the script
            // runs.
            append(fix.Words, ZEL_VM_CL, {1});
            fixups.push_back(std::move(fix));
            PendingGlobalBindings.clear();
        }
    } catch (const std::bad_alloc&) {
        ThrowInsufficientMemory(GetCurrentSourcePosition());
    }
    for (tFixData& fix : fixups)
        fix.NewLength = static_cast<zel_int>(fix.Words.size());

    for (const tFixData& fix : fixups)
        InsertCode(fix);
    ThreadJumps();
    // The scaling has to be the last step, because InsertCode and ThreadJumps calculate in words.
    // Clearing the list afterwards keeps a distance from being scaled twice.
    for (const zel_int position : JumpPositions)
        CodeWords[static_cast<size_t>(position) + 1] *= ZEL_VM_JUMP_UNIT;
    JumpPositions.clear();
}

void tZELCodeBuilder::InsertCode(const tFixData& fix)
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
        // With 1 word inserted at 8, a jump at 5 to 12 stays at 5 and its distance grows from 7 to
        // 8; a jump at 10 to 12 moves to 11 and keeps distance 2; a jump at 5 to 8 itself gets
        // distance 4 and lands on 9.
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
    Positions.ShiftFrom(at, length);
}

// Lets a jump that lands on another jump go straight to the final target: when a jump at 4 leads
// to 10 and the JMP there has distance 6, the first one's distance becomes 12. Only distance words
// change and no code is removed, so code positions and source pairs stay valid.
void tZELCodeBuilder::ThreadJumps()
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
            // A conditional jump landing on one with the same opcode finds the flag unchanged, so
            // the second would be taken as well.
            if (there == ZEL_VM_JMP ||
                (there == opcode && (opcode == ZEL_VM_JF || opcode == ZEL_VM_JNF))) {
                if (target + 1 >= CodeLength) break;
                const zel_int32 next = CodeWords[static_cast<size_t>(target) + 1];
                // A distance of 0 leads back to the same jump, so following it would make no
                // progress.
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
