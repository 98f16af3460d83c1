// Real arithmetic of the engine never traps: before it computes with reals,
// formats them or runs script code, the engine masks every floating-point
// exception, so that division by zero, overflow and invalid operations give
// infinities and NaN.
//
// The first call remembers the control word in force and computes the same
// word with all six exception masks set; every call then loads that masked
// word in full (rounding and precision included), so a plug-in or library
// that changed the word between two calls cannot leave a trap armed. The
// word is the x87 control word in the 32-bit program, the x87 word and the
// control bits of the SSE register in the 64-bit one, and the C run time's
// floating-point environment elsewhere.

#pragma once

namespace ZEL {

void ZELMaskFPUExceptions();

} // namespace ZEL
