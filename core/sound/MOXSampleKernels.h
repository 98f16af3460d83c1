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
//
// The cross-fade of 16-bit runs gives the same samples in both versions:
// out = floor(a * (2^32 - r) / 2^32) + floor(b * r / 2^32), r a fraction of
// 2^32 that grows by step after each frame, clamped to -32768..32767 (two
// floors can fall one below the lowest sample, which must not wrap to the
// highest).

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cmath>
#include <cstring>

namespace MOX {

// A float sample as stored (4 bytes, native order, any alignment); a NaN
// reads as 0.
inline float MOXReadFloatSample(const zel_uint8* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return std::isnan(f) ? 0.0f : f;
}

void MOXConvertInt16ToFloat(float* output, const zel_int16* input, zel_int count);
void MOXConvertFloatToInt16(zel_int16* output, const float* input, zel_int count);
// One sample by the portable float rule.
zel_int16 MOXFloatToInt16Portable(float x);

// Runs of frames x channels samples, read and written without alignment.
void MOXBlendInt16(void* dest, const void* a, const void* b, zel_int frames, zel_int channels,
                   zel_uint32 r, zel_uint32 step);

using tMOXInt16ToFloatKernel = void (*)(float*, const zel_int16*, zel_int);
using tMOXFloatToInt16Kernel = void (*)(zel_int16*, const float*, zel_int);
using tMOXBlendInt16Kernel = void (*)(void*, const void*, const void*, zel_int, zel_int, zel_uint32,
                                      zel_uint32);

struct tMOXSampleKernels
{
    const char* Name; // "portable" or "sse"
    tMOXInt16ToFloatKernel Int16ToFloat;
    tMOXFloatToInt16Kernel FloatToInt16;
    tMOXBlendInt16Kernel BlendInt16;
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
