// The formats of the output device's buffers and the sample layout written
// into them.
//
// tMOXWaveFormatExtensible mirrors the system's WAVEFORMATEXTENSIBLE byte for
// byte (the Windows builds check it against the system header), so the
// portable code makes and describes the formats that the device is handed.
// cbSize says whether the extensible part counts: 22 with the tag 0xFFFE, 0
// with the tags 1 (PCM) and 3 (IEEE float), a "plain" format; the makers fill
// every field either way.
//
// A block written for the device holds the decoded samples converted to 16
// bits when the format asks for 16-bit PCM, else copied; mono and stereo are
// widened to four channels when the format has four, and six channels
// without a speaker mask (front left, centre, front right, back left, back
// right, low frequency) are reordered to the mask 0x3F order.

#pragma once

#include "core/sound/MOXWaveFormat.h"
#include "script/runtime/ZELString.h"

namespace MOX {

struct tMOXGUID
{
    zel_uint32 Data1;
    zel_uint16 Data2;
    zel_uint16 Data3;
    zel_uint8 Data4[8];

    bool operator==(const tMOXGUID& other) const;
};

#pragma pack(push, 1)
struct tMOXWaveFormatEx
{
    zel_uint16 wFormatTag;
    zel_uint16 nChannels;
    zel_uint32 nSamplesPerSec;
    zel_uint32 nAvgBytesPerSec;
    zel_uint16 nBlockAlign;
    zel_uint16 wBitsPerSample;
    zel_uint16 cbSize;
};

struct tMOXWaveFormatExtensible
{
    tMOXWaveFormatEx Format;
    zel_uint16 wValidBitsPerSample;
    zel_uint32 dwChannelMask;
    tMOXGUID SubFormat;
};
#pragma pack(pop)

static_assert(sizeof(tMOXWaveFormatEx) == 18);
static_assert(sizeof(tMOXWaveFormatExtensible) == 40);

inline constexpr zel_uint16 kMOXWaveFormatPCM = 1;
inline constexpr zel_uint16 kMOXWaveFormatFloat = 3;
inline constexpr zel_uint16 kMOXWaveFormatExtensible = 0xFFFE;
inline constexpr zel_uint16 kMOXExtensibleSize = 22;

extern const tMOXGUID kMOXSubtypePCM;
extern const tMOXGUID kMOXSubtypeFloat;

// The GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
ZEL::tZELString MOXFormatGUID(const tMOXGUID& guid);
// "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, ..." as the log
// reports formats.
ZEL::tZELString MOXDescribeWaveFormat(const tMOXWaveFormatExtensible& w);

// The device format of a decoded format. Channel counts other than 1, 2, 4
// and 6 without a speaker mask throw the text "Unsupported channel count : "
// with the count (a tZELString). use3D: the buffer is a 3D buffer, which
// mono is never widened for.
void MOXMakeDSFormat(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D);
// The same without widening mono and stereo, and plain where it can be.
void MOXMakeDSFormatPlain(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D);
// The same with 16-bit PCM samples.
void MOXMakeDSFormat16(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D);
// 16-bit PCM mono.
void MOXMakeDSFormat16Mono(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D);

// count frames of the decoded format s into dest in the device format w;
// dest holds count x w.nBlockAlign bytes and does not overlap src.
void MOXConvertWaveToDSFormat(void* dest, const void* src, zel_int count, const tMOXWaveFormat& s,
                              const tMOXWaveFormatExtensible& w);
// Silence: 0x80 bytes for 8-bit samples, else zero bytes.
void MOXFillSilence(void* dest, zel_int bytes, const tMOXWaveFormatExtensible& w);
void MOXFillSilenceSamples(void* dest, zel_int count, const tMOXWaveFormatExtensible& w);

} // namespace MOX
