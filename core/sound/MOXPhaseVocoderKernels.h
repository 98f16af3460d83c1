// The per-frame work of the phase vocoder: windowed de-interleave, the
// spectral step of one channel with the real DFT inside it, and windowed
// overlap-add. Each exists as a portable kernel and, on x86, as a vector
// kernel (suffix _sse); the processor picks one set per frame from the CPU
// word in force and never mixes them within a frame.
//
// Spectrum packing of the real DFT, for a frame a of n floats: a[0] is the
// real part of bin 0, a[1] that of bin n/2, and a[2k], a[2k+1] the real and
// imaginary parts of bin k for 0 < k < n/2. The forward transform carries
// the positive sine, R[k] = sum a[j] cos(2 pi jk/n), I[k] = sum a[j]
// sin(2 pi jk/n); the inverse has no 1/n, so forward then inverse scales by
// n/2.
//
// The two sets need not agree to the last bit. The transfers agree exactly;
// the spectral steps differ in rounding and in these stated rules: the
// vector arc tangent gives +-pi at x = +0 (the portable one +-pi/2) and
// negates at y = -0; the vector sine/cosine reduces its argument with ties
// to even, the portable one with ties away from zero.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <utility>

namespace MOX {

constexpr double kMOXPi = 3.14159265358979323846;
constexpr double kMOXTwoPi = 2 * kMOXPi;

// The real DFT in place. n is a power of two of at least 4; direction +1 is
// forward, -1 inverse. bitReverse holds at least trunc(sqrt(n/4) + 2)
// integers, its first two 0 before the first call: they record the lengths
// the tables in trig (n/2 floats, 16-byte aligned, as data is) were built
// for, and the tables are built anew only for a longer transform. The
// vector form also keeps twiddles and bit-reversal pairs of its own per
// length, made at the first transform of that length and shared by all.
void LumoRealDFT(zel_uint32 n, int direction, float* data, zel_int32* bitReverse, float* trig);
void LumoRealDFT_sse(zel_uint32 n, int direction, float* data, zel_int32* bitReverse, float* trig);
// Builds the tables for n when those in place are for a shorter length.
void LumoBuildDFTTables(zel_uint32 n, zel_int32* bitReverse, float* trig);
// Puts the m complex values of a (m a power of two) into bit-reversed
// order; bitReverse from element 2 on is its work area (sqrt(m/2) entries).
void LumoBitReverse(zel_uint32 m, float* a, zel_int32* bitReverse);

// An arc tangent within 0.0712 rad of the true angle; x = 0 gives +-pi/2.
float LumoApproxAtan2(float y, float x);
// (cos p, sin p) within about 2e-6 each, at length 1 within rounding.
std::pair<float, float> LumoApproxSinCos(float p);
// Four angles at once: cosines and sines of p[0..3].
void LumoApproxSinCos4_sse(const float* p, float* cosines, float* sines);

// What the spectral step of one channel reads and writes. All arrays are
// 16-byte aligned; n/2 is a multiple of 4 for the vector step.
struct tLumoSpectralStep
{
    zel_uint32 WindowSize;
    float PitchRatio; // exactly 1.0 takes the time-only path
    float HopPhaseStep;
    float HopPhaseStepInverse;
    float BinWidth;
    float BinWidthInverse;
    float HopRatio;
    zel_int32* DFTBitReverse;
    float* DFTTrig;
};

// A: the windowed input frame, then its spectrum; S: the synthesis frame,
// left as a time signal; P: the analysis phases of the previous frame; Q:
// the accumulated synthesis phases.
void LumoProcessChannel(const tLumoSpectralStep& step, float* A, float* S, float* P, float* Q);
void LumoProcessChannel_sse(const tLumoSpectralStep& step, float* A, float* S, float* P, float* Q);

// dest[c][s + j] = src[j * C + c] * win[j] for j < n and every channel c.
void LumoDeinterleaveWindowed(float* const* dest, const float* src, const float* win,
                              zel_uint32 channels, zel_uint32 start, zel_uint32 n);
void LumoDeinterleaveWindowed_sse(float* const* dest, const float* src, const float* win,
                                  zel_uint32 channels, zel_uint32 start, zel_uint32 n);
// dest[j * C + c] += src[c][s + j] * win[j] for j < n and every channel c.
void LumoOverlapAddInterleaved(float* dest, const float* const* src, const float* win,
                               zel_uint32 channels, zel_uint32 start, zel_uint32 n);
void LumoOverlapAddInterleaved_sse(float* dest, const float* const* src, const float* win,
                                   zel_uint32 channels, zel_uint32 start, zel_uint32 n);

struct tLumoVocoderKernels
{
    const char* Name; // "portable" or "sse"
    void (*DeinterleaveWindowed)(float* const*, const float*, const float*, zel_uint32, zel_uint32,
                                 zel_uint32);
    void (*OverlapAddInterleaved)(float*, const float* const*, const float*, zel_uint32, zel_uint32,
                                  zel_uint32);
    void (*ProcessChannel)(const tLumoSpectralStep&, float*, float*, float*, float*);
    void (*RealDFT)(zel_uint32, int, float*, zel_int32*, float*);
};

// The vector set of this build, or null where it has none.
const tLumoVocoderKernels* MOXVocoderSIMDKernels();
// The set for the word: the vector one when it has MMX, SSE and CMOV (and
// SSE2, which the vector code is written with), else the portable one.
const tLumoVocoderKernels& MOXPlanVocoderKernels(zel_uint32 cpuWord);

} // namespace MOX
