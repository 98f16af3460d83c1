// The cores of the built-in classes beside outside anchors doing the same
// work in the same run: a global `exec` walk and `replace` over 1 MB of text
// beside the library's own search loop on a wide string, the date-text
// parser beside strptime, and both random generators beside std::mt19937.

#include "script/classes/ZELDateParser.h"
#include "script/classes/ZELLocalTime.h"
#include "script/classes/ZELMathCore.h"
#include "script/classes/ZELMersenneTwister.h"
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
    std::u16string text;
    for (int i = 0; text.size() < 1 << 20; ++i)
        text += u"word " + std::u16string(1, u'0' + i % 10) + u"23, ";
    return text;
}

} // namespace

static void BM_ZELRegExpExecWalk(benchmark::State& state)
{
    const std::u16string source = Text();
    const tZELString text(source.c_str(), static_cast<int>(source.size()));
    tZELRegExpCore re;
    if (!re.Compile(u"\\d+", ZELRegExpFlagsFromString(u"g")).Ok()) state.SkipWithError("compile");
    int64_t matches = 0;
    for (auto _ : state) {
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
    const std::wstring text(source.begin(), source.end());
    const boost::wregex re(L"\\d+");
    int64_t matches = 0;
    for (auto _ : state) {
        boost::wsmatch m;
        auto first = text.cbegin();
        while (boost::regex_search(first, text.cend(), m, re, boost::match_not_dot_null)) {
            benchmark::DoNotOptimize(m[0].second);
            first = m[0].second;
            ++matches;
        }
    }
    state.SetItemsProcessed(matches);
}
BENCHMARK(BM_BoostSearchLoopWide)->Unit(benchmark::kMillisecond);

static void BM_ZELRegExpReplace(benchmark::State& state)
{
    const std::u16string text = Text();
    tZELRegExpCore re;
    if (!re.Compile(u"\\d+", ZELRegExpFlagsFromString(u"g")).Ok()) state.SkipWithError("compile");
    for (auto _ : state)
        benchmark::DoNotOptimize(re.Replace(text, u"#").GetLen());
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
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK(BM_BoostReplaceWide)->Unit(benchmark::kMillisecond);

static void BM_ZELParseDateText(benchmark::State& state)
{
    ZELSetLocalTimeZone("JST-9");
    for (auto _ : state) {
        zel_int32 seconds = 0;
        benchmark::DoNotOptimize(ZELParseDateText(u"Tue, 26 Oct 2010 17:25:59 +0900", seconds));
        benchmark::DoNotOptimize(seconds);
    }
}
BENCHMARK(BM_ZELParseDateText);

static void BM_Strptime(benchmark::State& state)
{
    ZELSetLocalTimeZone("JST-9");
    for (auto _ : state) {
        std::tm t{};
        benchmark::DoNotOptimize(
                strptime("Tue, 26 Oct 2010 17:25:59 +0900", "%a, %d %b %Y %H:%M:%S %z", &t));
        benchmark::DoNotOptimize(timegm(&t));
    }
}
BENCHMARK(BM_Strptime);

static void BM_ZELMathRandom(benchmark::State& state)
{
    ZELSeedMathRandom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZELMathRandom());
}
BENCHMARK(BM_ZELMathRandom);

static void BM_ZELMersenneTwister32(benchmark::State& state)
{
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
