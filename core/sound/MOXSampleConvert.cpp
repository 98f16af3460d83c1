/*
 * Turns interleaved samples of several widths into 16-bit integers or floats, and blends two
 * 16-bit runs. The public converters choose a path by isFloat and the byte width. Integer samples
 * go through templates that assemble little-endian bytes, mask off the invalid low bits and scale;
 * plain float to 16-bit and full 16-bit to float go through the kernel table chosen for the
 * processor. Downmixing has its own loops, because it needs whole frames where the kernels see
 * only single samples. No state is kept between calls, apart from the constant portable table.
 */
#include "core/sound/MOXSampleConvert.h"

#include "core/sound/MOXSampleKernels.h"
#include "pixel/MOXCPU.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace MOX {

namespace {

// Negative powers of two, so the scaling itself adds no rounding error. The lowest integer of each
// width maps to exactly -1.0, and the highest stays at or just under 1.0.
constexpr float kScale15 = 1.0f / 32768.0f;
constexpr float kScale23 = 1.0f / 8388608.0f;
constexpr float kScale31 = 1.0f / 2147483648.0f;

zel_int32 ReadInt16(const zel_uint8* p)
{
    // The narrowing cast restores the sign: bytes 00 80 give 0x8000, which becomes -32768.
    return static_cast<zel_int16>(p[0] | (p[1] << 8));
}

zel_int32 ReadInt24(const zel_uint8* p)
{
    const zel_uint32 v = p[0] | (p[1] << 8) | (zel_uint32(p[2]) << 16);
    // Moves bit 23 into the sign bit and shifts back arithmetically to extend it: 0x800000 becomes
    // 0x80000000 and then -8388608.
    return static_cast<zel_int32>(v << 8) >> 8;
}

zel_int32 ReadInt32(const zel_uint8* p)
{
    return static_cast<zel_int32>(p[0] | (p[1] << 8) | (p[2] << 16) | (zel_uint32(p[3]) << 24));
}

// The mask that clears the low (width - bits) bits of a sample of width
// bits: none for bits of width or more, all for none.
zel_uint32 ValidMask(zel_int width, zel_int bits)
{
    if (bits >= width) return ~zel_uint32(0);
    // Handled apart because a 32-bit width with no valid bits would shift by 32, which is
    // undefined for a 32-bit value.
    if (bits <= 0) return 0;
    // For 12 valid bits in 16 this is ~0xF, or 0xFFFFFFF0. The bits above the width stay set, so
    // the mask leaves the sign extension of a negative sample intact.
    return ~((zel_uint32(1) << (width - bits)) - 1);
}

// One integer sample as a 16-bit value, by width.
template <int kBytes>
zel_int32 To16(const zel_uint8* p, zel_uint32 mask)
{
    // Unsigned bytes are centred first: 0 gives -32768, 128 gives 0 and 255 gives 32512. The mask
    // is not applied at this width.
    if constexpr (kBytes == 1) return (zel_int32(p[0]) - 128) * 256;
    if constexpr (kBytes == 2) return static_cast<zel_int16>(ReadInt16(p) & mask);
    if constexpr (kBytes == 3) return static_cast<zel_int32>(ReadInt24(p) & mask) >> 8;
    if constexpr (kBytes == 4) return static_cast<zel_int32>(ReadInt32(p) & mask) >> 16;
    return 0;
}

template <int kBytes>
void IntegerTo16(zel_int16* out, const zel_uint8* in, size_t channels, zel_int bits, size_t count,
                 bool downmix)
{
    const zel_uint32 mask = ValidMask(kBytes * 8, bits);
    if (!downmix || channels == 1) {
        const size_t n = channels * count;
        for (size_t i = 0; i < n; ++i, in += kBytes)
            out[i] = static_cast<zel_int16>(To16<kBytes>(in, mask));
        return;
    }
    for (size_t f = 0; f < count; ++f) {
        // The channels are averaged after reduction to 16 bits, so the mean fits the output again.
        // The divisor is cast to a signed type because dividing by a size_t would turn a negative
        // sum into a huge unsigned number. Division truncates toward zero: 3 and -6 average to -1.
        zel_int64 sum = 0;
        for (size_t c = 0; c < channels; ++c, in += kBytes)
            sum += To16<kBytes>(in, mask);
        out[f] = static_cast<zel_int16>(sum / static_cast<zel_int64>(channels));
    }
}

void FloatDownmixTo16(zel_int16* out, const zel_uint8* in, size_t channels, size_t count)
{
    // Joins the averaging and the scaling to 16 bits in one factor. For stereo it is 16384, so 0.5
    // and 0.25 give 8192 + 4096 = 12288.
    const float scale = 32768.0f / static_cast<float>(channels);
    for (size_t f = 0; f < count; ++f) {
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c, in += 4)
            sum += MOXReadFloatSample(in) * scale;
        // A sum of infinities of both signs is no number either.
        if (std::isnan(sum)) sum = 0.0f;
        zel_int32 v;
        // Rounds half away from zero. The limits are tested before the cast, since converting a
        // float outside the integer's range, infinities included, is undefined.
        if (sum > 0)
            v = sum + 0.5f >= 32767.0f ? 32767 : static_cast<zel_int32>(sum + 0.5f);
        else
            v = sum - 0.5f <= -32768.0f ? -32768 : static_cast<zel_int32>(sum - 0.5f);
        out[f] = static_cast<zel_int16>(v);
    }
}

