// libFuzzer target: the line files of Array. `load` reads a text through an
// in-memory text stream into lines; `save` writes them, and what it wrote
// must load as the same lines. `split` cuts the same text at a set of
// delimiters, keeping and dropping empty pieces.
//
// Input, as UTF-8: the delimiter set on the first line, then the text.

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/classes/ZELArray.h"
#include "script/runtime/ZELError.h"

using namespace ZEL;

namespace {

std::vector<std::u16string> Lines(iZELDispatch2* array)
{
    std::vector<std::u16string> lines;
    for (const tZELVariant& item : ZELGetArrayInstance(array)->Items) {
        const tZELString text(item);
        lines.emplace_back(text.c_str(), static_cast<size_t>(text.GetLen()));
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest = ZELFuzz::Bytes(data, size);
    const tZELVariant delimiters(tZELString(ZELFuzz::FromUtf8(ZELFuzz::TakeLine(rest)).c_str()));
    const std::u16string text = ZELFuzz::FromUtf8(rest);

    const ZELFuzz::tObjectCheck check;
    ZELFuzz::tMemoryTextFiles files;
    iZELDispatch2* array = ZELCreateArrayObject();
    try {
        const tZELVariant name(tZELString(u"lines.txt"));
        files.Text = text;
        (void)ZELFuzz::CallMethod(array, u"load", {name});
        const std::vector<std::u16string> loaded = Lines(array);
        (void)ZELFuzz::CallMethod(array, u"save", {name});
        files.Text = files.Written;
        (void)ZELFuzz::CallMethod(array, u"load", {name});
        if (Lines(array) != loaded) ZELFuzz::Fail("saved lines load as other lines");

        const tZELVariant whole(tZELString(text.c_str(), static_cast<int>(text.size())));
        (void)ZELFuzz::CallMethod(array, u"split", {delimiters, whole});
        (void)ZELFuzz::CallMethod(array, u"split", {delimiters, whole, tZELVariant(), 1});
    } catch (const eZEL&) {
        // Too many lines is an error, not a crash.
    }
    array->Release();
    return 0;
}
