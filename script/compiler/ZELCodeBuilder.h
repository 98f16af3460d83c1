// tZELCodeBuilder: the compiler's side of one code context. While the
// parser works through a unit (the top-level script, a function, a property
// with its setter and getter, a class, or the helper that yields a class's
// super classes), its builder collects the code words (ZELOpcodes.h), the
// constants, the (code position, source position) pairs, the local
// namespace, the open statements, the argument lists and the expression
// nodes; the code generators append to the innermost open builder. When the
// unit ends CompleteCode finishes the code (the closing instructions, the
// binding to the parent, the binding code inserted at the start of the
// top-level script, jump threading, distances in bytes, the constant area)
// and installs it into the context, the object that scripts then hold and
// call (script/vm/ZELInterCodeContext.h). The builder and everything only
// compilation needed go with it.
//
// A compilation opens a builder with tZELCompilation::PushContext and finishes it
// with tZELCompilation::PopContext; a class makes the builder of its super
// class getter proxy itself.
//
// Jumps are written with word distances, forward ones as 0 and patched when
// their target is reached. Registers while compiling: temporaries are
// numbered from TempBase up, the code generator counts them and gives them
// back with ReleaseRegisters, and HighestRegister remembers the highest one
// used. Local variables live below the reserved registers (GetLocalRegister).

#pragma once

#include "script/compiler/ZELExprNode.h"
#include "script/compiler/ZELLocalNamespace.h"
#include "script/vm/ZELInterCodeContext.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace ZEL {

class tZELExprNode;
class tZELScriptBlock;

// Kinds of the records of open statements.
enum tZELNestKind : zel_uint8
{
    ZEL_NEST_BLOCK = 0,
    ZEL_NEST_WHILE = 1,
    ZEL_NEST_DO_WHILE = 2,
    ZEL_NEST_FOR = 3,
    ZEL_NEST_SWITCH = 4,
    ZEL_NEST_IF = 5,
    ZEL_NEST_ELSE = 6,
    ZEL_NEST_TRY = 7,
    ZEL_NEST_CATCH = 8,
    ZEL_NEST_WITH = 9
};

class tZELCodeBuilder
{
public:
    // ----- records

    // A code insertion of CompleteCode.
    struct tFixData
    {
        zel_int Position = 0;
        zel_int OldLength = 0;
        zel_int NewLength = 0;
        bool BeforeInsertion = true;
        std::vector<zel_int32> Words;
    };

    // A declaration of the top-level script to bind as a member of this.
    struct tNonLocalFunctionDecl
    {
        zel_int ObjectIndex;
        zel_int NameIndex;
        // Functions and properties are rebound to this first.
        bool ChangeThis;
    };

    // An open statement; the opening entry sets what it needs, the rest stays
    // zero or empty.
    struct tNestData
    {
        tZELNestKind Kind = ZEL_NEST_BLOCK;
        zel_int LocalTotal = 0;
        zel_uint8 Flag = 0;
        zel_int HeldRegister = 0;
        zel_int StartPosition = 0;
        std::vector<zel_int> ContinueList;
        std::vector<zel_int> ExitList;
        zel_int FirstMark = 0;
        zel_int SecondMark = 0;
        tZELExprNode* StepExpression = nullptr;
    };

    using tSourcePosition = tZELSourcePosition;

    // A new code context of the kind under the parent builder's context,
    // held by the builder (its reference 1) until the builder goes. A class
    // writes its prologue (its name into the class names of this).
    struct tRoom;
    // With a room, the builder's containers start in its room (TakeRoom).
    tZELCodeBuilder(tZELCodeBuilder* parent, const zel_char* name, zel_int kind,
                    tZELScriptBlock* block, tRoom* room = nullptr);
    ~tZELCodeBuilder();
    tZELCodeBuilder(const tZELCodeBuilder&) = delete;
    tZELCodeBuilder& operator=(const tZELCodeBuilder&) = delete;

    // ----- the unit
    // The context being built; it becomes runnable at CompleteCode.
    tZELInterCodeContext* GetContext() const { return Context; }
    zel_int GetKind() const { return Kind; }
    // Null for an unnamed unit.
    const zel_char* GetName() const { return Context->GetName(); }
    tZELCodeBuilder* GetParent() const { return Parent; }
    tZELScriptBlock* GetBlock() const { return Block; }
    zel_int GetReservedRegisterCount() const { return ReservedRegisterCount; }

