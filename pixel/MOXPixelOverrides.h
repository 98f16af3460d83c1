// What tests may put in place of the pixel library's outside world: the
// processor detection reads, the word in force, where log lines go and the
// length from which fills stream past the cache. An empty field is the real
// thing, that is the processor itself and what the host installed
// (MOXSetCPUTypeSource, MOXSetPixelLogSink). Installed and restored whole
// through tMOXOverrideScope.

#pragma once

#include "pixel/MOXCPU.h"

namespace MOX {

// Where the library's log lines go.
using tMOXPixelLogSink = void (*)(const zel_char* line);

struct tMOXPixelOverrides
{
    // The processor that detection examines (MOXDetectCPU, MOXCPUHasAVX2,
    // MOXReadTimeStampCounter).
    iMOXCPUProbe* Probe = nullptr;
    // The word in force (MOXCPUTypeInForce), before the host's source.
    tMOXCPUTypeSource CPUType = nullptr;
    // Where log lines go, before the host's sink.
    tMOXPixelLogSink LogSink = nullptr;
    // The length in pixels from which the processor fills stream past the
    // cache (MOXLargeFillPixels), before the one found from the processor;
    // 0 takes that one.
    zel_int LargeFillPixels = 0;
};
// Installs a record and answers the one it replaces.
tMOXPixelOverrides MOXExchangeOverrides(tMOXPixelOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXPixelOverrides& record);

} // namespace MOX
