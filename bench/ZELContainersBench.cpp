// Array and structure texts: the sorts of Array.sort beside the standard
// library's sorts over the same values with the same comparison, reading items
// through the object interface beside a vector, and saveStruct beside a
// hand-written writer of the same text.

#include "script/classes/ZELArray.h"
#include "script/classes/ZELArraySort.h"
#include "script/classes/ZELTextFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace ZEL;

namespace {

// Builds n values in the range 0 to 999999. The generator is seeded alike on each call, so every
// sort is handed the same sequence for the same n, and the values repeat now and then, which gives
// the sorts ties to deal with.
tZELValueVector RandomIntegers(size_t n)
{
    std::mt19937 random(7);
    tZELValueVector items;
    for (size_t i = 0; i < n; ++i)
        items.emplace_back(static_cast<zel_int64>(random() % 1000000));
    return items;
}

// The numbers are not padded, so the texts differ in length: 42 gives "item 42" and 99999 gives
// "item 99999". All share the first five code units, which a comparison has to pass before it
// finds a difference.
tZELValueVector RandomStrings(size_t n)
{
    std::mt19937 random(7);
    tZELValueVector items;
    for (size_t i = 0; i < n; ++i)
        items.emplace_back(tZELString(u"item ") +
                           tZELString(static_cast<zel_int>(random() % 100000)));
    return items;
}

// A function object of the kind scripts pass: x < y through CallMember.
class tLess : public tZELDispatch
{
public:
    zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant* result, zel_int,
                       tZELVariant** params, iZELDispatch2*) override
    {
        // The name, the hint and the count are ignored, so the caller must pass two arguments. A
        // null result is allowed and skips the comparison.
        if (result) *result = params[0]->GreaterThan(*params[1]);
        return ZEL_R_OK;
    }
};

// Runs one sort over fresh copies of input, which itself stays unsorted for the next iteration.
template <typename SortT>
void SortBench(benchmark::State& state, const tZELValueVector& input, SortT sort)
{
    for (auto _ : state) {
        // Sorting is in place, so without this copy every iteration after the first would sort
        // sorted data. Copying and freeing the items is part of the measured time, equally for
        // each sort compared.
        tZELValueVector items(input);
        sort(items);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

const auto kLessThan = [](const tZELVariant& x, const tZELVariant& y) { return x.GreaterThan(y); };

// The sorts compared, all with "<" on the values.
using tSort = void (*)(tZELValueVector&);

void ArraySort(tZELValueVector& v)
{
    // Made on the first call and kept, so later iterations pay only for the check that it exists.
    static const ZELSortComparator before(u'+');
    ZELUnstableSortItems(v, before);
}

void ArrayStableSort(tZELValueVector& v)
{
    static const ZELSortComparator before(u'+');
    ZELStableSortItems(v, before);
}

void StdSort(tZELValueVector& v)
{
    std::sort(v.begin(), v.end(), kLessThan);
}

void StdStableSort(tZELValueVector& v)
{
    std::stable_sort(v.begin(), v.end(), kLessThan);
}

} // namespace

static void BM_SortIntegers(benchmark::State& state, tSort sort)
{
    // The argument given with Arg is the number of items. The input is built before SortBench
    // enters its timed loop and lives until that call returns.
    SortBench(state, RandomIntegers(static_cast<size_t>(state.range(0))), sort);
}
BENCHMARK_CAPTURE(BM_SortIntegers, Array, ArraySort)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_SortIntegers, Std, StdSort)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_SortIntegers, ArrayStable, ArrayStableSort)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_SortIntegers, StdStable, StdStableSort)->Arg(100000)->Arg(1000000);

static void BM_ArraySortSortedIntegers(benchmark::State& state)
{
    tZELValueVector input = RandomIntegers(static_cast<size_t>(state.range(0)));
    // Puts the input in order once, outside the timing; each iteration then sorts a copy that is
    // already sorted.
    std::sort(input.begin(), input.end(), kLessThan);
    SortBench(state, input, ArraySort);
}
BENCHMARK(BM_ArraySortSortedIntegers)->Arg(1000000);

static void BM_SortStrings(benchmark::State& state, tSort sort)
{
    SortBench(state, RandomStrings(100000), sort);
}
BENCHMARK_CAPTURE(BM_SortStrings, Array, ArraySort);
BENCHMARK_CAPTURE(BM_SortStrings, Std, StdSort);

static void BM_ArraySortFunction(benchmark::State& state)
{
    auto* less = new tLess;
    // The comparator is given a script-style function object in place of the order character, so
    // comparisons go through tLess::CallMember.
    const ZELSortComparator before{tZELVariant(static_cast<iZELDispatch2*>(less))};
    // Gives up the reference from new. From here the object lives by the one held in before, which
    // therefore has to outlast the sorts.
    less->Release();
    SortBench(state, RandomIntegers(100000),
              [&](tZELValueVector& v) { ZELUnstableSortItems(v, before); });
}
BENCHMARK(BM_ArraySortFunction);

