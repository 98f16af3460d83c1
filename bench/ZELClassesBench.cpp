// The script classes through the object interface beside their cores: a
// global `test` and `exec` walk over 1 MB of text (each `exec` and each
// `test` makes the Array of its match), as a script loop would drive them.

#include "script/classes/ZELRegExpClass.h"
#include "script/runtime/ZELBuiltinClasses.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace ZEL;

namespace {

// About 1 MB of text with a number every 12 code units.
std::u16string Text()
{
    std::u16string text;
    for (int i = 0; text.size() < 1 << 20; ++i)
        text += u"word " + std::u16string(1, u'0' + i % 10) + u"23, ";
    return text;
}

// Plain objects stand in for the Array class.
iZELDispatch2* NewContainerClass()
{
    return new tZELNativeClass(u"Container");
}

void Walk(benchmark::State& state, const zel_char* member)
{
    const tZELBuiltinClassFactory saved =
            ZELSetBuiltinClassFactory(ZELBuiltinArray, NewContainerClass);
    const std::u16string source = Text();
    tZELVariant text(tZELString(source.c_str(), static_cast<int>(source.size())));
    iZELDispatch2* cls = ZELCreateRegExpClass();
    tZELVariant pattern(u"\\d+"), flags(u"g");
    tZELVariant* args[] = {&pattern, &flags};
    iZELDispatch2* re = nullptr;
    if (cls->NewInstance(0, nullptr, nullptr, &re, 2, args, cls) < 0) state.SkipWithError("new");
    tZELVariant* textArg[] = {&text};
    const tZELVariant zero(0);
    int64_t matches = 0;
    for (auto _ : state) {
        re->SetMember(0, u"start", nullptr, &zero, re);
        tZELVariant result;
        for (;;) {
            re->CallMember(0, member, nullptr, &result, 1, textArg, re);
            bool matched = false;
            if (result.Type() == vtObject) {
                // exec answers an Array, empty when nothing matched.
                iZELDispatch2* array = result.AsObjectNoAddRef();
                tZELVariant first;
                matched = array->GetMemberByIndex(ZEL_F_EXISTING_ONLY, 0, &first, array) >= 0;
            } else {
                matched = result.AsInteger() != 0;
            }
            if (!matched) break;
            ++matches;
        }
    }
    state.SetItemsProcessed(matches);
    ZELRegExpClearLast();
    re->Release();
    cls->Release();
    ZELSetBuiltinClassFactory(ZELBuiltinArray, saved);
}

} // namespace

static void BM_ZELRegExpTestWalkThroughObject(benchmark::State& state)
{
    Walk(state, u"test");
}
BENCHMARK(BM_ZELRegExpTestWalkThroughObject)->Unit(benchmark::kMillisecond);

static void BM_ZELRegExpExecWalkThroughObject(benchmark::State& state)
{
    Walk(state, u"exec");
}
BENCHMARK(BM_ZELRegExpExecWalkThroughObject)->Unit(benchmark::kMillisecond);
