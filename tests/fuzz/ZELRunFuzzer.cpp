// libFuzzer target: the compiler and the executor together. A small script
// runs on a bare engine with the built-in classes and print(...), under a
// budget of run checks (every loop and every call counts) and a bound on
// memory, so that every input ends: in its result, in a script error or in
// the budget's engine error. Nothing it made may outlive its engine.
//
// Input: one byte of switches, then the text as UTF-8.
//   bit 0  expression mode      bit 2  "-unaryaster compat"
//   bit 1  a result wanted      bit 3  "-evalcontext global"
//                               bit 4  debug mode (object map, stack tracer)

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELVariant.h"

using namespace ZEL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    const std::u16string text = ZELFuzz::FromUtf8(ZELFuzz::Bytes(data + 1, size - 1));

    const ZELFuzz::tConfigScope config;
    ZELEngineConfig.CompatUnaryAsterisk = (switches & 4) != 0;
    ZELEngineConfig.GlobalEvalContext = ZELEngineConfig.WarnEvalOutsideGlobal = (switches & 8) != 0;
    ZELEngineConfig.Debug = ZELEngineConfig.WarnDeletingObject = (switches & 16) != 0;
    ZELFuzz::tRunBounds bounds;
    ZELFuzz::tEngine engine(&bounds);
    tZELVariant result;
    (void)engine.Run(text, (switches & 1) != 0, (switches & 2) ? &result : nullptr);
    return 0;
}
