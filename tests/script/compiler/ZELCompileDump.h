// A ZEL text compiled and shown as text, for the compiler's goldens and the
// zel-dis tool: the disassembly of every code context of the block (as
// DisassembleBlock shows it, addresses of objects masked), then
//   error @<position>: <message>   the compile error the parse raised
//   console: <line>                what the engine's console received
//   jumps of <context>: <problem>  a finished context's jump that does not
//                                  land on an instruction (none when sound)
// Nothing runs: the contexts are dropped after the disassembly.

#pragma once

#include "script/runtime/ZELEngine.h"

#include <string>
#include <vector>

namespace ZELTest {

struct tCompileOptions
{
    bool ExpressionMode = false;
    bool ResultWanted = false;
    // The engine switches of "-unaryaster compat" and "-evalcontext global",
    // set for this compilation only.
    bool CompatUnaryAsterisk = false;
    bool WarnEvalOutsideGlobal = false;
};

std::vector<std::string> CompileAndDisassemble(ZEL::tZEL* engine, const std::u16string& text,
                                               const tCompileOptions& options);

} // namespace ZELTest
