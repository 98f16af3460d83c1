// tZELInterCodeContext: one compiled unit of a script (the top-level script, a
// function, a function expression, a property with its setter and getter, a
// class, or the helper that yields a class's super classes) as the object
// that scripts hold, call and create instances from. While a script block is
// parsed, the compilation opens one context per unit
// (tZELCompilation::PushContext) together with its builder
// (script/compiler/ZELCodeBuilder.h), which holds everything that only
// compilation needs and writes the code; CompleteCode (tZELCompilation::
// PopContext) finishes the code and installs it here. Running code never sees
// the builder.
//
// Every context enters its block's list of contexts when it is made and
// leaves it when it is finalized. Every context but the top-level one holds a
// reference to its block, so functions and classes keep their source; the
// top-level context is held by its block instead.
//
// A finished context holds its code words (ZELOpcodes.h), its constant area
// and its table of (code position, source position) pairs; from then on code
// and constants never change; what the executor derives from them it keeps
// beside them as the code cache. Local variables live below the reserved
// registers (this and the this proxy), temporaries above register 0; a run's
// frame holds GetFrameSize() registers.

#pragma once

#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELEngine.h"
#include "script/vm/ZELDisassembler.h"
#include "script/vm/ZELOpcodes.h"
#include "script/vm/ZELPositionTable.h"

#include <exception>
#include <memory>
#include <vector>

namespace ZEL {

class tZELScriptBlock;
struct tZELRun;

// What a try body hands to its catch when the failure ended inside the
// body's own loop, without a native exception: the thrown value, or the
// message and trace of an error, which become an Exception object.
struct tZELCaught
{
    tZELVariant Value;
    bool IsError = false;
    tZELString Message;
    tZELString Trace;
};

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

// What the executor derives from a finished context's code and keeps beside
// it; freed with the code.
class tZELCodeCache
{
public:
    virtual ~tZELCodeCache() = default;
};

// The finished code of a unit, as the builder hands it over.
struct tZELCompiledCode
{
    std::vector<zel_int32> CodeWords;
    std::vector<tZELVariant> ConstantArea;
    tZELPositionTable Positions;
    zel_int LocalVariableCount = 0;
    zel_int HighestRegister = 0;
    zel_int ParamCount = 0;
    zel_int RestArgBase = 0;
    zel_int CollectArgBase = -1;
    std::vector<zel_int> SuperClassEntryPoints;
};

class tZELInterCodeContext final : public tZELCustomObject
{
public:
    using tSourcePosition = tZELSourcePosition;

    // Reference 1 for the creator. Enters the block's list of contexts and,
    // unless it is the top level, takes a reference on the block.
    tZELInterCodeContext(tZELInterCodeContext* parent, const zel_char* name, zel_int kind,
                         tZELScriptBlock* block);

    // ----- kind and names
    // "unknown" for a kind outside the table.
    static const zel_char* GetKindName(zel_int kind);
    // 3 for a kind outside the table.
    static zel_int GetHashBitsForKind(zel_int kind);
    // 2 for a kind outside the table.
    static zel_int GetReservedRegistersForKind(zel_int kind);

    zel_int GetKind() const { return Kind; }
    const zel_char* GetKindName() const { return GetKindName(Kind); }
    // Null for an unnamed unit.
    const zel_char* GetName() const { return Named ? Name.c_str() : nullptr; }
    const tZELString& GetNameString() const { return Name; }
    tZELInterCodeContext* GetParent() const { return Parent; }
    // Null once the context is finalized or its block has gone.
    tZELScriptBlock* GetBlock() const { return Block; }
    // The engine of the block, while the context has its block.
    tZEL* GetEngine() const { return Engine; }
    // The engine's global object; null without an engine or after its
    // shut-down.
    iZELDispatch2* GetGlobalNoAddRef() const
    {
        return Engine ? Engine->GetGlobalNoAddRef() : nullptr;
    }
    zel_int GetReservedRegisterCount() const { return ReservedRegisterCount; }

    // "(kind)" and the name; setters and getters are named by their property.
    tZELString GetContextLabel() const;
    // The same with the owner's name: "(function) Foo.bar".
    tZELString GetQualifiedContextLabel() const;
    // The block's line description of the code position's source and
    // "[" label "]".
    tZELString GetPositionDescription(zel_int codePosition) const;

    // The object as a code context, or null.
    static tZELInterCodeContext* AsContext(iZELDispatch2* object)
    {
        return object && ZELIsOfClass(object, ZEL_CLASS_CODE_CONTEXT)
                       ? static_cast<tZELInterCodeContext*>(object)
                       : nullptr;
    }

