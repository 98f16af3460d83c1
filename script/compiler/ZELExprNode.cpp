#include "script/compiler/ZELExprNode.h"

#include "script/compiler/ZELCodeBuilder.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace ZEL {

// ----- the node ------------------------------------------------------------------------

void tZELExprNode::AppendChild(tZELExprNode* node)
{
    if (ChildCount < kFewChildren) {
        FewChildren[static_cast<size_t>(ChildCount)] = node;
    } else {
        if (ChildCount == kFewChildren) ManyChildren.assign(FewChildren.begin(), FewChildren.end());
        ManyChildren.push_back(node);
    }
    ++ChildCount;
}

void tZELExprNode::SetValue(const tZELVariant& value)
{
    if (Value) {
        *Value = value;
    } else {
        Value.emplace(value);
    }
}

void tZELExprNode::Clear()
{
    ChildCount = 0;
    FewChildren.fill(nullptr);
    std::vector<tZELExprNode*>().swap(ManyChildren);
    Value.reset();
}

// ----- the arena -----------------------------------------------------------------------

namespace {

// Nodes per chunk: a small function fills one, a long script many.
constexpr size_t kChunkNodes = 128;
// Chunks kept for the next unit, reset: a script of many small functions
// then makes its chunks once rather than once per function.
constexpr size_t kMaxSpareChunks = 16;

using tChunk = std::unique_ptr<tZELExprNode[]>;

// The spare chunks of the process. Not of each thread: a thread_local
// object with a destructor is unsafe where thread-local storage is emulated
// (MinGW), whose storage can be freed at thread exit before the object's
// destructor runs, which then deletes garbage. Never destroyed, so that an
// arena ended during the program's exit still finds it.
class tSpareChunks
{
public:
    static tSpareChunks& Get()
    {
        static tSpareChunks* const spare = new tSpareChunks;
        return *spare;
    }

    // A spare chunk, or null when none is kept.
    tChunk Take()
    {
        const std::lock_guard<std::mutex> lock(Mutex);
        if (Chunks.empty()) return nullptr;
        tChunk chunk = std::move(Chunks.back());
        Chunks.pop_back();
        return chunk;
    }

    // Keeps the reset chunks while there is room, the others go. Never
    // fails: it runs in destructors.
    void GiveBack(std::vector<tChunk>& chunks)
    {
        const std::lock_guard<std::mutex> lock(Mutex);
        for (tChunk& chunk : chunks) {
            // The room reserved at the start: pushing never allocates.
            if (Chunks.size() >= kMaxSpareChunks || Chunks.size() == Chunks.capacity()) break;
            Chunks.push_back(std::move(chunk));
        }
    }

private:
    tSpareChunks()
    {
        // Room for the most kept, or none when there is no memory for that:
        // the chunks then go.
        try {
            Chunks.reserve(kMaxSpareChunks);
        } catch (const std::bad_alloc&) {
        }
    }

    std::mutex Mutex;
    std::vector<tChunk> Chunks;
};

} // namespace

tZELExprNodeArena::~tZELExprNodeArena()
{
    Clear();
}

tZELExprNode* tZELExprNodeArena::Make(zel_int type, zel_int position)
{
    if (Chunks.empty() || LastChunkUsed == kChunkNodes) {
        Chunks.reserve(Chunks.size() + 1);
        tChunk chunk = tSpareChunks::Get().Take();
        Chunks.push_back(chunk ? std::move(chunk) : std::make_unique<tZELExprNode[]>(kChunkNodes));
        LastChunkUsed = 0;
    }
    tZELExprNode* node = &Chunks.back()[LastChunkUsed++];
    node->Type = type;
    node->Position = position;
    return node;
}

void tZELExprNodeArena::Clear()
{
    // Never fails: it also runs in destructors. The nodes are reset before
    // the spare chunks are locked: releasing a value can run a finalizer
    // that compiles.
    if (Chunks.empty()) return;
    for (size_t c = 0; c < Chunks.size(); ++c) {
        const size_t used = c + 1 == Chunks.size() ? LastChunkUsed : kChunkNodes;
        for (size_t i = 0; i < used; ++i) {
            tZELExprNode& node = Chunks[c][i];
            node.Clear();
            node.Type = 0;
            node.Position = -1;
        }
    }
    tSpareChunks::Get().GiveBack(Chunks);
    Chunks.clear();
    LastChunkUsed = 0;
}

namespace {

// The object of a constant aggregate and the context its members are reached
// with: the value's own context, or the object itself.
tZELVariantClosure AggregateOf(const tZELVariant* value)
{
    if (!value) ZELThrowNullAccess();
    const tZELVariantClosure& closure = value->AsObjectClosureNoAddRef();
    if (!closure.Object) ZELThrowNullAccess();
    return {closure.Object, closure.ObjThis ? closure.ObjThis : closure.Object};
}

} // namespace

void tZELExprNode::PushArrayValue(const tZELVariant& value)
{
    const tZELVariantClosure target = AggregateOf(GetValue());
    tZELVariant argument(value);
    tZELVariant* params[] = {&argument};
    // The literal is read back as it was written; a failing "add" leaves the
    // element out rather than the whole script.
    (void)target.Object->CallMember(0, u"add", nullptr, nullptr, 1, params, target.ObjThis);
}

