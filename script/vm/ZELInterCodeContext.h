// tZELInterCodeContext: one compiled unit of a script (the top-level script, a
// function, a function expression, a property with its setter and getter, a
// class, or the helper that yields a class's super classes). While a script
// block is parsed, the parser opens one context per unit through the block
// (tZELScriptBlock::PushContext) and closes it with CompleteCode
// (tZELScriptBlock::PopContext). A context is also an object: the finished
// context is the very function, property or class object that scripts hold
// and call.
//
// Every context enters its block's list of contexts when it is made and
// leaves it when it is finalized. Every context but the top-level one holds a
// reference to its block, so functions and classes keep their source; the
// top-level context is held by its block instead.
//
// While open, a context collects code words (ZELOpcodes.h), constants and a
// table of (code position, source position) pairs; jumps are written with
// word distances, forward ones as 0 and patched when their target is
// reached. CompleteCode finishes it: the closing instructions, the binding to
// the parent (a member of the enclosing function or class, a local variable
// of an enclosing function, binding code inserted at the start of the
// top-level script), jump threading, distances in bytes and the constant
// area. From then on code and constants never change; what the executor
// derives from them (a decoded form of the operands, say) it keeps beside
// them as the code cache.
//
// Registers while compiling: temporaries are numbered from TempBase up, the
// code generator counts them and gives them back with ReleaseRegisters, and
// HighestRegister remembers the highest one used. Local variables live below
// the reserved registers (GetLocalRegister). A run's frame holds
// GetFrameSize() registers.

#pragma once

#include "script/compiler/ZELExprNode.h"
#include "script/compiler/ZELLocalNamespace.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/vm/ZELOpcodes.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace ZEL {

class tZELExprNode;
class tZELScriptBlock;

// The kinds of context: kind text, member hash bits of the context object,
// registers reserved below the local variables (this and the this proxy).
// clang-format off
#define ZEL_CONTEXT_KINDS(X) \
    X(ZEL_CTX_TOP_LEVEL,           u"top level script",         0, 2) \
    X(ZEL_CTX_FUNCTION,            u"function",                 1, 2) \
    X(ZEL_CTX_FUNCTION_EXPRESSION, u"function expression",      1, 2) \
    X(ZEL_CTX_PROPERTY,            u"property",                 1, 0) \
    X(ZEL_CTX_PROPERTY_SETTER,     u"property setter",          0, 2) \
    X(ZEL_CTX_PROPERTY_GETTER,     u"property getter",          0, 2) \
    X(ZEL_CTX_CLASS,               u"class",                    3, 2) \
    X(ZEL_CTX_SUPER_CLASS_GETTER,  u"super class getter proxy", 0, 2)
// clang-format on

enum tZELContextKind : zel_int
{
#define ZEL_CONTEXT_KIND_ENUM(name, text, bits, reserved) name,
    ZEL_CONTEXT_KINDS(ZEL_CONTEXT_KIND_ENUM)
#undef ZEL_CONTEXT_KIND_ENUM
            ZEL_CTX_KIND_COUNT
};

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

// What the executor derives from a finished context's code and keeps beside
// it; freed with the code.
class tZELCodeCache
{
public:
    virtual ~tZELCodeCache() = default;
};

