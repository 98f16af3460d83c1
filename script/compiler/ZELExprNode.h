// tZELExprNode: one node of an expression tree. The parser builds the tree
// bottom-up through the node makers of the current code builder
// (tZELCodeBuilder::NewLeafNode and the others) and hands its root to a
// statement entry, which compiles it at once (CompileNode); no tree outlives
// its statement's code.
//
// A node's type is a token code (ZELTokens.h): the operator or word it stands
// for, or one of the node types the parser and the code generator make
// (ZEL_T_UPLUS to ZEL_T_REGEXP). Its operands are its children, in source
// order; an absent operand is a null child (an empty argument, an empty array
// element). A constant (ZEL_T_CONSTVAL) holds its value, an identifier
// (ZEL_T_SYMBOL) its name as a string, a regular expression literal its text.
//
// Ownership: the builder that made a node owns it (its node arena) and
// deletes all of its nodes together when its code is finished. A node never
// owns its children, so a subtree may be shared or dropped without care, and
// deleting a tree never recurses. Nodes live in chunks of the arena and hold
// their value and up to three children in place, so making a node of an
// ordinary expression costs no allocation of its own.

#pragma once

#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELVariant.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace ZEL {

// Request bits of CompileNode: the value is wanted in a register; it may be
// left in the condition flag instead.
inline constexpr zel_int ZEL_GEN_NEED_RESULT = 1;
inline constexpr zel_int ZEL_GEN_FLAG_OK = 2;
// Answers of CompileNode beyond registers, only when the flag was allowed:
// the value is the flag, or the negated flag.
inline constexpr zel_int ZEL_GEN_IN_FLAG = static_cast<zel_int>(0x80000000u);
inline constexpr zel_int ZEL_GEN_IN_FLAG_INVERTED = static_cast<zel_int>(0x80000001u);

// Access modes: what a place (a variable, a member, a property value) does
// with itself. The compound modes are the opcodes of the operator families
// (ZEL_VM_LOR to ZEL_VM_MUL, ZELOpcodes.h): apply the operation with the
// value register as right operand and store the outcome.
enum tZELAccessModeKind : zel_uint8
{
    ZEL_AM_READ = 0,
    ZEL_AM_STORE = 2,
    ZEL_AM_PRE_INC = 128,
    ZEL_AM_PRE_DEC = 129,
    ZEL_AM_POST_INC = 130,
    ZEL_AM_POST_DEC = 131,
    ZEL_AM_DELETE = 132,
    ZEL_AM_CALL = 133,
    ZEL_AM_GET_PROPERTY_OBJECT = 134,
    ZEL_AM_SET_PROPERTY_OBJECT = 135,
    ZEL_AM_TYPEOF = 136
};

class tZELExprNode
{
public:
    tZELExprNode() = default;
    tZELExprNode(zel_int type, zel_int position) : Type(type), Position(position) {}
    tZELExprNode(const tZELExprNode&) = delete;
    tZELExprNode& operator=(const tZELExprNode&) = delete;

    zel_int GetType() const { return Type; }
    void SetType(zel_int type) { Type = type; }
    zel_int GetPosition() const { return Position; }

    // Appends an operand (null allowed).
    void AppendChild(tZELExprNode* node);
    zel_int GetChildCount() const { return ChildCount; }
    // Null when there is no such child.
    tZELExprNode* GetChild(zel_int index) const
    {
        if (index < 0 || index >= ChildCount) return nullptr;
        const size_t at = static_cast<size_t>(index);
        return ChildCount <= kFewChildren ? FewChildren[at] : ManyChildren[at];
    }

    // Null when the node holds no value.
    const tZELVariant* GetValue() const { return Value ? &*Value : nullptr; }
    tZELVariant* GetValue() { return Value ? &*Value : nullptr; }
    void SetValue(const tZELVariant& value);
    bool IsConstant() const { return Type == ZEL_T_CONSTVAL && Value; }

    // Releases the value and the child list; the node stays (its builder
    // still owns it) as an empty node of type 0.
    void Clear();

    // Constant array and dictionary literals: adds a value to the Array or
    // Dictionary object this constant node holds ("add" of the array, a
    // member of the dictionary). Raise the conversion error when the node's
    // value is no object.
    void PushArrayValue(const tZELVariant& value);
    void SetDictionaryValue(const tZELString& name, const tZELVariant& value);

private:
    friend class tZELExprNodeArena;

    static constexpr zel_int kFewChildren = 3;

    zel_int Type = 0;
    zel_int Position = -1;
    zel_int ChildCount = 0;
    // The children while there are at most three; all of them in the vector
    // past that.
    std::array<tZELExprNode*, kFewChildren> FewChildren{};
    std::vector<tZELExprNode*> ManyChildren;
    std::optional<tZELVariant> Value;
};

// The nodes of one code builder, made in chunks of a fixed size and ended
// together.
class tZELExprNodeArena
{
public:
    tZELExprNodeArena() = default;
    ~tZELExprNodeArena();
    tZELExprNodeArena(const tZELExprNodeArena&) = delete;
    tZELExprNodeArena& operator=(const tZELExprNodeArena&) = delete;

    [[nodiscard]] tZELExprNode* Make(zel_int type, zel_int position);
    // Ends every node made; the chunks serve the next arena.
    void Clear();

private:
    std::vector<std::unique_ptr<tZELExprNode[]>> Chunks;
    size_t LastChunkUsed = 0;
};

} // namespace ZEL
