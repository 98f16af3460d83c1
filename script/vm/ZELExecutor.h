// What the executor's files share, and the switches of the executor that the
// host and tests may set.
//
// Registers. A register operand word is the register number times 12, the
// byte distance from the frame base in the 32-bit program, where a value is
// 12 bytes. There the word is added to the base as it stands; the 64-bit
// program, whose values are 24 bytes, adds twice the word. The stored words
// keep the one form that the disassembler and plug-ins see, and no side
// table of decoded operands is needed.
//
// Plain values. Void, integer and real values hold no references, so copying
// between two registers that both hold plain values is a copy of bits; only
// strings, octets and objects take the reference-counting paths of
// tZELVariant.
//
// Depth. Calls between scripts run in the loop that makes them and take no
// native stack; a call from native code back into script code (a comparator,
// a callback, a getter reached from native code) nests a run of the executor
// in the native stack. Once such runs have used ZELScriptStackBudget bytes of
// the stack they run on (1 MB on Windows by default), the next one moves to a
// stack of its own (ZELNativeStack.h), where the budget counts afresh. At most
// ZELMaxScriptCallDepth runs nest, on whatever stacks: a run past that, or
// one that finds no stack, raises an engine error instead.

#pragma once

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELVariant.h"
#include "script/runtime/ZELVariantString.h"
#include "script/vm/ZELInterCodeContext.h"

#include <cstddef>
#include <vector>

namespace ZEL {

struct tZELRegisterAccess
{
    static bool IsPlain(zel_uint32 type) { return type == vtVoid || type >= vtInteger; }
    static zel_uint32 TypeOf(const tZELVariant& v) { return v.vt; }
    static zel_int64 Integer(const tZELVariant& v) { return v.V.Integer; }
    static zel_real Real(const tZELVariant& v) { return v.V.Real; }
    static iZELDispatch2* Object(const tZELVariant& v) { return v.V.Object.Object; }
    static iZELDispatch2* Context(const tZELVariant& v) { return v.V.Object.ObjThis; }
    static tZELVariantString* String(const tZELVariant& v) { return v.V.String; }

