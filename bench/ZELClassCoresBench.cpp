// The cores of the built-in classes beside outside anchors doing the same
// work in the same run: a global `exec` walk and `replace` over 1 MB of text
// beside the library's own search loop on a wide string, the date-text
// parser beside strptime, and both random generators beside std::mt19937.
// Then the RegExp class through the object interface beside its core: a
// global `test` and `exec` walk over the same text (each `exec` and each
// `test` makes the Array of its match), as a script loop would drive them.

#include "script/classes/ZELDateParser.h"
#include "script/classes/ZELLocalTime.h"
#include "script/classes/ZELMathCore.h"
#include "script/classes/ZELMersenneTwister.h"
#include "script/classes/ZELRegExpClass.h"
#include "script/classes/ZELRegExpCore.h"

#include <benchmark/benchmark.h>
#include <boost/regex.hpp>

#include <ctime>
#include <random>
#include <string>

using namespace ZEL;

namespace {

// About 1 MB of text with a number every 12 code units.
std::u16string Text()
{
    // A piece such as "word 023, " is 10 code units, so the loop stops after 104858 pieces with
    // 1048580 units. A full walk therefore finds 104858 numbers.
    std::u16string text;
    for (int i = 0; text.size() < 1 << 20; ++i)
        text += u"word " + std::u16string(1, u'0' + i % 10) + u"23, ";
    return text;
}

void Walk(benchmark::State& state, const zel_char* member)
{
    // The walk keeps its place in the RegExp object between calls: the same text is passed again
    // and again until a call reports no match. One pass makes 104858 matching calls and a last one
    // that fails.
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
        // Each pass must begin at the front of the text, wherever the previous walk left the
        // object.
        re->SetMember(0, u"start", nullptr, &zero, re);
        tZELVariant result;
        for (;;) {
            re->CallMember(0, member, nullptr, &result, 1, textArg, re);
            bool matched = false;
            if (result.Type() == vtObject) {
                // exec answers an Array, empty when nothing matched.
                iZELDispatch2* array = result.AsObjectNoAddRef();
                // The flag makes a missing element 0 come back as a negative code, which tells an
                // empty Array from a match. The array is borrowed from result, so it isn't
                // released here.
                tZELVariant first;
                matched = array->GetMemberByIndex(ZEL_F_EXISTING_ONLY, 0, &first, array) >= 0;
            } else {
                matched = result.AsInteger() != 0;
            }
            if (!matched) break;
            ++matches;
        }
    }
    // matches already runs over all passes, so it isn't multiplied by the iterations.
    state.SetItemsProcessed(matches);
    ZELRegExpClearLast();
    re->Release();
    cls->Release();
}

} // namespace

static void BM_ZELRegExpExecWalk(benchmark::State& state)
{
    const std::u16string source = Text();
    const tZELString text(source.c_str(), static_cast<int>(source.size()));
    tZELRegExpCore re;
    // The pattern is compiled once, outside the loop, so matching alone is timed.
    if (!re.Compile(u"\\d+", ZELRegExpFlagsFromString(u"g")).Ok()) state.SkipWithError("compile");
    int64_t matches = 0;
    for (auto _ : state) {
        // Exec moves on through the text by the core's own state, so the start is put back before
        // each walk.
        re.Start = 0;
        while (re.Exec(text).Matched) {
            benchmark::DoNotOptimize(re.GetLastIndex());
            ++matches;
        }
    }
    state.SetItemsProcessed(matches);
}
BENCHMARK(BM_ZELRegExpExecWalk)->Unit(benchmark::kMillisecond);

