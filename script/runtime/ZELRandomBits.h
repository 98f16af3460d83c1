// The engine's source of unpredictable bits. The engine itself has no noise
// to draw from; the host points this hook at its entropy pool when it starts
// the engine, and the engine's random seeds are taken through it (the
// generators seed from the clock while it is still null).

#pragma once

namespace ZEL {

// Fills 16 bytes at dest with unpredictable bits.
using tZELRandomBits128Func = void (*)(void* dest);

// Process-wide; null until the host sets it.
extern tZELRandomBits128Func ZELGetRandomBits128;

} // namespace ZEL