template <int kBytes>
void IntegerToFloat(float* out, const zel_uint8* in, zel_int bits, size_t n)
{
    const zel_uint32 mask = ValidMask(kBytes * 8, bits);
    for (size_t i = 0; i < n; ++i, in += kBytes) {
        if constexpr (kBytes == 1) out[i] = (zel_int32(in[0]) - 128) / 128.0f;
        if constexpr (kBytes == 2) out[i] = static_cast<zel_int16>(ReadInt16(in) & mask) * kScale15;
        if constexpr (kBytes == 3)
            out[i] = static_cast<float>(static_cast<zel_int32>(ReadInt24(in) & mask)) * kScale23;
        if constexpr (kBytes == 4)
            out[i] = static_cast<float>(static_cast<zel_int32>(ReadInt32(in) & mask)) * kScale31;
    }
}

size_t SampleCount(zel_int n)
{
    // A negative count becomes 0 here; a bare cast would make it an enormous size_t.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A kernel over total samples; kernels count in zel_int, so a long block
// goes in pieces.
template <class tOut, class tIn>
void InPieces(void (*kernel)(tOut*, const tIn*, zel_int), tOut* out, const tIn* in, size_t total)
{
    // Pieces may end in the middle of a frame, so only kernels that treat each sample alone can be
    // passed in.
    constexpr size_t kPiece = 0x40000000;
    while (total) {
        const size_t k = total < kPiece ? total : kPiece;
        kernel(out, in, static_cast<zel_int>(k));
        out += k, in += k, total -= k;
    }
}

} // namespace

// 0.5 gives 16383.5 and rounds to 16384. Full scale is 32767 on both sides, so -1.0 gives -32767,
// and -32768 is reached only by input slightly below -1.0. A NaN fails all four comparisons and
// falls through to the last return.
zel_int16 MOXFloatToInt16Portable(float x)
{
    const float d = x * 32767.0f;
    if (d > 32767.0f) return 32767;
    if (d < -32768.0f) return -32768;
    if (d < 0) return static_cast<zel_int16>(d - 0.5f);
    if (d >= 0) return static_cast<zel_int16>(d + 0.5f);
    return 0; // NaN
}

void MOXConvertFloatToInt16(zel_int16* output, const float* input, zel_int count)
{
    for (zel_int i = 0; i < count; ++i)
        output[i] = MOXFloatToInt16Portable(input[i]);
}

void MOXConvertInt16ToFloat(float* output, const zel_int16* input, zel_int count)
{
    for (zel_int i = 0; i < count; ++i)
        output[i] = input[i] * kScale15;
}

void MOXBlendInt16(void* dest, const void* a, const void* b, zel_int frames, zel_int channels,
                   zel_uint32 r, zel_uint32 step)
{
    auto* d = static_cast<zel_uint8*>(dest);
    const auto* pa = static_cast<const zel_uint8*>(a);
    const auto* pb = static_cast<const zel_uint8*>(b);
    for (zel_int f = 0; f < frames; ++f, r += step) {
        // Needs 64 bits: at r = 0 it is 2^32, which passes a unchanged.
        const zel_int64 keep = (zel_int64(1) << 32) - r;
        for (zel_int c = 0; c < channels; ++c, d += 2, pa += 2, pb += 2) {
            zel_int16 va, vb;
            std::memcpy(&va, pa, 2);
            std::memcpy(&vb, pb, 2);
            // The right shift floors each product. With r at 2^31, a = 100 and b = -101 give 50 +
            // -51 = -1.
            const zel_int64 out = ((va * keep) >> 32) + ((vb * zel_int64(r)) >> 32);
            // No upper clamp is needed, as flooring never lifts the weighted mean above 32767. At
            // the bottom, a = b = -32768 with r = 1 gives -32768 + -1 = -32769, which is clamped.
            const zel_int16 v = static_cast<zel_int16>(std::max<zel_int64>(out, -32768));
            std::memcpy(d, &v, 2);
        }
    }
}