    // ----- writing code
    // Appends one word written at the source position (-1: none, the word
    // belongs to the position recorded before); answers its code position.
    zel_int AppendCode(zel_int32 word, zel_int sourcePosition);
    // Appends one instruction of the table: the opcode and its fixed
    // operands given as plain numbers (register numbers, constant indexes,
    // word distances, counts), each stored in its encoding. A jump is entered
    // in the jump list. Calls get their argument part afterwards. Answers the
    // instruction's code position.
    zel_int Emit(zel_int sourcePosition, tZELOpcode opcode,
                 std::initializer_list<zel_int> operands = {});
    // The jump at jumpPosition leads to target (a code position).
    void PatchJump(zel_int jumpPosition, zel_int target);
    // ... to the next word to be written.
    void PatchJumpToHere(zel_int jumpPosition) { PatchJump(jumpPosition, CodeLength); }
    // The code position of the next word.
    zel_int GetCodePosition() const { return CodeLength; }
    // The lexical analyzer's current position, or -1 outside a parse.
    zel_int GetCurrentSourcePosition() const;

    // The index of a constant equal to the value among the newest 20 (reals
    // compared by their bits), or of a new one; strings are interned.
    zel_int AddConstant(const tZELVariant& value);

    // ----- registers
    zel_int GetTempBase() const { return TempBase; }
    void SetTempBase(zel_int base) { TempBase = base; }
    zel_int GetHighestRegister() const { return HighestRegister; }
    // HighestRegister becomes at least reg.
    void UseRegister(zel_int reg)
    {
        if (reg > HighestRegister) HighestRegister = reg;
    }
    // After an expression: counts the registers below counter as used, then
    // gives back those from base (-1: TempBase) up. Writes nothing.
    void ReleaseRegisters(zel_int& counter, zel_int base = -1);
    // The register of local variable n.
    zel_int GetLocalRegister(zel_int variable) const
    {
        return -(variable + ReservedRegisterCount + 1);
    }
    tZELLocalNamespace& GetLocals() { return Locals; }

    // ----- statements and declarations
    std::vector<tNestData>& GetNests() { return Nests; }
    // The jumps of the innermost record's exit list, or of the record's
    // continue list, lead to the next word to be written.
    void PatchExitJumps();
    void PatchContinueJumps(tNestData& nest);
    // A namespace level with a block record; CloseScope reports a syntax
    // error when the innermost record is not a block.
    void OpenScope();
    void CloseScope();
    // Locals keep their registers until reused: nothing to do.
    void DiscardScopeLocals(zel_int, zel_int) {}
    // "var" name: a member of this at the top level of the script outside
    // blocks and directly in a class body, else a local variable; the value
    // register 0 gives void.
    void DeclareVariable(const zel_char* name, zel_int valueRegister);
    // The local variable of a function declared in this function, holding
    // the function object (constant dataIndex) from here on.
    void DeclareFunctionVariable(const zel_char* name, zel_int dataIndex);
    // CompleteCode inserts the binding and registration code here (a class
    // marks the place after its super class calls).
    void MarkBindingPoint() { BindingPoint = CodeLength; }
    zel_int GetBindingPoint() const { return BindingPoint; }
    // The builder of the class's super class getter proxy, made on first use
    // (the class holds the proxy and finishes it first).
    tZELCodeBuilder* EnsureSuperClassGetterProxy();
    // The proxy's builder, or null when none was made.
    const tZELCodeBuilder* GetSuperClassGetterProxyBuilder() const
    {
        return SuperClassGetterProxy.get();
    }
    // The proxy: the code of the next super class starts here.
    void AddSuperClassEntryPoint() { SuperClassEntryPoints.push_back(CodeLength); }
    // One console line: the warning text, the message, " at ", the block's
    // name and " line n". A position of -1 is the lexer's.
    void EmitCompileWarning(const zel_char* message, zel_int sourcePosition);

