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
// This holds what a context is to its block: its kind, name, parent, block and
// the sizes of its code and constant areas. The code area, the constants, the
// position table, the code generation entries and running the code are
// added by the bytecode instruction set, the code generator and the executor.

#pragma once

#include "script/runtime/ZELCustomObject.h"

namespace ZEL {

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

class tZELInterCodeContext : public tZELCustomObject
{
public:
    // Reference 1 for the creator. Enters the block's list of contexts and,
    // unless it is the top level, takes a reference on the block.
    tZELInterCodeContext(tZELInterCodeContext* parent, const zel_char* name, zel_int kind,
                         tZELScriptBlock* block);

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

    // Words of code, and constants in the constant area.
    zel_int GetCodeSize() const { return CodeLength; }
    zel_int GetDataCount() const { return ConstantAreaLength; }

    // Finishes the code of the unit when the parser closes it.
    void CompleteCode();

    // Lines of the disassembly of the code from start while below end (end 0
    // or less: to the end of the code), each given to output with data.
    using tOutputCallback = void (*)(const zel_char* line, void* data);
    void Disassemble(tOutputCallback output, void* data, zel_int start, zel_int end) const;

    // Called by the block when it is destroyed while the context lives on.
    void DetachFromBlock() { Block = nullptr; }

    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override;

protected:
    ~tZELInterCodeContext() override;
    // Leaves the block (and drops the reference on it), then the custom
    // object's finalization.
    void Finalize() override;

private:
    void LeaveBlock();

    tZELInterCodeContext* Parent;
    tZELScriptBlock* Block;
    tZELString Name;
    bool Named;
    zel_int Kind;
    zel_int ReservedRegisterCount;
    zel_int CodeLength = 0;
    zel_int ConstantAreaLength = 0;
};

} // namespace ZEL
