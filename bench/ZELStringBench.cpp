// The engine's strings beside the standard library's (BaselineBench.cpp, in
// the same executable): making and dropping a short string, and hashing a
// member name.

#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELString.h"

#include <benchmark/benchmark.h>

using namespace ZEL;

static void BM_ZELStringShortCreate(benchmark::State& state)
{
    for (auto _ : state) {
        tZELString s(u"member_name");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_ZELStringShortCreate);

static void BM_ZELStringLongCreate(benchmark::State& state)
{
    for (auto _ : state) {
        tZELString s(u"a text that is too long for the small-string buffer");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_ZELStringLongCreate);

// Many threads making strings contend for the heap's one lock.
static void BM_ZELStringShortCreateThreaded(benchmark::State& state)
{
    for (auto _ : state) {
        tZELString s(u"member_name");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_ZELStringShortCreateThreaded)->Threads(1)->Threads(4);

static void BM_ZELHashString16(benchmark::State& state)
{
    tZELString name(u"onMouseDoubleClk"); // 16 code units
    for (auto _ : state)
        benchmark::DoNotOptimize(ZELHashString(name));
}
BENCHMARK(BM_ZELHashString16);