    // Statements: the parser's actions, in the order of each statement's
    // grammar rule; each appends its code at once and keeps the open
    // statement on the nest stack.
    void EmitExpressionStatement(tZELExprNode* node);
    void DeclareVariableWithValue(const zel_char* name, tZELExprNode* node);
    void BeginIf();
    void EmitIfCondition(tZELExprNode* node);
    void EndIf();
    void BeginElse();
    void EndElse();
    void BeginWhileLoop(bool doWhile);
    void EmitWhileCondition(tZELExprNode* node, bool doWhile);
    void EndWhileLoop(bool doWhile);
    // opensScope: the first clause declares variables of the loop's own.
    void BeginForLoop(bool opensScope);
    // Null: no condition.
    void EmitForCondition(tZELExprNode* node);
    // Null: no step.
    void SetForStep(tZELExprNode* node);
    void EndForLoop();
    void EmitBreak();
    void EmitContinue();
    void EmitDebugger();
    // Null: return without value.
    void EmitReturn(tZELExprNode* node);

    // Switch, with and exceptions
    void BeginSwitch(tZELExprNode* node);
    // Null: "default".
    void EmitCaseLabel(tZELExprNode* node);
    void EndSwitch();
    void BeginTry();
    // Null: a catch without a variable.
    void BeginCatch(const zel_char* name);
    void EndTry();
    void EmitThrow(tZELExprNode* node);
    void BeginWith(tZELExprNode* node);
    void EndWith();

    // Declarations
    // The next parameter; a default value runs only when the argument is
    // void. Null: no default.
    void AddParameter(const zel_char* name, tZELExprNode* defaultValue);
    // "name *" collects the remaining arguments into an Array; a bare "*"
    // (null) lets calls pass them on.
    void SetRestParameter(const zel_char* name);
    void SetSetterParameter(const zel_char* name);
    // One class of the extends list: called on the new object first; single
    // marks the only super class, which "super" then names.
    void EmitSuperClassInit(tZELExprNode* node, bool single);
    // On the super class getter proxy: the code yielding the next super class.
    void EmitSuperClassGetter(tZELExprNode* node);

    // Finishes the code of the unit when the parser closes it.
    void CompleteCode();
    bool IsCompleted() const { return Completed; }

    // ----- the code written so far (tests and tools look at it)
    // The source position of the last recorded pair at or before the code
    // position (the first pair's before all of them); 0 without pairs.
    zel_int GetSourcePosOfCode(zel_int codePosition) const
    {
        return Positions.GetSourcePosOfCode(codePosition);
    }
    // The first code position of the source line holding the code position.
    zel_int GetLineStartCodePos(zel_int codePosition) const
    {
        return Positions.GetLineStartCodePos(codePosition, Block);
    }
    const std::vector<tSourcePosition>& GetPositionTable() const { return Positions.GetPairs(); }
    const zel_int32* GetCodeArea() const { return CodeWords.data(); }
    // Words of code.
    zel_int GetCodeSize() const { return static_cast<zel_int>(CodeWords.size()); }
    // The code as the disassembler walks it: without constant area.
    tZELCodeView GetCodeView() const;
    void Disassemble(tZELOutputCallback output, void* data, zel_int start, zel_int end) const;

public:
    // Expressions
    // The node makers of the parser. A new node carries the lexer's current
    // position and belongs to this builder; the unary and binary makers fold
    // operators applied to constants into a constant node.
    tZELExprNode* NewLeafNode(zel_int type);
    tZELExprNode* NewConstantNode(const tZELVariant& value);
    tZELExprNode* NewUnaryNode(zel_int type, tZELExprNode* operand);
    tZELExprNode* NewBinaryNode(zel_int type, tZELExprNode* first, tZELExprNode* second);
    tZELExprNode* NewTernaryNode(zel_int type, tZELExprNode* first, tZELExprNode* second,
                                 tZELExprNode* third);
    // Array and dictionary literals being read; GetOpenNode answers null
    // and PopOpenNode does nothing when none is open.
    void PushOpenNode(tZELExprNode* node) { OpenNodeStack.push_back(node); }
    tZELExprNode* GetOpenNode() const
    {
        return OpenNodeStack.empty() ? nullptr : OpenNodeStack.back();
    }
    void PopOpenNode()
    {
        if (!OpenNodeStack.empty()) OpenNodeStack.pop_back();
    }

