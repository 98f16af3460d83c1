// Real arithmetic of the engine never traps: before it computes with reals,
// formats them or runs script code, the engine masks every floating-point
// exception, so that division by zero, overflow and invalid operations give
// infinities and NaN.

#pragma once

namespace ZEL {

void ZELMaskFPUExceptions();

} // namespace ZEL
