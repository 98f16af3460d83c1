/*
 * Turns bytecode words into text. The walk goes from instruction to instruction, first hands the
 * source lines that lead to each one to one formatter, then the instruction's text and constant
 * comment to another. ZELDisassemble is that walk with the two line formatters, which build whole
 * lines and pass them to the output callback. The instruction text comes from interpreting the
 * operand pattern of the opcode table, and the size found on the way is what moves the walk
 * forward.
 */
#include "script/vm/ZELDisassembler.h"

#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "script/vm/ZELOpcodes.h"

namespace ZEL {

namespace {

// The readable forms of constants in comments are cut to this length.
constexpr zel_int kConstantDescriptionLength = 512;

// A decimal number as "%0*d" writes it: at least width characters, a minus
// sign before the zeros.
void AppendNumber(tZELString& text, zel_int64 value, int width = 0)
{
    char digits[24];
    int length = 0;
    // Negated as unsigned, since the smallest 64-bit value has no positive counterpart.
    zel_uint64 magnitude = value < 0 ? 0 - static_cast<zel_uint64>(value) : value;
    // The digits come out lowest first and are appended backwards below; the loop runs at least
    // once, so that 0 prints as "0".
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        text += u'-';
        // The sign counts toward the width: -5 in width 4 gives "-005".
        --width;
    }
    for (int i = length; i < width; ++i)
        text += u'0';
    while (length > 0)
        text += static_cast<zel_char>(digits[--length]);
}

void AppendRegister(tZELString& text, zel_int reg)
{
    text += u'%';
    AppendNumber(text, reg);
}

// The argument part of a call from the word at *at on: "..." for the
// caller's own arguments, else the arguments joined by ", ". Kinds the code
// generator never writes print as "?" and their number.
void AppendArguments(tZELString& text, const zel_int32* code, zel_int size, zel_int at)
{
    // Words past the instruction read as 0, so a part cut short never reads beyond it. The loops
    // below also stop at size, however large the count word is.
    const auto word = [&](zel_int i) { return i < size ? code[i] : 0; };
    const zel_int32 count = word(at++);
    if (count == ZEL_VM_ARGS_OMITTED) {
        text += u"...";
        return;
    }
    const auto separate = [&](bool& first) {
        if (!first) text += u", ";
        first = false;
    };
    bool first = true;
    if (count == ZEL_VM_ARGS_GROUPS) {
        const zel_int32 groups = word(at++);
        for (zel_int32 i = 0; i < groups && at < size; ++i) {
            const zel_int32 kind = word(at++);
            // Each group is two words. The second is consumed for every kind, even where it is not
            // printed, or the next group would be read one word off.
            const zel_int reg = ZELOperandRegister(word(at++));
            separate(first);
            if (kind == ZEL_VM_ARG_PLAIN) {
                AppendRegister(text, reg);
            } else if (kind == ZEL_VM_ARG_EXPAND) {
                AppendRegister(text, reg);
                text += u'*';
            } else if (kind == ZEL_VM_ARG_REST) {
                text += u'*';
            } else {
                text += u'?';
                AppendNumber(text, kind);
            }
        }
    } else if (count >= 0) {
        for (zel_int32 i = 0; i < count && at < size; ++i) {
            separate(first);
            AppendRegister(text, ZELOperandRegister(word(at++)));
        }
    } else {
        text += u'?';
        AppendNumber(text, count);
    }
}

} // namespace

tZELString ZELDescribeConstant(const tZELVariant* value)
{
    if (!value) return tZELString();
    return ZELVariantToReadableString(*value, kConstantDescriptionLength);
}

tZELString ZELFormatInstruction(const zel_int32* code, const zel_int32* end, zel_int position,
                                zel_int* size)
{
    const zel_int length = ZELGetInstructionLength(code, end);
    if (size) *size = length;
    tZELString text;
    const tZELOpcodeInfo* info = length > 0 ? ZELGetOpcodeInfo(*code) : nullptr;
    if (!info) {
        // A size of 1 lets a walk go on at the next word. Without a readable length the size is 0,
        // and the word itself is not read.
        if (size) *size = length > 0 ? 1 : 0;
        text = u"unknown instruction ";
        AppendNumber(text, length > 0 ? *code : 0);
        return text;
    }
    const auto word = [&](zel_int i) { return i < length ? code[i] : 0; };
    text = info->Mnemonic;
    if (*info->Operands) text += u' ';
    zel_int at = 1;
    // Kept for 'c', which counts from the register printed before it: after %5 a count of 3 prints
    // %7.
    zel_int lastRegister = 0;
    for (const char* p = info->Operands; *p; ++p) {
        switch (*p) {
        case 'r':
            lastRegister = ZELOperandRegister(word(at++));
            AppendRegister(text, lastRegister);
            break;
        case 'd':
            text += u'*';
            AppendNumber(text, ZELOperandDataIndex(word(at++)));
            break;
        // The distance is in bytes and counts from the jump's own position: at position 10, -12
        // bytes are -3 words, which prints 000000007.
        case 'j': AppendNumber(text, position + word(at++) / ZEL_VM_JUMP_UNIT, 9); break;
        case 'c':
            // The count of cleared registers prints as the last of them.
            AppendRegister(text, lastRegister + word(at++) - 1);
            break;
        // The helper gets at by value, so it does not move here: after 'A' a pattern can hold
        // literal characters only, no further operand.
        case 'A': AppendArguments(text, code, length, at); break;
        default: text += static_cast<zel_char>(*p); break;
        }
    }
    return text;
}

