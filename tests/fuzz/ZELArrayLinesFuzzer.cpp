// libFuzzer target: the line files of Array. `load` reads a text through an
// in-memory text stream into lines; `save` writes them, and what it wrote
// must load as the same lines. `split` cuts the same text at a set of
// delimiters, keeping and dropping empty pieces.
//
// Input, as UTF-8: the delimiter set on the first line, then the text.

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/classes/ZELArray.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELTextStream.h"

using namespace ZEL;

namespace {

std::u16string gText;

class tTextReader final : public iZELTextReadStream
{
public:
    zel_uint Read(tZELString& target, zel_uint count) override
    {
        const size_t left = gText.size() - Position;
        const size_t n = count == 0 || count > left ? left : count;
        target = tZELString(gText.data() + Position, static_cast<int>(n));
        Position += n;
        return static_cast<zel_uint>(n);
    }
    void Destruct() override { delete this; }

private:
    size_t Position = 0;
};

iZELTextReadStream* OpenText(const tZELString&, const tZELString&)
{
    return new tTextReader;
}

std::u16string gWritten;

class tTextWriter final : public iZELTextWriteStream
{
public:
    void Write(const tZELString& text) override
    {
        gWritten.append(text.c_str(), static_cast<size_t>(text.GetLen()));
    }
    void Destruct() override { delete this; }
};

iZELTextWriteStream* CreateText(const tZELString&, const tZELString&)
{
    gWritten.clear();
    return new tTextWriter;
}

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
    const tZELTextReadStreamHook savedReader = ZELTextReadStreamHook;
    const tZELTextWriteStreamHook savedWriter = ZELTextWriteStreamHook;
    ZELTextReadStreamHook = OpenText;
    ZELTextWriteStreamHook = CreateText;
    iZELDispatch2* array = ZELCreateArrayObject();
    try {
        const tZELVariant name(tZELString(u"lines.txt"));
        gText = text;
        (void)ZELFuzz::CallMethod(array, u"load", {name});
        const std::vector<std::u16string> loaded = Lines(array);
        (void)ZELFuzz::CallMethod(array, u"save", {name});
        gText = gWritten;
        (void)ZELFuzz::CallMethod(array, u"load", {name});
        if (Lines(array) != loaded) ZELFuzz::Fail("saved lines load as other lines");

        const tZELVariant whole(tZELString(text.c_str(), static_cast<int>(text.size())));
        (void)ZELFuzz::CallMethod(array, u"split", {delimiters, whole});
        (void)ZELFuzz::CallMethod(array, u"split", {delimiters, whole, tZELVariant(), 1});
    } catch (const eZEL&) {
        // Too many lines is an error, not a crash.
    }
    array->Release();
    ZELTextReadStreamHook = savedReader;
    ZELTextWriteStreamHook = savedWriter;
    return 0;
}
