// The processor check: which processor features every processor of the
// process may use. The detection (pixel/MOXCPU.h) runs once on each
// processor the process may be scheduled on, each time on a thread pinned to
// that processor; the words are combined (family and vendor from the first
// processor, the features all of them share), the user's overrides
// ("-cpummx" and the others: "no" clears, "force" sets) are applied, every
// processor's line and the result are logged, and processors of family 4 or
// older are refused with an application exception.
//
// The check runs once for the platform in force (std::call_once), also when
// a plug-in asks for MOXGetCPUType before start-up reaches it.

#pragma once

#include "script/runtime/ZELString.h"

#include <functional>

namespace MOX {

// What the check needs of the platform: the processors the process may run
// on, and a way to run the detection on one of them.
struct tMOXCPUCheckPlatform
{
    // Bit i set: processor i is allowed.
    std::function<zel_uint32()> AffinityMask;
    // Runs body on a thread pinned to the processor and waits for it; false
    // when the body failed (it raised).
    std::function<bool(int processor, const std::function<void()>& body)> RunOnProcessor;
    // Executes one SSE instruction; raises when the system does not let it
    // run (it then does not save the SSE registers).
    std::function<void()> SSEProbe;
};

// Installs the platform the check uses from now on and answers the one it
// replaces (the Windows build installs its pinned threads at start-up, before
// any check, tests played processors through tMOXOverrideScope; without one
// the detection runs on the calling thread for processor 0). The check's
// result goes with the platform it ran on: the next call checks again.
tMOXCPUCheckPlatform MOXExchangeOverrides(tMOXCPUCheckPlatform platform);
// Sets record to the platform in use.
void MOXGetOverrides(tMOXCPUCheckPlatform& record);
// The platform in use (its members are empty until one is installed).
[[nodiscard]] const tMOXCPUCheckPlatform& MOXGetCPUCheckPlatform();

// Runs the check once; later calls return at once. Failures raise
// eMOXAppException ("CPU check failure...").
void MOXCheckCPU();
// The word in force after the check (exported to plug-ins).
[[nodiscard]] zel_uint32 MOXGetCPUType();
// The pixel library's word in force as the host installs it
// (tMOXPixelOverrides): the check's word once it ran, before that the word
// of one detection; it never starts the check.
[[nodiscard]] zel_uint32 MOXCheckedCPUType();
// The MMX bit of the word in force, for the PNG and JPEG decoders.
extern zel_uint32 MOXDecoderMMX;
void MOXCheckMMXForDecoders();

// The body run on each processor: the detection, then the SSE probe.
void MOXRunCPUDetection();
// The line of the processor just detected, logged; raises for family 4.
ZEL::tZELString MOXDescribeProcessor(int processor);
// "  FPU:yes  MMX:no ..." for a feature word.
ZEL::tZELString MOXFormatCPUFeatures(zel_uint32 word);

} // namespace MOX