    // What a place does with itself (tZELAccessModeKind) and the register it
    // stores or applies.
    struct tAccessMode
    {
        zel_uint8 Mode = ZEL_AM_READ;
        zel_int ValueRegister = 0;
    };
    // One argument of a call: a register passed as it is (kind 0), the
    // elements of the Array in it (1), or the running code's remaining
    // arguments (2, register 0).
    struct tFuncArgItem
    {
        zel_int Register;
        zel_int ArgKind;
    };
    // The argument list of a call being compiled.
    struct tFuncArg
    {
        bool Omitted = false;
        bool HasExpansion = false;
        std::vector<tFuncArgItem> Items;
    };
    // An inline array or dictionary being filled: the object's register and,
    // for arrays, the register of the next index.
    struct tArrayArg
    {
        zel_int ObjectRegister;
        zel_int CounterRegister;
    };
    // Appends the code of an expression tree. counter is the next free
    // temporary register; request holds ZEL_GEN_NEED_RESULT and
    // ZEL_GEN_FLAG_OK. Answers the register holding the value, 0 for none,
    // or one of the flag answers. Faults are reported as compile errors and
    // the code goes on; a tree nested deeper than the compiler's stack allows
    // is one of them.
    zel_int CompileNode(zel_int& counter, tZELExprNode* node, tAccessMode mode, zel_int request);
    zel_int CompileNode(zel_int& counter, tZELExprNode* node, zel_int request)
    {
        return CompileNode(counter, node, tAccessMode{}, request);
    }
    // The argument lists of the calls being compiled, innermost last.
    void OpenArgList();
    void AddArgument(zel_int reg, zel_int kind);
    // "...": the call passes the running code's own arguments; outside a
    // function a compile error.
    void MarkOmittedArgs();
    void CloseArgList();
    // Deepest expression nesting CompileNode follows.
    static constexpr zel_int kMaxExpressionDepth = 1000;

    // The growing containers of a builder. A finished builder hands their
    // room to the next one at its nesting depth, so that a script's many
    // small functions do not each grow their code, constants and scopes
    // from nothing.
    struct tRoom
    {
        std::vector<zel_int32> CodeWords;
        std::vector<tZELVariant> PendingConstants;
        tZELPositionTable Positions;
        tZELLocalNamespace Locals;
        std::vector<tNestData> Nests;
        std::vector<zel_int> JumpPositions;
        std::vector<tNonLocalFunctionDecl> PendingGlobalBindings;
        std::vector<tZELExprNode*> OpenNodeStack;
        std::vector<tFuncArg> ArgListStack;
        std::vector<tArrayArg> ArrayBuildStack;
    };
    // Empties this finished builder's containers into the room.
    void GiveRoom(tRoom& room);

private:
    // Takes the room's (empty) containers as this new builder's own.
    void TakeRoom(tRoom& room);
    // The element of a string or other value stored as a constant.
    static tZELVariant InternConstant(const tZELVariant& value);
    void RecordPosition(zel_int sourcePosition);
    // Reports the syntax error of a statement closed in the wrong place.
    void ReportNestingError();

    // Statements: evaluating their expressions. Each starts a register
    // counter at TempBase; the caller gives the registers back with
    // ReleaseRegisters once the value has been used.
    zel_int CompileValue(zel_int& counter, tZELExprNode* node);
    // Switch and with: the value of the node in the register numbered
    // TempBase, which the caller then reserves.
    zel_int HoldValue(tZELExprNode* node);
    // Parameters: the name becomes the next local variable of the unit's own
    // scope, whose register receives the argument.
    void DeclareArgument(const zel_char* name);
    // Compiles the node for its effect only.
    void CompileEffect(zel_int& counter, tZELExprNode* node);
    // Tests a condition: the flag holds it afterwards; answers true when the
    // flag holds its negation.
    bool CompileCondition(zel_int& counter, tZELExprNode* node);
    // The source position of the node, else the lexer's.
    zel_int NodePosition(const tZELExprNode* node) const;
    // The innermost record when it is of the kind, else reports the syntax
    // error of a statement closed in the wrong place and answers null.
    tNestData* InnermostNest(tZELNestKind kind);
    // Reports a statement standing where it cannot work.
    void ReportMisplaced(const zel_char* message);
    // Writes a jump to the code position (a loop's start).
    void EmitJumpBack(zel_int sourcePosition, tZELOpcode opcode, zel_int target);

    // CompleteCode's steps.
    void BindToParent();
    void ApplyFixups();
    void InsertCode(const tFixData& fix);
    void ThreadJumps();
    // Deletes the expression nodes made for this unit.
    void FreeNodes();
    [[noreturn]] void ThrowInsufficientMemory(zel_int sourcePosition) const;

