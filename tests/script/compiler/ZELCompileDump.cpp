/*
 * Compiles one script text without running it and reports the outcome as lines of text. The
 * engine's console and the shared configuration are replaced for the length of the call and put
 * back at the end. The parse fills a fresh block, whose contexts are read for the disassembly and
 * again for the jump check before anything is released.
 */
#include "tests/script/compiler/ZELCompileDump.h"

#include "script/compiler/ZELCompilation.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTestAssembler.h"

#include <memory>

namespace ZELTest {

using namespace ZEL;

std::vector<std::string> CompileAndDisassemble(tZEL* engine, const std::u16string& text,
                                               const tCompileOptions& options)
{
    std::vector<std::string> lines;
    tTestConsole console;
    iZELConsoleOutput* const savedConsole = engine->GetConsoleOutput();
    // The engine holds a pointer to a local object from here on, so the saved console must be back
    // before the return.
    engine->SetConsoleOutput(&console);
    const tZELEngineConfig savedConfig = ZELEngineConfig;
    ZELEngineConfig.CompatUnaryAsterisk = options.CompatUnaryAsterisk;
    ZELEngineConfig.WarnEvalOutsideGlobal = options.WarnEvalOutsideGlobal;

    tZELScriptBlock* block = new tZELScriptBlock(engine);
    block->LoadText(text.c_str());
    std::string error;
    // Kept until the dump is written: the contexts a failed compile leaves
    // open are shown from their builders.
    auto compilation = std::make_unique<tZELCompilation>(block);
    // A caught error becomes text, so what was compiled before it is still dumped.
    try {
        compilation->Parse(text.c_str(), options.ExpressionMode, options.ResultWanted);
    } catch (const eZELScriptError& e) {
        error = "error @" + std::to_string(e.GetPosition()) + ": " + ToUTF8(Units(e.GetMessage()));
    } catch (const eZEL& e) {
        error = "error: " + ToUTF8(Units(e.GetMessage()));
    }
    // Object addresses differ between runs; masking them keeps the lines comparable with a stored
    // golden.
    for (const std::u16string& line : DisassembleBlock(block))
        lines.push_back(MaskAddresses(ToUTF8(line)));
    // Both handlers write a prefix, so even an error with an empty message gives a line.
    if (!error.empty()) lines.push_back(error);
    for (const std::u16string& line : console.Lines)
        lines.push_back("console: " + ToUTF8(line));
    for (const tZELInterCodeContext* context : block->GetContexts()) {
        // Contexts that a failed parse left open are skipped.
        if (!context->IsCompleted()) continue;
        const std::string problems = CheckJumpTargets(context);
        if (!problems.empty())
            lines.push_back("jumps of " + ToUTF8(Units(context->GetQualifiedContextLabel())) +
                            ": " + problems);
    }
    compilation.reset();
    block->ReleaseContexts();
    block->Release();

    ZELEngineConfig = savedConfig;
    engine->SetConsoleOutput(savedConsole);
    return lines;
}

} // namespace ZELTest
