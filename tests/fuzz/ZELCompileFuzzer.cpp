// libFuzzer target: the compiler alone. A game's script text reaches the
// lexer, the directives and the parser as it stands; whatever it holds must
// end in compiled code or a compile error, never a crash or a hang, and the
// contexts it made must all go again.
//
// Input: one byte of switches, then the text.
//   bit 0    expression mode        bit 3  "-evalcontext global"
//   bit 1    a result wanted        bit 4  the compiled code is dumped
//   bit 2    "-unaryaster compat"   bits 5-6  the text's form: 0 narrow text
//            in the system code page, 1 UTF-16LE units, 2 UTF-8, 3 UTF-16LE
//            after its byte-order mark as text files carry it

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"

using namespace ZEL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    const std::string_view bytes = ZELFuzz::Bytes(data + 1, size - 1);
    std::u16string text;
    switch ((switches >> 5) & 3) {
    case 0: text = ZELFuzz::FromNarrow(bytes); break;
    case 1: text = ZELFuzz::FromUtf16(bytes); break;
    case 2: text = ZELFuzz::FromUtf8(bytes); break;
    default:
        text = ZELFuzz::FromUtf16(bytes);
        if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
        break;
    }

    const ZELFuzz::tConfigScope config;
    ZELEngineConfig.CompatUnaryAsterisk = (switches & 4) != 0;
    ZELEngineConfig.GlobalEvalContext = ZELEngineConfig.WarnEvalOutsideGlobal = (switches & 8) != 0;
    // Compiling changes nothing in the engine but the values of the
    // directives; an engine serves inputs until one has used them.
    static tZEL* engine = nullptr;
    static bool directivesUsed = false;
    if (directivesUsed) {
        ZELFuzz::EndEngine(engine);
        engine = nullptr;
    }
    if (!engine) engine = ZELFuzz::NewEngine();

    const ZELFuzz::tObjectCheck check;
    tZELScriptBlock* block = new tZELScriptBlock(engine);
    try {
        block->LoadText(text.c_str());
        block->Parse(text.c_str(), (switches & 1) != 0, (switches & 2) != 0);
        if (switches & 16) block->Dump();
    } catch (const eZEL&) {
        // A compile error is an answer.
    }
    directivesUsed = block->GetUsesConditionalCompilation();
    block->ReleaseContexts();
    block->Release();
    return 0;
}
