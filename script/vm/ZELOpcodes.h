// The bytecode of ZEL: one table below is the only list of the 128 opcodes.
// The code generator writes instructions from it, CompleteCode reads jump
// opcodes from it, the disassembler prints from it and the executor dispatches
// on it.
//
// Code is an array of signed 32-bit words. An instruction is its opcode word
// followed by its operand words; the table gives each opcode's operands as a
// pattern, which is also the disassembly text after the mnemonic:
//
//   r  a register: stored as register number x 12, printed "%n". 12 is the
//      size of a value in the 32-bit program, so the word is the byte
//      distance from the frame base; wider builds divide it back
//   d  a constant: stored as constant index x 12, printed "*n"
//   j  a jump: the distance from the jump's own opcode word to the target,
//      counted in words while the context is compiled and in bytes (words x
//      4) once CompleteCode has run; printed as the target position "%09d"
//   c  a plain count (ccl), printed as the last register of the range that
//      starts at the register before it
//   A  the argument part of a call (below)
// Other characters of a pattern are printed as they stand.
//
// The four calls end with an argument part: a word n >= 0 followed by n
// registers; -1 alone (the running code's own arguments); or -2, a count m and
// m pairs (kind, register), where kind 0 passes the register, 1 the elements
// of the Array in it, and 2 the running code's arguments from its rest base
// on (its register word is not used).
//
// A run works on a frame of registers around a base register 0: local
// variables at -3 and below (parameters first), the this proxy at -2, this at
// -1, 0 always void (it stands for "no register" where a result is optional)
// and temporaries from 1. A run also owns one flag, set by comparisons and
// truth tests and read by jf, jnf, setf and setnf.
//
// Member flags: the flags column gives what the instruction passes with its
// object call; for the operator families and the increments on members it is
// the operation number of DoOperation.

#pragma once

#include "script/runtime/ZELDispatchIntf.h"