    // Expressions
    tZELExprNode* AdoptNode(zel_int type, zel_int position);
    // CompileNode's rules, by node kind.
    zel_int CompileNodeOfType(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                              zel_int request);
    zel_int CompileIdentifier(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                              zel_int request);
    zel_int CompileMember(zel_int& counter, tZELExprNode* node, tAccessMode mode, zel_int request);
    zel_int CompileThroughMember(zel_int& counter, tZELExprNode* node, zel_int objectType,
                                 tZELExprNode* name, tAccessMode mode, zel_int request);
    zel_int CompilePropertyValue(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                                 zel_int request);
    zel_int CompileConditional(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                               zel_int request);
    zel_int CompileLogical(zel_int& counter, tZELExprNode* node, zel_int request);
    zel_int CompileSuper(zel_int& counter, tZELExprNode* node, tAccessMode mode, zel_int request);
    zel_int CompileCall(zel_int& counter, tZELExprNode* node, tAccessMode mode, zel_int request);
    zel_int CompileArgument(zel_int& counter, tZELExprNode* node);
    zel_int CompileInlineArray(zel_int& counter, tZELExprNode* node, zel_int request);
    zel_int CompileArrayElement(zel_int& counter, tZELExprNode* node);
    zel_int CompileInlineDictionary(zel_int& counter, tZELExprNode* node, zel_int request);
    zel_int CompileDictionaryElement(zel_int& counter, tZELExprNode* node);
    zel_int CompileRegExp(zel_int& counter, tZELExprNode* node, zel_int request);
    // The argument words of the innermost argument list.
    void EmitArgumentWords(zel_int sourcePosition);
    // A new temporary: the counter's value, counted up.
    static zel_int TakeRegister(zel_int& counter) { return counter++; }
    // A register the instruction may change: r itself when it is a
    // temporary, else a new temporary holding a copy.
    zel_int CopyIfFixed(zel_int& counter, zel_int reg, zel_int position);
    // A node that is not a place accepts only the read mode.
    bool CheckReadMode(tAccessMode mode);
    void ReportCompileError(const zel_char* message);

    // ----- code generation state
    zel_int TempBase = 1;
    std::vector<zel_int32> CodeWords;
    zel_int CodeLength = 0;
    // Moved into the context at CompleteCode.
    std::vector<tZELVariant> PendingConstants;
    tZELLocalNamespace Locals;
    zel_int LastIfJump = 0;
    std::vector<tNestData> Nests;
    std::vector<zel_int> JumpPositions;
    std::vector<tNonLocalFunctionDecl> PendingGlobalBindings;
    zel_int BindingPoint = 0;
    zel_int LastSourcePos = -1;
    tZELPositionTable Positions;
    tZELExprNode* SuperClassExpr = nullptr;
    zel_int ReservedRegisterCount;
    bool GlobalNameMode = false;
    zel_int HighestRegister = 0;
    zel_int LocalVariableCount = 0;
    zel_int ParamCount = 0;
    zel_int RestArgBase = 0;
    zel_int CollectArgBase = -1;
    std::vector<zel_int> SuperClassEntryPoints;
    bool Completed = false;

    // Expressions
    tZELExprNodeArena Nodes;
    std::vector<tZELExprNode*> OpenNodeStack;
    std::vector<tFuncArg> ArgListStack;
    std::vector<tArrayArg> ArrayBuildStack;
    zel_int ExpressionDepth = 0;
    bool DepthErrorReported = false;

    // ----- the unit
    tZELInterCodeContext* Context;
    tZELCodeBuilder* Parent;
    tZELScriptBlock* Block;
    zel_int Kind;
    std::unique_ptr<tZELCodeBuilder> SuperClassGetterProxy;
};

// The rooms of one parse, one per nesting depth of builders.
class tZELCodeBuilderRooms
{
public:
    tZELCodeBuilder::tRoom& AtDepth(size_t depth)
    {
        while (Rooms.size() <= depth)
            Rooms.push_back(std::make_unique<tZELCodeBuilder::tRoom>());
        return *Rooms[depth];
    }

private:
    std::vector<std::unique_ptr<tZELCodeBuilder::tRoom>> Rooms;
};

} // namespace ZEL
