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
#include "tests/script/conformance/ZELScriptRunner.h"

#include <cstdio>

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
    const std::u16string before = ZELFuzz::Canonical(value);
    const std::u16string after = ZELFuzz::Canonical(back);
    if (before != after) {
        std::fprintf(stderr, "written:\n%s\nvalue: %s\nread back: %s\n",
                     ZELTest::AsUTF8(saved).c_str(), ZELTest::AsUTF8(before).c_str(),
                     ZELTest::AsUTF8(after).c_str());
        ZELFuzz::Fail("a structure text reads back as another value");
    }
    return 0;
}
