// The kernels between 16-bit samples and floats, in a portable and an SSE
// version each, and the planner that picks the pair for a CPU word. Counts
// are of single samples, not frames.
//
// The two versions differ in their last bit, and both are kept as they are,
// since plug-ins and earlier output depend on either:
//   16-bit to float: portable x * 2^-15; SSE x * (1/32767 as a float).
//   float to 16-bit: portable x * 32767 rounded half away from zero; SSE
//     rounded to nearest even (the SSE rounding field is set to nearest and
//     left so), 8 samples a step after a portable head up to the input's
//     16-byte alignment, only when the count passes 7.
// Both clamp to -32768..32767 and read a NaN as 0.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

void MOXConvertInt16ToFloat(float* output, const zel_int16* input, zel_int count);
void MOXConvertFloatToInt16(zel_int16* output, const float* input, zel_int count);
// One sample by the portable float rule.
zel_int16 MOXFloatToInt16Portable(float x);

using tMOXInt16ToFloatKernel = void (*)(float*, const zel_int16*, zel_int);
using tMOXFloatToInt16Kernel = void (*)(zel_int16*, const float*, zel_int);

struct tMOXSampleKernels
{
    const char* Name; // "portable" or "sse"
    tMOXInt16ToFloatKernel Int16ToFloat;
    tMOXFloatToInt16Kernel FloatToInt16;
};

// The processor versions this build has, or null where it has none (a
// link-time choice: x86/ or the generic file).
const tMOXSampleKernels* MOXSampleSIMDKernels();

// The pair for the word: the SSE versions when it has MMX, SSE and CMOV
// (their condition) and SSE2 (which their code is written with, as in the
// pixel library; every x86-64 processor has it), else the portable ones.
// Pure.
const tMOXSampleKernels& MOXPlanSampleKernels(zel_uint32 cpuWord);
// The pair for the word in force, read at every call.
const tMOXSampleKernels& MOXSampleKernelsInForce();

} // namespace MOX
