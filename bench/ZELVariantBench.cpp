// Values: copying a string value (a reference, no text), integer and real
// arithmetic through the operators, building a text with +=, and the text
// forms of numbers.

#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELVariant.h"

#include <benchmark/benchmark.h>

using namespace ZEL;

static void BM_ZELVariantCopyString(benchmark::State& state)
{
    const tZELVariant s(u"member_name");
    for (auto _ : state) {
        tZELVariant copy(s);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_ZELVariantCopyString);

static void BM_ZELVariantIntegerAdd(benchmark::State& state)
{
    tZELVariant sum(zel_int64(0));
    const tZELVariant one(zel_int64(1));
    for (auto _ : state) {
        sum += one;
        benchmark::DoNotOptimize(&sum);
    }
}
BENCHMARK(BM_ZELVariantIntegerAdd);

static void BM_ZELVariantRealDivide(benchmark::State& state)
{
    tZELVariant x(1.0);
    const tZELVariant d(1.0000001);
    for (auto _ : state) {
        x /= d;
        benchmark::DoNotOptimize(&x);
    }
}
BENCHMARK(BM_ZELVariantRealDivide);

// 10^5 appends of two code units, in place.
static void BM_ZELVariantStringBuild(benchmark::State& state)
{
    const tZELVariant piece(u"ab");
    for (auto _ : state) {
        tZELVariant s(u"");
        for (int i = 0; i < 100000; ++i)
            s += piece;
        benchmark::DoNotOptimize(&s);
    }
}
BENCHMARK(BM_ZELVariantStringBuild);

static void BM_ZELRealToString(benchmark::State& state)
{
    for (auto _ : state) {
        tZELString s = tZELString::Adopt(ZELRealToString(1234.5678));
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_ZELRealToString);

static void BM_ZELStringToNumber(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZELStringToReal(u"1234.5678e-3"));
}
BENCHMARK(BM_ZELStringToNumber);
