// The PCM format that decoders report and the whole sound subsystem passes
// around. Plug-in modules hand this record by address to the exported sample
// conversions, so its field order, widths and natural alignment are binding
// (checked below for both Windows builds).
//
// Samples are little-endian and interleaved channel by channel within a
// frame; a frame holds one sample of every channel and occupies
// BytesPerSample x Channels bytes.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cstddef>

namespace MOX {

struct tMOXWaveFormat
{
    zel_uint32 SamplesPerSec; // Hz
    zel_uint32 Channels;
    zel_uint32 BitsPerSample;  // significant bits (the valid bits of an extensible format)
    zel_uint32 BytesPerSample; // storage bytes of one sample of one channel: 1, 2, 3 or 4
    // On 8-byte boundaries in every build (plug-ins were built so).
    alignas(8) zel_uint64 TotalSamples; // frames
    alignas(8) zel_uint64 TotalTime;    // milliseconds
    zel_uint32 ChannelMask;             // speaker mask, 0 when the storage gives none
    bool IsFloat;                       // 32-bit IEEE floats; else integers (unsigned for 1 byte)
    bool Seekable;                      // tMOXWaveDecoder::SetPosition is supported
};

static_assert(sizeof(tMOXWaveFormat) == 40);
static_assert(alignof(tMOXWaveFormat) == 8);
static_assert(offsetof(tMOXWaveFormat, SamplesPerSec) == 0);
static_assert(offsetof(tMOXWaveFormat, Channels) == 4);
static_assert(offsetof(tMOXWaveFormat, BitsPerSample) == 8);
static_assert(offsetof(tMOXWaveFormat, BytesPerSample) == 12);
static_assert(offsetof(tMOXWaveFormat, TotalSamples) == 16);
static_assert(offsetof(tMOXWaveFormat, TotalTime) == 24);
static_assert(offsetof(tMOXWaveFormat, ChannelMask) == 32);
static_assert(offsetof(tMOXWaveFormat, IsFloat) == 36);
static_assert(offsetof(tMOXWaveFormat, Seekable) == 37);

} // namespace MOX
