// PCM sample conversions: any decoder format to signed 16-bit samples
// (optionally mixed down to one channel) and to 32-bit floats. Plug-in
// modules reach the four overloads through the function exporter under
// exactly these signatures.
//
// Integer samples of 2 to 4 bytes keep only their top BitsPerSample bits;
// 1-byte samples are unsigned with 128 as silence; floats have full scale
// +-1.0, and a NaN reads as silence. The caller provides room for the
// result; an unknown byte width writes nothing.

#pragma once

#include "core/sound/MOXWaveFormat.h"

namespace MOX {

void MOXConvertPCMTo16bits(zel_int16* output, const void* input, zel_int channels,
                           zel_int bytesPerSample, zel_int bitsPerSample, bool isFloat,
                           zel_int count, bool downmix);
void MOXConvertPCMTo16bits(zel_int16* output, const void* input, const tMOXWaveFormat& format,
                           zel_int count, bool downmix);
void MOXConvertPCMToFloat(float* output, const void* input, zel_int channels,
                          zel_int bytesPerSample, zel_int bitsPerSample, bool isFloat,
                          zel_int count);
void MOXConvertPCMToFloat(float* output, const void* input, const tMOXWaveFormat& format,
                          zel_int count);

} // namespace MOX
