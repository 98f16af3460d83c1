/*
 * Spreads a round of tasks over the calling thread and a set of parked worker threads.
 * MOXBeginThreadTask adjusts the number of workers, MOXExecThreadTask is called once for each
 * task, and MOXEndThreadTask waits for the workers used. Work and completion pass through the Go
 * and Done flags under the pool's lock, but the round's counters are changed without it, so one
 * thread must make all three calls. A task's data must stay valid until the round has ended.
 */
#include "core/visual/MOXDrawThreadPool.h"

#include "core/base/MOXCPUCheck.h"
#include "core/visual/MOXVisualPlatform.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace MOX {

namespace {

// Includes the calling thread, so there are at most seven workers.
constexpr zel_int kMaxThreads = 8;
// An ideal processor that leaves the choice to the system.
constexpr zel_uint32 kAnyProcessor = 32;

// ThreadInfo: one worker. Go and Done act as auto-reset events under the
// pool's lock: set by one side, consumed by the wait of the other.
struct tWorker
{
    bool Terminate = false;
    bool Go = false;
    bool Done = false;
    tMOXThreadTask Task = nullptr;
    void* TaskData = nullptr;
    std::condition_variable GoSignal;
};

struct tDrawPool
{
    std::mutex Lock;
    std::condition_variable DoneSignal;
    std::vector<std::shared_ptr<tWorker>> Workers;
    std::vector<zel_uint32> Processors;
    zel_int TaskCount = 0;
    zel_int TasksIssued = 0;
    zel_int NextWorker = 0;
    zel_int DrawThreadNum = 1;
    zel_int ProcessorCount = 0; // 0 until asked
    tMOXDrawThreadOverrides Overrides;
};

// Made once and never freed: workers parked at exit wait on its lock.
tDrawPool& DrawPool()
{
    static tDrawPool* pool = new tDrawPool;
    return *pool;
}

// MOXDrawThreadProc.
void DrawThreadProc(tDrawPool& pool, std::shared_ptr<tWorker> info, zel_uint32 processor,
                    std::function<void(zel_uint32)> setIdeal)
{
    if (setIdeal)
        setIdeal(processor);
    else
        MOXSetCurrentThreadIdealProcessor(processor);
    std::unique_lock<std::mutex> lock(pool.Lock);
    for (;;) {
        // The first pass reports that the thread has started, which AddWorker waits for; later
        // passes report a finished task.
        info->Done = true;
        pool.DoneSignal.notify_all();
        // The flag is tested under the lock, so a Go set before the wait begins is not missed and
        // a spurious wake starts nothing.
        info->GoSignal.wait(lock, [&info] { return info->Go; });
        info->Go = false;
        if (info->Terminate) break;
        // The task is copied under the lock and run without it, so that workers run in parallel
        // and the caller can hand out more.
        const tMOXThreadTask task = info->Task;
        void* const data = info->TaskData;
        lock.unlock();
        task(data);
        lock.lock();
    }
}

void BuildProcessorList(tDrawPool& pool)
{
    const auto& mask = pool.Overrides.AffinityMask ? pool.Overrides.AffinityMask
                                                   : MOXGetCPUCheckPlatform().AffinityMask;
    const zel_uint32 bits = mask ? mask() : 0;
    for (zel_uint32 i = 0; i < 32; ++i)
        if (bits & (zel_uint32(1) << i)) pool.Processors.push_back(i);
    // The list must not stay empty, since AddWorker divides by its size. A mask of 5 gives
    // processors 0 and 2; no mask, or 0, gives the single entry that leaves the choice open.
    if (pool.Processors.empty()) pool.Processors.push_back(kAnyProcessor);
}

void AddWorker(tDrawPool& pool)
{
    auto info = std::make_shared<tWorker>();
    // Workers take the processors in turn: with two in the list, the third worker gets the first
    // again.
    const zel_uint32 processor = pool.Processors[pool.Workers.size() % pool.Processors.size()];
    std::thread(DrawThreadProc, std::ref(pool), info, processor, pool.Overrides.SetIdealProcessor)
            .detach();
    std::unique_lock<std::mutex> lock(pool.Lock);
    pool.DoneSignal.wait(lock, [&info] { return info->Done; });
    // The start report is consumed here; otherwise the end of the first round would take it for a
    // finished task.
    info->Done = false;
    pool.Workers.push_back(std::move(info));
}

void EndLastWorker(tDrawPool& pool)
{
    std::lock_guard<std::mutex> lock(pool.Lock);
    const std::shared_ptr<tWorker>& info = pool.Workers.back();
    // The worker sees Terminate only after Go wakes it. It is not joined, and its own shared
    // pointer keeps the record alive after the pool drops it.
    info->Terminate = true;
    info->Go = true;
    info->GoSignal.notify_one();
    pool.Workers.pop_back();
}

} // namespace