static void BM_BoostSearchLoopWide(benchmark::State& state)
{
    const std::u16string source = Text();
    // Each code unit becomes one wchar_t. The text is plain ASCII, so the anchor searches the same
    // characters at the same positions.
    const std::wstring text(source.begin(), source.end());
    const boost::wregex re(L"\\d+");
    int64_t matches = 0;
    for (auto _ : state) {
        boost::wsmatch m;
        auto first = text.cbegin();
        // The search resumes at the end of the last match. This ends because \d+ takes at least
        // one digit; a pattern that can match nothing would stay in place for ever.
        while (boost::regex_search(first, text.cend(), m, re, boost::match_not_dot_null)) {
            benchmark::DoNotOptimize(m[0].second);
            first = m[0].second;
            ++matches;
        }
    }
    state.SetItemsProcessed(matches);
}
BENCHMARK(BM_BoostSearchLoopWide)->Unit(benchmark::kMillisecond);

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

static void BM_ZELRegExpReplace(benchmark::State& state)
{
    const std::u16string text = Text();
    tZELRegExpCore re;
    if (!re.Compile(u"\\d+", ZELRegExpFlagsFromString(u"g")).Ok()) state.SkipWithError("compile");
    for (auto _ : state)
        benchmark::DoNotOptimize(re.Replace(text, u"#").GetLen());
    // Two bytes per UTF-16 unit: 1048580 units count as 2097160 bytes a pass.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK(BM_ZELRegExpReplace)->Unit(benchmark::kMillisecond);

static void BM_BoostReplaceWide(benchmark::State& state)
{
    const std::u16string source = Text();
    const std::wstring text(source.begin(), source.end());
    const boost::wregex re(L"\\d+");
    for (auto _ : state)
        benchmark::DoNotOptimize(
                boost::regex_replace(text, re, L"#", boost::regex_constants::format_literal)
                        .size());
    // The factor stays 2 although wchar_t may be wider, so that both replace benchmarks count the
    // same text as the same number of bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK(BM_BoostReplaceWide)->Unit(benchmark::kMillisecond);

static void BM_ZELParseDateText(benchmark::State& state)
{
    // In POSIX notation the sign is reversed: JST-9 lies nine hours ahead of UTC, the same offset
    // as the +0900 in the text.
    ZELSetLocalTimeZone("JST-9");
    for (auto _ : state) {
        zel_int32 seconds = 0;
        benchmark::DoNotOptimize(ZELParseDateText(u"Tue, 26 Oct 2010 17:25:59 +0900", seconds));
        // The parsed time comes back through this reference argument, so it must count as used
        // along with the return value.
        benchmark::DoNotOptimize(seconds);
    }
}
BENCHMARK(BM_ZELParseDateText);

static void BM_Strptime(benchmark::State& state)
{
    ZELSetLocalTimeZone("JST-9");
    for (auto _ : state) {
        // strptime needn't set every field, so the structure starts from zero on each pass.
        std::tm t{};
        benchmark::DoNotOptimize(
                strptime("Tue, 26 Oct 2010 17:25:59 +0900", "%a, %d %b %Y %H:%M:%S %z", &t));
        // timegm reads the fields as UTC and needs no local time zone.
        benchmark::DoNotOptimize(timegm(&t));
    }
}
BENCHMARK(BM_Strptime);

static void BM_ZELMathRandom(benchmark::State& state)
{
    // The generator's state lives outside this function; a fixed seed starts each run of the
    // benchmark from the same point.
    ZELSeedMathRandom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZELMathRandom());
}
BENCHMARK(BM_ZELMathRandom);

static void BM_ZELMersenneTwister32(benchmark::State& state)
{
    // 5489 is the default seed of std::mt19937, and the anchor below is given the same one. Both
    // draw 32 bits per call, so the times compare directly.
    tZELMersenneTwister mt(5489u);
    for (auto _ : state)
        benchmark::DoNotOptimize(mt.Next32());
}
BENCHMARK(BM_ZELMersenneTwister32);

static void BM_StdMt19937(benchmark::State& state)
{
    std::mt19937 mt(5489u);
    for (auto _ : state)
        benchmark::DoNotOptimize(mt());
}
BENCHMARK(BM_StdMt19937);
