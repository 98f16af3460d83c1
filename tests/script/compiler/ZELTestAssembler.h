// A test assembler: lays out code contexts of a script block by hand, writing
// instructions in the disassembler's own notation, so that the tests of the
// code contexts, of the code generators and of the executor can build exactly
// the code they need and compare disassemblies.
//
// A program is one statement a line; blanks around it are ignored and "//"
// starts a comment (outside a quoted constant):
//
//   context KIND [NAME]   opens a context under the current one through the
//                         block (PushContext); KIND is one of top function
//                         expression property setter getter class; without
//                         NAME the context has none
//   end                   completes the current context (PopContext); labels
//                         are resolved first
//   proxy                 the current class's super class getter proxy becomes
//                         the current context until its "end", which leaves it
//                         for the class to complete
//   entrypoint            the proxy: the next super class's code starts here
//   bind                  the binding point is here
//   scope / endscope      opens or closes a block scope
//   var NAME [%R]         declares a variable (value register R, default 0)
//   data VALUE            adds a constant
//   registers N           the highest register used is at least N
//   word N ...            raw code words
//   warn TEXT             a compile warning at the lexer's position
//   show                  the disassembly of the current context as it is now
//                         goes to the shown lines
//   LABEL:                a label at the next code position
//   [@LINE[:COLUMN]] INSTRUCTION
//                         an instruction written at the source position of
//                         that line and column (both from 1; column 1 when
//                         absent); without "@" the words have no position
//
// An instruction is its mnemonic and operands as the disassembler prints
// them: registers "%n"; constants "*n" (an index) or "*=VALUE" (a constant
// added with AddConstant first); jump targets as a label or an absolute code
// position; "ccl %1-%3"; call arguments "(%3, %4*, *)" or "(...)". VALUE is
// written in the notation of the value tables (ZELTestTables.h): 7, 2.5,
// "text", oct:01AB, void.
//
// Mistakes in a program raise std::runtime_error naming the line.

#pragma once

#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELCompilation.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ZELTest {

class tZELTestAssembler
{
public:
    explicit tZELTestAssembler(ZEL::tZELScriptBlock* block) : Block(block), Compilation(block) {}

    void Assemble(std::string_view program);

    // Lines written by "show", each group after a line "-- show LABEL".
    const std::vector<std::u16string>& GetShown() const { return Shown; }

private:
    struct tFrame
    {
        ZEL::tZELCodeBuilder* Context;
        bool IsProxy;
        std::map<std::string, zel_int> Labels;
        // Jumps to labels not resolved yet: code position, label, line.
        struct tJump
        {
            zel_int Position;
            std::string Label;
            int Line;
        };
        std::vector<tJump> Jumps;
    };

    void Statement(std::string_view text);
    void Instruction(std::string_view text, zel_int sourcePosition);
    void End();
    ZEL::tZELCodeBuilder* Current();
    [[noreturn]] void Fail(const std::string& message) const;

    ZEL::tZELScriptBlock* Block;
    // The contexts are opened and closed as a compile would.
    ZEL::tZELCompilation Compilation;
    std::vector<tFrame> Frames;
    std::vector<std::u16string> Shown;
    int Line = 0;
};

// The code of every context of the block, in the block's order: a line
// "== LABEL [locals L, registers M, data D]" and the disassembly.
std::vector<std::u16string> DisassembleBlock(const ZEL::tZELScriptBlock* block);

// Addresses of objects ("0x" and hexadecimal digits) become "0x<address>",
// so that disassemblies compare across runs.
std::string MaskAddresses(std::string text);

// Empty when every jump of the finished context has a distance in bytes that
// lands on the first word of an instruction; else what is wrong.
std::string CheckJumpTargets(const ZEL::tZELInterCodeContext* context);

} // namespace ZELTest
