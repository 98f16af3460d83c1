// The text form of bytecode: one line per instruction,
//
//   00000012 gpd %2, %-2.*3	// *3 = (string)"name"
//
// the code position in eight digits, the mnemonic with its operands as the
// opcode table's pattern prints them (registers "%n", constants "*n", jump
// targets as positions in nine digits, call arguments in parentheses), and
// for an instruction with a constant operand a comment with the constant's
// readable form, once the context has its constant area. Before the
// instructions of a source line the disassembly of a context shows that line
// as "#(n) text" (tZELInterCodeContext::DisassembleWithFormatters).

#pragma once

#include "script/vm/ZELInterCodeContext.h"

namespace ZEL {

// The readable form of a constant, cut to 512 code units; empty for null.
tZELString ZELDescribeConstant(const tZELVariant* value);

// The mnemonic and operands of the instruction at code (reading no further
// than end) at the code position, and its size in words. Jump targets are
// read as finished byte distances. An opcode outside the table gives
// "unknown instruction %d" and a size of 1.
tZELString ZELFormatInstruction(const zel_int32* code, const zel_int32* end, zel_int position,
                                zel_int* size);

// The formatters of tZELInterCodeContext::Disassemble; data points to a
// tZELDisassemblyOutput.
struct tZELDisassemblyOutput
{
    tZELInterCodeContext::tOutputCallback Output;
    void* Data;
};
// "%08d %ls" with the position and the mnemonic, and "\t// " and the comment
// when there is one.
void ZELFormatDisassemblyLine(const zel_char* mnemonic, const zel_char* comment, zel_int position,
                              const zel_int32* words, zel_int size, void* data);
// "#%ls(%d) %ls" with the name, the 1-based line and the text; a negative line
// gives "#%ls %ls".
void ZELFormatDisassemblySourceLine(const zel_char* text, const zel_char* name, zel_int line,
                                    void* data);

} // namespace ZEL
