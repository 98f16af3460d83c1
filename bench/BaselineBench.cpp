// Reference points measured in the same run as the engine's own benchmarks:
// what the standard library pays for the same work.

#include <benchmark/benchmark.h>

#include <string>

static void BM_StdU16StringShortCreate(benchmark::State& state)
{
    for (auto _ : state) {
        std::u16string s(u"member_name");
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdU16StringShortCreate);

static void BM_StdU16StringLongCreate(benchmark::State& state)
{
    for (auto _ : state) {
        std::u16string s(u"a text that is too long for the small-string buffer");
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdU16StringLongCreate);