zel_int MOXGetDrawThreadNum()
{
    return DrawPool().DrawThreadNum;
}

void MOXSetDrawThreadNum(zel_int count)
{
    DrawPool().DrawThreadNum = count;
}

zel_int MOXGetProcessorNum()
{
    tDrawPool& pool = DrawPool();
    // Asked once and kept, at no less than 1; installing overrides clears the stored number.
    if (pool.ProcessorCount == 0)
        pool.ProcessorCount =
                std::max(1, pool.Overrides.ProcessorCount ? pool.Overrides.ProcessorCount()
                                                          : MOXQueryProcessorCount());
    return pool.ProcessorCount;
}

zel_int MOXGetThreadNum()
{
    const zel_int count = DrawPool().DrawThreadNum;
    // A setting of 0 or less means one thread per processor, still under the limit: 12 processors
    // give 8 threads.
    return std::min(count <= 0 ? MOXGetProcessorNum() : count, kMaxThreads);
}

zel_int MOXGetThreadTaskNum(zel_int pixelCount, float cost)
{
    // Small jobs stay on one thread. At a cost of 2, 1999 pixels give 1, while 2000 pixels already
    // get the full thread count.
    return double(cost) * 1000 > double(pixelCount) ? 1 : MOXGetThreadNum();
}

void MOXBeginThreadTask(zel_int taskCount)
{
    tDrawPool& pool = DrawPool();
    pool.TaskCount = taskCount;
    pool.TasksIssued = 0;
    pool.NextWorker = 0;
    const size_t workers = size_t(MOXGetThreadNum() - 1);
    // Built before AddWorker needs it. Workers that already run keep the processor they started
    // with.
    if (pool.Processors.empty()) BuildProcessorList(pool);
    while (pool.Workers.size() < workers)
        AddWorker(pool);
    while (pool.Workers.size() > workers)
        EndLastWorker(pool);
}

void MOXExecThreadTask(tMOXThreadTask task, void* data)
{
    tDrawPool& pool = DrawPool();
    // The last task runs here; so does every task when there is no worker
    // to wait for (a round of more bands than threads at one thread).
    if (++pool.TasksIssued == pool.TaskCount || pool.Workers.empty()) {
        task(data);
        return;
    }
    std::unique_lock<std::mutex> lock(pool.Lock);
    tWorker* worker = nullptr;
    if (pool.NextWorker < zel_int(pool.Workers.size())) {
        worker = pool.Workers[size_t(pool.NextWorker++)].get();
    } else {
        // Every worker has a band: the first to finish takes the next.
        pool.DoneSignal.wait(lock, [&pool, &worker] {
            for (const std::shared_ptr<tWorker>& w : pool.Workers)
                if (w->Done) worker = w.get();
            return worker != nullptr;
        });
        // Clears the report of the previous task, so that MOXEndThreadTask waits for the new one.
        worker->Done = false;
    }
    worker->Task = task;
    worker->TaskData = data;
    worker->Go = true;
    worker->GoSignal.notify_one();
}

void MOXEndThreadTask()
{
    tDrawPool& pool = DrawPool();
    if (pool.NextWorker == 0) return;
    std::unique_lock<std::mutex> lock(pool.Lock);
    // Only workers used in this round are waited for; the others got no Go and would not report.
    const auto used = pool.Workers.begin() + pool.NextWorker;
    pool.DoneSignal.wait(lock, [&pool, used] {
        return std::all_of(pool.Workers.begin(), used,
                           [](const std::shared_ptr<tWorker>& w) { return w->Done; });
    });
    // Leaves the flags clear for the next round. Once workers were used, a second call without a
    // new MOXBeginThreadTask would wait for reports that do not come.
    for (auto w = pool.Workers.begin(); w != used; ++w)
        (*w)->Done = false;
}

tMOXDrawThreadOverrides MOXExchangeOverrides(tMOXDrawThreadOverrides overrides)
{
    tDrawPool& pool = DrawPool();
    tMOXDrawThreadOverrides old = std::exchange(pool.Overrides, std::move(overrides));
    // Both cached values came from the old overrides, so they are dropped and asked for again on
    // next use.
    pool.ProcessorCount = 0;
    pool.Processors.clear();
    return old;
}

void MOXGetOverrides(tMOXDrawThreadOverrides& record)
{
    record = DrawPool().Overrides;
}

zel_int MOXGetDrawThreadWorkerCount()
{
    return zel_int(DrawPool().Workers.size());
}

} // namespace MOX
