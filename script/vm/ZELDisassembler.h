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
// as "#(n) text" (ZELDisassembleWithFormatters).

#pragma once

#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"
#include "script/vm/ZELPositionTable.h"

namespace ZEL {

class tZELScriptBlock;

// Called once per instruction: its mnemonic and operands as text, the comment
// (empty when none), its code position, words and size.
using tZELInstructionFormatter = void (*)(const zel_char* mnemonic, const zel_char* comment,
                                          zel_int position, const zel_int32* words, zel_int size,
                                          void* data);
// Called once per source line shown: its text, a name (empty) and the
// 0-based line number, line offset included.
using tZELSourceLineFormatter = void (*)(const zel_char* text, const zel_char* name, zel_int line,
                                         void* data);
using tZELOutputCallback = void (*)(const zel_char* line, void* data);

// The code that a disassembly walks: a finished context's, or the code of
// one still being written, which has no constant area yet.
struct tZELCodeView
{
    const zel_int32* Code;
    zel_int Size;
    // Without a constant area instructions get no comments.
    bool HasConstantArea;
    const tZELVariant* Constants;
    zel_int ConstantCount;
    const tZELPositionTable* Positions;
    // Null: no source lines are shown.
    const tZELScriptBlock* Block;
};

// The instructions from start while below end (end 0 or less, or beyond the
// code: to the end), each after the source lines that lead to it.
void ZELDisassembleWithFormatters(const tZELCodeView& view, tZELInstructionFormatter instruction,
                                  tZELSourceLineFormatter sourceLine, void* data, zel_int start,
                                  zel_int end);
// The same as lines of text given to output with data.
void ZELDisassemble(const tZELCodeView& view, tZELOutputCallback output, void* data, zel_int start,
                    zel_int end);

// The readable form of a constant, cut to 512 code units; empty for null.
tZELString ZELDescribeConstant(const tZELVariant* value);

// The mnemonic and operands of the instruction at code (reading no further
// than end) at the code position, and its size in words. Jump targets are
// read as finished byte distances. An opcode outside the table gives
// "unknown instruction %d" and a size of 1.
tZELString ZELFormatInstruction(const zel_int32* code, const zel_int32* end, zel_int position,
                                zel_int* size);

// The formatters of ZELDisassemble; data points to a
// tZELDisassemblyOutput.
struct tZELDisassemblyOutput
{
    tZELOutputCallback Output;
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
