// libFuzzer target: the structure texts that `saveStruct` writes, read back
// as the program reads them: as a constant expression. The text is run
// under the same bounds as scripts; when its value is an Array or a
// Dictionary, its own structure text must read back to an equal value (a
// value's nests with their items and entries, every other value exactly).
//
// Input: the text as UTF-8.

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELVariant.h"

using namespace ZEL;

namespace {
constexpr size_t kLongestReadBack = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text = ZELFuzz::FromUtf8(ZELFuzz::Bytes(data, size));
    ZELFuzz::tRunBounds bounds;
    ZELFuzz::tEngine engine(&bounds);
    tZELVariant value;
    if (!engine.Run(text, true, &value) || !ZELFuzz::IsNest(value)) return 0;
    std::u16string saved;
    try {
        saved = ZELFuzz::SaveStruct(value);
    } catch (const eZEL&) {
        // A value nested too deeply to write.
        return 0;
    }
    // A text far beyond what an input can spell out would only measure the
    // memory bound.
    if (saved.size() > kLongestReadBack) return 0;
    // Reading a text of this size back may need more than the rest of the
    // budget, but never more than a budget of its own.
    bounds.Renew();
    tZELVariant back;
    if (!engine.Run(saved, true, &back)) {
        if (bounds.Spent() || bounds.RefusedMemory()) return 0;
        ZELFuzz::Fail("a structure text does not read back");
    }
    if (ZELFuzz::Canonical(value) != ZELFuzz::Canonical(back))
        ZELFuzz::Fail("a structure text reads back as another value");
    return 0;
}