    // dst := src, without reference counting when both are plain.
    static void Copy(tZELVariant& dst, const tZELVariant& src)
    {
        if (IsPlain(dst.vt) && IsPlain(src.vt)) {
            dst.V = src.V;
            dst.vt = src.vt;
        } else {
            dst = src;
        }
    }
    // v := the object value (object, context), unless it holds that already
    // (a register left over from the same call a moment ago, say).
    static void SetObject(tZELVariant& v, iZELDispatch2* object, iZELDispatch2* context)
    {
        if (v.vt == vtObject && v.V.Object.Object == object && v.V.Object.ObjThis == context)
            return;
        v.SetObject(object, context);
    }
    // The text and hash hint of a member name from the constant area; a
    // name that is no string raises the conversion error.
    static const zel_char* NameText(const tZELVariant& v)
    {
        if (v.vt != vtString) return v.GetString();
        return v.V.String ? v.V.String->GetText() : nullptr;
    }
    static zel_uint32* NameHint(const tZELVariant& v)
    {
        if (v.vt != vtString) return v.GetHint();
        return v.V.String ? v.V.String->GetHint() : nullptr;
    }
    // v := an object value of an object that is not reference counted (the
    // run's this proxy), taking no reference; Forget drops it again.
    static void SetUncounted(tZELVariant& v, iZELDispatch2* object)
    {
        v.Clear();
        v.V.Object = {object, nullptr};
        v.vt = vtObject;
    }
    static void Forget(tZELVariant& v) { v.vt = vtVoid; }
    static void SetInteger(tZELVariant& v, zel_int64 n)
    {
        if (IsPlain(v.vt)) {
            v.V.Integer = n;
            v.vt = vtInteger;
        } else {
            v = n;
        }
    }
    static void SetReal(tZELVariant& v, zel_real r)
    {
        if (IsPlain(v.vt)) {
            v.V.Real = r;
            v.vt = vtReal;
        } else {
            v = r;
        }
    }
    // Both operands are integers or reals, not both integers: the operation
    // is one of reals.
    static bool AreMixedNumbers(const tZELVariant& a, const tZELVariant& b)
    {
        return a.vt >= vtInteger && b.vt >= vtInteger && (a.vt == vtReal || b.vt == vtReal);
    }
    static zel_real NumberAsReal(const tZELVariant& v)
    {
        return v.vt == vtReal ? v.V.Real : static_cast<zel_real>(v.V.Integer);
    }
    // Integer arithmetic wraps in 64 bits.
    static zel_int64 WrapAdd(zel_int64 a, zel_int64 b)
    {
        return static_cast<zel_int64>(static_cast<zel_uint64>(a) + static_cast<zel_uint64>(b));
    }
    static zel_int64 WrapSub(zel_int64 a, zel_int64 b)
    {
        return static_cast<zel_int64>(static_cast<zel_uint64>(a) - static_cast<zel_uint64>(b));
    }
    static zel_int64 WrapMul(zel_int64 a, zel_int64 b)
    {
        return static_cast<zel_int64>(static_cast<zel_uint64>(a) * static_cast<zel_uint64>(b));
    }
};

// A value is 12 bytes in the 32-bit program and 24 in the 64-bit one, so the
// byte offset of an operand is its word times a whole factor: no division.
inline constexpr std::ptrdiff_t ZELOperandScale =
        static_cast<std::ptrdiff_t>(sizeof(tZELVariant)) / ZEL_VM_OPERAND_UNIT;
static_assert(sizeof(tZELVariant) % ZEL_VM_OPERAND_UNIT == 0,
              "operand words scale to byte offsets by a whole factor");

inline tZELVariant* ZELRegister(tZELVariant* base, zel_int32 word)
{
    return reinterpret_cast<tZELVariant*>(reinterpret_cast<char*>(base) + word * ZELOperandScale);
}

inline const tZELVariant* ZELConstant(const tZELVariant* data, zel_int32 word)
{
    return reinterpret_cast<const tZELVariant*>(reinterpret_cast<const char*>(data) +
                                                word * ZELOperandScale);
}

// Combined instructions. Some short runs of instructions come together all
// the time: a comparison and the conditional jump on its flag, often after
// the constant it compares with; a register copied, a constant and the sum
// or difference of the two (n - 1); the result set and the return. In the
// words that the executor runs (the context's RunWords) the first
// instruction's opcode word gives the combined opcode, above the 128 of
// ZELOpcodes.h; its operand words and the following instructions stay as
// they are, so a jump into the middle of a run, a code position and the
// disassembly are those of the plain code. A combined instruction does the
// work of its instructions on plain numbers in one step; when an operand is
// of another kind it goes on at that instruction, the general way.
// clang-format off
#define ZEL_COMBINED_COMPARES(X, Y) \
    X(Y, CEQ, ==) X(Y, CDEQ, ==) X(Y, CLT, <) X(Y, CGT, >)
#define ZEL_COMBINED_JUMPS(X, cmp, op) X(cmp, op, JF) X(cmp, op, JNF)
// clang-format on
enum tZELCombinedOpcode : zel_int32
{
    ZEL_VMX_FIRST = ZEL_VM_COUNT - 1,
#define ZEL_VMX_COMPARE_JUMP(cmp, op, jump) ZEL_VMX_##cmp##_##jump, ZEL_VMX_CONST_##cmp##_##jump,
    ZEL_COMBINED_COMPARES(ZEL_COMBINED_JUMPS, ZEL_VMX_COMPARE_JUMP)
#undef ZEL_VMX_COMPARE_JUMP
            ZEL_VMX_CP_CONST_ADD,
    ZEL_VMX_CP_CONST_SUB,
    ZEL_VMX_SRV_RET,
    ZEL_VMX_END
};
// Opcode words the executor dispatches on: the table's and the combined ones.
inline constexpr zel_int32 ZEL_VMX_DISPATCH_COUNT = 256;
static_assert(ZEL_VMX_END <= ZEL_VMX_DISPATCH_COUNT, "the combined opcodes fit the dispatch table");

// The words that the executor runs for the code (code without opcodes
// outside the table) into runWords; false, runWords empty, when nothing
// combines.
bool ZELCombineInstructions(const std::vector<zel_int32>& code,
                            const std::vector<tZELVariant>& constants,
                            std::vector<zel_int32>& runWords);

// What a try body's run answers when it handed its thrown value over.
inline constexpr zel_int ZEL_RUN_THROWN = -1;

// The limits of nesting (see above); the host or a test may lower them.
extern zel_int ZELMaxScriptCallDepth;
extern zel_int ZELScriptStackBudget;
// Runs of the executor now nested.
zel_int ZELGetScriptCallDepth();
// Drops the objects that the this proxies of ended runs still hold (the
// frame supply's compaction calls it).
void ZELDropRunLeftovers();

// Not a replaceable message: raised when a run would nest too deeply.
inline constexpr const zel_char* ZELCallDepthExceededText =
        u"Script calls nest too deeply: the native stack would overflow";

// The type name of a value type ("void", "Object", "String", "Octet",
// "Integer", "Real"), one shared string each.
const tZELString& ZELGetTypeNameString(zel_uint32 type);
// value := the type name of its type.
void ZELTypeOfValue(tZELVariant& value);

// The script errors at a code position of a context: the error's line on
// the console when debugging, then the exception with the context's block and
// the source position of the code position.
[[noreturn]] void ZELThrowScriptError(const tZELString& message, tZELInterCodeContext* context,
                                      zel_int codePosition);
[[noreturn]] void ZELThrowScriptException(const tZELString& message, tZELInterCodeContext* context,
                                          zel_int codePosition, const tZELVariant& value);

} // namespace ZEL
