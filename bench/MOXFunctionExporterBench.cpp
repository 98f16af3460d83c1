// The function exporter as a plug-in uses it: the 634 texts looked up one per
// call and all in one call, beside a std::unordered_map of the same pairs
// keyed by a string made from each text as the lookup makes its own; and the
// first registration (unpacking the list and filling the name table) beside
// zlib's uncompress of the same list alone.

#include "core/plugins/MOXFunctionExporter.h"
#include "core/plugins/MOXFunctionTableTexts.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace MOX;

namespace {

// The texts as a plug-in hands them over: wide, NUL-terminated.
const std::vector<std::u16string>& WideTexts()
{
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> r;
        for (const char* t : kMOXFunctionTableTexts)
            r.emplace_back(t, t + std::char_traits<char>::length(t));
        return r;
    }();
    return texts;
}

std::vector<const zel_char*> Names()
{
    std::vector<const zel_char*> names;
    for (const std::u16string& t : WideTexts())
        names.push_back(reinterpret_cast<const zel_char*>(t.c_str()));
    return names;
}

void BM_QueryOnePerCall(benchmark::State& state)
{
    iMOXFunctionExporter* exporter = MOXGetFunctionExporter();
    const std::vector<const zel_char*> names = Names();
    void* slot = nullptr;
    for (auto _ : state) {
        for (const zel_char* name : names) {
            benchmark::DoNotOptimize(exporter->QueryFunctions(&name, &slot, 1));
            benchmark::DoNotOptimize(slot);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_QueryOnePerCall);

void BM_QueryAllInOne(benchmark::State& state)
{
    iMOXFunctionExporter* exporter = MOXGetFunctionExporter();
    std::vector<const zel_char*> names = Names();
    std::vector<void*> slots(names.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(exporter->QueryFunctions(names.data(), slots.data(),
                                                          static_cast<zel_uint>(names.size())));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_QueryAllInOne);

// The anchor: the same pairs in a std::unordered_map, each lookup making its
// key from the text as the exporter makes its string.
void BM_UnorderedMapLookup(benchmark::State& state)
{
    iMOXFunctionExporter* exporter = MOXGetFunctionExporter();
    std::vector<const zel_char*> names = Names();
    std::vector<void*> slots(names.size());
    (void)exporter->QueryFunctions(names.data(), slots.data(), static_cast<zel_uint>(names.size()));
    std::unordered_map<std::u16string, void*> map;
    for (size_t i = 0; i < names.size(); i++)
        map.emplace(WideTexts()[i], slots[i]);
    for (auto _ : state) {
        for (const zel_char* name : names) {
            auto it = map.find(std::u16string(reinterpret_cast<const char16_t*>(name)));
            benchmark::DoNotOptimize(it->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_UnorderedMapLookup);

// The first registration: installing the program's own list again empties
// the table, and the next MOXGetFunctionExporter unpacks and fills it.
void BM_FirstRegistration(benchmark::State& state)
{
    tMOXFunctionListOverrides program;
    MOXGetOverrides(program);
    for (auto _ : state) {
        (void)MOXExchangeOverrides(program);
        benchmark::DoNotOptimize(MOXGetFunctionExporter());
    }
}
BENCHMARK(BM_FirstRegistration);

// The anchor: zlib's uncompress of the same packed list.
void BM_ZlibUncompressList(benchmark::State& state)
{
    tMOXFunctionListOverrides program;
    MOXGetOverrides(program);
    std::vector<Bytef> out(program.UnpackedLength);
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &size, program.Packed,
                                            static_cast<uLong>(program.PackedSize)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZlibUncompressList);

} // namespace