void ZELFormatDisassemblyLine(const zel_char* mnemonic, const zel_char* comment, zel_int position,
                              const zel_int32*, zel_int, void* data)
{
    const tZELDisassemblyOutput* out = static_cast<const tZELDisassemblyOutput*>(data);
    tZELString line;
    AppendNumber(line, position, 8);
    line += u' ';
    line += mnemonic;
    if (comment && *comment) {
        line += u"\t// ";
        line += comment;
    }
    // The text lives only until the callback returns; a callback that keeps it has to copy it.
    out->Output(line.c_str(), out->Data);
}

void ZELFormatDisassemblySourceLine(const zel_char* text, const zel_char* name, zel_int line,
                                    void* data)
{
    const tZELDisassemblyOutput* out = static_cast<const tZELDisassemblyOutput*>(data);
    tZELString result(u"#");
    result += name;
    if (line >= 0) {
        result += u'(';
        AppendNumber(result, static_cast<zel_int64>(line) + 1);
        result += u')';
    }
    result += u' ';
    result += text;
    out->Output(result.c_str(), out->Data);
}

// ----- the walk ------------------------------------------------------------------------

void ZELDisassembleWithFormatters(const tZELCodeView& view, tZELInstructionFormatter instruction,
                                  tZELSourceLineFormatter sourceLine, void* data, zel_int start,
                                  zel_int end)
{
    // The start is not checked against instruction boundaries: it has to be an instruction's first
    // word, or operands are read as opcodes.
    if (end <= 0 || end > view.Size) end = view.Size;
    if (start < 0) start = 0;
    const zel_int32* code = view.Code;
    // The end of all the code, not of the range: an instruction that starts below end is printed
    // whole even when its operands lie beyond it.
    const zel_int32* codeEnd = code + view.Size;
    const tZELScriptBlock* block = view.Block;

    const auto showLine = [&](zel_int line) {
        zel_int length = 0;
        const zel_char* text = block->GetLineText(line, &length);
        const tZELString lineText = text ? tZELString(text, length) : tZELString();
        sourceLine(lineText.c_str(), u"", line, data);
    };
    // The next source line not shown yet and the line of the previous
    // instruction; before the first instruction there are none.
    bool started = false;
    zel_int nextLine = 0;
    zel_int previousLine = 0;

    for (zel_int position = start; position < end;) {
        // The position table is read only with a block, so a view without one needs no Positions.
        if (block) {
            const zel_int line =
                    block->PositionToLine(view.Positions->GetSourcePosOfCode(position));
            // The first instruction shows just its own line, even when the walk starts in the
            // middle of a script.
            if (!started || line >= nextLine) {
                if (!started) nextLine = line;
                // At most the line and the two above it, never one shown before.
                const zel_int gap = line - nextLine;
                while (nextLine <= line) {
                    if (gap >= 3 && line - nextLine > 2) {
                        nextLine = line - 2;
                    } else {
                        showLine(nextLine);
                        ++nextLine;
                    }
                }
            } else if (line != previousLine) {
                // Code of a line above (the test of a loop, say) shows its
                // line once more.
                showLine(line);
            }
            started = true;
            previousLine = line;
        }

        zel_int size = 0;
        const tZELString text = ZELFormatInstruction(code + position, codeEnd, position, &size);
        tZELString comment;
        const tZELOpcodeInfo* info = ZELGetOpcodeInfo(code[position]);
        // DataOperand is the operand's word offset; 0 is the opcode's own place and so means none.
        // The test against size keeps the read inside the instruction.
        if (info && info->DataOperand != 0 && info->DataOperand < size && view.HasConstantArea) {
            const zel_int index = ZELOperandDataIndex(code[position + info->DataOperand]);
            comment = u"*";
            AppendNumber(comment, index);
            comment += u" = ";
            // An index outside the constants leaves the comment at "*n = " without a value.
            if (index >= 0 && index < view.ConstantCount)
                comment += ZELDescribeConstant(&view.Constants[index]);
        }
        instruction(text.c_str(), comment.c_str(), position, code + position, size, data);
        // Moves on by at least one word, or a size of 0 would keep the loop at the same position
        // forever.
        position += size > 0 ? size : 1;
    }
}

void ZELDisassemble(const tZELCodeView& view, tZELOutputCallback output, void* data, zel_int start,
                    zel_int end)
{
    // Lives on this stack frame, which is enough because the formatters run only during the walk.
    tZELDisassemblyOutput out{output, data};
    ZELDisassembleWithFormatters(view, ZELFormatDisassemblyLine, ZELFormatDisassemblySourceLine,
                                 &out, start, end);
}

} // namespace ZEL
