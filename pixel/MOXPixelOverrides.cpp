#include "pixel/MOXPixelOverrides.h"

#include <atomic>

namespace MOX {

namespace {

// Each field alone, so that a reader on another thread never takes a lock.
std::atomic<iMOXCPUProbe*> gProbe{nullptr};
std::atomic<tMOXCPUTypeSource> gCPUType{nullptr};
std::atomic<tMOXPixelLogSink> gLogSink{nullptr};
std::atomic<zel_int> gLargeFillPixels{0};

} // namespace

tMOXPixelOverrides MOXExchangeOverrides(tMOXPixelOverrides overrides)
{
    return {gProbe.exchange(overrides.Probe), gCPUType.exchange(overrides.CPUType),
            gLogSink.exchange(overrides.LogSink),
            gLargeFillPixels.exchange(overrides.LargeFillPixels)};
}

void MOXGetOverrides(tMOXPixelOverrides& record)
{
    record = {gProbe.load(), gCPUType.load(), gLogSink.load(), gLargeFillPixels.load()};
}

} // namespace MOX
