// The pixel library's outside world in one record: the processor detection
// reads, the word in force, where log lines go and the length from which
// fills stream past the cache. The host fills the word and the sink at
// start-up; tests put in their own, installed and restored whole through
// tMOXOverrideScope. An empty field is the library's own: the processor
// itself, one detection's word, the standard error stream.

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
    // The word in force (MOXCPUTypeInForce).
    tMOXCPUTypeSource CPUType = nullptr;
    // Where log lines go.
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