void tZELExprNode::SetDictionaryValue(const tZELString& name, const tZELVariant& value)
{
    const tZELVariantClosure target = AggregateOf(GetValue());
    // By the name's string object first, as a dictionary literal sets its
    // members at run time: a name that holds U+0000 stays whole, so that a
    // structure text reads back with the names it was written with.
    tZELVariantString* string = name.AsVariantStringNoAddRef();
    if (string && target.Object->SetMemberByString(ZEL_F_CREATE, string, &value, target.ObjThis) !=
                          ZEL_R_NOT_IMPLEMENTED)
        return;
    (void)target.Object->SetMember(ZEL_F_CREATE, name.c_str(), nullptr, &value, target.ObjThis);
}

// ----- node makers -------------------------------------------------------------------

namespace {

// "#": the first code unit of the string form, 0 for the empty string.
tZELVariant CharCodeOf(const tZELVariant& value)
{
    const tZELString text(value);
    return tZELVariant(zel_int64(text.GetLen() ? static_cast<zel_uint16>(text.c_str()[0]) : 0));
}

// "$": the one-unit string of the low 16 bits; the code 0 gives the empty
// string.
tZELVariant CharFromCode(const tZELVariant& value)
{
    const zel_char unit[2] = {static_cast<zel_char>(value.AsInteger() & 0xFFFF), 0};
    return tZELVariant(unit);
}

// The value of a unary operator on a constant, or false when the operator is
// not folded.
bool FoldUnary(zel_int type, tZELVariant& value)
{
    switch (type) {
    case ZEL_T_EXCLAMATION: value = !value; return true;
    case ZEL_T_TILDE: value = ~value; return true;
    case ZEL_T_SHARP: value = CharCodeOf(value); return true;
    case ZEL_T_DOLLAR: value = CharFromCode(value); return true;
    case ZEL_T_INT: value.ToInteger(); return true;
    case ZEL_T_REAL: value.ToReal(); return true;
    case ZEL_T_STRING: value.ToString(); return true;
    case ZEL_T_OCTET: value.ToOctet(); return true;
    case ZEL_T_UPLUS: value.tonumber(); return true;
    // Integers wrap: the most negative one stays itself.
    case ZEL_T_UMINUS: value.changesign(); return true;
    default: return false;
    }
}

bool FoldBinary(zel_int type, const tZELVariant& a, const tZELVariant& b, tZELVariant& result)
{
    switch (type) {
    case ZEL_T_COMMA: result = b; return true;
    case ZEL_T_LOGICAL_OR: result = a || b; return true;
    case ZEL_T_LOGICAL_AND: result = a && b; return true;
    case ZEL_T_VERTLINE: result = a | b; return true;
    case ZEL_T_CHEVRON: result = a ^ b; return true;
    case ZEL_T_AMPERSAND: result = a & b; return true;
    case ZEL_T_NOTEQUAL: result = a != b; return true;
    case ZEL_T_EQUALEQUAL: result = a == b; return true;
    case ZEL_T_DISCNOTEQUAL: result = !a.DiscernCompare(b); return true;
    case ZEL_T_DISCEQUAL: result = a.DiscernCompare(b); return true;
    case ZEL_T_LT: result = a < b; return true;
    case ZEL_T_GT: result = a > b; return true;
    case ZEL_T_LTOREQUAL: result = a <= b; return true;
    case ZEL_T_GTOREQUAL: result = a >= b; return true;
    case ZEL_T_RARITHSHIFT: result = a >> b; return true;
    case ZEL_T_LARITHSHIFT: result = a << b; return true;
    case ZEL_T_RBITSHIFT:
        result = a;
        result.rbitshiftequal(b);
        return true;
    case ZEL_T_PERCENT: result = a % b; return true;
    case ZEL_T_SLASH:
        result = a / b;
        ZELMaskFPUExceptions();
        return true;
    case ZEL_T_BACKSLASH: result = a.idiv(b); return true;
    case ZEL_T_ASTERISK: result = a * b; return true;
    case ZEL_T_PLUS: result = a + b; return true;
    case ZEL_T_MINUS: result = a - b; return true;
    default: return false;
    }
}

} // namespace

tZELExprNode* tZELCodeBuilder::AdoptNode(zel_int type, zel_int position)
{
    return Nodes.Make(type, position);
}

tZELExprNode* tZELCodeBuilder::NewLeafNode(zel_int type)
{
    return AdoptNode(type, GetCurrentSourcePosition());
}

tZELExprNode* tZELCodeBuilder::NewConstantNode(const tZELVariant& value)
{
    tZELExprNode* node = NewLeafNode(ZEL_T_CONSTVAL);
    node->SetValue(value);
    return node;
}

tZELExprNode* tZELCodeBuilder::NewUnaryNode(zel_int type, tZELExprNode* operand)
{
    if (operand && operand->IsConstant()) {
        tZELVariant value(*operand->GetValue());
        if (FoldUnary(type, value)) {
            operand->Clear();
            return NewConstantNode(value);
        }
    }
    tZELExprNode* node = NewLeafNode(type);
    node->AppendChild(operand);
    return node;
}

tZELExprNode* tZELCodeBuilder::NewBinaryNode(zel_int type, tZELExprNode* first,
                                             tZELExprNode* second)
{
    if (first && second && first->IsConstant() && second->IsConstant()) {
        tZELVariant result;
        if (FoldBinary(type, *first->GetValue(), *second->GetValue(), result))
            return NewConstantNode(result);
    }
    tZELExprNode* node = NewLeafNode(type);
    node->AppendChild(first);
    node->AppendChild(second);
    return node;
}

tZELExprNode* tZELCodeBuilder::NewTernaryNode(zel_int type, tZELExprNode* first,
                                              tZELExprNode* second, tZELExprNode* third)
{
    tZELExprNode* node = NewLeafNode(type);
    node->AppendChild(first);
    node->AppendChild(second);
    node->AppendChild(third);
    return node;
}

} // namespace ZEL