const tMOXSampleKernels& MOXPlanSampleKernels(zel_uint32 cpuWord)
{
    static const tMOXSampleKernels portable{"portable", MOXConvertInt16ToFloat,
                                            MOXConvertFloatToInt16, MOXBlendInt16};
    constexpr zel_uint32 kNeeds = kMOXCPUMMX | kMOXCPUSSE | kMOXCPUCMOV | kMOXCPUSSE2;
    const tMOXSampleKernels* simd = MOXSampleSIMDKernels();
    // All the flags must be present; a word with only some of them gets the portable set.
    return simd && (cpuWord & kNeeds) == kNeeds ? *simd : portable;
}

const tMOXSampleKernels& MOXSampleKernelsInForce()
{
    return MOXPlanSampleKernels(MOXCPUTypeInForce());
}

void MOXConvertPCMTo16bits(zel_int16* output, const void* input, zel_int channels,
                           zel_int bytesPerSample, zel_int bitsPerSample, bool isFloat,
                           zel_int count, bool downmix)
{
    const auto* in = static_cast<const zel_uint8*>(input);
    const size_t ch = SampleCount(channels), n = SampleCount(count);
    if (ch == 0 || n == 0) return;
    if (isFloat) {
        // The two float paths scale differently even for one channel: the portable kernel turns
        // -1.0 into -32767, the downmix turns it into -32768.
        if (!downmix)
            InPieces(MOXSampleKernelsInForce().FloatToInt16, output,
                     static_cast<const float*>(input), ch * n);
        else
            FloatDownmixTo16(output, in, ch, n);
        return;
    }
    switch (bytesPerSample) {
    case 1: IntegerTo16<1>(output, in, ch, bitsPerSample, n, downmix); break;
    case 2: IntegerTo16<2>(output, in, ch, bitsPerSample, n, downmix); break;
    case 3: IntegerTo16<3>(output, in, ch, bitsPerSample, n, downmix); break;
    case 4: IntegerTo16<4>(output, in, ch, bitsPerSample, n, downmix); break;
    default: break;
    }
}

void MOXConvertPCMTo16bits(zel_int16* output, const void* input, const tMOXWaveFormat& format,
                           zel_int count, bool downmix)
{
    MOXConvertPCMTo16bits(output, input, static_cast<zel_int>(format.Channels),
                          static_cast<zel_int>(format.BytesPerSample),
                          static_cast<zel_int>(format.BitsPerSample), format.IsFloat, count,
                          downmix);
}

void MOXConvertPCMToFloat(float* output, const void* input, zel_int channels,
                          zel_int bytesPerSample, zel_int bitsPerSample, bool isFloat,
                          zel_int count)
{
    const auto* in = static_cast<const zel_uint8*>(input);
    const size_t n = SampleCount(channels) * SampleCount(count);
    if (n == 0) return;
    if (isFloat) {
        // memmove allows input and output to overlap, so a float buffer may be converted in place.
        std::memmove(output, input, n * sizeof(float));
        return;
    }
    switch (bytesPerSample) {
    case 1: IntegerToFloat<1>(output, in, bitsPerSample, n); break;
    case 2:
        // The kernel takes no bit count and cannot mask, so 12 valid bits in a 16-bit container
        // must use the template instead.
        if (bitsPerSample == 16)
            InPieces(MOXSampleKernelsInForce().Int16ToFloat, output,
                     static_cast<const zel_int16*>(input), n);
        else
            IntegerToFloat<2>(output, in, bitsPerSample, n);
        break;
    case 3: IntegerToFloat<3>(output, in, bitsPerSample, n); break;
    case 4: IntegerToFloat<4>(output, in, bitsPerSample, n); break;
    default: break;
    }
}

void MOXConvertPCMToFloat(float* output, const void* input, const tMOXWaveFormat& format,
                          zel_int count)
{
    MOXConvertPCMToFloat(output, input, static_cast<zel_int>(format.Channels),
                         static_cast<zel_int>(format.BytesPerSample),
                         static_cast<zel_int>(format.BitsPerSample), format.IsFloat, count);
}

} // namespace MOX
