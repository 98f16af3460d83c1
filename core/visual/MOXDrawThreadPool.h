// The draw-thread pool: the heavier bitmap operations split their target
// rectangle into bands of rows and run them at once on a few worker threads,
// the calling GUI thread taking the last band itself.
//
// Only the GUI thread calls it, in rounds that never nest:
// MOXBeginThreadTask(n), exactly n calls of MOXExecThreadTask, then
// MOXEndThreadTask, which returns when every band has run. The band
// functions touch only their own rows, raise nothing and never touch script
// state or bitmap counts; the caller prepares everything shared before the
// round.
//
// Workers are made by the first round that needs them and kept; every round
// first brings their number to MOXGetThreadNum() - 1, so lowering
// System.drawThreadNum ends the surplus (detached: they end by themselves)
// and raising it makes more. Workers prefer the processors the process may
// run on, in turn. The pool is never shut down: its state lives for the
// process, so parked workers never touch anything freed at exit.

#pragma once

#include "core/base/SystemIntf.h"

#include <functional>

namespace MOX {

// MOXGetDrawThreadNum and MOXSetDrawThreadNum (System.drawThreadNum,
// "-drawthread") and MOXGetProcessorNum (System.processorNum) are declared
// with the System class and defined here.

// The threads a round uses: the set count, or the processor count when it is
// 0 or negative (as System.drawThreadNum reads it), never more than 8.
[[nodiscard]] zel_int MOXGetThreadNum();

// The bands for an operation over pixelCount pixels whose cost factor is
// cost: 1 when cost * 1000 is greater than pixelCount, else MOXGetThreadNum().
[[nodiscard]] zel_int MOXGetThreadTaskNum(zel_int pixelCount, float cost);

using tMOXThreadTask = void (*)(void* data);

void MOXBeginThreadTask(zel_int taskCount);
// The last task of a round runs on the calling thread, the others on workers.
void MOXExecThreadTask(tMOXThreadTask task, void* data);
void MOXEndThreadTask();

// What the pool asks of the system; tests replace it. Empty members use the
// system: the processor count, the affinity mask of the processor check's
// platform (MOXCPUCheck.h), the ideal processor of the calling thread.
struct tMOXDrawThreadOverrides
{
    std::function<zel_int()> ProcessorCount;
    std::function<zel_uint32()> AffinityMask;
    std::function<void(zel_uint32 processor)> SetIdealProcessor;
};
// Installs a record and answers the one it replaces (tMOXOverrideScope);
// the cached processor count and list are forgotten (workers already made
// keep their processors).
tMOXDrawThreadOverrides MOXExchangeOverrides(tMOXDrawThreadOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXDrawThreadOverrides& record);
// Tests only: the workers the pool holds now.
[[nodiscard]] zel_int MOXGetDrawThreadWorkerCount();

} // namespace MOX
