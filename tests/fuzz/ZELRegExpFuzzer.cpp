// libFuzzer target: the RegExp class. A pattern and its flags from the input
// are compiled by the constructor, then a short text from the input goes
// through every search member and the match state, `replace` with a text
// and with a function, `split` of the class and of Array, and `_compile`
// with the same parts. The library's effort limit must end a search as an
// engine error (which scripts see as a script error), never as a hang.
//
// Input, as UTF-8: the flag letters on the first line, the pattern on the
// second, then the text. Patterns past 64 code units and texts past 32 are
// cut: the library's effort limit grows with the square of both, and a
// fuzzer is no place to wait for it.

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELRegExpClass.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"

using namespace ZEL;

namespace {

constexpr size_t kLongestPattern = 64;
constexpr size_t kLongestText = 32;

// The replacement function: the match and its part count.
class tReplacer : public tZELDispatch
{
public:
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        if (name)
            return tZELDispatch::CallMember(flags, name, hint, result, numparams, params, objthis);
        if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
        iZELDispatch2* parts = params[0]->AsObjectNoAddRef();
        tZELVariant first;
        ZELThrowFromResultCode(parts->GetMemberByIndex(0, 0, &first, parts));
        if (result)
            *result = tZELString(first) + u"|" +
                      tZELString(static_cast<zel_int>(ZELGetArrayInstance(parts)->Count()));
        return ZEL_R_OK;
    }
};

tZELVariant Text(const std::u16string& text)
{
    return tZELVariant(tZELString(text.c_str(), static_cast<int>(text.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest = ZELFuzz::Bytes(data, size);
    const tZELVariant flags = Text(ZELFuzz::FromUtf8(ZELFuzz::TakeLine(rest)));
    const std::u16string patternText =
            ZELFuzz::FromUtf8(ZELFuzz::TakeLine(rest)).substr(0, kLongestPattern);
    const tZELVariant pattern = Text(patternText);
    const tZELVariant text = Text(ZELFuzz::FromUtf8(rest).substr(0, kLongestText));

    static iZELDispatch2* const regExpClass = ZELCreateRegExpClass();
    const ZELFuzz::tObjectCheck check;
    iZELDispatch2* regexp = nullptr;
    iZELDispatch2* replacer = new tReplacer;
    iZELDispatch2* array = ZELCreateArrayObject();
    try {
        tZELVariant args[] = {pattern, flags};
        tZELVariant* params[] = {&args[0], &args[1]};
        ZELThrowFromResultCode(
                regExpClass->NewInstance(0, nullptr, nullptr, &regexp, 2, params, regExpClass));
        using ZELFuzz::CallMethod;
        (void)CallMethod(regexp, u"test", {text});
        (void)CallMethod(regexp, u"exec", {text});
        (void)CallMethod(regexp, u"match", {text});
        for (int i = 0; i < 4 && CallMethod(regexp, u"test", {text}).AsInteger(); ++i) {
        }
        for (const zel_char* name : {u"matches", u"index", u"lastIndex", u"input", u"lastMatch",
                                     u"lastParen", u"leftContext", u"rightContext", u"start"}) {
            tZELVariant value;
            ZELThrowFromResultCode(regexp->GetMember(0, name, nullptr, &value, regexp), name);
        }
        const tZELVariant zero(zel_int64(0));
        ZELThrowFromResultCode(regexp->SetMember(0, u"start", nullptr, &zero, regexp));
        (void)CallMethod(regexp, u"replace", {text, Text(u"<>")});
        (void)CallMethod(regexp, u"replace", {text, tZELVariant(replacer, nullptr)});
        (void)CallMethod(regexp, u"split", {text});
        (void)CallMethod(regexp, u"split", {text, tZELVariant(), tZELVariant(zel_int64(1))});
        (void)CallMethod(array, u"split",
                         {tZELVariant(regexp, regexp), text, tZELVariant(), zel_int64(1)});
        (void)CallMethod(
                regexp, u"_compile",
                {Text(u"//" + std::u16string(tZELString(flags).c_str()) + u"/" + patternText)});
        (void)CallMethod(regexp, u"exec", {text});
    } catch (const eZEL&) {
        // A pattern the library refuses, or a search past its effort limit.
    }
    array->Release();
    replacer->Release();
    if (regexp) regexp->Release();
    ZELRegExpClearLast();
    return 0;
}