class tZELInterCodeContext : public tZELCustomObject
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

    struct tSourcePosition
    {
        zel_int CodePosition;
        zel_int SourcePosition;
    };

    // Reference 1 for the creator. Enters the block's list of contexts and,
    // unless it is the top level, takes a reference on the block. A class
    // writes its prologue (its name into the class names of this).
    tZELInterCodeContext(tZELInterCodeContext* parent, const zel_char* name, zel_int kind,
                         tZELScriptBlock* block);

    // ----- kind and names
    // "unknown" for a kind outside the table.
    static const zel_char* GetKindName(zel_int kind);
    // 3 for a kind outside the table.
    static zel_int GetHashBitsForKind(zel_int kind);

    zel_int GetKind() const { return Kind; }
    const zel_char* GetKindName() const { return GetKindName(Kind); }
    // Null for an unnamed unit.
    const zel_char* GetName() const { return Named ? Name.c_str() : nullptr; }
    tZELInterCodeContext* GetParent() const { return Parent; }
    // Null once the context is finalized or its block has gone.
    tZELScriptBlock* GetBlock() const { return Block; }
    zel_int GetReservedRegisterCount() const { return ReservedRegisterCount; }

    // "(kind)" and the name; setters and getters are named by their property.
    tZELString GetContextLabel() const;
    // The same with the owner's name: "(function) Foo.bar".
    tZELString GetQualifiedContextLabel() const;
    // The block's line description of the code position's source and
    // "[" label "]".
    tZELString GetPositionDescription(zel_int codePosition) const;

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
    // The class's super class getter proxy, made on first use (the class
    // holds its one reference and finishes it first).
    tZELInterCodeContext* EnsureSuperClassGetterProxy();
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

    // ----- positions
    // The source position of the last recorded pair at or before the code
    // position (the first pair's before all of them); 0 without pairs.
    zel_int GetSourcePosOfCode(zel_int codePosition) const;
    // The first code position of the source line holding the code position.
    zel_int GetLineStartCodePos(zel_int codePosition) const;
    const std::vector<tSourcePosition>& GetPositionTable() const;

    // ----- the finished code
    const zel_int32* GetCodeArea() const { return CodeWords.data(); }
    // Words of code.
    zel_int GetCodeSize() const { return CodeLength; }
    // The constant area exists once the code is finished.
    bool HasConstantArea() const { return Completed; }
    const tZELVariant* GetConstantArea() const { return ConstantArea.data(); }
    zel_int GetDataCount() const { return static_cast<zel_int>(ConstantArea.size()); }
    zel_int GetLocalVariableCount() const { return LocalVariableCount; }
    // Locals, reserved registers, register 0 and the temporaries.
    zel_int GetFrameSize() const
    {
        return LocalVariableCount + ReservedRegisterCount + HighestRegister + 1;
    }
    zel_int GetParamCount() const { return ParamCount; }
    zel_int GetRestArgBase() const { return RestArgBase; }
    zel_int GetCollectArgBase() const { return CollectArgBase; }
    const std::vector<zel_int>& GetSuperClassEntryPoints() const { return SuperClassEntryPoints; }
    tZELInterCodeContext* GetSetterContext() const { return SetterContext; }
    tZELInterCodeContext* GetGetterContext() const { return GetterContext; }
    tZELInterCodeContext* GetSuperClassGetterProxy() const { return SuperClassGetterProxy; }
    tZELCodeCache* GetCodeCache() const { return CodeCache.get(); }
    void SetCodeCache(std::unique_ptr<tZELCodeCache> cache) { CodeCache = std::move(cache); }

    // ----- disassembly
    // Called once per instruction: its mnemonic and operands as text, the
    // comment (empty when none), its code position, words and size.
    using tInstructionFormatter = void (*)(const zel_char* mnemonic, const zel_char* comment,
                                           zel_int position, const zel_int32* words, zel_int size,
                                           void* data);
    // Called once per source line shown: its text, a name (empty) and the
    // 0-based line number, line offset included.
    using tSourceLineFormatter = void (*)(const zel_char* text, const zel_char* name, zel_int line,
                                          void* data);
    using tOutputCallback = void (*)(const zel_char* line, void* data);
    // The instructions from start while below end (end 0 or less, or beyond
    // the code: to the end), each after the source lines that lead to it.
    void DisassembleWithFormatters(tInstructionFormatter instruction,
                                   tSourceLineFormatter sourceLine, void* data, zel_int start,
                                   zel_int end) const;
    // The same as lines of text given to output with data.
    void Disassemble(tOutputCallback output, void* data, zel_int start, zel_int end) const;
    // The same on the block's engine console.
    void DisassembleToConsole(zel_int start, zel_int end) const;
    // The instructions of the source line holding the position, up to the
    // instruction at the position.
    void DisassembleLineUpTo(zel_int position) const;

    // Called by the block when it is destroyed while the context lives on.
    void DetachFromBlock() { Block = nullptr; }

    // Running
    // One run of the code from the code position start with the this
    // object (null: none), the arguments and the result (null: none wanted).
    void Execute(iZELDispatch2* objthis, zel_int numparams, tZELVariant** params,
                 tZELVariant* result, zel_int start);
    // The dispatch loop on the frame around base; answers the code position
    // after the ret or extry that ended it.
    zel_int RunCode(tZELVariant* base, zel_int start, tZELVariant* result, zel_int numparams,
                    tZELVariant** params);

    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override;
    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override;
    zel_int SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                      const tZELVariant* param, iZELDispatch2* objthis) override;
    zel_int CountMembers(zel_int* result, const zel_char* name, zel_uint32* hint,
                         iZELDispatch2* objthis) override;
    zel_int SetMemberByString(zel_uint32 flags, tZELVariantString* name, const tZELVariant* param,
                              iZELDispatch2* objthis) override;
    zel_int DeleteMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         iZELDispatch2* objthis) override;
    zel_int Invalidate(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       iZELDispatch2* objthis) override;
    zel_int IsValid(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                    iZELDispatch2* objthis) override;
    zel_int NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        iZELDispatch2** result, zel_int numparams, tZELVariant** params,
                        iZELDispatch2* objthis) override;
    zel_int IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         const zel_char* className, iZELDispatch2* objthis) override;
    zel_int DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        tZELVariant* result, const tZELVariant* param,
                        iZELDispatch2* objthis) override;

    // The exception dump of the code position and the frame around base to
    // the engine's console.
    void DumpOnException(zel_int position, const tZELVariant* base) const;