    // ----- finishing (the builder's CompleteCode)
    // The code, constants and positions become the context's; from here on
    // it runs.
    void InstallCode(tZELCompiledCode&& code);
    bool IsCompleted() const { return Completed; }
    // A property's setter or getter (by the accessor's kind); a second one
    // replaces the first. The context takes a reference.
    void SetPropertyAccessor(tZELInterCodeContext* accessor);
    // A class's super class getter proxy; the class takes a reference.
    void SetSuperClassGetterProxy(tZELInterCodeContext* proxy);

    // ----- positions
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

    // ----- the finished code
    const zel_int32* GetCodeArea() const { return CodeWords.data(); }
    // Words of code.
    zel_int GetCodeSize() const { return static_cast<zel_int>(CodeWords.size()); }
    // The constant area exists once the code is finished.
    bool HasConstantArea() const { return Completed; }
    const tZELVariant* GetConstantArea() const { return ConstantArea.data(); }
    zel_int GetDataCount() const { return static_cast<zel_int>(ConstantArea.size()); }
    zel_int GetLocalVariableCount() const { return LocalVariableCount; }
    zel_int GetHighestRegister() const { return HighestRegister; }
    // Locals, reserved registers, register 0 and the temporaries.
    zel_int GetFrameSize() const { return FrameSize; }
    // Register 0's place in the frame: below it the locals and the reserved
    // registers.
    zel_int GetFrameBase() const { return FrameBase; }
    zel_int GetParamCount() const { return ParamCount; }
    zel_int GetRestArgBase() const { return RestArgBase; }
    zel_int GetCollectArgBase() const { return CollectArgBase; }
    // Whether a run needs the caller's argument array: the code passes its
    // own arguments on ("..." or a bare "*" parameter) or collects them into
    // a rest Array.
    bool UsesArgumentArray() const { return UsesArguments; }
    const std::vector<zel_int>& GetSuperClassEntryPoints() const { return SuperClassEntryPoints; }
    tZELInterCodeContext* GetSetterContext() const { return SetterContext; }
    tZELInterCodeContext* GetGetterContext() const { return GetterContext; }
    tZELInterCodeContext* GetSuperClassGetterProxy() const { return SuperClassGetterProxy; }
    tZELCodeCache* GetCodeCache() const { return CodeCache.get(); }
    void SetCodeCache(std::unique_ptr<tZELCodeCache> cache) { CodeCache = std::move(cache); }

    // ----- disassembly (ZELDisassembler.h)
    using tInstructionFormatter = tZELInstructionFormatter;
    using tSourceLineFormatter = tZELSourceLineFormatter;
    using tOutputCallback = tZELOutputCallback;
    // The code as the disassembler walks it.
    tZELCodeView GetCodeView() const;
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
    void DetachFromBlock()
    {
        Block = nullptr;
        Engine = nullptr;
        BlockSlot = -1;
    }
    // The context's place in its block's list, kept by the block.
    zel_int GetBlockSlot() const { return BlockSlot; }
    void SetBlockSlot(zel_int slot) { BlockSlot = slot; }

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

    // Whether the executor may run a call of this context inside the
    // caller's loop: a function, function expression or property accessor
    // that is finished and valid and needs no argument array.
    bool IsDirectlyCallable() const { return DirectlyCallable && !IsInvalidated(); }

private:
    // The loop of RunCode. Run as a try body (caught not null), it is the
    // nearest catch of everything thrown or failing in the runs it entered
    // itself: it leaves those runs, hands the value or error to caught and
    // answers ZEL_RUN_THROWN, with the same console lines and trace entries
    // as a failure passed on by exceptions.
    template <bool Traced>
    zel_int RunLoop(tZELVariant* base, zel_int start, tZELVariant* result, zel_int numparams,
                    tZELVariant** params, tZELCaught* caught);
    // The call instruction at code (call or calld with a plain argument
    // list) when it reaches a script function that runs in the caller's
    // loop: the callee's run, its frame set up and its arguments in place,
    // with where the caller goes on kept in it. Null when the call takes the
    // general way.
    template <bool Member>
    tZELRun* EnterDirectCall(tZELVariant* base, const zel_int32* code, bool flag, bool traced);
    // The new instruction at code (with a plain argument list) when it makes
    // an instance of a script class: the instance is made and the class body
    // run on it, then the constructor's run is entered with the instance kept
    // in the run until the run ends. Null when the general way takes the
    // instruction, or when done is set: the constructor could not run in the
    // loop and was called the general way.
    tZELRun* EnterConstructor(tZELVariant* base, const zel_int32* code, bool flag, bool traced,
                              bool& done);
    // A run of the callee entered from the loop with this set, its
    // parameters not yet. heldByCaller: the callee is the running context,
    // which the caller's run holds already.
    static tZELRun* OpenDirectRun(tZELInterCodeContext* callee, iZELDispatch2* objthis, bool traced,
                                  bool heldByCaller);
    // The run of a property's getter (param null, its result into result) or
    // setter (param the value) entered from the instruction at code.
    static tZELRun* EnterAccessor(tZELInterCodeContext* accessor, iZELDispatch2* objthis,
                                  const tZELVariant* param, tZELVariant* result,
                                  const zel_int32* code, zel_int length, bool flag);
    // Gives the run's frame and context back; the innermost run.
    static void LeaveDirectCall(tZELRun& run);
    // The same for a run that returned, whose constructed instance (if any)
    // the caller has taken already.
    static void LeaveReturnedCall(tZELRun& run);
    // The failure as it leaves this run at the position: RethrowFromRun,
    // caught again.
    std::exception_ptr PassFailureOfRun(std::exception_ptr failure, zel_int position,
                                        const tZELVariant* base);
    // Helpers of the dispatch loop; code points at the instruction.
    // gpd and spd answer the run of a property's getter or setter when it
    // runs in the loop (direct), with the caller's flag kept.
    tZELRun* GetMemberDirect(tZELVariant* base, const zel_int32* code, zel_uint32 flags, bool flag,
                             bool direct);
    tZELRun* SetMemberDirect(tZELVariant* base, const zel_int32* code, zel_uint32 flags, bool flag,
                             bool direct);
    void OperateMemberDirect(tZELVariant* base, const zel_int32* code, zel_uint32 op);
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
    // The message of a thrown value, written to the console when debugging
    // as a throw at the position writes it.
    tZELString ReportScriptValue(const tZELVariant& value, zel_int position);
    // What the innermost run does with an engine or native failure at the
    // position before it becomes a script error: the exception dump and the
    // error's line on the console.
    void ReportFailure(const tZELString& message, zel_int position, const tZELVariant* base) const;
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

