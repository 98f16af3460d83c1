// WAV files for the sound tests and fuzzers, of any format tag, width, valid
// bits, channel count, channel mask and chunk layout. Every sample encodes
// its frame and channel: the code of frame f, channel c is f * channels + c,
// kept in the sample's valid bits (below its cleared low bits), so that any
// decoded run names the source frames it came from. Float samples hold the
// code / 2^24.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace MOXTest {

struct tMOXWaveFixture
{
    struct tChunk
    {
        std::string Id; // four characters
        std::string Payload;
        bool Pad = false; // a pad byte after an odd payload, not counted in its size
    };

    zel_uint16 Tag = 1; // 1 PCM, 3 float, 0xFFFE extensible, anything else
    zel_uint16 Channels = 2;
    zel_uint32 SamplesPerSec = 44100;
    zel_uint16 ContainerBits = 16;
    zel_uint16 ValidBits = 0; // 0: the container's; written in extensible files only
    zel_uint32 ChannelMask = 0;
    bool FloatSubtype = false; // the extensible sub-format
    zel_uint64 Frames = 100;
    int BlockAlign = -1;    // -1: bytes x channels
    int FmtSize = -1;       // -1: 16 for tags 1 and 3, 40 for extensible
    int ExtensionSize = -1; // -1: 22 for extensible, else not written (unless FmtSize leaves room)
    std::vector<tChunk> BeforeFmt, BeforeData, AfterData;
    long long DataSizeField = -1; // -1: the real size
    size_t TruncateAt = std::string::npos;
    // When set, the samples hold this signal (-1 to 1 at frame f, channel
    // c) instead of the codes: integers rounded to their valid bits.
    std::function<double(zel_uint64 frame, int channel)> Signal;

    std::string Build() const;

    int Bytes() const { return ContainerBits / 8; }
    int Valid() const { return ValidBits ? ValidBits : ContainerBits; }
    bool IsFloat() const { return Tag == 3 || (Tag == 0xFFFE && FloatSubtype); }
    // The bytes of one sample of frame f, channel c.
    std::string Sample(zel_uint64 frame, int channel) const;
    // The bytes of one sample of the signal's value.
    std::string SignalSample(double value) const;
    // The code a sample's bytes hold (modulo what its valid bits keep).
    zel_uint64 CodeOf(const unsigned char* sample) const;
    // The frame a decoded frame's first sample names, and whether every
    // channel of it agrees.
    zel_uint64 FrameOf(const unsigned char* frame) const;
    bool FrameConsistent(const unsigned char* frame) const;
    // How many distinct codes the samples keep.
    zel_uint64 CodeRange() const;
};

} // namespace MOXTest