static void BM_StdSortFunction(benchmark::State& state)
{
    auto* less = new tLess;
    SortBench(state, RandomIntegers(100000), [&](tZELValueVector& v) {
        std::sort(v.begin(), v.end(), [&](const tZELVariant& x, const tZELVariant& y) {
            // CallMember takes pointers to non-const values while std::sort hands out const
            // references, so both operands are copied for each comparison, and that cost is
            // measured too.
            tZELVariant a(x), b(y), r;
            tZELVariant* params[] = {&a, &b};
            less->CallMember(0, nullptr, nullptr, &r, 2, params, less);
            return static_cast<bool>(r);
        });
    });
    // The lambda holds only a raw pointer, so the reference must be kept until SortBench has
    // returned.
    less->Release();
}
BENCHMARK(BM_StdSortFunction);

static void BM_ArrayGetMemberByIndex(benchmark::State& state)
{
    iZELDispatch2* array = ZELCreateArrayObject();
    // Replaces the whole item vector of the new array, so that indices 0 to 999 can be read.
    ZELGetArrayInstance(array)->Items = RandomIntegers(1000);
    tZELVariant v;
    zel_int i = 0;
    for (auto _ : state) {
        array->GetMemberByIndex(0, i, &v, array);
        benchmark::DoNotOptimize(&v);
        // Walks the items in a circle: 998 is followed by 999, then by 0, so the index stays in
        // range however many iterations run.
        i = (i + 1) % 1000;
    }
    array->Release();
}
BENCHMARK(BM_ArrayGetMemberByIndex);

static void BM_VectorIndexRead(benchmark::State& state)
{
    const tZELValueVector items = RandomIntegers(1000);
    tZELVariant v;
    size_t i = 0;
    for (auto _ : state) {
        // Assigns into a variant that lives across iterations, as the read through
        // GetMemberByIndex does, so the two loops differ in how the item is reached.
        v = items[i];
        benchmark::DoNotOptimize(&v);
        i = (i + 1) % 1000;
    }
}
BENCHMARK(BM_VectorIndexRead);

namespace {

// Counts the text written.
class tNullWriter final : public iZELTextWriteStream
{
public:
    // Adds up lengths and stores no text, which keeps the cost of a growing buffer out of the
    // saveStruct timing.
    void Write(const tZELString& text) override { Length += static_cast<size_t>(text.GetLen()); }
    // Nothing to free: the writer is a local variable of the benchmark loop.
    void Destruct() override {}
    size_t Length = 0;
};

// 1000 arrays of 100 integers, the texts of nest depth 2.
iZELDispatch2* Nest()
{
    // The caller receives the creating reference to top and must release it. The integers run from
    // 0 to 99999 without repeats; array 2, item 5 holds 205.
    iZELDispatch2* top = ZELCreateArrayObject();
    for (int i = 0; i < 1000; ++i) {
        iZELDispatch2* inner = ZELCreateArrayObject();
        for (int k = 0; k < 100; ++k)
            ZELGetArrayInstance(inner)->Append(tZELVariant(i * 100 + k));
        ZELGetArrayInstance(top)->Append(tZELVariant(inner, inner));
        // Drops the creating reference once the item in top refers to the inner array, so
        // releasing top later frees the inner ones as well.
        inner->Release();
    }
    return top;
}

} // namespace

static void BM_SaveStructToNull(benchmark::State& state)
{
    iZELDispatch2* top = Nest();
    for (auto _ : state) {
        tNullWriter writer;
        // Each save starts with an empty stack of its own, so nothing carries over from the
        // previous iteration.
        ZELArrayStructureStack stack;
        ZELSaveStructuredValue(tZELVariant(top, top), stack, writer, tZELString());
        benchmark::DoNotOptimize(writer.Length);
    }
    // Counts the 1000 * 100 integers of one save; the inner arrays themselves are not counted.
    state.SetItemsProcessed(state.iterations() * 100000);
    top->Release();
}
BENCHMARK(BM_SaveStructToNull);

static void BM_HandWrittenStructText(benchmark::State& state)
{
    std::vector<std::vector<zel_int64>> nest(1000);
    for (int i = 0; i < 1000; ++i)
        for (int k = 0; k < 100; ++k)
            nest[i].push_back(i * 100 + k);
    for (auto _ : state) {
        // The string starts anew in each iteration, so its growth is timed, unlike in
        // BM_SaveStructToNull, whose writer keeps no text.
        std::u16string text = u"(const) [\r\n";
        for (size_t i = 0; i < nest.size(); ++i) {
            text += u" (const) [\r\n";
            for (size_t k = 0; k < nest[i].size(); ++k) {
                text += u"  ";
                const std::string digits = std::to_string(nest[i][k]);
                // The digits are ASCII, so appending them char by char widens each to the right
                // UTF-16 code unit.
                text.append(digits.begin(), digits.end());
                // The comma goes between items only: k = 98 is followed by a comma and a line
                // break, k = 99 by the line break alone. The inner arrays are separated in the
                // same way below.
                text += k + 1 < nest[i].size() ? u",\r\n" : u"\r\n";
            }
            text += i + 1 < nest.size() ? u" ],\r\n" : u" ]\r\n";
        }
        text += u"]";
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_HandWrittenStructText);

static void BM_AssignStruct(benchmark::State& state)
{
    iZELDispatch2* top = Nest();
    for (auto _ : state) {
        ZELArrayStructureStack stack;
        // The copy goes out of scope at the end of the iteration, so the time covers dropping it
        // as well as making it.
        const tZELVariant copy = ZELCopyStructuredValue(tZELVariant(top, top), stack);
        benchmark::DoNotOptimize(&copy);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    top->Release();
}
BENCHMARK(BM_AssignStruct);
