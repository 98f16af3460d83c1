#include "pixel/MOXPixelOverrides.h"

#include <atomic>

namespace MOX {

namespace {

// Each field alone, so that a reader on another thread never takes a lock.
std::atomic<iMOXCPUProbe*> gProbe{nullptr};
std::atomic<tMOXCPUTypeSource> gCPUType{nullptr};
std::atomic<tMOXPixelLogSink> gLogSink{nullptr};

} // namespace

tMOXPixelOverrides MOXExchangeOverrides(tMOXPixelOverrides overrides)
{
    return {gProbe.exchange(overrides.Probe), gCPUType.exchange(overrides.CPUType),
            gLogSink.exchange(overrides.LogSink)};
}

void MOXGetOverrides(tMOXPixelOverrides& record)
{
    record = {gProbe.load(), gCPUType.load(), gLogSink.load()};
}

} // namespace MOX
