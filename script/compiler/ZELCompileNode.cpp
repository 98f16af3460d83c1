// CompileNode: the code of expression trees, in one recursive pass with no
// intermediate form. Places (variables, members, property values) serve
// reads, stores, compound operations, increments, deletion, calls and typeof
// through the access mode; other nodes accept only reads. Temporaries are
// taken from the counter and given back only where a rule says so; locals,
// this and the this proxy are read from their registers, and a copy is made
// only where an instruction would overwrite its operand. Conditions leave
// their value in the flag when the caller can take it.
//
// The calls, argument lists, inline arrays and dictionaries and regular
// expression literals are in ZELCompileCalls.cpp.

#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELParser.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELMessages.h"
#include "script/runtime/ZELScriptBlock.h"

#include <algorithm>

namespace ZEL {

namespace {

// The request bit for "the value is used". It is combined with ZEL_GEN_FLAG_OK where a flag answer
// will do as well; a request of 0 compiles for side effects alone.
constexpr zel_int N = ZEL_GEN_NEED_RESULT;

using tAccessMode = tZELCodeBuilder::tAccessMode;

// A result is either a register number or one of these two markers. A caller that allowed a flag
// answer must test for them before it uses the result as an operand.
bool IsFlag(zel_int result)
{
    return result == ZEL_GEN_IN_FLAG || result == ZEL_GEN_IN_FLAG_INVERTED;
}

// The compound modes are the first opcodes of the operator families.
bool IsCompoundMode(zel_uint8 mode)
{
    // Access modes and opcodes share one number space. Families are four opcodes apart, so
    // ZEL_VM_LOR and ZEL_VM_LOR + 4 pass while ZEL_VM_LOR + 1 does not. Inserting an opcode inside
    // this range without keeping the step of four breaks every compound assignment.
    return mode >= ZEL_VM_LOR && mode <= ZEL_VM_MUL && (mode - ZEL_VM_LOR) % 4 == 0;
}

// Member 0 works on a local's register, 1 on a member named by a constant, 2 on a member named by
// a register, and 3 through a property object.
tZELOpcode FamilyMember(zel_uint8 mode, zel_int member)
{
    return static_cast<tZELOpcode>(mode + member);
}

// The value register matters to stores and compound operations; the other modes leave it at 0.
tAccessMode Mode(zel_uint8 mode, zel_int valueRegister = 0)
{
    return {mode, valueRegister};
}

// The operator family of each compound assignment.
zel_uint8 CompoundFamily(zel_int type)
{
    // The answer 0 means "not a compound assignment" and is tested as false by the caller, so no
    // family may begin at opcode 0.
    switch (type) {
    case ZEL_T_AMPERSAND_EQUAL: return ZEL_VM_BAND;
    case ZEL_T_VERTLINE_EQUAL: return ZEL_VM_BOR;
    case ZEL_T_CHEVRON_EQUAL: return ZEL_VM_BXOR;
    case ZEL_T_MINUS_EQUAL: return ZEL_VM_SUB;
    case ZEL_T_PLUS_EQUAL: return ZEL_VM_ADD;
    case ZEL_T_PERCENT_EQUAL: return ZEL_VM_MOD;
    case ZEL_T_SLASH_EQUAL: return ZEL_VM_DIV;
    case ZEL_T_BACKSLASH_EQUAL: return ZEL_VM_IDIV;
    case ZEL_T_ASTERISK_EQUAL: return ZEL_VM_MUL;
    case ZEL_T_LOGICAL_OR_EQUAL: return ZEL_VM_LOR;
    case ZEL_T_LOGICAL_AND_EQUAL: return ZEL_VM_LAND;
    case ZEL_T_RARITHSHIFT_EQUAL: return ZEL_VM_SAR;
    case ZEL_T_LARITHSHIFT_EQUAL: return ZEL_VM_SAL;
    case ZEL_T_RBITSHIFT_EQUAL: return ZEL_VM_SR;
    default: return 0;
    }
}

// Two-operand operators computed in place in the left operand's register.
tZELOpcode BinaryOpcode(zel_int type)
{
    // ZEL_VM_NOP is the answer for types outside this table; the dispatch then goes on to the next
    // group.
    switch (type) {
    case ZEL_T_VERTLINE: return ZEL_VM_BOR;
    case ZEL_T_CHEVRON: return ZEL_VM_BXOR;
    case ZEL_T_AMPERSAND: return ZEL_VM_BAND;
    case ZEL_T_RARITHSHIFT: return ZEL_VM_SAR;
    case ZEL_T_LARITHSHIFT: return ZEL_VM_SAL;
    case ZEL_T_RBITSHIFT: return ZEL_VM_SR;
    case ZEL_T_PERCENT: return ZEL_VM_MOD;
    case ZEL_T_SLASH: return ZEL_VM_DIV;
    case ZEL_T_BACKSLASH: return ZEL_VM_IDIV;
    case ZEL_T_ASTERISK: return ZEL_VM_MUL;
    case ZEL_T_PLUS: return ZEL_VM_ADD;
    case ZEL_T_MINUS: return ZEL_VM_SUB;
    default: return ZEL_VM_NOP;
    }
}

// One-operand operators computed in place.
tZELOpcode UnaryOpcode(zel_int type)
{
    switch (type) {
    case ZEL_T_TILDE: return ZEL_VM_BNOT;
    case ZEL_T_SHARP: return ZEL_VM_ASC;
    case ZEL_T_DOLLAR: return ZEL_VM_CHR;
    case ZEL_T_ISVALID: return ZEL_VM_CHKINV;
    case ZEL_T_INVALIDATE: return ZEL_VM_INV;
    case ZEL_T_INT: return ZEL_VM_INT;
    case ZEL_T_REAL: return ZEL_VM_REAL;
    case ZEL_T_STRING: return ZEL_VM_STR;
    case ZEL_T_UPLUS: return ZEL_VM_NUM;
    case ZEL_T_UMINUS: return ZEL_VM_CHS;
    default: return ZEL_VM_NOP;
    }
}

// Set and FlagResult must agree: SETF goes with the plain flag, SETNF with the inverted one. For 3
// != 4 the CEQ test leaves the flag clear, and SETNF makes that a true value.
struct tComparison
{
    tZELOpcode Compare;
    tZELOpcode Set;
    zel_int FlagResult;
};

// The comparisons: the test, the instruction that makes its value, and its
// value as a flag answer. "<=" is "not >" and ">=" is "not <".
bool FindComparison(zel_int type, tComparison& comparison)
{
    switch (type) {
    case ZEL_T_NOTEQUAL: comparison = {ZEL_VM_CEQ, ZEL_VM_SETNF, ZEL_GEN_IN_FLAG_INVERTED}; break;
    case ZEL_T_EQUALEQUAL: comparison = {ZEL_VM_CEQ, ZEL_VM_SETF, ZEL_GEN_IN_FLAG}; break;
    case ZEL_T_DISCNOTEQUAL:
        comparison = {ZEL_VM_CDEQ, ZEL_VM_SETNF, ZEL_GEN_IN_FLAG_INVERTED};
        break;
    case ZEL_T_DISCEQUAL: comparison = {ZEL_VM_CDEQ, ZEL_VM_SETF, ZEL_GEN_IN_FLAG}; break;
    case ZEL_T_LT: comparison = {ZEL_VM_CLT, ZEL_VM_SETF, ZEL_GEN_IN_FLAG}; break;
    case ZEL_T_GT: comparison = {ZEL_VM_CGT, ZEL_VM_SETF, ZEL_GEN_IN_FLAG}; break;
    // For 3 <= 3 the test 3 > 3 fails, the flag stays clear, and its inverted reading is true.
    case ZEL_T_LTOREQUAL: comparison = {ZEL_VM_CGT, ZEL_VM_SETNF, ZEL_GEN_IN_FLAG_INVERTED}; break;
    case ZEL_T_GTOREQUAL: comparison = {ZEL_VM_CLT, ZEL_VM_SETNF, ZEL_GEN_IN_FLAG_INVERTED}; break;
    default: return false;
    }
    return true;
}

// The access mode that increments, decrements and delete hand to their
// operand.
zel_uint8 OperandMode(zel_int type)
{
    // ZEL_AM_READ doubles as "none of these operators", which is how the dispatch tells that the
    // node belongs elsewhere.
    switch (type) {
    case ZEL_T_DECREMENT: return ZEL_AM_PRE_DEC;
    case ZEL_T_INCREMENT: return ZEL_AM_PRE_INC;
    case ZEL_T_POSTDECREMENT: return ZEL_AM_POST_DEC;
    case ZEL_T_POSTINCREMENT: return ZEL_AM_POST_INC;
    case ZEL_T_DELETE: return ZEL_AM_DELETE;
    default: return ZEL_AM_READ;
    }
}

} // namespace

// ----- helpers ---------------------------------------------------------------------------

void tZELCodeBuilder::ReportCompileError(const zel_char* message)
{
    // Without a block there is nowhere to report to and the error is dropped. The position -1
    // makes the reporter take the lexer's current place.
    if (Block) ZELReportCompileError(message, Block, -1);
}

// The callers in the dispatch ignore the answer and go on generating code: the error is already
// reported, and further errors in the operands can still be found.
bool tZELCodeBuilder::CheckReadMode(tAccessMode mode)
{
    if (mode.Mode == ZEL_AM_READ) return true;
    ReportCompileError(ZELCannotModifyLHS);
    return false;
}

// Registers from 1 up are temporaries that may be overwritten; 0 is the always-void register and
// the negative ones hold variables and this. With a local in register -5 and the counter at 4,
// this emits CP 4, -5 and answers 4.
zel_int tZELCodeBuilder::CopyIfFixed(zel_int& counter, zel_int reg, zel_int position)
{
    if (reg >= 1) return reg;
    const zel_int copy = TakeRegister(counter);
    Emit(position, ZEL_VM_CP, {copy, reg});
    return copy;
}

// ----- the dispatch ----------------------------------------------------------------------

zel_int tZELCodeBuilder::CompileNode(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                                     zel_int request)
{
    // A missing child thus reads as void, since register 0 holds void.
    if (!node) return 0;
    // Deep trees come from generated text (a long chain of "+", thousands
    // of nested operators); the recursion below must not outgrow the native
    // stack, so they become one compile error per statement.
    if (ExpressionDepth >= kMaxExpressionDepth) {
        if (!DepthErrorReported) {
            DepthErrorReported = true;
            ReportCompileError(u"syntax error, expression nested too deeply");
        }
        return 0;
    }
    // The destructor takes the level off again on whichever path the node is left. Reaching depth
    // 0 means the outermost expression is done, so the next one may report its own depth error.
    struct tDepth
    {
        tZELCodeBuilder* Context;
        explicit tDepth(tZELCodeBuilder* context) : Context(context) { ++Context->ExpressionDepth; }
        ~tDepth()
        {
            if (--Context->ExpressionDepth == 0) Context->DepthErrorReported = false;
        }
    } depth(this);
    return CompileNodeOfType(counter, node, mode, request);
}

// Tries the operator tables first, then the single cases. Except in comma, conditional, "if" and
// the place forms, a node checks for read mode itself, because a store or increment cannot be
// applied to its computed value.
zel_int tZELCodeBuilder::CompileNodeOfType(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                                           zel_int request)
{
    const zel_int type = node->GetType();
    const zel_int position = node->GetPosition();
    const bool wanted = (request & N) != 0;
    const bool flagOk = (request & ZEL_GEN_FLAG_OK) != 0;
    // Both children are fetched before the kind of node is known. A null one needs no test before
    // CompileNode, which answers it with register 0.
    tZELExprNode* first = node->GetChild(0);
    tZELExprNode* second = node->GetChild(1);

    if (const zel_uint8 family = CompoundFamily(type)) {
        CheckReadMode(mode);
        // The right side is computed before the place on the left is touched, and its register
        // travels inside the mode. For x += 2 with x in register -5 and the constant in register
        // 1, the place emits ADD -5, 1.
        const zel_int value = CompileNode(counter, second, N);
        return CompileNode(counter, first, Mode(family, value), request);
    }
    if (const tZELOpcode op = BinaryOpcode(type); op != ZEL_VM_NOP) {
        CheckReadMode(mode);
        // The operator overwrites its left operand, so a variable must be copied or x + 1 would
        // change x. The copy comes before the right side is compiled, so in x + (x = 5) the left
        // operand keeps the old value.
        const zel_int a = CopyIfFixed(counter, CompileNode(counter, first, N), position);
        const zel_int b = CompileNode(counter, second, N);
        Emit(position, op, {a, b});
        return a;
    }
    if (const tZELOpcode op = UnaryOpcode(type); op != ZEL_VM_NOP) {
        CheckReadMode(mode);
        const zel_int a = CopyIfFixed(counter, CompileNode(counter, first, N), position);
        Emit(position, op, {a});
        return a;
    }
    // With a flag answer the comparison writes to no register, so a variable on the left can be
    // read in place. Otherwise Set stores the truth value over the left operand, which then has to
    // be a temporary.
    if (tComparison comparison; FindComparison(type, comparison)) {
        CheckReadMode(mode);
        zel_int a = CompileNode(counter, first, N);
        if (!flagOk) a = CopyIfFixed(counter, a, position);
        const zel_int b = CompileNode(counter, second, N);
        Emit(position, comparison.Compare, {a, b});
        // The flag holds only until the next instruction that sets it, so the caller must jump on
        // it or turn it into a value at once.
        if (flagOk) return comparison.FlagResult;
        Emit(position, comparison.Set, {a});
        return a;
    }
    if (const zel_uint8 operandMode = OperandMode(type); operandMode != ZEL_AM_READ) {
        CheckReadMode(mode);
        // The operand receives the operator as its mode and emits the change itself. An operand
        // that is not a place refuses the mode and reports the error.
        return CompileNode(counter, first, Mode(operandMode), request);
    }

    switch (type) {
    case ZEL_T_COMMA:
        (void)CompileNode(counter, first, 0);
        // The mode goes to the right operand alone, so a store to (a, b) writes to b after a has
        // been evaluated.
        return CompileNode(counter, second, mode, request);

    case ZEL_T_EQUAL: {
        CheckReadMode(mode);
        // An assignment where a condition is expected is likely a mistyped
        // comparison.
        if (flagOk) EmitCompileWarning(ZELSubstitutionInBooleanContext, position);
        const zel_int value = CompileNode(counter, second, N);
        (void)CompileNode(counter, first, Mode(ZEL_AM_STORE, value), 0);
        // The result is the register of the assigned value, not a new read of the place. In a = b
        // = 3 the one register holding 3 is stored into b and then into a.
        return value;
    }

    case ZEL_T_SWAP: {
        if (wanted) ReportCompileError(ZELCannotGetResult);
        CheckReadMode(mode);
        const tZELCompilation* compilation = Block ? Block->GetCompilation() : nullptr;
        // The count is taken before the operands are compiled, so that a change shows an error
        // inside them and not an earlier one.
        const zel_int errors = compilation ? compilation->GetErrorCount() : 0;
        // The old left value must survive the first store. With x in -5 and y in -6 the code is CP
        // 1, -5, then CP -5, -6, then CP -6, 1; without the copy both variables would end with the
        // value of y.
        const zel_int a = CopyIfFixed(counter, CompileNode(counter, first, N), position);
        const zel_int b = CompileNode(counter, second, N);
        // Operands in error are not compiled again to be stored: that code
        // never runs, and swaps nested in swaps (always in error) would
        // compile their operands twice per level, 2^n times in all.
        if (compilation && compilation->GetErrorCount() != errors) return 0;
        (void)CompileNode(counter, first, Mode(ZEL_AM_STORE, b), 0);
        (void)CompileNode(counter, second, Mode(ZEL_AM_STORE, a), 0);
        return 0;
    }

    case ZEL_T_QUESTION: return CompileConditional(counter, node, mode, request);

    case ZEL_T_LOGICAL_OR:
    case ZEL_T_LOGICAL_AND: CheckReadMode(mode); return CompileLogical(counter, node, request);

    case ZEL_T_EXCLAMATION: {
        CheckReadMode(mode);
        // The request is passed down unchanged, so a flag answer from the operand is negated by
        // swapping the two markers, without any instruction. A register answer is tested with TF,
        // which sets the flag when the value is false.
        const zel_int a = CompileNode(counter, first, request);
        if (!flagOk) {
            const zel_int copy = CopyIfFixed(counter, a, position);
            Emit(position, ZEL_VM_LNOT, {copy});
            return copy;
        }
        if (a == ZEL_GEN_IN_FLAG) return ZEL_GEN_IN_FLAG_INVERTED;
        if (a == ZEL_GEN_IN_FLAG_INVERTED) return ZEL_GEN_IN_FLAG;
        Emit(position, ZEL_VM_TF, {a});
        return ZEL_GEN_IN_FLAG;
    }

    case ZEL_T_IF: {
        if (wanted) ReportCompileError(ZELCannotGetResult);
        // The condition is the second child but is compiled first, since it decides whether the
        // first child runs. The jump skips the statement on a false condition: JNF for a plain
        // flag, JF for an inverted one.
        const zel_int condition = CompileNode(counter, second, N | ZEL_GEN_FLAG_OK);
        if (!IsFlag(condition)) Emit(position, ZEL_VM_TT, {condition});
        const zel_int skip =
                Emit(position, condition == ZEL_GEN_IN_FLAG_INVERTED ? ZEL_VM_JF : ZEL_VM_JNF, {0});
        (void)CompileNode(counter, first, mode, 0);
        PatchJumpToHere(skip);
        return 0;
    }

    case ZEL_T_INSTANCEOF: {
        const zel_int a = CopyIfFixed(counter, CompileNode(counter, first, N), position);
        const zel_int b = CompileNode(counter, second, N);
        Emit(position, ZEL_VM_CHKINS, {a, b});
        return a;
    }

    case ZEL_T_INCONTEXTOF: {
        // Used as a statement it evaluates nothing.
        if (!wanted) return 0;
        zel_int a = CompileNode(counter, first, mode, N);
        const zel_int b = CompileNode(counter, second, N);
        // CHGTHIS changes its first register in place, so without the copy a function held in a
        // variable would have its context changed for later uses too.
        a = CopyIfFixed(counter, a, position);
        Emit(position, ZEL_VM_CHGTHIS, {a, b});
        return a;
    }

    case ZEL_T_EVAL: {
        CheckReadMode(mode);
        const zel_int a = CopyIfFixed(counter, CompileNode(counter, first, N), position);
        if (ZELEngineConfig.WarnEvalOutsideGlobal && Kind != ZEL_CTX_TOP_LEVEL)
            EmitCompileWarning(ZELWarnEvalOperator, -1);
        // EVAL leaves its result in the register of the source text. EEXP is for an unused result,
        // so the register returned then carries nothing the caller may rely on.
        Emit(position, wanted ? ZEL_VM_EVAL : ZEL_VM_EEXP, {a});
        return a;
    }

    case ZEL_T_TYPEOF: {
        CheckReadMode(mode);
        // For these forms the typeof instruction looks up the member itself, with no read before
        // it. Other operands, plain names included, are read first and the value is then replaced
        // by its type.
        if (first && (first->GetType() == ZEL_T_DOT || first->GetType() == ZEL_T_LBRACKET ||
                      first->GetType() == ZEL_T_WITHDOT))
            return CompileNode(counter, first, Mode(ZEL_AM_TYPEOF), N);
        const zel_int a = CopyIfFixed(counter, CompileNode(counter, first, N), position);
        Emit(position, ZEL_VM_TYPEOF, {a});
        return a;
    }

    case ZEL_T_IGNOREPROP:
    case ZEL_T_PROPACCESS: {
        // "&" reaches the property object held in a member, "*" reads and
        // writes through it; the compatibility switch swaps the two.
        const bool objectOperator =
                (type == ZEL_T_IGNOREPROP) != ZELEngineConfig.CompatUnaryAsterisk;
        if (!objectOperator) return CompilePropertyValue(counter, node, mode, request);
        zel_uint8 placeMode;
        // The operator does not touch the object itself; it changes the mode and lets the member
        // access choose the instruction. Only plain reads and stores have such a form, so
        // increments and compound operations end in an error here.
        if (mode.Mode == ZEL_AM_READ) {
            placeMode = ZEL_AM_GET_PROPERTY_OBJECT;
        } else if (mode.Mode == ZEL_AM_STORE) {
            placeMode = ZEL_AM_SET_PROPERTY_OBJECT;
        } else {
            ReportCompileError(ZELCannotModifyLHS);
            return 0;
        }
        return CompileNode(counter, first, Mode(placeMode, mode.ValueRegister), request);
    }

    case ZEL_T_SYMBOL: return CompileIdentifier(counter, node, mode, request);

    case ZEL_T_DOT:
    case ZEL_T_LBRACKET: return CompileMember(counter, node, mode, request);

    case ZEL_T_WITHDOT:
        return CompileThroughMember(counter, node, ZEL_T_WITHDOT_PROXY, first, mode, request);

    case ZEL_T_CONSTVAL: {
        CheckReadMode(mode);
        // An unused constant costs neither a register nor an entry in the data area.
        if (!wanted || !node->GetValue()) return 0;
        const zel_int data = AddConstant(*node->GetValue());
        const zel_int reg = TakeRegister(counter);
        Emit(position, ZEL_VM_CONST, {reg, data});
        return reg;
    }

    case ZEL_T_THIS: CheckReadMode(mode); return -1;

    case ZEL_T_WITHDOT_PROXY:
        // The search runs from the innermost nest outwards, so in nested with statements a leading
        // dot refers to the nearest object. The register belongs to the statement and is not
        // copied here, so users that overwrite it must copy it.
        for (auto nest = Nests.rbegin(); nest != Nests.rend(); ++nest) {
            if (nest->Kind == ZEL_NEST_WITH) return nest->HeldRegister;
        }
        // Outside every with statement the object is the global one.
        [[fallthrough]];
    case ZEL_T_GLOBAL: {
        CheckReadMode(mode);
        if (!wanted) return 0;
        const zel_int reg = TakeRegister(counter);
        Emit(position, ZEL_VM_GLOBAL, {reg});
        return reg;
    }

    case ZEL_T_VOID: CheckReadMode(mode); return 0;

    case ZEL_T_THIS_PROXY: return -ReservedRegisterCount;

    case ZEL_T_SUPER: return CompileSuper(counter, node, mode, request);

    // The mark is left for the call being built; the register returned is just the void one.
    case ZEL_T_OMIT: MarkOmittedArgs(); return 0;

    case ZEL_T_LPARENTHESIS:
    case ZEL_T_NEW: return CompileCall(counter, node, mode, request);

    case ZEL_T_ARG: return CompileArgument(counter, node);

    case ZEL_T_INLINEARRAY: return CompileInlineArray(counter, node, request);
    case ZEL_T_ARRAYARG: return CompileArrayElement(counter, node);
    case ZEL_T_INLINEDIC: return CompileInlineDictionary(counter, node, request);
    case ZEL_T_DICELM: return CompileDictionaryElement(counter, node);
    case ZEL_T_REGEXP: return CompileRegExp(counter, node, request);

    default: return 0;
    }
}

// ----- conditions ------------------------------------------------------------------------

zel_int tZELCodeBuilder::CompileConditional(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                                            zel_int request)
{
    const zel_int position = node->GetPosition();
    const bool wanted = (request & N) != 0;
    const bool flagOk = (request & ZEL_GEN_FLAG_OK) != 0;
    // A branch leaves its value in the flag in true form, or in a register.
    const auto finishBranch = [&](zel_int result) {
        // Both branches meet at one point, where the code cannot know which of them ran. With a
        // flag answer each must therefore leave the flag in the same form; without one the value
        // stays in its register.
        if (!flagOk) return;
        if (result == ZEL_GEN_IN_FLAG_INVERTED) {
            Emit(position, ZEL_VM_NF);
        } else if (!IsFlag(result)) {
            Emit(position, ZEL_VM_TT, {result});
        }
    };

    const zel_int condition = CompileNode(counter, node->GetChild(0), N | ZEL_GEN_FLAG_OK);
    if (!IsFlag(condition)) Emit(position, ZEL_VM_TT, {condition});
    const zel_int skipThen =
            Emit(position, condition == ZEL_GEN_IN_FLAG_INVERTED ? ZEL_VM_JF : ZEL_VM_JNF, {0});

    // Only one branch runs, so both may use the same temporaries, starting from this counter.
    const zel_int saved = counter;
    // The mode reaches both branches, so a store to a conditional writes to whichever place was
    // chosen.
    zel_int a = CompileNode(counter, node->GetChild(1), mode, request);
    finishBranch(a);
    // The other branch may copy its value into this register, which must therefore not be a
    // variable: in c ? x : y that copy would overwrite x.
    if (!flagOk && wanted) a = CopyIfFixed(counter, a, position);
    const zel_int afterThen = counter;
    const zel_int skipElse = Emit(position, ZEL_VM_JMP, {0});
    PatchJumpToHere(skipThen);
    counter = saved;

    const zel_int b = CompileNode(counter, node->GetChild(2), mode, request);
    finishBranch(b);
    // No copy is needed when both values land in the same register. In c ? x : 7 with the counter
    // at 3, x is copied to register 3 and the constant is also loaded into 3.
    if (!flagOk && wanted && b != a) {
        Emit(position, ZEL_VM_CP, {a, b});
        ++counter;
    }
    // The target lies after the copy; landing before it would replace the first branch's value
    // with a register that was never filled on that path.
    PatchJumpToHere(skipElse);
    // The caller must go on above the temporaries of the longer branch. If one ends at 6 and the
    // other at 4, the counter becomes 6.
    counter = std::max(afterThen, counter);
    return flagOk ? ZEL_GEN_IN_FLAG : a;
}

// The right side is skipped when the left one decides. The value is the truth value held in the
// flag and not one of the operands, so 5 || x gives true and not 5.
zel_int tZELCodeBuilder::CompileLogical(zel_int& counter, tZELExprNode* node, zel_int request)
{
    const zel_int position = node->GetPosition();
    const bool isOr = node->GetType() == ZEL_T_LOGICAL_OR;

    const zel_int a = CompileNode(counter, node->GetChild(0), N | ZEL_GEN_FLAG_OK);
    if (!IsFlag(a)) Emit(position, ZEL_VM_TT, {a});
    const bool inverted = a == ZEL_GEN_IN_FLAG_INVERTED;
    // "||" is done when the left side is true, "&&" when it is false.
    const bool jumpOnSet = isOr != inverted;
    // An inverted flag reverses the jump. In a != 1 || b the left side is true when CEQ leaves the
    // flag clear, so the shortcut is JNF.
    const zel_int shortcut = Emit(position, jumpOnSet ? ZEL_VM_JF : ZEL_VM_JNF, {0});

    const zel_int b = CompileNode(counter, node->GetChild(1), N | ZEL_GEN_FLAG_OK);
    // The shortcut arrives with the flag in the left side's form, so the right side has to end in
    // that form too. A register is tested with TF or TT to match, and a flag in the other form is
    // flipped.
    if (!IsFlag(b)) {
        Emit(position, inverted ? ZEL_VM_TF : ZEL_VM_TT, {b});
    } else if ((b == ZEL_GEN_IN_FLAG_INVERTED) != inverted) {
        Emit(position, ZEL_VM_NF);
    }
    PatchJumpToHere(shortcut);

    if (request & ZEL_GEN_FLAG_OK) return inverted ? ZEL_GEN_IN_FLAG_INVERTED : ZEL_GEN_IN_FLAG;
    // The left operand's temporary is reused when there is one. A flag marker is no register, and
    // a register below 1 must not be written, so these cases take a new one.
    const zel_int result = IsFlag(a) || a < 1 ? TakeRegister(counter) : a;
    Emit(position, inverted ? ZEL_VM_SETNF : ZEL_VM_SETF, {result});
    return result;
}

// ----- places ----------------------------------------------------------------------------

zel_int tZELCodeBuilder::CompileIdentifier(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                                           zel_int request)
{
    const tZELVariant* nameValue = node->GetValue();
    const zel_char* name = nameValue ? nameValue->GetString() : nullptr;
    // In global name mode the locals are not searched at all, so a variable of the same name
    // cannot hide the global one.
    const zel_int variable = GlobalNameMode || !name ? -1 : Locals.LookUp(name);
    if (variable < 0) {
        // A name that is no local variable is a member of the this proxy
        // (this, then the global object), or of the global object itself.
        return CompileThroughMember(counter, node, GlobalNameMode ? ZEL_T_GLOBAL : ZEL_T_THIS_PROXY,
                                    node, mode, request);
    }

    const zel_int position = node->GetPosition();
    const bool wanted = (request & N) != 0;
    const zel_int reg = GetLocalRegister(variable);
    switch (mode.Mode) {
    // A read emits no code and hands out the variable's own register. Callers that write to their
    // operand have to go through CopyIfFixed.
    case ZEL_AM_READ: return reg;
    case ZEL_AM_STORE: Emit(position, ZEL_VM_CP, {reg, mode.ValueRegister}); return 0;
    case ZEL_AM_PRE_INC:
    case ZEL_AM_PRE_DEC:
        Emit(position, mode.Mode == ZEL_AM_PRE_INC ? ZEL_VM_INC : ZEL_VM_DEC, {reg});
        return wanted ? reg : 0;
    case ZEL_AM_POST_INC:
    case ZEL_AM_POST_DEC: {
        zel_int before = 0;
        // The old value is saved before the change: with x at 5 the result register gets 5 and x
        // becomes 6. When the result is unused, the increment alone is emitted.
        if (wanted) {
            before = TakeRegister(counter);
            Emit(position, ZEL_VM_CP, {before, reg});
        }
        Emit(position, mode.Mode == ZEL_AM_POST_INC ? ZEL_VM_INC : ZEL_VM_DEC, {reg});
        return before;
    }
    case ZEL_AM_DELETE: {
        // The name is a member again from here on; the register keeps its
        // value.
        Locals.Forget(name);
        if (!wanted) return 0;
        // Nothing is removed at run time, so the result is the fixed value 1. The name is
        // forgotten while compiling, so this affects all code compiled after this point, whether
        // or not the delete is executed.
        const zel_int data = AddConstant(tZELVariant(zel_int64(1)));
        const zel_int result = TakeRegister(counter);
        Emit(position, ZEL_VM_CONST, {result, data});
        return result;
    }
    default:
        // The modes that reach for a property object are refused as well, because a local variable
        // is a bare register and not a member.
        if (IsCompoundMode(mode.Mode)) {
            Emit(position, FamilyMember(mode.Mode, 0), {reg, mode.ValueRegister});
            return wanted ? reg : 0;
        }
        ReportCompileError(ZELCannotModifyLHS);
        return 0;
    }
}

zel_int tZELCodeBuilder::CompileThroughMember(zel_int& counter, tZELExprNode* node,
                                              zel_int objectType, tZELExprNode* name,
                                              tAccessMode mode, zel_int request)
{
    // A member node for the one access; it is not kept, its operands are.
    tZELExprNode member(ZEL_T_DOT, node->GetPosition());
    // The order matters: CompileMember takes child 0 as the object and child 1 as the name. The
    // dot type makes it use the name's value as a constant and not compile it as an expression.
    member.AppendChild(AdoptNode(objectType, node->GetPosition()));
    member.AppendChild(name);
    return CompileMember(counter, &member, mode, request);
}

zel_int tZELCodeBuilder::CompileMember(zel_int& counter, tZELExprNode* node, tAccessMode mode,
                                       zel_int request)
{
    const zel_int position = node->GetPosition();
    const bool wanted = (request & N) != 0;
    const bool direct = node->GetType() == ZEL_T_DOT;
    tZELExprNode* objectNode = node->GetChild(0);
    tZELExprNode* memberNode = node->GetChild(1);

    // The object is evaluated before the key. Each is compiled once even where two instructions
    // use them, so a[f()]++ calls f a single time.
    const zel_int object = CompileNode(counter, objectNode, N);
    zel_int key;
    if (direct) {
        // The key is an index into the constants here but a register number in the other branch.
        // The opcode has to be chosen by the same test, or the number would be read as the wrong
        // kind.
        key = AddConstant(memberNode && memberNode->GetValue() ? *memberNode->GetValue()
                                                               : tZELVariant());
    } else {
        key = CompileNode(counter, memberNode, N);
    }
    // Direct forms name the member by a constant, indirect ones by a register.
    const auto pick = [direct](tZELOpcode d, tZELOpcode i) { return direct ? d : i; };
    // Register 0 as the destination tells the instruction to drop its result, so an unused result
    // takes no temporary.
    const auto result = [&]() { return wanted ? TakeRegister(counter) : 0; };
    const zel_int value = mode.ValueRegister;

    switch (mode.Mode) {
    case ZEL_AM_READ:
    case ZEL_AM_GET_PROPERTY_OBJECT: {
        // The read is emitted even when its result is unused, since reading a property can run a
        // getter with effects of its own.
        const zel_int reg = TakeRegister(counter);
        if (mode.Mode == ZEL_AM_READ) {
            Emit(position, pick(ZEL_VM_GPD, ZEL_VM_GPI), {reg, object, key});
        } else {
            Emit(position, pick(ZEL_VM_GPDS, ZEL_VM_GPIS), {reg, object, key});
        }
        return reg;
    }
    case ZEL_AM_STORE:
        // Stores through the this proxy find the member in this or the
        // global object; others create it.
        if (objectNode && objectNode->GetType() == ZEL_T_THIS_PROXY) {
            // An assignment such as foo = 1 to a name that is no local comes here, while this.foo
            // = 1 takes the other branch, which may create the member.
            Emit(position, pick(ZEL_VM_SPD, ZEL_VM_SPI), {object, key, value});
        } else {
            Emit(position, pick(ZEL_VM_SPDE, ZEL_VM_SPIE), {object, key, value});
        }
        return value;
    case ZEL_AM_SET_PROPERTY_OBJECT:
        Emit(position, pick(ZEL_VM_SPDS, ZEL_VM_SPIS), {object, key, value});
        return value;
    case ZEL_AM_PRE_INC:
    case ZEL_AM_PRE_DEC: {
        const zel_int reg = result();
        const bool inc = mode.Mode == ZEL_AM_PRE_INC;
        Emit(position, inc ? pick(ZEL_VM_INCPD, ZEL_VM_INCPI) : pick(ZEL_VM_DECPD, ZEL_VM_DECPI),
             {reg, object, key});
        return reg;
    }
    case ZEL_AM_POST_INC:
    case ZEL_AM_POST_DEC: {
        zel_int before = 0;
        // No single instruction gives the value before the change, so it is read first. The
        // increment then runs with destination 0, as its own result would be the new value.
        if (wanted) {
            before = TakeRegister(counter);
            Emit(position, pick(ZEL_VM_GPD, ZEL_VM_GPI), {before, object, key});
        }
        const bool inc = mode.Mode == ZEL_AM_POST_INC;
        Emit(position, inc ? pick(ZEL_VM_INCPD, ZEL_VM_INCPI) : pick(ZEL_VM_DECPD, ZEL_VM_DECPI),
             {0, object, key});
        return before;
    }
    case ZEL_AM_DELETE: {
        const zel_int reg = result();
        Emit(position, pick(ZEL_VM_DELD, ZEL_VM_DELI), {reg, object, key});
        return reg;
    }
    case ZEL_AM_CALL: {
        const zel_int reg = result();
        Emit(position, pick(ZEL_VM_CALLD, ZEL_VM_CALLI), {reg, object, key});
        // The argument words are part of the call just emitted. Nothing may be emitted between the
        // two.
        EmitArgumentWords(position);
        return reg;
    }
    case ZEL_AM_TYPEOF: {
        const zel_int reg = result();
        Emit(position, pick(ZEL_VM_TYPEOFD, ZEL_VM_TYPEOFI), {reg, object, key});
        return reg;
    }
    default:
        if (IsCompoundMode(mode.Mode)) {
            const zel_int reg = result();
            // One instruction reads the member, computes and stores the result back. For a.b += v
            // the opcode is ZEL_VM_ADD + 1, for a[k] += v it is ZEL_VM_ADD + 2.
            Emit(position, FamilyMember(mode.Mode, direct ? 1 : 2), {reg, object, key, value});
            return reg;
        }
        ReportCompileError(ZELCannotModifyLHS);
        return 0;
    }
}

zel_int tZELCodeBuilder::CompilePropertyValue(zel_int& counter, tZELExprNode* node,
                                              tAccessMode mode, zel_int request)
{
    const zel_int position = node->GetPosition();
    const bool wanted = (request & N) != 0;
    // This register holds the property object and not its value. The instructions below work
    // through it without overwriting it, so a variable can be used here without a copy.
    const zel_int property = CompileNode(counter, node->GetChild(0), N);
    const zel_int value = mode.ValueRegister;
    switch (mode.Mode) {
    case ZEL_AM_READ: {
        const zel_int reg = TakeRegister(counter);
        Emit(position, ZEL_VM_GETP, {reg, property});
        return reg;
    }
    case ZEL_AM_STORE: Emit(position, ZEL_VM_SETP, {property, value}); return value;
    case ZEL_AM_PRE_INC:
    case ZEL_AM_PRE_DEC: {
        const zel_int reg = wanted ? TakeRegister(counter) : 0;
        Emit(position, mode.Mode == ZEL_AM_PRE_INC ? ZEL_VM_INCP : ZEL_VM_DECP, {reg, property});
        return reg;
    }
    case ZEL_AM_POST_INC:
    case ZEL_AM_POST_DEC: {
        zel_int before = 0;
        // As with members, the old value has to be fetched before the increment, which then drops
        // its own result.
        if (wanted) {
            before = TakeRegister(counter);
            Emit(position, ZEL_VM_GETP, {before, property});
        }
        Emit(position, mode.Mode == ZEL_AM_POST_INC ? ZEL_VM_INCP : ZEL_VM_DECP, {0, property});
        return before;
    }
    default:
        if (IsCompoundMode(mode.Mode)) {
            const zel_int reg = wanted ? TakeRegister(counter) : 0;
            // Member 3 of the family applies the operator to the property's value; the right
            // operand was computed earlier and comes in through the mode.
            Emit(position, FamilyMember(mode.Mode, 3), {reg, property, value});
            return reg;
        }
        ReportCompileError(ZELCannotModifyLHS);
        return 0;
    }
}

zel_int tZELCodeBuilder::CompileSuper(zel_int& counter, tZELExprNode*, tAccessMode mode,
                                      zel_int request)
{
    // The class is the parent, or the property's parent in a property's
    // setter or getter.
    const tZELCodeBuilder* owner = Parent;
    // A getter or setter has the property as its parent and the class one level further out; a
    // method has the class as its direct parent.
    if (owner && owner->Kind == ZEL_CTX_PROPERTY) owner = owner->Parent;
    // The expression is recorded only for a single super class, so super is an error in a class
    // with several as well as in one with none.
    tZELExprNode* expression = owner ? owner->SuperClassExpr : nullptr;
    if (!expression) {
        ReportCompileError(ZELCannotGetSuper);
        return 0;
    }
    // The class's super class expression again, its names read from the
    // global object.
    struct tGlobalNames
    {
        // The destructor ends the mode on return. If it stayed on, the local names in the rest of
        // the function would be compiled as members of the global object.
        bool& Flag;
        ~tGlobalNames() { Flag = false; }
    } globalNames{GlobalNameMode};
    GlobalNameMode = true;
    // Passing on the mode and request lets super stand wherever its class expression could. The
    // expression is compiled again at each use, so its code is repeated there.
    return CompileNode(counter, expression, mode, request);
}

} // namespace ZEL