    // A run of the code begins and ends (Execute, and the runs the loop
    // enters itself); each run also holds a reference on the context.
    void BeginRun() { ++Runs; }
    void EndRun()
    {
        if (--Runs == 0 && DropCodeAfterRuns) DropCode();
    }

protected:
    ~tZELInterCodeContext() override;
    // Drops the held contexts, the code, the constants, the block and the
    // positions, then the custom object's finalization. While the code runs
    // (a function that invalidates itself) its code, constants, positions and
    // block stay until the last run ends.
    void Finalize() override;

private:
    void LeaveBlock();
    // RunWords and RunStart for the installed code, unless runs other than
    // the own ones (started, not yet running code) are under way; never
    // fails (without memory the plain code runs).
    void MakeRunWords(zel_int started);
    // What a run the loop enters does first when StartsSlowly: the error of
    // an unknown opcode, or the words to run made; answers their start.
    const zel_int32* StartSlowly();
    // The code, the constants, the code cache, the block and the positions
    // go; never fails.
    void DropCode();

    std::vector<zel_int32> CodeWords;
    // The code as the executor runs it: the same words, where a short run of
    // instructions that often come together starts with a combined opcode
    // (ZELCombineInstructions); empty when nothing combines or before the
    // first run (RunWordsPending). RunStart is its first word, or the
    // code's own.
    std::vector<zel_int32> RunWords;
    const zel_int32* RunStart = nullptr;
    bool RunWordsPending = false;
    // RunWordsPending or HasUnknownOpcode: the one test of a run's start.
    bool StartsSlowly = false;
    std::vector<tZELVariant> ConstantArea;
    tZELPositionTable Positions;
    zel_int ReservedRegisterCount;
    zel_int HighestRegister = 0;
    zel_int LocalVariableCount = 0;
    // Kept beside the counts for every call.
    zel_int FrameBase;
    zel_int FrameSize;
    zel_int ParamCount = 0;
    zel_int RestArgBase = 0;
    zel_int CollectArgBase = -1;
    std::vector<zel_int> SuperClassEntryPoints;
    bool UsesArguments = false;
    bool DirectlyCallable = false;
    // An instruction's opcode is outside the table (only hand-made code has
    // one): the executor, which dispatches without testing opcodes, raises
    // the error as the code starts instead.
    bool HasUnknownOpcode = false;
    bool Completed = false;
    // Runs of the code under way; the code is dropped when they end if the
    // context was finalized meanwhile.
    zel_int Runs = 0;
    bool DropCodeAfterRuns = false;

    // ----- the unit
    tZELString Name;
    bool Named;
    tZELInterCodeContext* Parent; // not referenced
    tZELScriptBlock* Block;
    zel_int BlockSlot = -1;
    // The block's owner, kept beside it for the calls.
    tZEL* Engine;
    zel_int Kind;
    tZELInterCodeContext* SetterContext = nullptr;
    tZELInterCodeContext* GetterContext = nullptr;
    tZELInterCodeContext* SuperClassGetterProxy = nullptr;
    std::unique_ptr<tZELCodeCache> CodeCache;
};

} // namespace ZEL