namespace ZEL {

// X(name, mnemonic, operands, flags)
// clang-format off
#define ZEL_OPCODES_DATA(X) \
    X(NOP,      u"nop",     "",      0) /* nothing */ \
    X(CONST,    u"const",   "r, d",  0) /* r := constant d */ \
    X(CP,       u"cp",      "r, r",  0) /* r1 := r2 */ \
    X(CL,       u"cl",      "r",     0) /* r := void */ \
    X(CCL,      u"ccl",     "r-c",   0) /* r ... r + c - 1 := void */ \
    X(TT,       u"tt",      "r",     0) /* flag := truth of r */ \
    X(TF,       u"tf",      "r",     0) /* flag := not truth of r */ \
    X(CEQ,      u"ceq",     "r, r",  0) /* flag := r1 == r2 */ \
    X(CDEQ,     u"cdeq",    "r, r",  0) /* flag := r1 === r2 */ \
    X(CLT,      u"clt",     "r, r",  0) /* flag := r1 < r2 */ \
    X(CGT,      u"cgt",     "r, r",  0) /* flag := r1 > r2 */ \
    X(SETF,     u"setf",    "r",     0) /* r := flag as 1 or 0 */ \
    X(SETNF,    u"setnf",   "r",     0) /* r := negated flag as 1 or 0 */ \
    X(LNOT,     u"lnot",    "r",     0) /* r := !r */ \
    X(NF,       u"nf",      "",      0) /* flag := !flag */ \
    X(JF,       u"jf",      "j",     0) /* jump when the flag is set */ \
    X(JNF,      u"jnf",     "j",     0) /* jump when the flag is clear */ \
    X(JMP,      u"jmp",     "j",     0) /* jump */ \
    X(INC,      u"inc",     "r",     0)           /* r := r + 1 */ \
    X(INCPD,    u"incpd",   "r, r.d", ZEL_OP_INC) /* ++ member d of r2, result r */ \
    X(INCPI,    u"incpi",   "r, r.r", ZEL_OP_INC) /* ++ member r3 of r2 */ \
    X(INCP,     u"incp",    "r, r",   ZEL_OP_INC) /* ++ the property object r2 */ \
    X(DEC,      u"dec",     "r",     0)           /* r := r - 1 */ \
    X(DECPD,    u"decpd",   "r, r.d", ZEL_OP_DEC) \
    X(DECPI,    u"decpi",   "r, r.r", ZEL_OP_DEC) \
    X(DECP,     u"decp",    "r, r",   ZEL_OP_DEC)

// The operator families, four opcodes each: r1 op= r2; the member d of r2
// (result r, operand r4); the member r3 of r2; the property object r2.
#define ZEL_OPERATOR_FAMILIES(F, X) \
    F(X, LOR,  u"lor",  ZEL_OP_LOR_ASSIGN)  /* ||= */ \
    F(X, LAND, u"land", ZEL_OP_LAND_ASSIGN) /* &&= */ \
    F(X, BOR,  u"bor",  ZEL_OP_OR_ASSIGN)   /* |= */ \
    F(X, BXOR, u"bxor", ZEL_OP_XOR_ASSIGN)  /* ^= */ \
    F(X, BAND, u"band", ZEL_OP_AND_ASSIGN)  /* &= */ \
    F(X, SAR,  u"sar",  ZEL_OP_SAR_ASSIGN)  /* >>= */ \
    F(X, SAL,  u"sal",  ZEL_OP_SAL_ASSIGN)  /* <<= */ \
    F(X, SR,   u"sr",   ZEL_OP_SHR_ASSIGN)  /* >>>= */ \
    F(X, ADD,  u"add",  ZEL_OP_ADD_ASSIGN)  /* += */ \
    F(X, SUB,  u"sub",  ZEL_OP_SUB_ASSIGN)  /* -= */ \
    F(X, MOD,  u"mod",  ZEL_OP_MOD_ASSIGN)  /* %= */ \
    F(X, DIV,  u"div",  ZEL_OP_DIV_ASSIGN)  /* /= */ \
    F(X, IDIV, u"idiv", ZEL_OP_IDIV_ASSIGN) /* \= */ \
    F(X, MUL,  u"mul",  ZEL_OP_MUL_ASSIGN)  /* *= */

#define ZEL_OPCODE_FAMILY(X, name, text, operation) \
    X(name,       text,       "r, r",          0) \
    X(name##PD,   text "pd",  "r, r.d, r",     operation) \
    X(name##PI,   text "pi",  "r, r.r, r",     operation) \
    X(name##P,    text "p",   "r, r, r",       operation)

#define ZEL_OPCODES_REST(X) \
    X(BNOT,     u"bnot",    "r",     0) /* r := ~r */ \
    X(TYPEOF,   u"typeof",  "r",     0) /* r := type name of r */ \
    X(TYPEOFD,  u"typeofd", "r, r.d", ZEL_F_EXISTING_ONLY) /* r := type name of member d of r2 */ \
    X(TYPEOFI,  u"typeofi", "r, r.r", ZEL_F_EXISTING_ONLY) \
    X(EVAL,     u"eval",    "r",     0) /* r := result of the expression text r */ \
    X(EEXP,     u"eexp",    "r",     0) /* runs the expression text r */ \
    X(CHKINS,   u"chkins",  "r, r",  0) /* r1 := r1 instanceof class named r2 */ \
    X(ASC,      u"asc",     "r",     0) /* r := first code unit of r */ \
    X(CHR,      u"chr",     "r",     0) /* r := string of the code unit r */ \
    X(NUM,      u"num",     "r",     0) /* r := +r */ \
    X(CHS,      u"chs",     "r",     0) /* r := -r */ \
    X(INV,      u"inv",     "r",     0) /* invalidates the object r, r := 1 or 0 */ \
    X(CHKINV,   u"chkinv",  "r",     0) /* r := isvalid r */ \
    X(INT,      u"int",     "r",     0) \
    X(REAL,     u"real",    "r",     0) \
    X(STR,      u"str",     "r",     0) \
    X(OCTET,    u"octet",   "r",     0) \
    X(CALL,     u"call",    "r, r(A)",   0) /* r := call of the function r2 */ \
    X(CALLD,    u"calld",   "r, r.d(A)", 0) /* r := call of member d of r2 */ \
    X(CALLI,    u"calli",   "r, r.r(A)", 0) /* r := call of member r3 of r2 */ \
    X(NEW,      u"new",     "r, r(A)",   0) /* r := new instance of the class r2 */ \
    X(GPD,      u"gpd",     "r, r.d", 0)      /* r := member d of r2 */ \
    X(SPD,      u"spd",     "r.d, r", 0)      /* member d of r1 := r3 */ \
    X(SPDE,     u"spde",    "r.d, r", ZEL_F_CREATE) \
    X(SPDEH,    u"spdeh",   "r.d, r", ZEL_F_CREATE | ZEL_F_HIDDEN) \
    X(GPI,      u"gpi",     "r, r.r", 0)      /* r := member r3 of r2 */ \
    X(SPI,      u"spi",     "r.r, r", 0)      /* member r2 of r1 := r3 */ \
    X(SPIE,     u"spie",    "r.r, r", ZEL_F_CREATE) \
    X(GPDS,     u"gpds",    "r, r.d", ZEL_F_IGNORE_PROPERTY) \
    X(SPDS,     u"spds",    "r.d, r", ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY) \
    X(GPIS,     u"gpis",    "r, r.r", ZEL_F_IGNORE_PROPERTY) \
    X(SPIS,     u"spis",    "r.r, r", ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY) \
    X(SETP,     u"setp",    "r, r",   0)      /* the property object r1 := r2 */ \
    X(GETP,     u"getp",    "r, r",   0)      /* r1 := the property object r2 */ \
    X(DELD,     u"deld",    "r, r.d", 0)      /* deletes member d of r2, r := 1 or 0 */ \
    X(DELI,     u"deli",    "r, r.r", 0) \
    X(SRV,      u"srv",     "r",     0) /* result of the run := r */ \
    X(RET,      u"ret",     "",      0) /* ends the run */ \
    X(ENTRY,    u"entry",   "j, r",  0) /* try: catch at j, exception into r */ \
    X(EXTRY,    u"extry",   "",      0) /* ends a try body */ \
    X(THROW,    u"throw",   "r",     0) \
    X(CHGTHIS,  u"chgthis", "r, r",  0) /* context of r1 := object of r2 */ \
    X(GLOBAL,   u"global",  "r",     0) /* r := the global object */ \
    X(ADDCI,    u"addci",   "r, r",  0) /* adds class name r2 to the object r1 */ \
    X(REGMEMBER, u"regmember", "",   0) /* copies the context's members into this */ \
    X(DEBUGGER, u"debugger", "",     0)

#define ZEL_OPCODES(X) \
    ZEL_OPCODES_DATA(X) \
    ZEL_OPERATOR_FAMILIES(ZEL_OPCODE_FAMILY, X) \
    ZEL_OPCODES_REST(X)
// clang-format on

enum tZELOpcode : zel_int32
{
#define ZEL_OPCODE_ENUM(name, text, operands, flags) ZEL_VM_##name,
    ZEL_OPCODES(ZEL_OPCODE_ENUM)
#undef ZEL_OPCODE_ENUM
            ZEL_VM_COUNT
};

static_assert(ZEL_VM_JMP == 17 && ZEL_VM_DECP == 25 && ZEL_VM_LOR == 26 && ZEL_VM_ADDPD == 59 &&
              ZEL_VM_MULP == 81 && ZEL_VM_BNOT == 82 && ZEL_VM_CALL == 99 && ZEL_VM_GPD == 103 &&
              ZEL_VM_DELI == 117 && ZEL_VM_SRV == 118 && ZEL_VM_DEBUGGER == 127 &&
              ZEL_VM_COUNT == 128);

// ----- operand encodings

// Register and constant operands are stored as the number times this.
inline constexpr zel_int32 ZEL_VM_OPERAND_UNIT = 12;
// A finished jump distance counts this many bytes per word.
inline constexpr zel_int32 ZEL_VM_JUMP_UNIT = 4;

constexpr zel_int32 ZELRegisterOperand(zel_int reg)
{
    return reg * ZEL_VM_OPERAND_UNIT;
}
constexpr zel_int ZELOperandRegister(zel_int32 word)
{
    return word / ZEL_VM_OPERAND_UNIT;
}
constexpr zel_int32 ZELDataOperand(zel_int index)
{
    return index * ZEL_VM_OPERAND_UNIT;
}
constexpr zel_int ZELOperandDataIndex(zel_int32 word)
{
    return word / ZEL_VM_OPERAND_UNIT;
}

// The word of an operand of the kind ('r', 'd', 'j', 'c') given as a plain
// number.
constexpr zel_int32 ZELEncodeOperand(char kind, zel_int value)
{
    return kind == 'r' || kind == 'd' ? value * ZEL_VM_OPERAND_UNIT : value;
}

// Argument words of the calls.
inline constexpr zel_int32 ZEL_VM_ARGS_OMITTED = -1;
inline constexpr zel_int32 ZEL_VM_ARGS_GROUPS = -2;
inline constexpr zel_int32 ZEL_VM_ARG_PLAIN = 0;
inline constexpr zel_int32 ZEL_VM_ARG_EXPAND = 1;
inline constexpr zel_int32 ZEL_VM_ARG_REST = 2;

// ----- the table's views

struct tZELOpcodeInfo
{
    const zel_char* Mnemonic;
    // The pattern above.
    const char* Operands;
    zel_uint32 Flags;
    // Words of the opcode and its fixed operands (before the argument part).
    zel_int Length;
    // Kinds of the fixed operands in word order ('r', 'd', 'j', 'c').
    char Kinds[4];
    // The word (1-based after the opcode) holding the constant operand, 0
    // when there is none.
    zel_int DataOperand;
    // A jump operand in word 1.
    bool IsJump;
    // The fixed operands are followed by an argument part.
    bool HasArguments;
};

namespace ZELOpcodeTableDetail {

constexpr tZELOpcodeInfo Make(const zel_char* mnemonic, const char* operands, zel_uint32 flags)
{
    tZELOpcodeInfo info{mnemonic, operands, flags, 1, {}, 0, false, false};
    for (const char* p = operands; *p; ++p) {
        switch (*p) {
        case 'r':
        case 'd':
        case 'j':
        case 'c':
            if (*p == 'd') info.DataOperand = info.Length;
            if (*p == 'j' && info.Length == 1) info.IsJump = true;
            info.Kinds[info.Length - 1] = *p;
            ++info.Length;
            break;
        case 'A': info.HasArguments = true; break;
        default: break;
        }
    }
    return info;
}

} // namespace ZELOpcodeTableDetail

inline constexpr tZELOpcodeInfo ZELOpcodeTable[ZEL_VM_COUNT] = {
#define ZEL_OPCODE_INFO(name, text, operands, flags)                                               \
    ZELOpcodeTableDetail::Make(text, operands, flags),
        ZEL_OPCODES(ZEL_OPCODE_INFO)
#undef ZEL_OPCODE_INFO
};

static_assert(ZELOpcodeTable[ZEL_VM_ADDPD].Length == 5 && ZELOpcodeTable[ZEL_VM_MULP].Length == 4 &&
              ZELOpcodeTable[ZEL_VM_CALLD].Length == 4 && ZELOpcodeTable[ZEL_VM_ENTRY].IsJump);

// The entry of an opcode word; null for a word outside 0 to 127.
constexpr const tZELOpcodeInfo* ZELGetOpcodeInfo(zel_int32 opcode)
{
    return static_cast<zel_uint32>(opcode) < ZEL_VM_COUNT ? &ZELOpcodeTable[opcode] : nullptr;
}

// Words that the argument part starting at args takes, reading no further
// than end: 1 + n for n registers, 1 for -1, 2 + 2m for the groups; 1 for an
// argument word of another kind. An argument part cut short by end answers
// the words up to end.
zel_int ZELGetArgumentPartLength(const zel_int32* args, const zel_int32* end);

// Words of the instruction at code, reading no further than end; 1 for an
// unknown opcode; cut to end when the code ends inside the instruction.
zel_int ZELGetInstructionLength(const zel_int32* code, const zel_int32* end);

} // namespace ZEL