private:
    // The loop of RunCode. Run as a try body, it may hand a thrown value
    // that is no object straight to thrown and answer ZEL_RUN_THROWN instead
    // of raising it, when no debugging needs the exception's message.
    template <bool Traced>
    zel_int RunLoop(tZELVariant* base, zel_int start, tZELVariant* result, zel_int numparams,
                    tZELVariant** params, tZELVariant* thrown);
    // Helpers of the dispatch loop; code points at the instruction.
    void GetMemberDirect(tZELVariant* base, const zel_int32* code, zel_uint32 flags);
    void SetMemberDirect(tZELVariant* base, const zel_int32* code, zel_uint32 flags);
    void OperateMemberDirect(tZELVariant* base, const zel_int32* code, zel_uint32 op);
    void StepMemberDirect(tZELVariant* base, const zel_int32* code, zel_uint32 op);
    void DeleteMemberDirect(tZELVariant* base, const zel_int32* code);
    void TypeOfMemberDirect(tZELVariant* base, const zel_int32* code);
    // The calls answer the instruction's length in words.
    zel_int CallFunction(tZELVariant* base, const zel_int32* code, zel_int numparams,
                         tZELVariant** params);
    zel_int CallMemberDirect(tZELVariant* base, const zel_int32* code, zel_int numparams,
                             tZELVariant** params);
    zel_int CallMemberIndirect(tZELVariant* base, const zel_int32* code, zel_int numparams,
                               tZELVariant** params);
    void EvalExpression(tZELVariant* base, const zel_int32* code, bool wantResult);
    void CopyMembersToThis(tZELVariant* base);
    // A try body from the code position start; answers where the enclosing
    // run continues.
    zel_int RunTryBody(tZELVariant* base, zel_int start, zel_int exceptionRegister,
                       zel_int catchPosition, tZELVariant* result, zel_int numparams,
                       tZELVariant** params);
    [[noreturn]] void ThrowScriptValue(const tZELVariant& value, zel_int position);
    // The failure that left the instruction at position, passed on as a
    // script error with this run's trace entry.
    [[noreturn]] void RethrowFromRun(zel_int position, const tZELVariant* base);
    // A named member operation on the class itself, then on its super
    // classes from the last declared to the first.
    template <class tOperation>
    zel_int WithSuperClasses(iZELDispatch2* objthis, tOperation operation);
    bool HasSuperClasses() const
    {
        return Kind == ZEL_CTX_CLASS && SuperClassGetterProxy &&
               !SuperClassGetterProxy->SuperClassEntryPoints.empty();
    }

public:
    // Expressions
    // The node makers of the parser. A new node carries the lexer's current
    // position and belongs to this context; the unary and binary makers fold
    // operators applied to constants into a constant node.
    tZELExprNode* NewLeafNode(zel_int type);
    tZELExprNode* NewConstantNode(const tZELVariant& value);
    tZELExprNode* NewUnaryNode(zel_int type, tZELExprNode* operand);
    tZELExprNode* NewBinaryNode(zel_int type, tZELExprNode* first, tZELExprNode* second);
    tZELExprNode* NewTernaryNode(zel_int type, tZELExprNode* first, tZELExprNode* second,
                                 tZELExprNode* third);
    // Array and dictionary literals being read; GetOpenNode answers null
    // when none is open.
    void PushOpenNode(tZELExprNode* node) { OpenNodeStack.push_back(node); }
    tZELExprNode* GetOpenNode() const
    {
        return OpenNodeStack.empty() ? nullptr : OpenNodeStack.back();
    }
    void PopOpenNode() { OpenNodeStack.pop_back(); }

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

protected:
    ~tZELInterCodeContext() override;
    // Drops the held contexts, the code, the constants, the block and the
    // positions, then the custom object's finalization.
    void Finalize() override;

private:
    void LeaveBlock();
    // The element of a string or other value stored as a constant.
    static tZELVariant InternConstant(const tZELVariant& value);
    void RecordPosition(zel_int sourcePosition);
    void SortPositionTable() const;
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
    // Deletes the expression nodes made for this context.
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
    std::vector<tZELVariant> PendingConstants;
    std::vector<tZELVariant> ConstantArea;
    tZELLocalNamespace Locals;
    zel_int LastIfJump = 0;
    std::vector<tNestData> Nests;
    std::vector<zel_int> JumpPositions;
    std::vector<tNonLocalFunctionDecl> PendingGlobalBindings;
    zel_int BindingPoint = 0;
    zel_int LastSourcePos = -1;
    mutable bool PositionTableSorted = false;
    mutable std::vector<tSourcePosition> PositionTable;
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
    tZELString Name;
    bool Named;
    tZELInterCodeContext* Parent; // not referenced
    tZELScriptBlock* Block;
    zel_int Kind;
    tZELInterCodeContext* SetterContext = nullptr;
    tZELInterCodeContext* GetterContext = nullptr;
    tZELInterCodeContext* SuperClassGetterProxy = nullptr;
    std::unique_ptr<tZELCodeCache> CodeCache;
};

} // namespace ZEL
