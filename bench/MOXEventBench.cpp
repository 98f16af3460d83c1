// The event queue on its hot paths beside a plain first-in-first-out loop:
// posting and delivering 1k and 10k events in one round (all normal, or mixed
// over the three priorities) beside a std::deque of std::function making the
// same calls on the same no-op target; cancelling and counting a tenth of 10k
// queued events beside one std::erase_if and one std::count_if pass.

#include "core/base/EventIntf.h"
#include "script/runtime/ZELDispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <functional>

using namespace MOX;
using namespace ZEL;

namespace {

// A target whose every method does nothing.
class tNoOp final : public tZELDispatch
{
public:
    zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, zel_int,
                       tZELVariant**, iZELDispatch2*) override
    {
        ++Calls;
        return ZEL_R_OK;
    }
    zel_int64 Calls = 0;
};

// The target and the name every row uses.
struct tFixture
{
    tFixture() : Target(new tNoOp), Name(u"onTimer") {}
    ~tFixture() { Target->Release(); }
    tFixture(const tFixture&) = delete;
    tFixture& operator=(const tFixture&) = delete;

    tNoOp* Target;
    tZELString Name;
};

constexpr zel_uint32 kMixed[] = {MOX_EVENT_NORMAL, MOX_EVENT_EXCLUSIVE, MOX_EVENT_IDLE};

void BM_MOXPostAndDeliver(benchmark::State& state)
{
    const tFixture f;
    const auto count = static_cast<zel_uint32>(state.range(0));
    const bool mixed = state.range(1) != 0;
    for (auto _ : state) {
        for (zel_uint32 i = 0; i < count; ++i)
            MOXPostEvent(nullptr, f.Target, f.Name, 0, mixed ? kMixed[i % 3] : 0, 0, nullptr);
        MOXDeliverEvents();
    }
    if (f.Target->Calls != static_cast<zel_int64>(state.iterations() * count))
        state.SkipWithError("not every event was delivered");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MOXPostAndDeliver)
        ->Args({1000, 0})
        ->Args({1000, 1})
        ->Args({10000, 0})
        ->Args({10000, 1});

void BM_AnchorDequeOfFunctions(benchmark::State& state)
{
    const tFixture f;
    const auto count = static_cast<zel_uint32>(state.range(0));
    std::deque<std::function<void()>> queue;
    for (auto _ : state) {
        for (zel_uint32 i = 0; i < count; ++i)
            queue.emplace_back([target = f.Target, name = f.Name] {
                if (target->IsValid(0, nullptr, nullptr, target) < 0) return;
                (void)target->CallMember(0, name.c_str(), name.GetHint(), nullptr, 0, nullptr,
                                         target);
            });
        while (!queue.empty()) {
            std::function<void()> call = std::move(queue.front());
            queue.pop_front();
            call();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AnchorDequeOfFunctions)->Arg(1000)->Arg(10000);

// 10k queued events whose tags run 1 to 10: a tenth carries each tag.
constexpr zel_uint32 kQueued = 10000;

void FillQueue(const tFixture& f)
{
    for (zel_uint32 i = 0; i < kQueued; ++i)
        MOXPostEvent(nullptr, f.Target, f.Name, i % 10 + 1, 0, 0, nullptr);
}

void BM_MOXCancelATenth(benchmark::State& state)
{
    const tFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        FillQueue(f);
        state.ResumeTiming();
        if (MOXCancelEvents(nullptr, f.Target, f.Name, 3) != kQueued / 10)
            state.SkipWithError("wrong count");
        state.PauseTiming();
        MOXClearEventQueues();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MOXCancelATenth);

void BM_MOXCountATenth(benchmark::State& state)
{
    const tFixture f;
    FillQueue(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(MOXCountEventsInQueue(nullptr, f.Target, f.Name, 3));
    MOXClearEventQueues();
}
BENCHMARK(BM_MOXCountATenth);

// The anchor's queue: the same fields, by value.
struct tRecord
{
    iZELDispatch2* Source;
    iZELDispatch2* Target;
    tZELString Name;
    zel_uint32 Tag;
};

std::deque<tRecord> AnchorQueue(const tFixture& f)
{
    std::deque<tRecord> queue;
    for (zel_uint32 i = 0; i < kQueued; ++i)
        queue.push_back({nullptr, f.Target, f.Name, i % 10 + 1});
    return queue;
}

bool AnchorMatch(const tRecord& r, const tFixture& f, zel_uint32 tag)
{
    return r.Source == nullptr && r.Target == f.Target && r.Tag == tag && r.Name == f.Name;
}

void BM_AnchorEraseIf(benchmark::State& state)
{
    const tFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        std::deque<tRecord> queue = AnchorQueue(f);
        state.ResumeTiming();
        if (std::erase_if(queue, [&](const tRecord& r) { return AnchorMatch(r, f, 3); }) !=
            kQueued / 10)
            state.SkipWithError("wrong count");
        state.PauseTiming();
        queue.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AnchorEraseIf);

void BM_AnchorCountIf(benchmark::State& state)
{
    const tFixture f;
    const std::deque<tRecord> queue = AnchorQueue(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::count_if(queue.begin(), queue.end(), [&](const tRecord& r) {
            return AnchorMatch(r, f, 3);
        }));
}
BENCHMARK(BM_AnchorCountIf);

} // namespace
