// The vector sample kernels, written once for any vector traits V
// (MOXSampleVectorSSE2.h): V::kFloats samples a vector, two vectors a step.
// The rules they follow are in MOXSampleKernels.h.

#pragma once

#include "core/sound/MOXSampleKernels.h"

#include <cstdint>

namespace MOX {

// The SSE versions.
void MOXConvertInt16ToFloat_sse(float* output, const zel_int16* input, zel_int count);
void MOXConvertFloatToInt16_sse(zel_int16* output, const float* input, zel_int count);
void MOXBlendInt16_sse(void* dest, const void* a, const void* b, zel_int frames, zel_int channels,
                       zel_uint32 r, zel_uint32 step);

namespace {

// 1/32767 rounded to single precision.
constexpr float kMOXInt16ToFloatFactor = static_cast<float>(1.0 / 32767.0);
// How far ahead of the read position the next lines are fetched.
constexpr int kMOXSamplePrefetch = 64;

inline bool MOXSampleAligned(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

template <class V>
void MOXFloatToInt16Vector(zel_int16* output, const float* input, zel_int count)
{
    constexpr int kStep = 2 * V::kFloats;
    zel_int i = 0;
    for (; i < count && !MOXSampleAligned(input + i); ++i)
        output[i] = MOXFloatToInt16Portable(input[i]);
    if (count >= kStep) {
        V::SetRoundNearest();
        const typename V::F scale = V::SetF(32767.0f), low = V::SetF(-32768.0f),
                            high = V::SetF(32767.0f);
        // NaN reads as 0; clamping before the conversion saturates as the
        // pack does and keeps values beyond 2^31 from the integer
        // indefinite value.
        const auto convert = [&](typename V::F x) {
            return V::ToInt32(V::Min(V::Max(V::NaNToZero(V::Mul(x, scale)), low), high));
        };
        for (; count - i >= kStep; i += kStep) {
            V::Prefetch(input + i + kMOXSamplePrefetch);
            const typename V::I lo = convert(V::LoadAlignedF(input + i));
            const typename V::I hi = convert(V::LoadAlignedF(input + i + V::kFloats));
            V::Store16(output + i, V::Pack16(lo, hi));
        }
    }
    for (; i < count; ++i)
        output[i] = MOXFloatToInt16Portable(input[i]);
}

template <class V>
void MOXInt16ToFloatVector(float* output, const zel_int16* input, zel_int count)
{
    constexpr int kStep = 2 * V::kFloats;
    zel_int i = 0;
    for (; i < count && !MOXSampleAligned(output + i); ++i)
        output[i] = input[i] * kMOXInt16ToFloatFactor;
    if (count >= kStep) {
        const typename V::F factor = V::SetF(kMOXInt16ToFloatFactor);
        for (; count - i >= kStep; i += kStep) {
            V::Prefetch(input + i + kMOXSamplePrefetch);
            const typename V::I v = V::Load16(input + i);
            V::StoreAlignedF(output + i, V::Mul(V::ToFloat(V::Widen16Lo(v)), factor));
            V::StoreAlignedF(output + i + V::kFloats, V::Mul(V::ToFloat(V::Widen16Hi(v)), factor));
        }
    }
    for (; i < count; ++i)
        output[i] = input[i] * kMOXInt16ToFloatFactor;
}

} // namespace
} // namespace MOX
